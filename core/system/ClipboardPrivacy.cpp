#include "core/system/ClipboardPrivacy.h"

namespace merrowby {

namespace ClipboardPrivacy {

namespace {

// The `as` names of clipboard.read steps in the list, including those of inner lists.
void collectSteps(const JSONValue& steps, QSet<QString>& into)
{
    const JSONArray* list = steps.arrayValue();
    if (!list)
        return;
    for (const JSONValue& step : *list) {
        if (!step.isObject())
            continue;
        if (step.member(QStringLiteral("clipboard.read")))
            if (auto as = step["as"].stringValue())
                into.insert(*as);
        for (const char* inner : {"then", "else", "do"})
            collectSteps(step[inner], into);
    }
}

} // namespace

QSet<QString> keys(const JSONValue& document)
{
    QSet<QString> found;
    if (const JSONObject* sources = document["sources"].objectValue()) {
        for (const auto& [name, declaration] : *sources)
            if (declaration.isObject() && declaration.member(QStringLiteral("clipboard")))
                found.insert(name);
    }
    if (const JSONObject* actions = document["actions"].objectValue()) {
        for (const auto& member : *actions)
            collectSteps(member.value["steps"], found);
    }
    return found;
}

JSONObject loggable(const JSONObject& args, const JSONValue& document)
{
    if (keys(document).isEmpty())
        return args;
    JSONObject hidden;
    for (const auto& [key, value] : args)
        hidden.insert(key, key == QStringLiteral("files") ? value : JSONValue(QStringLiteral("(hidden)")));
    return hidden;
}

} // namespace ClipboardPrivacy
} // namespace merrowby
