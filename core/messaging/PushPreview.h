#pragma once

// What a phone shows for a relay event pushed to it as a notification: the event found in the
// push's payload (or picked from the events list by its sequence number), opened sealed or
// plain, and shown with the sender's alert under the receiving app's name. Only a companion
// phone app's notification extension needs this; nothing of this program calls it.
//
// The store the companion app fills for its extension (the site to fetch events from, the apps'
// names) is a settings map the caller keeps and hands in; none when it has no store.

#include "core/json/JSONValue.h"
#include "core/messaging/E2ESync.h"
#include "core/messaging/RelayRecords.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <optional>

namespace merrowby {

namespace PushPreview {

// The store's keys: the site address as text, and the app names by app id.
inline const QString siteKey = QStringLiteral("relaySite");
inline const QString namesKey = QStringLiteral("pushAppNames");

using Names = QMap<QString, QString>;

// What the notification shows; `thread` groups an app's notifications together.
struct Shown {
    QString title;
    std::optional<QString> subtitle;
    QString body;
    QString thread;

    friend bool operator==(const Shown&, const Shown&) = default;
};

// Writes the site (when given) and the names (when given and not already the same map there)
// into the store; nothing without a store. True when the store changed, so the caller knows to
// keep it.
bool remember(const std::optional<QString>& site, const std::optional<Names>& names, QVariantMap* store);
// The names in the store; empty without a store or key, or when the value isn't texts by text.
Names names(const QVariantMap* store);

// The payload is an object of kind "inbox" whose "aps" has "mutable-content" the whole number 1.
bool isSealed(const JSONValue& payload);
// The payload's "event" read as an event record.
std::optional<Relay::Event> event(const JSONValue& payload);
// The payload's "sequence" when a whole number above 0.
std::optional<std::int64_t> sequence(const JSONValue& payload);
// The first event of an events list with the sequence number.
std::optional<Relay::Event> event(const QByteArray& events, std::int64_t sequence);

// The event opened with the device's keys (nothing counts as seen): none when it is dropped or
// has no alert; else the app's name as the title ("Merrowby" without one), "From <sender>" as
// the subtitle when the event names its sender, the alert as the body and the app id as the
// thread.
std::optional<Shown> shown(const Relay::Event& event, const std::optional<E2ESync::Keys>& keys, const Names& names,
                           const QDateTime& now);

} // namespace PushPreview
} // namespace merrowby
