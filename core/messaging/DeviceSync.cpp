#include "core/messaging/DeviceSync.h"

#include "core/text/Unicode.h"

namespace merrowby {

namespace DeviceSync {

namespace {

void collect(const JSONValue& step, std::set<QString>& into)
{
    const JSONObject* members = step.objectValue();
    if (!members)
        return;
    if (!members->contains(QStringLiteral("app"))) {
        if (const JSONObject* send = members->value(QStringLiteral("send")).objectValue()) {
            for (const JSONObject::Member& member : *send)
                into.insert(member.key);
        }
    }
    for (const char* nested : {"then", "else", "do"}) {
        if (const JSONArray* steps = members->value(QString::fromLatin1(nested)).arrayValue()) {
            for (const JSONValue& inner : *steps)
                collect(inner, into);
        }
    }
}

} // namespace

std::set<QString> sendInboxes(const JSONArray& steps)
{
    std::set<QString> names;
    for (const JSONValue& step : steps)
        collect(step, names);
    return names;
}

QStringList sendsTo(const JSONValue& document)
{
    std::set<QString> names;
    if (const JSONObject* actions = document[QStringLiteral("actions")].objectValue()) {
        for (const JSONObject::Member& action : *actions) {
            if (const JSONArray* steps = action.value[QStringLiteral("steps")].arrayValue()) {
                for (const JSONValue& step : *steps)
                    collect(step, names);
            }
        }
    }
    return Unicode::sortedByCodePoints(QStringList(names.begin(), names.end()));
}

} // namespace DeviceSync
} // namespace merrowby
