/*
 * Carries the two sealed messages of a pairing through an exchange on the site. The exchange's id
 * and the key for both boxes come from one secret, so each side can work them out alone. The
 * showing side runs show, awaitRequest and answer with the same Showing, while join runs the whole
 * other side from the code; both wait in awaitBox. Boxes that don't open become a sentence for the
 * user instead of a sealing failure.
 */
#include "core/messaging/E2EPairing.h"

#include "core/async/BootClock.h"
#include "core/async/Cancellation.h"
#include "core/sealing/PairingCodes.h"

#include <openssl/crypto.h>

namespace merrowby::E2ESync {

namespace {

QString pairingPath(const QString& pairID)
{
    return QStringLiteral("devices/e2e/pairings/") + pairID;
}

// OPENSSL_cleanse is used because a plain fill of memory that is about to be freed may be
// optimised away. The buffer should belong to this object alone: data() detaches a shared one
// first, and then just the new copy is cleared.
void wipe(QByteArray& bytes)
{
    if (!bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
}

void wipe(QString& text)
{
    if (!text.isEmpty())
        OPENSSL_cleanse(text.data(), size_t(text.size()) * sizeof(QChar));
}

// A failure with a sentence and no second value, unlike the roster's version limit, which also
// carries a word for code to test.
Failure plain(const char* message)
{
    return Failure(QString::fromUtf8(message), std::nullopt);
}

JSONValue boxBody(const QString& box)
{
    return JSONValue{{QStringLiteral("box"), box}};
}

} // namespace

QString Showing::code() const
{
    return E2E::code(secret.bytes());
}

QString Showing::qr() const
{
    return E2E::qr(secret.bytes());
}

QString Showing::pairID() const
{
    return E2E::pairID(secret.bytes());
}

E2E::Key Showing::pairKey() const
{
    return E2E::pairKey(secret.bytes());
}

JSONValue PairRequest::value() const
{
    return JSONValue{
        {QStringLiteral("name"), name}, {QStringLiteral("public_id"), publicID}, {QStringLiteral("x25519"), x25519}};
}

// Checks presence and type only; awaitRequest checks the key's length and the id.
std::optional<PairRequest> PairRequest::fromValue(const JSONValue& value)
{
    std::optional<QString> publicID = value["public_id"].stringValue();
    std::optional<QString> name = value["name"].stringValue();
    std::optional<QString> x25519 = value["x25519"].stringValue();
    if (!publicID || !name || !x25519)
        return std::nullopt;
    return PairRequest{std::move(*publicID), std::move(*name), std::move(*x25519)};
}

JSONValue PairReply::value() const
{
    return JSONValue{{QStringLiteral("keyring"), keyring.value()}, {QStringLiteral("roster"), roster.value()}};
}

std::optional<PairReply> PairReply::fromValue(const JSONValue& value)
{
    const JSONValue* keyring = value.member(QStringLiteral("keyring"));
    const JSONValue* roster = value.member(QStringLiteral("roster"));
    std::optional<E2E::Keyring> epochs = keyring ? E2E::Keyring::fromValue(*keyring) : std::nullopt;
    std::optional<Roster> list = roster ? Roster::fromValue(*roster) : std::nullopt;
    if (!epochs || !list)
        return std::nullopt;
    return PairReply{std::move(*epochs), std::move(*list)};
}

// Epoch 0 marks the box as sealed under the pairing key itself; keyring epochs start at 1, so the
// two can't be confused.
QString sealPairing(const JSONValue& value, QLatin1StringView kind, const QString& pairID, const E2E::Key& pairKey)
{
    QByteArray plaintext = value.encoded();
    const QByteArray data = E2E::aad(kind, {pairID});
    QString box;
    try {
        box = E2E::seal(plaintext, pairKey, 0, data);
    } catch (...) {
        // A reply's plaintext holds the account's epoch keys, so it is cleared on this path as
        // well before the failure goes on.
        wipe(plaintext);
        throw;
    }
    wipe(plaintext);
    return box;
}

JSONValue openPairing(QStringView box, QLatin1StringView kind, const QString& pairID, const E2E::Key& pairKey)
{
    const QByteArray data = E2E::aad(kind, {pairID});
    // Gives the pairing key for epoch 0 alone: a box marked epoch 3 finds no key and fails instead
    // of being tried with this one.
    const E2E::KeyLookup only = [&pairKey](qint64 epoch) {
        return epoch == 0 ? std::optional<E2E::Key>(pairKey) : std::nullopt;
    };
    QByteArray plaintext = E2E::open(box, only, data);
    std::optional<JSONValue> value = JSONValue::parse(plaintext);
    // Cleared before the result is looked at, so that text which isn't JSON is wiped too.
    wipe(plaintext);
    if (!value)
        throw E2E::Failure::malformed();
    return std::move(*value);
}

QCoro::Task<Showing> show(SiteCaller site, Keys keys)
{
    if (!keys.paired())
        throw Failure::notPaired();
    Showing showing{E2E::newPairingSecret()};
    // Bodies are made before the call: GCC 12 can't compile a braced list inside co_await.
    JSONValue body{{QStringLiteral("pair_id"), showing.pairID()}};
    const SiteAnswer answer = co_await site(QStringLiteral("devices/e2e/pairings"), QStringLiteral("POST"), body);
    checkStatus(answer);
    co_return showing;
}

QCoro::Task<PostedBox> awaitBox(SiteCaller site, QString kind, QString pairID, Wait wait, Clock clock)
{
    if (!clock)
        clock = [] { return BootClock::now(); };
    const Failure expired = plain("The pairing code expired. Make a new one and try again.");
    // Each round waits first and reads afterwards, so a round begun just before the deadline still
    // gets its read. With a start at 0 the deadline is 600: a round begun at 599 reads at about
    // 601, and a box found then is still returned.
    const double deadline = clock() + pairingLifetime;
    while (clock() < deadline) {
        co_await wait(pairingPoll);
        SiteAnswer answer;
        try {
            answer = co_await site(pairingPath(pairID), QStringLiteral("GET"), std::nullopt);
        } catch (const TaskCancelled&) {
            // Cancellation has its own handler ahead of the general one, which would take it for a
            // failed read and keep polling.
            throw;
        } catch (const std::exception&) {
            // No network or a time-out: the next read may get through.
            continue;
        }
        if (answer.status == 404)
            throw expired;
        // Another status, such as 500, or a body that isn't an object says nothing about the
        // exchange, so the loop reads again until the deadline.
        if (answer.status != 200 || !answer.json.isObject())
            continue;
        const std::optional<QString> box = answer.json[kind].stringValue();
        if (box && !box->isEmpty())
            co_return PostedBox{*box, answer.json["from_id"].stringValue()};
    }
    throw expired;
}

QCoro::Task<PairRequest> awaitRequest(SiteCaller site, Showing showing, Wait wait, Clock clock)
{
    const QString pairID = showing.pairID();
    const PostedBox posted = co_await awaitBox(site, QStringLiteral("request"), pairID, std::move(wait), clock);
    std::optional<PairRequest> request;
    try {
        // A box that doesn't open and one that opens without the required members both leave the
        // request empty and meet the same refusal below.
        request = PairRequest::fromValue(openPairing(posted.box, requestKind, pairID, showing.pairKey()));
    } catch (const E2E::Failure&) {
    }
    if (!request)
        throw plain("The request couldn't be opened with this code, so it wasn't from a device that saw it. Nothing "
                    "was shared.");
    // The sender's id named by the site must equal the id sealed inside the box; a missing one is
    // refused too. The key must decode to the 32 bytes of an X25519 public key before it can enter
    // the roster.
    const std::optional<QByteArray> publicKey = E2E::unb64(request->x25519);
    if (!publicKey || publicKey->size() != 32 || !posted.fromID || *posted.fromID != request->publicID)
        throw plain("The request doesn't match the device that sent it. Nothing was shared.");
    // The profile is read after the request has arrived, so a device that signed in during the
    // wait can be among the others.
    const SiteAnswer profile = co_await site(QStringLiteral("devices/me"), QStringLiteral("GET"), std::nullopt);
    const std::optional<Me> me = profile.status == 200 ? E2ESync::me(profile.json) : std::nullopt;
    if (!me || !me->others.contains(request->publicID))
        throw Failure(request->publicID + QStringLiteral(" isn't one of your signed-in devices. Nothing was shared."),
                      std::nullopt);
    co_return std::move(*request);
}

QCoro::Task<Roster> addToRoster(SiteCaller site, RosterDevice device, Me me, Keys keys, QDateTime now)
{
    // Each attempt fetches the list anew, since both the version and the entries must build on the
    // latest write. For example, 7 is fetched and 8 is written; on a 409 the next fetch may give
    // 8, and 9 is written. Any other bad status is left to checkStatus and not retried.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const Roster fetched = co_await roster(site, keys);
        Roster written;
        written.version = nextRosterVersion(fetched.version);
        bool ownListed = false;
        for (const RosterDevice& entry : fetched.devices) {
            // The old entry is dropped here and the new one appended after the loop, so a device
            // that pairs again is listed once, with its new key.
            if (entry.publicID == device.publicID)
                continue;
            ownListed = ownListed || entry.publicID == me.publicID;
            written.devices.append(entry);
        }
        // The roster tells whoever makes a new epoch which devices to wrap its key for, so a
        // missing entry would leave this device without that key.
        if (!ownListed)
            written.devices.append(ownRosterDevice(me, keys.deviceKey, now));
        written.devices.append(device);
        const QString sealed = sealRoster(written, keys.keyring);
        JSONValue body{{QStringLiteral("version"), JSONValue(static_cast<long long>(written.version))},
                       {QStringLiteral("blob"), sealed}};
        const SiteAnswer answer = co_await site(QString(rosterPath), QStringLiteral("PUT"), body);
        if (answer.status == 409)
            continue;
        checkStatus(answer);
        co_return written;
    }
    throw plain("Your devices' keys changed while pairing. Try again.");
}

// The roster is written before the reply is sealed, because the reply carries the list exactly as
// written. If posting the reply then fails, the device stays listed, and answering again replaces
// its entry.
QCoro::Task<void> answer(SiteCaller site, Showing showing, PairRequest request, Me me, Keys keys, QDateTime now)
{
    const RosterDevice joining{request.publicID, request.name, request.x25519, timestamp(now), me.publicID};
    const Roster written = co_await addToRoster(site, joining, me, keys, now);
    const PairReply reply{keys.keyring.pruned(now), written};
    const QString pairID = showing.pairID();
    const QString box = sealPairing(reply.value(), replyKind, pairID, showing.pairKey());
    const SiteAnswer posted =
        co_await site(pairingPath(pairID) + QStringLiteral("/reply"), QStringLiteral("POST"), boxBody(box));
    checkStatus(posted);
}

QCoro::Task<Keys> join(SiteCaller site, Me me, Keys keys, QString code, Wait wait, QDateTime now, SaveKeys save,
                       Clock clock)
{
    // A mistyped code ends here, before any site call.
    std::optional<E2E::Key> secret;
    try {
        secret = E2E::secretFromCode(code);
    } catch (const E2E::Failure&) {
    }
    wipe(code);
    if (!secret)
        throw plain("That isn't a pairing code: it's 8 groups of 4 letters and digits");
    const QString pairID = E2E::pairID(secret->bytes());
    const E2E::Key pairKey = E2E::pairKey(secret->bytes());
    // The id and the key are all the exchange needs from here on, so the secret isn't kept through
    // the wait.
    secret.reset();
    const std::optional<QString> x25519 = keys.x25519();
    if (!x25519)
        throw E2E::Failure::malformed();

    const PairRequest request{me.publicID, me.name, *x25519};
    const QString box = sealPairing(request.value(), requestKind, pairID, pairKey);
    const SiteAnswer posted =
        co_await site(pairingPath(pairID) + QStringLiteral("/request"), QStringLiteral("POST"), boxBody(box));
    // Tested ahead of checkStatus so that an unknown or expired code gets its own sentence.
    if (posted.status == 404)
        throw plain("That code has expired or isn't from one of your devices. Make a new one and try again.");
    checkStatus(posted);

    const PostedBox replied = co_await awaitBox(site, QStringLiteral("reply"), pairID, std::move(wait), clock);
    std::optional<PairReply> reply;
    try {
        reply = PairReply::fromValue(openPairing(replied.box, replyKind, pairID, pairKey));
    } catch (const E2E::Failure&) {
    }
    // A keyring without a current epoch is refused even if the box opened: sealing a roster with
    // it would fail as not paired.
    if (!reply || !reply->keyring.current())
        throw plain("The answer couldn't be opened with this code (was it changed on the way?). Pair again with a new "
                    "code.");
    // The reply's epochs replace those held before and aren't merged with them. The device key
    // stays, as it belongs to the public key just sent.
    Keys joined = Keys::make(keys.publicID, keys.deviceKey, reply->keyring.pruned(now));
    reply.reset();
    // Saved before the site is told, so the site never counts this device as paired while its keys
    // are unsaved. If the call below fails, the keys are already stored. Unlike in pick-up, save
    // isn't tested first, so it must not be empty.
    save(joined);
    const SiteAnswer paired =
        co_await site(QStringLiteral("devices/e2e/paired"), QStringLiteral("POST"), JSONValue(JSONObject()));
    checkStatus(paired);
    co_return joined;
}

} // namespace merrowby::E2ESync
