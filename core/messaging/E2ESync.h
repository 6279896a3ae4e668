#pragma once

// Between the sealing primitives (core/sealing) and the relay client: this device's own keys
// and where they are kept, its encryption state as the site reports it and whether it must
// seal, the ledger of message ids already delivered and the form of those ids. Pure rules over
// values; the relay client hands in the keyring store, the settings store and the time.

#include "core/base/Error.h"
#include "core/json/JSONValue.h"
#include "core/messaging/RelayDevices.h"
#include "core/messaging/RelayRecords.h"
#include "core/network/Secrets.h"
#include "core/sealing/E2E.h"
#include "core/sealing/Keyring.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class QSettings;

namespace merrowby {

namespace E2ESync {

// The one failure of the namespace: a whole sentence for the user, and a snake_case word for
// programs and the activity log.
class Failure : public Error {
public:
    Failure(QString message, std::optional<QString> reason);

    std::optional<QString> reason;

    // "This device isn't paired for encryption yet: ..." ("not_paired").
    static Failure notPaired();
    // The keyring holds this device's keys but can't hand them over now ("keys_unreadable").
    static Failure keysUnreadable();

    friend bool operator==(const Failure& a, const Failure& b)
    {
        return a.message == b.message && a.reason == b.reason;
    }
};

// This device's own keys for one site. The device key is an X25519 private key, its 32 raw
// bytes in base64url; the text is wiped when the last copy of it goes.
struct Keys {
    QString publicID;  // the device's id at the site
    QString deviceKey; // 43 characters
    E2E::Keyring keyring;

    // Keys with a fresh device key when none is given.
    static Keys make(const QString& publicID, const std::optional<QString>& deviceKey, E2E::Keyring keyring);

    Keys() = default;
    Keys(const Keys&) = default;
    Keys(Keys&&) noexcept = default;
    Keys& operator=(const Keys&) = default;
    Keys& operator=(Keys&&) noexcept = default;
    ~Keys();

    // The keyring has a current epoch.
    bool paired() const;
    // The device key, or none when it isn't 32 bytes of base64url.
    std::optional<E2E::Key> privateKey() const;
    // Its public key in base64url, what other devices wrap epoch keys for; none exactly when
    // `privateKey` is none.
    std::optional<QString> x25519() const;

    // The stored record: {"device_key", "keyring", "public_id"}, compact with sorted keys. Read
    // back only with all three members of their kinds and a keyring that reads.
    QByteArray json() const;
    static std::optional<Keys> fromJSON(QByteArrayView json);

    friend bool operator==(const Keys&, const Keys&) = default;
};

// This device's encryption state as the site's profile answer reports it.
struct Me {
    QString publicID;
    QString name;
    bool on = false;               // encryption is on for the account
    bool paired = false;           // the site counts this device as paired
    QMap<QString, QString> others; // the account's other devices: id to name
    QSet<QString> pairedOthers;    // those the site counts as paired
    std::optional<std::int64_t> epoch;
    bool rotate = false; // the site asks for a key rotation

    friend bool operator==(const Me&, const Me&) = default;
};

// A time as sealed bodies carry it: whole seconds, ISO 8601 in UTC ("2026-03-01T09:30:00Z").
QString timestamp(const QDateTime& time);
// The keyring account of a site's keys: "e2e." and the host.
QString keychainName(const QString& host);

// The stored keys, none when nothing decodable is stored or, given an id, when they belong to
// another device id.
std::optional<Keys> load(const Secrets& secrets, const QString& host, const std::optional<QString>& publicID);
// The stored keys whatever their id.
std::optional<Keys> kept(const Secrets& secrets, const QString& host);
// Stores the keys record, replacing an earlier one; throws the store's ConnectionFailure.
void save(const Keys& keys, const Secrets& secrets, const QString& host);
// This device's keys: the stored ones for this id, else fresh unpaired keys, stored first.
// Keys are made only when the store verifiably holds none, or holds an item that isn't a keys
// record or belongs to another id; an item the store can't hand over now is never replaced:
// after a few reads this throws Failure::keysUnreadable and the caller tries again later.
// Throws what `save` throws.
Keys deviceKeys(const Secrets& secrets, const QString& host, const QString& publicID);

// The profile answer read; none when it isn't an object with a "device" of a text "name" and
// a device-id "public_id".
std::optional<Me> me(const JSONValue& answer);
// Whether this device must seal what it sends and refuse what arrives unsealed: the site's
// word when it is known and on, else whether the keys are paired.
bool strict(const std::optional<Me>& me, const std::optional<Keys>& keys);
// Throws Failure::notPaired when this device can't seal as the site expects.
void checkPaired(const std::optional<Me>& me, const std::optional<Keys>& keys);
// Whether one of the user's devices is known not to be paired.
bool notPaired(const Relay::Device& device, const std::optional<Me>& me);

// A file sent with a sealed message: the relay's id of the sealed upload, and its name, type,
// size before sealing and own key (base64url), which travel inside the sealed body only.
struct SealedFile {
    QString id;
    QString name;
    QString type;
    std::int64_t size = 0;
    QString key;

