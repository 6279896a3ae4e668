#include "core/platform/DeviceSync.h"

#include "core/text/Unicode.h"

#include <QSet>

#include <functional>
#include <mutex>

namespace merrowby {

namespace {

std::mutex installedLock;

std::shared_ptr<const DeviceSync>& installed()
{
    static std::shared_ptr<const DeviceSync> value = std::make_shared<DeviceSync>();
    return value;
}

} // namespace

bool DeviceSync::offers(const JSONValue& document) const
{
    const JSONValue* sync = document.member(QStringLiteral("sync"));
    return !(sync && sync->stringValue() == QStringLiteral("never"));
}

std::set<QString> DeviceSync::sendInboxes(const JSONArray& steps)
{
    std::set<QString> inboxes;
    // A step with "app" sends to another app; its nested steps still count.
    const std::function<void(const JSONArray&)> walk = [&](const JSONArray& list) {
        for (const JSONValue& step : list) {
            const JSONValue* send = step.member(QStringLiteral("send"));
            if (send && send->isObject() && !step.member(QStringLiteral("app")))
                for (const JSONObject::Member& member : *send->objectValue())
                    inboxes.insert(member.key);
            for (const char* key : {"then", "else", "do"})
                if (const JSONValue* nested = step.member(QString::fromLatin1(key)))
                    if (const JSONArray* inner = nested->arrayValue())
                        walk(*inner);
        }
    };
    walk(steps);
    return inboxes;
}

QStringList DeviceSync::sendsTo(const JSONValue& document) const
{
    std::set<QString> inboxes;
    const JSONValue* actions = document.member(QStringLiteral("actions"));
    if (const JSONObject* all = actions ? actions->objectValue() : nullptr)
        for (const JSONObject::Member& action : *all)
            if (const JSONValue* steps = action.value.isObject() ? action.value.member(QStringLiteral("steps")) : nullptr)
                if (const JSONArray* list = steps->arrayValue())
                    inboxes.merge(sendInboxes(*list));
    return Unicode::sortedByCodePoints(QStringList(inboxes.begin(), inboxes.end()));
}

std::shared_ptr<const DeviceSync> DeviceSync::current()
{
    std::lock_guard guard(installedLock);
    return installed();
}

void DeviceSync::install(std::shared_ptr<const DeviceSync> sync)
{
    std::lock_guard guard(installedLock);
    installed() = sync ? std::move(sync) : std::make_shared<DeviceSync>();
}

} // namespace merrowby
