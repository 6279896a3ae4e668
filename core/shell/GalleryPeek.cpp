/*
 * Builds the floating card for the app the model is peeking at, or an empty view when there is no
 * such app. Building only reads the model; the Open and Close buttons and settle change it, each
 * by clearing the peek. The card's height is known only after its scroll area reports it, so the
 * area starts at a guess and follows the measured value.
 */
#include "core/shell/GalleryPeek.h"

#include "core/cards/Design.h"
#include "core/cards/Shortcuts.h"
#include "core/shell/AppCardContent.h"
#include "core/shell/Surfaces.h"

#include <algorithm>

namespace merrowby {

using view::Color;
using view::HAlign;
using view::View;

// The body draws nothing for an id without an app but leaves it in the model; this clears it,
// which also notifies observers.
void GalleryPeek::settle(GalleryModel& model, const GalleryLibrary& library)
{
    if (model.peeking() && !library.app(*model.peeking()))
        model.setPeeking(std::nullopt);
}

AppHeader GalleryPeek::header(const AppFace& app, const AppHandlers& handlers,
                              const std::optional<AppLibraryFace>& libraryFace)
{
    AppHeader header;
    header.app = app;
    header.handlers = handlers;
    header.library = libraryFace;
    header.showsStatus = true;
    return header;
}

View GalleryPeek::body() const
{
    if (!model || !library || !model->peeking())
        return view::empty();
    const AppFace* found = library->app(*model->peeking());
    if (!found)
        return view::empty();
    // The builders and button actions can run after this call, so they hold copies of the face and
    // the opener. The model is held by pointer and must outlive the view.
    const AppFace app = *found;
    const bool off = !library->isOn(app.id);
    GalleryModel* const state = model;
    const auto opener = open;

    std::vector<View> rows{header(app, handlers, libraryFace).body()};
    if (off) {
        rows.push_back(view::text(QStringLiteral("It's turned off. Open turns it on."))
                           .font(Design::scaled(view::TextStyle::Caption))
                           .foreground(Color::secondary()));
    } else {
        const View card =
            AppCardContent{app, handlers, app.floatingCard, CardWidth::Narrow, false, false, 0, false}.body();
        const double most = maxHeight;
        rows.push_back(view::build([card, most](view::BuildScope& scope) {
            const view::State<double> measured = scope.state<double>(QStringLiteral("contentHeight"), unmeasuredHeight);
            view::Scroll area{card, true, false, true};
            area.onScroll = [measured](double, double, double content) {
                // A zero height would collapse the area, and the comparison keeps an unchanged
                // height from writing the state again.
                if (content > 0 && content != measured.get())
                    measured.set(content);
            };
            // With a limit of 320, content of 200 gets a frame of 200, while content of 500 gets
            // 320 and scrolls.
            return View(std::make_shared<view::Node>(view::Node{std::move(area)}))
                .frame({.height = std::min(most, measured.get())})
                .id(QStringLiteral("peek.card"));
        }));
    }
    const auto keyed = [](const QString& title, const QString& key, std::function<void()> action) {
        return view::button(view::hstack(view::VAlign::Center, 4, {view::text(title), KeyCombo{key}.body()}),
                            std::move(action));
    };
    rows.push_back(view::hstack(view::VAlign::Center, 8,
                                {keyed(QStringLiteral("Open"), QStringLiteral("Return"),
                                       [state, opener, app] {
                                           // Cleared before opening, so the opener runs with the
                                           // peek already closed. It gets this action's own copy
                                           // of the app.
                                           state->setPeeking(std::nullopt);
                                           if (opener)
                                               opener(app);
                                       }),
                                 view::spacer(),
                                 keyed(QStringLiteral("Close"), QStringLiteral("Escape"),
                                       [state] { state->setPeeking(std::nullopt); })})
                       .buttonStyle(view::ButtonStyle::plain())
                       .font(Design::font(Design::TextStyle::Caption))
                       .foreground(Color::secondary()));
    // Padding goes on before the width, so the insets count towards it: 340 wide with 12 on each
    // side leaves 316 for the rows.
    const View column = view::vstack(HAlign::Leading, 12, std::move(rows)).padding(inset).frame({.width = width});
    return CardSurface{true, std::nullopt, std::nullopt}
        .body(column)
        .shadow(Color::black().opacity(0.25), 18, 0, 8)
        .id(QStringLiteral("gallery.peek"));
}

} // namespace merrowby
