/*
 * Answers which of an app's own inboxes its steps send to and whether it offers sync, reading
 * nothing but the JSON document. The static sendInboxes and the virtual sendsTo collect through
 * the same recursive walk, addSendInboxes, into a set that drops duplicates. The object whose
 * answers are in force sits in one shared slot: current copies the pointer out and install
 * replaces it, both under the same lock.
 */
#include "core/platform/DeviceSync.h"

#include "core/platform/Platforms.h"
#include "core/text/Unicode.h"

#include <QSet>

#include <mutex>

namespace merrowby {

namespace {

std::mutex installedLock;

// Call it with installedLock held, since it hands out a reference to the slot itself. The local
// static builds the base on the first call.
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

namespace {

void addSendInboxes(const JSONArray& steps, std::set<QString>& inboxes)
{
    static const QString send = QStringLiteral("send");
    static const QString app = QStringLiteral("app");
    static const QSet<QString> sendsOrHolds = Platforms::nestedStepListsAnd({send});
    for (const JSONValue& step : steps) {
        // members is used unchecked below, so this filter must turn away steps that aren't
        // objects.
        if (!Platforms::mayHave(step, sendsOrHolds))
            continue;
        const JSONObject* members = step.objectValue();
        // A step with "app" sends to another app; its nested steps still count.
        const JSONValue* sent = members->find(send);
        if (sent && sent->isObject() && !members->find(app))
            for (const JSONObject::Member& member : *sent->objectValue())
                inboxes.insert(member.key);
        for (const QString& key : Platforms::nestedStepLists())
            if (const JSONValue* nested = members->find(key))
                if (const JSONArray* inner = nested->arrayValue())
                    addSendInboxes(*inner, inboxes);
    }
}

} // namespace

std::set<QString> DeviceSync::sendInboxes(const JSONArray& steps)
{
    std::set<QString> inboxes;
    addSendInboxes(steps, inboxes);
    return inboxes;
}

QStringList DeviceSync::sendsTo(const JSONValue& document) const
{
    static const QString stepsKey = QStringLiteral("steps");
    std::set<QString> inboxes;
    const JSONValue* actions = document.member(QStringLiteral("actions"));
    if (const JSONObject* all = actions ? actions->objectValue() : nullptr)
        for (const JSONObject::Member& action : *all)
            if (const JSONValue* steps = action.value.member(stepsKey))
                if (const JSONArray* list = steps->arrayValue())
                    addSendInboxes(*list, inboxes);
    // The set orders by UTF-16 units, which puts U+1F600 (first unit D83D) before U+FF5E; by code
    // points U+FF5E comes first, hence the second sort.
    return Unicode::sortedByCodePoints(QStringList(inboxes.begin(), inboxes.end()));
}

std::shared_ptr<const DeviceSync> DeviceSync::current()
{
    // The caller gets its own share of the object, which therefore outlives a later install.
    std::lock_guard guard(installedLock);
    return installed();
}

void DeviceSync::install(std::shared_ptr<const DeviceSync> sync)
{
    std::lock_guard guard(installedLock);
    installed() = sync ? std::move(sync) : std::make_shared<DeviceSync>();
}

} // namespace merrowby
