/*
 * Turns one JSON entry into an ActionItem, laying the entry's resolved arguments over the ones the
 * caller passes in.
 */
#include "core/cards/ActionItem_p.h"
#include "core/cards/CardContext.h"
#include "core/expr/Bindings.h"

namespace merrowby {

std::optional<ActionItem> ActionItem::from(int position, const JSONValue& entry, const JSONObject& base,
                                           const CardContext& context, qint64 idOffset)
{
    if (!entry.isObject())
        return std::nullopt;
    const std::optional<QString> action = entry[QStringLiteral("on")].stringValue();
    if (!action)
        return std::nullopt;

    ActionItem item;
    // Counted from the entry's own position, so skipped entries leave gaps: offset 100 and
    // position 2 give 102.
    item.id = idOffset + position;
    item.action = *action;
    item.args = base;
    if (const JSONValue* args = entry.member(QStringLiteral("args"))) {
        // If the resolved value is not an object, the item keeps just the base arguments.
        const JSONValue resolved = Bindings::resolveDeep(*args, context.scope);
        if (const JSONObject* members = resolved.objectValue()) {
            for (const JSONObject::Member& member : *members)
                item.args.insert(member.key, member.value);
        }
    }
    item.label = context.text(entry.member(QStringLiteral("label")));
    // The icon text may be a binding; one that evaluates to something other than a text leaves the
    // item without an icon.
    if (const std::optional<QString> icon = entry[QStringLiteral("icon")].stringValue())
        item.icon = Bindings::evaluate(*icon, context.scope).stringValue();
    item.hue = entry[QStringLiteral("hue")].stringValue();
    item.destructive = entry[QStringLiteral("style")].stringValue() == QStringLiteral("destructive");
    return item;
}
} // namespace merrowby
