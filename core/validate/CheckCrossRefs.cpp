#include "core/platform/DeviceSync.h"
#include "core/sources/Activity.h"
#include "core/text/Unicode.h"
#include "core/validate/CheckCrossRefs_p.h"
#include "core/validate/CheckScripts_p.h"
#include "core/validate/CheckWords_p.h"

#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace merrowby {

using CheckWords::joinPath;

namespace {

const JSONObject* objectMember(const JSONObject& object, const QString& key)
{
    const JSONValue* value = object.find(key);
    return value ? value->objectValue() : nullptr;
}

// An action's "steps" when it is a list; an empty list otherwise.
const JSONArray& stepsOf(const JSONObject& document, const QString& action)
{
    static const JSONArray none;
    const JSONObject* actions = objectMember(document, QStringLiteral("actions"));
    const JSONValue* declaration = actions ? actions->find(action) : nullptr;
    const JSONObject* members = declaration ? declaration->objectValue() : nullptr;
    const JSONValue* steps = members ? members->find(QStringLiteral("steps")) : nullptr;
    const JSONArray* list = steps ? steps->arrayValue() : nullptr;
    return list ? *list : none;
}

} // namespace

CrossChecker::CrossChecker(CheckContext& context, bool syncNever) : m_context(context), m_syncNever(syncNever) {}

void CrossChecker::checkAll(const JSONObject& document)
{
    checkInboxActions(document);
    checkSendLoops(document);
    checkDevicesSource(document);
    checkPrivateSources(document);
    checkCurlUse(document);
}

std::set<QString> CrossChecker::sendInboxes(const JSONArray& steps)
{
    return DeviceSync::sendInboxes(steps);
}

void CrossChecker::checkInboxActions(const JSONObject& document)
{
    QStringList actions(m_context.inboxActions.begin(), m_context.inboxActions.end());
    for (const QString& action : Unicode::sortedByCodePoints(actions))
        checkUntrustedInput(stepsOf(document, action), QStringLiteral("actions.") + action + QStringLiteral(".steps"));
}

void CrossChecker::checkSendLoops(const JSONObject& document)
{
    const QMap<QString, QString>& receivers = m_context.inboxReceivers;
    QMap<QString, std::set<QString>> successors;
    for (auto entry = receivers.cbegin(); entry != receivers.cend(); ++entry)
        successors.insert(entry.key(), sendInboxes(stepsOf(document, entry.value())));

    for (const QString& inbox : Unicode::sortedByCodePoints(receivers.keys())) {
        const std::set<QString>& first = successors[inbox];
        std::vector<QString> stack(first.begin(), first.end());
        std::set<QString> expanded;
        while (!stack.empty()) {
            const QString next = stack.back();
            stack.pop_back();
            if (next == inbox) {
                const QString action = receivers.value(inbox);
                m_context.error(
                    QStringLiteral("actions.") + action + QStringLiteral(".steps"), QStringLiteral("send_loop"),
                    u'\'' + action + QStringLiteral("' runs when inbox '") + inbox
                        + QStringLiteral("' receives, and it sends (directly or through another inbox) to '") + inbox
                        + QStringLiteral("' again, so two synced devices would bounce it back and forth "
                                         "forever. Send from a button or a different trigger, or to a "
                                         "different inbox"));
                break;
            }
            if (!expanded.insert(next).second)
                continue;
            const auto further = successors.constFind(next);
            if (further != successors.constEnd())
                stack.insert(stack.end(), further->begin(), further->end());
        }
    }
}

