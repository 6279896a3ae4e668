#pragma once

// Sync to My Devices, the switch each device turns on for itself per app: while it is on, the
// app's copies keep their synced state keys in step and deliver to each other's inboxes through
// the relay. These are the rules that depend only on the document and the grants: whether an
// app offers the switch, which inboxes a device registers with the relay, the two explanations
// shown when the switch turns on or off, and the refusal of an event that arrives for an app.
// The platform layer asks its DeviceSync for the first two; `install` puts these rules there.

#include "core/json/JSONValue.h"
#include "core/messaging/Refusal.h"
#include "core/platform/DeviceSync.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace merrowby {

struct GrantSubject;

class DeviceSyncRules final : public DeviceSync {
public:
    // Not with "sync": "never"; else when a source is an inbox, an app message leaves the
    // device, or a state key syncs.
    bool offers(const JSONValue& document) const override;

    // Puts these rules in force for the platform layer's questions.
    static void install();

    // The inboxes a device registers for the app: its inboxes on this platform, then the
    // reserved inboxes of its synced state.
    static QStringList registered(const JSONValue& document);
    // The explanation shown before the switch is turned on; `device` names this device ("Mac").
    static QString message(const QString& app, const QStringList& inboxes, const QStringList& sends,
                           const QString& device, bool encrypted, const QStringList& keys);
    // The explanation shown when the switch is turned off.
    static QString offMessage(const QString& app, const QString& device);

    // The refusal of an event for the app `app` (its installed document and grants, none when
    // missing), or none when it is accepted: 404 no such inbox, 403 not granted or sync off for
    // an event from another device, the app-message refusals for one from another app, 413 over
    // 64 KB, 409 not running.
    static std::optional<Refusal> refusal(const QString& app, const std::optional<JSONValue>& document,
                                          const std::optional<GrantSubject>& grants, bool canRun, const QString& inbox,
                                          qint64 size, bool fromDevice, const std::optional<QString>& fromApp,
                                          const QStringList& blocked);
};

} // namespace merrowby