    friend bool operator==(const SealedFile&, const SealedFile&) = default;
};

// A file sealed under a fresh key of its own: the bytes to upload, and the entry for the sealed
// body once the upload's id is known. The key lives only inside `entry`.
struct FileSeal {
    QByteArray sealed;
    std::function<SealedFile(const QString& id)> entry;
};

// The bytes of a sealed send record: {"app_id", "body" (the envelope), "file_id"?, "from_app"?,
// "has_alert", "hops"?, "inbox", "msg_id", "to"?}. The value, the alert, the send time and the
// file's description are sealed under the current epoch's body subkey, bound to the app, inbox,
// this device, the target ("*" for all devices) and the message id, and for an app's send to the
// sending app and its hops. Throws Failure::notPaired without a usable current epoch, and
// E2E::Failure (malformed) for a field holding "|".
QByteArray sendBody(const Keys& keys, const QString& app, const QString& inbox, const JSONValue& value,
                    const std::optional<QString>& alert, const std::optional<SealedFile>& file,
                    const std::optional<QString>& to, const QString& msgID, const std::optional<QString>& fromApp,
                    std::int64_t hops, const QDateTime& now);
// Seals a file's bytes under a fresh key.
FileSeal sealFile(QByteArrayView bytes, const QString& name, const QString& type);
// What a device posts for a send to its other devices: the sealed record under a new message id
// when it must seal (`strict`), else the plain record. A device that must seal and can't throws
// Failure::notPaired; it never falls back to sending in the clear. The caller uploads an
// attached file sealed (`sealFile`) exactly when `strict` holds; a plain record names it by id.
QByteArray sendRecord(const std::optional<Me>& me, const std::optional<Keys>& keys, const QString& app,
                      const QString& inbox, const JSONValue& value, const std::optional<QString>& alert,
                      const std::optional<SealedFile>& file, const std::optional<QString>& to,
                      const std::optional<QString>& fromApp, std::int64_t hops, const QDateTime& now);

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

// A received event opened: the event to deliver, or the reason word it was dropped with:
// "not_encrypted", "unknown_epoch", "malformed", "replay" or "bad_tag".
struct Opened {
    std::optional<Relay::Event> value;
    QString dropped;

    static Opened delivered(Relay::Event event) { return {std::move(event), {}}; }
    static Opened drop(QString reason) { return {std::nullopt, std::move(reason)}; }
    friend bool operator==(const Opened&, const Opened&) = default;
};

// Opens a received event: a sealed one from a paired sender, not in `seen` and not older than
// the window, comes back with its plaintext value, alert (none on a replay) and file; a plain
// one from a device is dropped "not_encrypted". A plain one without any sender is passed on as
// it is, except on a device that must seal (`strict`): anyone who can post to the relay could
// have sent it, so it is dropped "not_encrypted" unless the inbox takes events from outside the
// user's devices (`acceptsOutside`). Changes nothing; the caller records the message id.
Opened open(const Relay::Event& event, const std::optional<Keys>& keys, const Seen& seen, const QDateTime& now,
            bool strict, bool acceptsOutside);
// Whether a sealed event must wait for keys this device doesn't hold yet: none held, or an epoch
// newer than every one held that the caller hasn't given up on.
bool mustWait(const Relay::Event& event, const std::optional<Keys>& keys, const QSet<std::int64_t>& gaveUp);
// The envelope's epoch when it is newer than every epoch the keys hold.
std::optional<std::int64_t> newerEpoch(const Relay::Event& event, const std::optional<Keys>& keys);
// Whether the site reports a current epoch newer than every epoch the keys hold.
bool needsKeys(const std::optional<Me>& me, const std::optional<Keys>& keys);
// A downloaded file's bytes: opened with the event's file key, or as they are when it has none.
// Throws E2E::Failure.
QByteArray openFile(QByteArrayView bytes, const DeviceFiles::File& file);

} // namespace E2ESync
} // namespace merrowby
