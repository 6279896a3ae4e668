#pragma once

// The account's list of devices that take part in end-to-end encryption, each with its X25519
// public key, so that a device that makes a new epoch key knows whom to wrap it for. The site
// keeps it as one sealed text beside a plain version number that is bound into the sealing, so
// the site sees neither the list nor can it serve an old list under a newer version. Never
// cached: every flow that needs it fetches it again.

#include "core/json/JSONValue.h"
#include "core/messaging/E2ESite.h"
#include "core/messaging/E2ESync.h"
#include "core/sealing/Keyring.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace merrowby::E2ESync {

// One device of the roster. JSON keys "public_id", "name", "x25519" (base64url of its 32-byte
// public key), "added_at" (ISO 8601 UTC, whole seconds), "added_by" (public id of the device
// that made the entry); all five are required.
struct RosterDevice {
    QString publicID;
    QString name;
    QString x25519;
    QString addedAt;
    QString addedBy;

    JSONValue value() const;
    static std::optional<RosterDevice> fromValue(const JSONValue& value);

    friend bool operator==(const RosterDevice&, const RosterDevice&) = default;
};

// {"devices": [...], "version": n}; the first roster has version 1.
struct Roster {
    std::int64_t version = 0;
    QList<RosterDevice> devices;

    JSONValue value() const;
    // None when a member is missing or of the wrong kind, or any entry is.
    static std::optional<Roster> fromValue(const JSONValue& value);

    friend bool operator==(const Roster&, const Roster&) = default;
};

// The roster's site resource.
inline constexpr QLatin1StringView rosterPath{"devices/e2e/roster"};
// The highest roster version: versions are read as JSON whole numbers below 9e15 in magnitude
// (JSONValue::intValue), so this is the last one every device reads back as it was written; one
// more would read as no version at all.
inline constexpr std::int64_t maxRosterVersion = 8'999'999'999'999'999;

// The version a write after `version` carries. Throws Failure ("version_limit") at the highest
// version rather than wrap around to one the site has seen.
std::int64_t nextRosterVersion(std::int64_t version);

// The roster's compact JSON sealed under the current epoch's roster subkey, bound to its
// version. Throws Failure::notPaired without a usable current epoch, E2E::Failure when sealing
// fails.
QString sealRoster(const Roster& roster, const E2E::Keyring& keyring);
// Opens a sealed roster stored under `version`. Throws E2E::Failure: unknownEpoch for an epoch the
// keyring lacks, badTag for a wrong key, version or text, malformed for a damaged envelope, JSON
// that doesn't read as a roster, or a roster whose own version differs.
Roster openRoster(QStringView sealed, std::int64_t version, const E2E::Keyring& keyring);
// The site's current roster, opened with the keys' keyring: no devices while the site holds no
// blob; version 0 when the answer names none. Throws the caller's and the status check's
// failures, and "Couldn't open your devices' keys (<reason>)" when the blob doesn't open.
QCoro::Task<Roster> roster(SiteCaller site, Keys keys);
// This device's own entry, added by itself at `now` (whole seconds). Throws E2E::Failure
// malformed when the device key gives no public key.
RosterDevice ownRosterDevice(const Me& me, const QString& deviceKey, const QDateTime& now);

} // namespace merrowby::E2ESync
