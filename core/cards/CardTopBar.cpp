/*
 * Builds the strip above a card: a back button, the toolbar's action buttons and the error
 * messages of those actions. CardToolbarButtons::toolbar() turns the JSON entries into items, and
 * its body() draws them as symbol buttons that call the context's onAction. CardTopBar::body()
 * places them beside the back button and puts the messages underneath, reading these from the JSON
 * again instead of from the items.
 */
#include "core/cards/CardTopBar_p.h"
#include "core/cards/Design.h"
#include "core/text/Unicode.h"
#include "core/view/View.h"

#include <utility>

namespace merrowby {

namespace {

using view::View;

// "running" is looked up by action name; without that root no action counts as running.
bool isRunning(const CardContext& context, const QString& action)
{
    const JSONValue* running = context.scope.root(QStringLiteral("running"));
    return running && (*running)[action].isTruthy();
}

view::Color accentOf(const CardContext& context)
{
    return context.accent ? *context.accent : view::Color::accent();
}

} // namespace

CardToolbarButtons CardToolbarButtons::toolbar(const std::optional<JSONValue>& toolbar, const CardContext& context)
{
    CardToolbarButtons buttons{{}, context};
    const JSONArray* entries = toolbar ? toolbar->arrayValue() : nullptr;
    if (!entries)
        return buttons;
    // The index handed on is the entry's place in the JSON array. Entries that give no item are
    // skipped but still counted, so it can differ from the place in items.
    for (size_t i = 0; i < entries->size(); ++i) {
        if (std::optional<ActionItem> item = ActionItem::from(int(i), (*entries)[i], {}, context))
            buttons.items.push_back(std::move(*item));
    }
    return buttons;
}

View CardToolbarButtons::body() const
{
    std::vector<View> buttons;
    buttons.reserve(items.size());
    for (const ActionItem& item : items) {
        // Minimums, not fixed sizes: a small symbol still gets a full button's area, and a larger
        // scaled one can grow past it.
        view::Frame frame;
        frame.minWidth = Design::Size::button;
        frame.minHeight = Design::Size::button;
        const View label = view::symbol(item.icon.value_or(QStringLiteral("circle")))
                               .font(Design::scaled(view::TextStyle::Body))
                               .fontWeight(view::Weight::medium)
                               .frame(frame);
        // Blocks a second press while the action runs, and any press on an action that can't run
        // here.
        const bool disabled = isRunning(context, item.action) || context.unavailable.contains(item.action);
        // The closure holds copies of the callback, name and arguments, because CardTopBar::body()
        // calls this on a local object that is gone by the time of a click. As only a symbol is
        // drawn, the item's label is given as help and accessibility text.
        buttons.push_back(view::button(
                              label,
                              [onAction = context.onAction, action = item.action, args = item.args] {
                                  if (onAction)
                                      onAction(action, args);
                              },
                              item.destructive ? view::ButtonRole::Destructive : view::ButtonRole::None)
                              .buttonStyle(view::ButtonStyle::plain())
                              .foreground(item.destructive ? view::Color::hue(view::Hue::Red) : accentOf(context))
                              .disabled(disabled)
                              .help(item.label)
                              .accessibilityLabel(item.label));
    }
    return view::hstack(view::VAlign::Center, 8, std::move(buttons));
}

// Takes names straight from the entries' "on" texts, so an entry that gives no button can still
// show its message. Two entries with the same action give one line.
QStringList CardTopBar::errorLines(const std::optional<JSONValue>& toolbar, const CardContext& context)
{
    const JSONArray* entries = toolbar ? toolbar->arrayValue() : nullptr;
    if (!entries)
        return {};
    QStringList names;
    for (const JSONValue& entry : *entries) {
        if (!entry.isObject())
            continue;
        if (const std::optional<QString> action = entry[QStringLiteral("on")].stringValue())
            names.append(*action);
    }
    return context.errorLines(names);
}

View CardTopBar::body() const
{
    std::vector<View> rows;
    const CardToolbarButtons buttons =
        context.showsToolbar ? CardToolbarButtons::toolbar(toolbar, context) : CardToolbarButtons{{}, context};
    // With neither a back button nor toolbar items the row is left out, so it adds no empty line
    // above the messages.
    if (onBack || !buttons.items.empty()) {
        std::vector<View> row;
        if (onBack) {
            row.push_back(view::button(view::hstack({view::symbol(QStringLiteral("chevron.left")),
                                                     view::text(QStringLiteral("Back"))}),
                                       onBack)
                              .buttonStyle(view::ButtonStyle::plain())
                              .font(Design::scaled(view::TextStyle::Callout))
                              .fontWeight(view::Weight::medium)
                              .foreground(accentOf(context))
                              .accessibilityLabel(QStringLiteral("Back")));
        }
        // Takes up the free width, so the toolbar buttons sit at the trailing edge with or without
        // a back button.
        row.push_back(view::spacer(0));
        row.push_back(buttons.body().padding(view::EdgeTrailing, context.toolbarTrailingInset));
        rows.push_back(view::hstack(view::VAlign::Center, 8, std::move(row)));
    }
    // Outside the condition above, so messages appear even when showsToolbar is false and the
    // buttons are hidden.
    for (const QString& line : errorLines(toolbar, context)) {
        rows.push_back(view::text(line)
                           .font(Design::fixed(11, view::Weight::regular))
                           .foreground(view::Color::hue(view::Hue::Red))
                           .fixedSize(false, true));
    }
    return view::vstack(view::HAlign::Leading, 4, std::move(rows));
}
} // namespace merrowby
