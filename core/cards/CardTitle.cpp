/*
 * Removes a leading text that repeats the app's name, following first children down at most two
 * containers. strip() starts the descent, and stripAt() rebuilds the objects on the path as
 * copies, leaving the input untouched.
 */
#include "core/cards/CardTitle.h"

#include "core/catalogue/Catalogue.h"
#include "core/text/SpacesAndTabs.h"

namespace merrowby::CardTitle {

namespace {

bool isTitle(const JSONValue& part, const QString& appName)
{
    const JSONValue* text = part.member(QStringLiteral("text"));
    const std::optional<QString> value = text ? text->stringValue() : std::nullopt;
    // What a binding or template will show is not known from the JSON, so it can't be compared
    // with the name.
    if (!value || value->startsWith(QLatin1Char('$')) || value->contains(QStringLiteral("{$")) || appName.isEmpty())
        return false;
    return Unicode::trimmedOfSpacesAndTabs(*value).toLower() == Unicode::trimmedOfSpacesAndTabs(appName).toLower();
}

JSONValue stripAt(const JSONValue& value, const QString& appName, int depth)
{
    const JSONObject* object = value.objectValue();
    if (depth >= 2 || !object)
        return value;
    for (const QString& key : Catalogue::containers()) {
        const JSONValue* found = object->find(key);
        const JSONArray* list = found ? found->arrayValue() : nullptr;
        if (!list || list->empty())
            continue;
        // Only the first non-empty container is tried. With {"column": [{"row": [{"text":
        // "Notes"}]}]} and the app "Notes", depth 0 steps into the row and depth 1 drops the text,
        // leaving an empty row.
        JSONArray children = *list;
        if (isTitle(children.front(), appName))
            children.erase(children.begin());
        else
            children.front() = stripAt(children.front(), appName, depth + 1);
        JSONObject result = *object;
        result.insert(key, JSONValue(std::move(children)));
        return JSONValue(std::move(result));
    }
    return value;
}

} // namespace

JSONValue strip(const JSONValue& layout, const QString& appName)
{
    return stripAt(layout, appName, 0);
}

} // namespace merrowby::CardTitle
