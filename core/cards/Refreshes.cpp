/*
 * Walks a layout depth first and gathers the refresh names of its list parts into one list shared
 * by the whole recursion.
 */
#include "core/cards/Refreshes.h"

namespace merrowby {

namespace Refreshes {

namespace {

void visit(const JSONValue& value, QStringList& found)
{
    if (const JSONArray* items = value.arrayValue()) {
        for (const JSONValue& item : *items)
            visit(item, found);
        return;
    }
    const JSONObject* object = value.objectValue();
    if (!object)
        return;
    // A match does not end the walk: a list nested inside another's item is found too, after the
    // outer one's name.
    if (object->contains(QStringLiteral("list")) && object->contains(QStringLiteral("item")))
        if (const std::optional<QString> name = object->value(QStringLiteral("refresh")).stringValue();
            name && !found.contains(*name))
            found.append(*name);
    for (const JSONObject::Member* member : object->byCodePoints())
        visit(member->value, found);
}

} // namespace

QStringList sources(const JSONValue* layout)
{
    QStringList found;
    if (layout)
        visit(*layout, found);
    return found;
}

} // namespace Refreshes
} // namespace merrowby
