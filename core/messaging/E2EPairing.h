#pragma once

// Pairing a new device with one that already holds the account's keys. The holder (the showing
// device) opens an exchange on the site and shows a code; the new device (the joining device)
// reads the code, and both derive from its secret the pair id that names the exchange and the
// pairing key that seals its two messages (boxes), so the site carries them without reading
// them:
//   1. showing: `show` opens the exchange and returns the code to show;
//   2. showing: `awaitRequest` polls until the joining device's request arrives and checks it;
//      the application then asks its user to confirm the requesting device by name;
//   3. joining: `join` posts its sealed request, polls for the reply, keeps the keyring it
//      carries and tells the site it is paired;
//   4. showing: `answer` adds the joining device to the roster and posts the sealed reply.
// Nothing is stored on the showing device; the secret lives only as long as the Showing.

#include "core/json/JSONValue.h"
#include "core/messaging/E2ERoster.h"
#include "core/messaging/E2ESite.h"
#include "core/messaging/E2ESync.h"
#include "core/sealing/E2E.h"
#include "core/sealing/Keyring.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <optional>

namespace merrowby::E2ESync {

// How long an exchange is good for, and so the bound of each wait on it, in seconds.
inline constexpr double pairingLifetime = 600;
// The time between two reads of the exchange while waiting, in seconds.
inline constexpr double pairingPoll = 2;
// The kind words bound into the boxes, so a reply can't be passed off as a request.
inline constexpr QLatin1StringView requestKind{"pair-request"};
inline constexpr QLatin1StringView replyKind{"pair-reply"};

// A code being shown: its secret, and what derives from it.
struct Showing {
    E2E::Key secret;

    QString code() const;
    QString qr() const;
    QString pairID() const;
    E2E::Key pairKey() const;
};

// The joining device's request: {"name", "public_id", "x25519"}, all required.
struct PairRequest {
    QString publicID;
    QString name;
    QString x25519;

    JSONValue value() const;
    static std::optional<PairRequest> fromValue(const JSONValue& value);

    friend bool operator==(const PairRequest&, const PairRequest&) = default;
};

// The showing device's reply: {"keyring" (the keyring's JSON), "roster"}, both required.
struct PairReply {
    E2E::Keyring keyring;
    Roster roster;

    JSONValue value() const;
    static std::optional<PairReply> fromValue(const JSONValue& value);

    friend bool operator==(const PairReply&, const PairReply&) = default;
};

// A posted box and the public id of the device that posted the request, when the site names it.
struct PostedBox {
    QString box;
    std::optional<QString> fromID;
};

// A value's compact JSON sealed as an envelope of epoch 0 directly under the pairing key, bound
// to the kind word and the pair id. Throws E2E::Failure.
QString sealPairing(const JSONValue& value, QLatin1StringView kind, const QString& pairID, const E2E::Key& pairKey);
// A box opened as the kind under the pair id. Throws E2E::Failure: unknownEpoch for an epoch
// other than 0, badTag for another key, kind or pair id, malformed for a damaged box or a
// plaintext that isn't JSON.
JSONValue openPairing(QStringView box, QLatin1StringView kind, const QString& pairID, const E2E::Key& pairKey);

// Opens an exchange under a new secret. Throws Failure::notPaired when these keys hold no
// current epoch, and the status check's failures.
QCoro::Task<Showing> show(SiteCaller site, Keys keys);
// Reads the exchange every pairingPoll seconds until the box under `kind` ("request" or "reply")
// is posted, for at most pairingLifetime seconds of `clock`. A read that fails or answers
// otherwise waits on; a 404 (the exchange is gone) or the deadline throws "The pairing code
// expired. Make a new one and try again."; a failure of `wait` (cancellation) is thrown at once.
QCoro::Task<PostedBox> awaitBox(SiteCaller site, QString kind, QString pairID, Wait wait, Clock clock = {});
// Waits for the request and returns it once it opens with this code, comes from the device that
// posted it and names one of the account's other signed-in devices; otherwise throws a sentence
// that says nothing was shared.
QCoro::Task<PairRequest> awaitRequest(SiteCaller site, Showing showing, Wait wait, Clock clock = {});
// Adds the requesting device to the roster and posts the sealed reply with this device's
// pruned keyring and that roster. This device's keys stay as they were.
QCoro::Task<void> answer(SiteCaller site, Showing showing, PairRequest request, Me me, Keys keys, QDateTime now);
// Writes the roster with the device in it (replacing an entry of the same public id, and adding
// this device's own entry first when it is missing), under the next version; one 409 is retried
// with the roster fetched again, a second throws "Your devices' keys changed while pairing. Try
// again.". Returns the roster written.
QCoro::Task<Roster> addToRoster(SiteCaller site, RosterDevice device, Me me, Keys keys, QDateTime now);
// Joins with a typed or scanned code: posts the sealed request, waits for the reply, hands the
// new keys (this device's id and device key with the reply's pruned keyring) to `save` and tells
// the site this device is paired. Returns the new keys.
QCoro::Task<Keys> join(SiteCaller site, Me me, Keys keys, QString code, Wait wait, QDateTime now, SaveKeys save,
                       Clock clock = {});

} // namespace merrowby::E2ESync
