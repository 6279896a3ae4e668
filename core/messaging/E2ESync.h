#pragma once

// Between the sealing primitives and the relay client: the ledger of message ids already
// delivered and the form of those ids. Pure rules over values; the relay client hands in the
// settings store and the time.

#include "core/messaging/RelayRecords.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <cstdint>

class QSettings;

namespace merrowby {

namespace E2ESync {

// How long a delivered message id is remembered, in seconds: the same span beyond which a
// sealed body counts as a replay, so a message handed over again is caught by one or the other.
inline constexpr std::int64_t seenWindow = 2592000;

// Per inbox ("app/inbox"), message id to the whole second (since 1970) it was recorded.
using Seen = QHash<QString, QHash<QString, std::int64_t>>;

// The settings key of a site's ledger: "relaySeen." and the host.
QString seenKey(const QString& host);
// Records the event's message id at `now` (whole seconds); an event without one changes nothing.
void markSeen(Seen& seen, const Relay::Event& event, const QDateTime& now);
// The ledger without ids recorded before `now` minus the window, and without empty inboxes.
Seen pruned(const Seen& seen, const QDateTime& now);
// The stored ledger, pruned at `now`; nothing stored or a value that isn't the ledger reads empty.
Seen loadSeen(const QString& host, QSettings& defaults, const QDateTime& now);
// Replaces the stored ledger.
void saveSeen(const Seen& seen, const QString& host, QSettings& defaults);
// Removes the inbox's ids from the stored ledger; writes only when it held some.
void forget(const QString& app, const QString& inbox, const QString& host, QSettings& defaults);

// A new message id: 26 characters of Crockford's base32 holding the time in milliseconds (48
// bits) and 80 random bits, so ids sort by the millisecond they were made in.
QString newMsgID(const QDateTime& now);
// Not empty and only ASCII letters and digits.
bool isAlphanumericID(QStringView text);

} // namespace E2ESync
} // namespace merrowby
