/*
 * Builds the view of a whole card and decides how often it is drawn again. The constructor works
 * out the clock once from the three JSON values. body() then copies what it needs into a drawing
 * closure, so the view it returns doesn't depend on this CardView staying alive. The closure runs
 * either directly or from a timeline that gives it a context with a fresh time, and both paths
 * share one RowKeys object kept in the view's state.
 */
#include "core/cards/CardView.h"

#include "core/cards/CardEnvironment_p.h"
#include "core/cards/CardTopBar_p.h"
#include "core/cards/Design.h"
#include "core/cards/PartView.h"
#include "core/cards/RowKeys_p.h"
#include "core/cards/ToastOverlay_p.h"
#include "core/view/View.h"

#include <memory>
#include <utility>

namespace merrowby {

namespace {

using view::View;

View stretched(const View& content)
{
    view::Frame frame;
    frame.maxWidth = view::infinity;
    frame.alignment = view::Alignment::topLeading;
    return content.frame(frame);
}

} // namespace

// Fields are initialised in the order the struct declares them, and tick is declared before
// toolbar. So tick reads layout and footer from the fields, where they have already been moved,
// but toolbar from the parameter, which is moved from just afterwards. Declaring toolbar before
// tick would make the clock read a moved-from value.
CardView::CardView(JSONValue layout, std::optional<JSONValue> footer, std::optional<JSONValue> toolbar,
                   CardContext context, std::function<void()> onBack)
    : layout(std::move(layout)),
      footer(std::move(footer)),
      context(std::move(context)),
      tick(LiveNow::tick({&this->layout, this->footer ? &*this->footer : nullptr, toolbar ? &*toolbar : nullptr})),
      toolbar(std::move(toolbar)),
      onBack(std::move(onBack))
{}

bool CardView::showsTopBar() const
{
    if (onBack)
        return true;
    if (!toolbar)
        return false;
    return context.showsToolbar || !CardTopBar::errorLines(toolbar, context).isEmpty();
}

View CardView::toast(const CardContext& context)
{
    if (!context.showsToast || !context.viewStateKey)
        return view::empty();
    return ToastOverlay{*context.viewStateKey, context.accent, context.onAction}.body();
}

View CardView::body() const
{
    const double spacing = context.compact ? 8 : 12;
    const bool topBar = showsTopBar();

    // The card as drawn at one moment, from a context whose scope reads that moment.
    const auto card = [layout = layout, footer = footer, toolbar = toolbar, onBack = onBack, spacing,
                       topBar](const CardContext& context, const std::shared_ptr<RowKeys>& rowKeys) {
        View content = PartView{layout, context}.body();
        if (footer) {
            content =
                view::vstack(view::HAlign::Leading, spacing,
                             {content, view::divider().opacity(0.6),
                              PartView{*footer, context}.body().environment(CardEnvironment::inCardFooter, true)});
        }
        if (topBar)
            content = view::vstack(view::HAlign::Leading, spacing,
                                   {CardTopBar{toolbar, context, onBack}.body(), stretched(content)});
        // Stretching comes before the overlay, so the toast is aligned to the bottom of the full
        // width on offer and not to the width of narrow content.
        content = stretched(content);
        if (context.showsToast && context.viewStateKey)
            content = content.overlay(toast(context), view::Alignment::bottom);
        content = content.tint(context.accent)
                      .font(Design::scaled(view::TextStyle::Body))
                      .environment(CardEnvironment::rowKeys, rowKeys);
        // The card's own look, none included: no poster from around the card leaks into it.
        return content.transformEnvironment([poster = context.poster](view::Environment& env) {
            if (poster)
                env.custom.insert(CardEnvironment::poster, *poster);
            else
                env.custom.remove(CardEnvironment::poster);
        });
    };

    // With no live text, or in a widget, the card is drawn with the time its scope came with, and
    // the context keeps the tick it was given.
    const bool ticks = !context.inWidget && tick != LiveNow::None;
    const view::Cadence cadence = tick == LiveNow::Second ? view::Cadence::Second : view::Cadence::Minute;
    CardContext drawn = context;
    if (ticks)
        drawn.tick = tick;
    return view::build([card, context = std::move(drawn), ticks, cadence](view::BuildScope& scope) {
        // One navigation state for as long as the card keeps its identity, clock ticks included.
        const view::State<std::shared_ptr<RowKeys>> keys = scope.stateWith<std::shared_ptr<RowKeys>>(
            QStringLiteral("rowKeys"), [] { return std::make_shared<RowKeys>(); });
        const std::shared_ptr<RowKeys> rowKeys = keys.get();
        // The card is drawn again when the navigation changes.
        rowKeys->changed = keys.notifier();
        if (!ticks)
            return card(context, rowKeys);
        return view::timeline(cadence, [card, context, rowKeys](const QDateTime& now) {
            CardContext atNow = context;
            // The time is set on a copy made for this tick; the captured context stays as it was,
            // so nothing carries over from one tick to the next except rowKeys.
            atNow.scope.now = now;
            return card(atNow, rowKeys);
        });
    });
}
} // namespace merrowby