void CrossChecker::checkDevicesSource(const JSONObject& document)
{
    const JSONObject* sources = objectMember(document, QStringLiteral("sources"));
    if (!sources)
        return;
    for (const JSONObject::Member* member : sources->byCodePoints()) {
        const JSONObject* source = member->value.objectValue();
        if (!source || !source->contains(QStringLiteral("devices")))
            continue;
        const QString path = QStringLiteral("sources.") + member->key + QStringLiteral(".devices");
        if (m_syncNever) {
            m_context.error(path, QStringLiteral("sync_never"),
                            QStringLiteral("This app says \"sync\": \"never\", so it can't send to other devices and "
                                           "has no use for the device list. Remove the devices source or the sync "
                                           "line"),
                            QStringList{QStringLiteral("allowed")});
            continue;
        }
        if (!sendsToOwnInboxes())
            m_context.error(path, QStringLiteral("needs_send"),
                            QStringLiteral("A devices source is for picking where a send step goes. Add a send step "
                                           "with \"to\" bound to the pick, e.g. { \"send\": { \"messages\": \"$draft\" "
                                           "}, \"to\": \"$picked\" }"),
                            QStringList{QStringLiteral("send")});
    }
}

bool CrossChecker::sendsToOwnInboxes()
{
    // Two checks ask; the walk over every action's steps is done once.
    if (!m_sends)
        m_sends = !DeviceSync::current()->sendsTo(m_context.document).isEmpty();
    return *m_sends;
}

void CrossChecker::checkPrivateSources(const JSONObject& document)
{
    const JSONObject* sources = objectMember(document, QStringLiteral("sources"));
    if (m_syncNever || !sources || sendsToOwnInboxes())
        return;
    const std::vector<const JSONObject::Member*> members = sources->byCodePoints();
    for (const JSONObject::Member* member : members) {
        const JSONObject* source = member->value.objectValue();
        if (source && source->contains(QStringLiteral("clipboard")))
            m_context.warning(QStringLiteral("sources.") + member->key + QStringLiteral(".clipboard"),
                              QStringLiteral("clipboard_sync"),
                              QStringLiteral("What people copy includes private things. Add top-level \"sync\": "
                                             "\"never\" so the user can't turn on Sync to My Devices for this app "
                                             "(leave it out only if the app sends copies to the user's other "
                                             "devices)"),
                              QStringList{QStringLiteral("never")});
    }
    for (const JSONObject::Member* member : members) {
        const JSONObject* source = member->value.objectValue();
        if (!source)
            continue;
        const JSONValue* activity = source->find(QStringLiteral("activity"));
        const QStringList asked = Activity::asked(activity ? std::optional<JSONValue>(*activity) : std::nullopt);
        if (asked.contains(QStringLiteral("front_app")) || asked.contains(QStringLiteral("running")))
            m_context.warning(QStringLiteral("sources.") + member->key + QStringLiteral(".activity"),
                              QStringLiteral("activity_sync"),
                              QStringLiteral("Which apps someone uses is private. Add top-level \"sync\": \"never\" "
                                             "so the user can't turn on Sync to My Devices for this app (leave it out "
                                             "only if the app sends these to the user's other devices)"),
                              QStringList{QStringLiteral("never")});
    }
}

void CrossChecker::checkCurlUse(const JSONObject& document)
{
    static const JSONObject noScripts;
    const JSONObject* scriptsMember = objectMember(document, QStringLiteral("scripts"));
    const JSONObject& scripts = scriptsMember ? *scriptsMember : noScripts;
    const JSONObject* sources = objectMember(document, QStringLiteral("sources"));
    ScriptChecker check(m_context);
    if (sources)
        for (const JSONObject::Member* source : sources->byCodePoints())
            if (ScriptChecker::runsCurlWithoutKey(source->value, scripts))
                check.useFetch(joinPath(QStringLiteral("sources"), source->key));
    if (const JSONObject* actions = objectMember(document, QStringLiteral("actions")))
        for (const JSONObject::Member* action : actions->byCodePoints()) {
            const JSONValue* steps = action->value.member(QStringLiteral("steps"));
            const JSONArray* list = steps ? steps->arrayValue() : nullptr;
            for (size_t i = 0; list && i < list->size(); ++i)
                if (ScriptChecker::runsCurlWithoutKey((*list)[i], scripts))
                    check.useFetch(QStringLiteral("actions.") + action->key + QStringLiteral(".steps[%1]").arg(i));
        }
}

void CrossChecker::checkUntrustedInput(const JSONArray& steps, const QString& path)
{
    ScriptChecker(m_context).checkUntrustedInput(steps, path);
}
} // namespace merrowby
