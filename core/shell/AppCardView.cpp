/*
 * Puts together the view tree for one app's card: the header, a tab row when there are at least
 * two tabs to choose from, and the card content, stacked, padded and laid on a surface. body()
 * hands its inputs on to the header and the content, then settles the size, and last the backdrop,
 * where a poster rules out the accent glow. The colour scheme and the transparency setting are
 * read from the environment while the tree is being built.
 */
#include "core/shell/AppCardView.h"

#include "core/shell/AppCardContent.h"
#include "core/shell/AppHeader.h"
#include "core/shell/CardStacks.h"
#include "core/shell/Surfaces.h"
#include "core/text/DrawableText.h"

namespace merrowby {

using view::Color;
using view::HAlign;
using view::VAlign;
using view::View;

namespace {

// The soft accent glow behind a card whose live status is in the accent tone. Left out when the
// status isn't: a drawing kept in the tree unseen still holds its card-sized picture.
View glow(const Color& colour, double strength, bool shown)
{
    if (!shown)
        return view::empty();
    view::Drawing drawing;
    // Captures by value because the drawing runs after glow() has returned; the gradient is made
    // from the width passed in, so it follows the card's size.
    drawing.draw = [colour, strength](double width, double height, double) {
        view::Mark area;
        area.width = width;
        area.height = height;
        area.paint = glowGradient(width, colour, strength);
        return std::vector<view::Mark>{area};
    };
    return view::drawing(drawing).allowsHitTesting(false);
}

// One segment per tab; the chosen one raised on a light face.
View tabRow(const std::vector<AppTab>& tabs, const view::Binding<QString>& selection)
{
    const QString chosen = selection.get ? selection.get() : QString();
    std::vector<View> segments;
    for (const AppTab& tab : tabs) {
        const bool on = tab.card == chosen;
        // The press handler takes its own copy of the binding and the card id, since the loop's
        // reference to the tab is gone by the time of a press.
        segments.push_back(
            view::button(view::text(Unicode::drawable(tab.label, false))
                             .lineLimit(1)
                             .frame({.minWidth = 24, .maxWidth = view::infinity})
                             .padding(view::EdgeInsets{3, 8, 3, 8})
                             .background(view::roundedRectangle(6).fill(
                                 on ? Color::adaptive({1, 1, 1, 1}, {0.38, 0.38, 0.4, 1}) : Color::clear())),
                         [selection, card = tab.card] {
                             if (selection.set)
                                 selection.set(card);
                         })
                .buttonStyle(view::ButtonStyle::plain())
                .accessibilityValue(on ? QStringLiteral("selected") : QString())
                .id(QStringLiteral("tab.") + tab.card));
    }
    // Many tabs scroll sideways instead of running out of the card.
    const View row = view::hstack(VAlign::Center, 2, std::move(segments))
                         .padding(2)
                         .background(view::roundedRectangle(8).fill(Color::primary().opacity(0.08)));
    // The bare row is tried first, its segments stretching to share the width; the scrolling one
    // is the fallback and keeps its natural width, so the labels aren't squeezed.
    return view::firstFit({row, view::scroll(row.fixedSize(true, false), false, true, false)});
}

} // namespace

View AppCardView::body() const
{
    // The build closure holds a copy, as it may run after this value has gone.
    const AppCardView self = *this;
    return view::build([self](view::BuildScope& scope) {
        const AppFace& app = self.app;
        AppHeader header;
        header.app = app;
        header.handlers = self.handlers;
        header.library = self.library;
        header.onPopOut = self.onPopOut;
        header.pinned = self.pinned;
        header.onTogglePin = self.onTogglePin;
        header.onClose = self.onClose;
        header.showsClose = self.showsClose;
        header.onHideHeader = self.onHideHeader;
        std::vector<View> stack{header.body()};
        if (self.tabSelection && self.tabs.size() >= 2)
            stack.push_back(tabRow(self.tabs, *self.tabSelection));
        stack.push_back(
            AppCardContent{app, self.handlers, self.cardID, self.width, true, self.fillsWindow, 0, true}.body());

        View card = view::vstack(HAlign::Leading, 12, std::move(stack));
        if (self.handlers.shortcutButtons)
            card = card.background(self.handlers.shortcutButtons());
        // Padding comes before the frame, so a fixed width includes it: of 400 points, 16 on each
        // side would leave 368 for the stack.
        card = card.padding(16);
        if (self.fillsWindow)
            card = card.frame(
                {.maxWidth = view::infinity, .maxHeight = view::infinity, .alignment = view::Alignment::topLeading});
        else
            card = card.frame({.width = self.width.points()});

        const std::optional<PosterLook> poster = AppLook::posterLook(app, self.cardID, CardStacks::shared());
        const view::Environment& env = scope.environment();
        // A poster keeps the glow out even when the card fills its window, where the surface below
        // is given no poster.
        if (!env.valueOr<bool>(Surfaces::reduceTransparency, false) && !poster) {
            const std::optional<Color> accent = AppLook::statusAccent(app);
            card = card.background(glow(AppLook::accent(app.id, app.document), Surfaces::glowStrength(env.colorScheme),
                                        accent.has_value()));
        }
        return PosterSurface{self.fillsWindow ? std::nullopt : poster, std::nullopt, true}.body(card);
    });
}

} // namespace merrowby
