/*
 * Gathers the swipe and menu entries of a list part into one context menu per row. For each row
 * the three groups are read into action items, joined in the order leading, trailing, menu, turned
 * into buttons and attached to the row's view. The error lines take a separate path: they come
 * from the same three arrays as written, without building items.
 */
#include "core/cards/RowActions_p.h"
#include "core/view/View.h"

namespace merrowby {

namespace {

// Gives either null or a value that is an array; errors() dereferences arrayValue() on the
// strength of that.
const JSONValue* swipeArray(const JSONObject& list, const QString& side)
{
    const JSONValue* swipe = list.find(QStringLiteral("swipe"));
    if (!swipe || !swipe->isObject())
        return nullptr;
    const JSONValue* entries = swipe->member(side);
    return entries && entries->isArray() ? entries : nullptr;
}

const JSONValue* templateMenu(const JSONObject& list)
{
    const JSONValue* item = list.find(QStringLiteral("item"));
    if (!item || !item->isObject())
        return nullptr;
    const JSONValue* menu = item->member(QStringLiteral("context_menu"));
    return menu && menu->isArray() ? menu : nullptr;
}

} // namespace

namespace RowActions {

std::vector<ActionItem> read(const JSONValue* entries, const JSONObject& base, const CardContext& context,
                             qint64 idOffset)
{
    std::vector<ActionItem> items;
    const JSONArray* array = entries ? entries->arrayValue() : nullptr;
    if (!array)
        return items;
    // The position passed on is the entry's place in the array as written, so refused entries
    // count as well and the result may be shorter than the array.
    for (size_t i = 0; i < array->size(); ++i) {
        if (std::optional<ActionItem> item = ActionItem::from(int(i), (*array)[i], base, context, idOffset))
            items.push_back(std::move(*item));
    }
    return items;
}

std::vector<view::MenuItem> buttons(const std::vector<ActionItem>& items, const CardContext& context)
{
    std::vector<view::MenuItem> menu;
    menu.reserve(items.size());
    for (const ActionItem& item : items) {
        view::MenuItem entry;
        entry.label = item.label;
        entry.symbol = item.icon.value_or(QString());
        entry.role = item.destructive ? view::ButtonRole::Destructive : view::ButtonRole::None;
        // An unavailable action keeps its place in the menu, greyed out.
        entry.disabled = context.unavailable.contains(item.action);
        // The closure holds its own copies of the callback, name and arguments, since the items it
        // is built from are locals of the caller and gone by the time an entry is chosen.
        entry.action = [onAction = context.onAction, action = item.action, args = item.args] {
            if (onAction)
                onAction(action, args);
        };
        menu.push_back(std::move(entry));
    }
    return menu;
}

} // namespace RowActions

std::vector<ActionItem> SwipeActions::joined() const
{
    std::vector<ActionItem> all;
    all.reserve(leading.size() + trailing.size() + menu.size());
    for (const std::vector<ActionItem>* part : {&leading, &trailing, &menu})
        all.insert(all.end(), part->begin(), part->end());
    // Numbered anew by place in the joined list, so the ids are unique whatever the groups brought
    // along.
    for (size_t i = 0; i < all.size(); ++i)
        all[i].id = qint64(i);
    return all;
}

view::View SwipeActions::body(const view::View& row) const
{
    const std::vector<ActionItem> items = joined();
    // The row comes back untouched, without an empty menu attached.
    if (items.empty() || context.inWidget)
        return row;
    return row.contextMenu(RowActions::buttons(items, context));
}

SwipeActions SwipeActions::forRow(const JSONObject& list, const JSONValue& item, qint64 index,
                                  const CardContext& rowContext)
{
    SwipeActions actions{{}, {}, {}, rowContext};
    // Only the swipe groups get the row's item and index as their base; the template menu is read
    // with an empty one.
    const JSONObject base{{QStringLiteral("item"), item}, {QStringLiteral("index"), JSONValue(double(index))}};
    actions.leading = RowActions::read(swipeArray(list, QStringLiteral("leading")), base, rowContext, 0);
    // The offset is the number of items kept so far, so the groups must be read in this order:
    // with 2 leading and 1 trailing, trailing starts at 2 and the menu at 3.
    actions.trailing = RowActions::read(swipeArray(list, QStringLiteral("trailing")), base, rowContext,
                                        qint64(actions.leading.size()));
    actions.menu =
        RowActions::read(templateMenu(list), {}, rowContext, qint64(actions.leading.size() + actions.trailing.size()));
    return actions;
}

// Works on the list rather than on its rows, so an entry counts once however many rows there are.
// A name used in two groups is passed on twice.
QStringList SwipeActions::errors(const JSONObject& list, const CardContext& context)
{
    QStringList names;
    for (const JSONValue* entries : {swipeArray(list, QStringLiteral("leading")),
                                     swipeArray(list, QStringLiteral("trailing")), templateMenu(list)}) {
        if (!entries)
            continue;
        for (const JSONValue& entry : *entries->arrayValue()) {
            if (const std::optional<QString> name = entry[QStringLiteral("on")].stringValue(); name && entry.isObject())
                names.append(*name);
        }
    }
    return context.errorLines(names);
}
} // namespace merrowby
