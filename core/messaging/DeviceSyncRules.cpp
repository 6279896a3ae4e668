#include "core/messaging/DeviceSyncRules.h"

#include "core/grants/GrantRecord.h"
#include "core/grants/Grants.h"
#include "core/messaging/AppMessages.h"
#include "core/messaging/Inbox.h"
#include "core/permissions/Permission.h"
#include "core/platform/Platforms.h"
#include "core/store/SyncedState.h"

namespace merrowby {

namespace {

// ‘a’, ‘b’
QString quotedList(const QStringList& names)
{
    QStringList quoted;
    for (const QString& name : names)
        quoted << QChar(0x2018) + name + QChar(0x2019);
    return quoted.join(QStringLiteral(", "));
}

} // namespace

bool DeviceSyncRules::offers(const JSONValue& document) const
{
    if (const JSONValue* sync = document.member(QStringLiteral("sync")); sync && sync->stringValue() == u"never")
        return false;
    if (const JSONValue* sources = document.member(QStringLiteral("sources")))
        if (const JSONObject* all = sources->objectValue())
            for (const JSONObject::Member& source : *all)
                if (const JSONValue* inbox = source.value.member(QStringLiteral("inbox")); inbox && inbox->isString())
                    return true;
    if (AppMessages::leavesDevice(document))
        return true;
    return !SyncedState::keys(document).isEmpty();
}

void DeviceSyncRules::install()
{
    DeviceSync::install(std::make_shared<DeviceSyncRules>());
}

QStringList DeviceSyncRules::registered(const JSONValue& document)
{
    QStringList names;
    for (const Inbox::Declared& inbox : Inbox::inboxes(document, Platforms::current()))
        names << inbox.name;
    return names + SyncedState::inboxes(document);
}

QString DeviceSyncRules::message(const QString& /*app*/, const QStringList& inboxes, const QStringList& sends,
                                 const QString& device, bool encrypted, const QStringList& keys)
{
    QStringList paragraphs;
    if (!keys.isEmpty())
        paragraphs << QStringLiteral("Keeps ") + quotedList(keys)
                          + QStringLiteral(" the same on its copies on your other devices that have sync on: a change "
                                           "on one reaches the others, and the newest change wins.");
    if (!sends.isEmpty())
        paragraphs << QStringLiteral("Sends what it puts in ") + quotedList(sends)
                          + QStringLiteral(" to its copies on your other devices that have sync on.");
    if (!inboxes.isEmpty())
        paragraphs << QStringLiteral("Receives into ") + quotedList(inboxes) + QStringLiteral(" from them.");
    paragraphs << QStringLiteral("Nothing else leaves this ") + device
                      + QStringLiteral(
                          ": never its Connections, settings, scripts, permissions, files or activity log.");
    paragraphs << (encrypted ? QStringLiteral("Messages are end-to-end encrypted: the Merrowby site passes them on but "
                                              "can't read them.")
                             : QStringLiteral("Messages pass through the Merrowby site unencrypted until you turn on "
                                              "end-to-end encryption in Settings."));
    paragraphs << QStringLiteral("Each device turns this on for itself. You can turn it off any time with its sync "
                                 "button (the lightning bolt) or in the ⋯ menu.");
    return paragraphs.join(QStringLiteral("\n\n"));
}

QString DeviceSyncRules::offMessage(const QString& app, const QString& device)
{
    return app + QStringLiteral(" on this ") + device
           + QStringLiteral(" stops sending to your other devices and stops receiving from them. Values they send "
                            "while it's off don't arrive later. Its own data stays here.");
}

std::optional<Refusal> DeviceSyncRules::refusal(const QString& app, const std::optional<JSONValue>& document,
                                                const std::optional<GrantSubject>& grants, bool canRun,
                                                const QString& inbox, qint64 size, bool fromDevice,
                                                const std::optional<QString>& fromApp, const QStringList& blocked)
{
    bool declared = false;
    if (document && grants)
        for (const Inbox::Declared& each : Inbox::inboxes(*document, Platforms::current()))
            declared = declared || each.name == inbox;
    if (!declared)
        return Refusal{404,
                       QStringLiteral("No inbox '") + inbox + QStringLiteral("' in an installed app '") + app + u'\''};
    try {
        Grants::check(*grants, Permission::inbox(inbox));
    } catch (const GrantDenied& denied) {
        return Refusal{403, denied.message};
    }
    if (fromApp)
        if (std::optional<Refusal> refused = AppMessages::refusal(*document, inbox, *fromApp, blocked))
            return refused;
    if (fromDevice && !grants->sync)
        return Refusal{403,
                       QStringLiteral("Sync to My Devices is off for '") + app + QStringLiteral("' on this device")};
    if (!canRun)
        return Refusal{409, u'\'' + app + QStringLiteral("' isn't running (turned off or not set up)")};
    if (size > Inbox::maxPayload)
        return Refusal{413, QString::fromLatin1(Inbox::tooLargeReason)};
    return std::nullopt;
}

} // namespace merrowby
