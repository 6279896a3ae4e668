/*
 * Keeps this device's encryption keys in the secret store, seals outgoing messages and files under
 * the current epoch, and opens incoming ones. Sending goes from the strictness test through the
 * pairing check to sealing, or to a plain record when neither the profile nor the keys call for
 * encryption. Opening checks a received event against the keys and the seen ids, and gives back
 * the event with its sealed content in place or a drop reason. Opening only reads the seen ids:
 * the caller has to mark, prune and save them, or repeats go unnoticed.
 */
#include "core/messaging/E2ESync.h"

#include "core/json/JSONValue.h"
#include "core/messaging/InboxFeed.h"
#include "core/network/Relay.h"
#include "core/sealing/FileSealing.h"

#include <QRandomGenerator>
#include <QSettings>
#include <openssl/crypto.h>

#include <array>

namespace merrowby {

namespace E2ESync {

namespace {

// The opening code builds the same app/inbox text by hand for its replay lookup; if the two forms
// differed, no repeat would be found.
QString inboxKey(const QString& app, const QString& inbox)
{
    return app + u'/' + inbox;
}

std::int64_t wholeSeconds(const QDateTime& time)
{
    // Toward zero, as a cast of the fractional seconds would.
    return time.toMSecsSinceEpoch() / 1000;
}

// Overwrites a buffer that holds key material before it is freed; a buffer shared with another
// owner is that owner's to wipe.
void wipe(QByteArray& bytes)
{
    // Asking a shared buffer for writable data would first make a private copy, and the wipe would
    // clear that copy only. OPENSSL_cleanse is used because a compiler may drop a plain memset on
    // memory about to be freed.
    if (bytes.isDetached() && !bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
}

void wipe(QString& text)
{
    // QString holds two bytes per character, so 43 characters mean 86 bytes to clear.
    if (text.isDetached() && !text.isEmpty())
        OPENSSL_cleanse(text.data(), size_t(text.size()) * sizeof(QChar));
}

// A stored item, told apart from a missing one and one that can't be read now.
Secrets::KeychainValue lookup(const Secrets& secrets, const QString& account)
{
    using Kind = Secrets::KeychainValue::Kind;
    // Without a lookup function the kind is pieced together: text that reads is text, an item that
    // exists but gives no text is unreadable, and anything else is missing.
    if (secrets.lookup)
        return secrets.lookup(account);
    if (std::optional<QString> text = secrets.read(account))
        return {Kind::text, std::move(*text)};
    return {secrets.exists(account) ? Kind::unreadable : Kind::missing, {}};
}

// Taken by value so that callers move their text in; the wipe works only while this is the sole
// owner of the characters.
std::optional<Keys> decoded(QString text)
{
    QByteArray bytes = text.toUtf8();
    wipe(text);
    std::optional<Keys> keys = Keys::fromJSON(bytes);
    wipe(bytes);
    return keys;
}

} // namespace

Failure::Failure(QString message, std::optional<QString> reason) : Error(std::move(message)), reason(std::move(reason))
{}

Failure Failure::notPaired()
{
    return Failure(QStringLiteral("This device isn't paired for encryption yet: pair it from Settings with a code "
                                  "from one of your paired devices"),
                   QStringLiteral("not_paired"));
}

Failure Failure::keysUnreadable()
{
    return Failure(QStringLiteral("This device's encryption keys are in the keyring but couldn't be read just now: "
                                  "unlock the keyring and try again"),
                   QStringLiteral("keys_unreadable"));
}

// Without a stored device key a new key pair is made. Only the private half is kept, since the
// public half can be computed from it at any time.
Keys Keys::make(const QString& publicID, const std::optional<QString>& deviceKey, E2E::Keyring keyring)
{
    Keys keys;
    keys.publicID = publicID;
    keys.deviceKey = deviceKey ? *deviceKey : E2E::b64(E2E::newKeyPair().privateKey.bytes());
    keys.keyring = std::move(keyring);
    return keys;
}

// Copies of a Keys share the characters of the device key, so the wipe takes effect when the last
// of them goes.
Keys::~Keys()
{
    wipe(deviceKey);
}

bool Keys::paired() const
{
    return keyring.current().has_value();
}

// None when the text doesn't decode or has the wrong length. The decoded bytes are wiped in both
// the good and the wrong-length case, leaving the key object as the result.
std::optional<E2E::Key> Keys::privateKey() const
{
    std::optional<QByteArray> bytes = E2E::unb64(deviceKey);
    if (!bytes)
        return std::nullopt;
    std::optional<E2E::Key> key;
    if (bytes->size() == E2E::keySize)
        key = E2E::Key(*bytes);
    wipe(*bytes);
    return key;
}

std::optional<QString> Keys::x25519() const
{
    const std::optional<E2E::Key> key = privateKey();
    if (!key)
        return std::nullopt;
    return E2E::b64(E2E::publicKey(*key));
}

// These member names are the stored format that fromJSON reads back, so renaming one makes
// existing records undecodable. The bytes contain the private key, and the caller has to wipe
// them.
QByteArray Keys::json() const
{
    JSONObject record;
    record.insert(QStringLiteral("device_key"), deviceKey);
    record.insert(QStringLiteral("keyring"), keyring.value());
    record.insert(QStringLiteral("public_id"), publicID);
    return JSONValue(std::move(record)).encoded();
}

std::optional<Keys> Keys::fromJSON(QByteArrayView json)
{
    const std::optional<JSONValue> record = JSONValue::parse(json);
    if (!record || !record->isObject())
        return std::nullopt;
    const std::optional<QString> publicID = (*record)["public_id"].stringValue();
    std::optional<QString> deviceKey = (*record)["device_key"].stringValue();
    const JSONValue* keyring = record->member(QStringLiteral("keyring"));
    std::optional<E2E::Keyring> epochs = keyring ? E2E::Keyring::fromValue(*keyring) : std::nullopt;
    if (!publicID || !deviceKey || !epochs)
        return std::nullopt;
    Keys keys = make(*publicID, deviceKey, std::move(*epochs));
    deviceKey.reset();
    return keys;
}

QString timestamp(const QDateTime& time)
{
    const qint64 millis = time.toMSecsSinceEpoch();
    // Integer division rounds toward zero, so times before 1970 need one second less to round
    // down: -1500 ms gives -1 - 1 = -2, while -2000 ms has no remainder and stays -2.
    const qint64 seconds = millis / 1000 - (millis % 1000 < 0 ? 1 : 0);
    return E2E::writeDate(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC));
}

QString keychainName(const QString& host)
{
    return QStringLiteral("e2e.") + host;
}

std::optional<Keys> load(const Secrets& secrets, const QString& host, const std::optional<QString>& publicID)
{
    std::optional<QString> text = secrets.read(keychainName(host));
    if (!text)
        return std::nullopt;
    std::optional<Keys> keys = decoded(std::move(*text));
    // A record of another id counts as nothing stored. Without an id to compare, as when called
    // from kept, any record that decodes is returned.
    if (keys && publicID && keys->publicID != *publicID)
        return std::nullopt;
    return keys;
}

std::optional<Keys> kept(const Secrets& secrets, const QString& host)
{
    return load(secrets, host, std::nullopt);
}

void save(const Keys& keys, const Secrets& secrets, const QString& host)
{
    QByteArray bytes = keys.json();
    QString text = QString::fromUtf8(bytes);
    wipe(bytes);
    secrets.write(keychainName(host), text);
    wipe(text);
}

// Ends in one of three ways: the stored keys for this id, freshly made and saved keys, or a
// failure that leaves the stored item untouched.
Keys deviceKeys(const Secrets& secrets, const QString& host, const QString& publicID)
{
    // A locked collection or a busy service answers again a moment later; a key made in its
    // place would orphan every epoch this device holds, so an unreadable item is never replaced.
    static constexpr int readAttempts = 3;
    using Kind = Secrets::KeychainValue::Kind;
    const QString account = keychainName(host);
    bool absent = false;
    for (int attempt = 0; attempt < readAttempts && !absent; ++attempt) {
        Secrets::KeychainValue found = lookup(secrets, account);
        // Unreadable is the only result that leads to another attempt; the others return or leave
        // the loop.
        if (found.kind == Kind::unreadable)
            continue;
        if (found.kind == Kind::text)
            if (std::optional<Keys> keys = decoded(std::move(found.text)); keys && keys->publicID == publicID)
                return std::move(*keys);
        // Nothing stored, a record that no longer decodes, or another id's (the site gave this
        // device a new one): fresh keys take its place, and the device pairs again.
        absent = true;
    }
    // Still false only when every attempt found the item unreadable.
    if (!absent)
        throw Failure::keysUnreadable();
    Keys fresh = Keys::make(publicID, std::nullopt, E2E::Keyring());
    // Saved before they are returned, so if the save throws, the caller never starts using a key
    // that would be lost at the next start.
    save(fresh, secrets, host);
    return fresh;
}

std::optional<Me> me(const JSONValue& answer)
{
    const JSONValue* device = answer.member(QStringLiteral("device"));
    const JSONObject* members = device ? device->objectValue() : nullptr;
    if (!members || members->isEmpty())
        return std::nullopt;
    const std::optional<QString> name = (*device)["name"].stringValue();
    const std::optional<QString> publicID = (*device)["public_id"].stringValue();
    // The profile is useless without a valid id of its own, so it is refused whole, whereas a bad
    // entry among the other devices below is merely skipped.
    if (!name || !publicID || !Relay::isDeviceID(*publicID))
        return std::nullopt;
    Me found;
    found.publicID = *publicID;
    found.name = *name;
    if (const JSONValue* others = answer.member(QStringLiteral("others")); others && others->isArray()) {
        for (const JSONValue& other : *others->arrayValue()) {
            const std::optional<QString> otherName = other["name"].stringValue();
            const std::optional<QString> id = other["public_id"].stringValue();
            if (!other.isObject() || !otherName || !id || !Relay::isDeviceID(*id))
                continue;
            found.others.insert(*id, *otherName);
            // Reached only for entries already added to `others`, so the paired ids are a subset
            // of its keys. A missing or non-boolean mark counts as unpaired.
            if (other["paired"].boolValue() == true)
                found.pairedOthers.insert(*id);
        }
    }
    // Without this object encryption reads as off, this device as unpaired and the epoch as
    // unknown.
    if (const JSONValue* e2e = answer.member(QStringLiteral("e2e")); e2e && e2e->isObject()) {
        found.on = (*e2e)["on"].boolValue().value_or(false);
        found.paired = (*e2e)["paired"].boolValue().value_or(false);
        found.epoch = (*e2e)["epoch"].intValue();
        found.rotate = (*e2e)["rotate"].boolValue().value_or(false);
    }
    return found;
}

// Either side is enough. A profile that says encryption is off, or no profile at all, doesn't
// bring back plain sending while this device holds a current epoch.
bool strict(const std::optional<Me>& me, const std::optional<Keys>& keys)
{
    if (me && me->on)
        return true;
    return keys && keys->paired();
}

// When the strict test holds and this returns, `keys` is set and paired; sendRecord relies on that
// when it dereferences them.
void checkPaired(const std::optional<Me>& me, const std::optional<Keys>& keys)
{
    if (me && me->on) {
        if (!keys || !keys->paired() || !me->paired || keys->publicID != me->publicID)
            throw Failure::notPaired();
        return;
    }
    // Encryption is off or the profile is absent here, so only keys that belong to a different id
    // than the profile's are refused. Without a profile there is no id to compare.
    if (keys && keys->paired() && me && keys->publicID != me->publicID)
        throw Failure::notPaired();
}

// False also stands for "can't tell": no profile, a device without an id, or encryption switched
// off.
bool notPaired(const Relay::Device& device, const std::optional<Me>& me)
{
    if (!me || !device.id || !me->on)
        return false;
    return !me->pairedOthers.contains(*device.id);
}

namespace {

// fileOf requires all five of these members under the same names, and a missing one makes the
// receiver drop the whole message.
JSONValue fileValue(const SealedFile& file)
{
    return JSONValue{{QStringLiteral("id"), file.id},
                     {QStringLiteral("key"), file.key},
                     {QStringLiteral("name"), file.name},
                     {QStringLiteral("size"), JSONValue(static_cast<long long>(file.size))},
                     {QStringLiteral("type"), file.type}};
}

std::optional<SealedFile> fileOf(const JSONValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const std::optional<QString> id = value["id"].stringValue();
    const std::optional<QString> name = value["name"].stringValue();
    const std::optional<QString> type = value["type"].stringValue();
    const std::optional<std::int64_t> size = value["size"].intValue();
    const std::optional<QString> key = value["key"].stringValue();
    if (!id || !name || !type || !size || !key)
        return std::nullopt;
    return SealedFile{*id, *name, *type, *size, *key};
}

// The plaintext a sealed record carries.
struct Body {
    // The sender writes 1. Parsing accepts any integer, and the opening code then drops every
    // version but 1.
    std::int64_t v = 0;
    std::optional<JSONValue> value; // JSON null reads as none
    std::optional<QString> alert;
    std::optional<SealedFile> file;
    QString sentAt;
};

// None when a member is missing or of the wrong kind.
std::optional<Body> bodyOf(QByteArrayView plaintext)
{
    const std::optional<JSONValue> read = JSONValue::parse(plaintext);
    if (!read || !read->isObject())
        return std::nullopt;
    Body body;
    const JSONValue* v = read->member(QStringLiteral("v"));
    const JSONValue* sentAt = read->member(QStringLiteral("sent_at"));
    if (!v || !v->intValue() || !sentAt || !sentAt->isString())
        return std::nullopt;
    body.v = *v->intValue();
    body.sentAt = *sentAt->stringValue();
    // Missing and null both leave this empty, and the opened event's payload is JSON null in
    // either case.
    if (const JSONValue* value = read->member(QStringLiteral("value")); value && !value->isNull())
        body.value = *value;
    if (const JSONValue* alert = read->member(QStringLiteral("alert")); alert && !alert->isNull()) {
        // A null alert counts as absent, but one of another kind invalidates the whole body.
        if (!alert->isString())
            return std::nullopt;
        body.alert = alert->stringValue();
    }
    if (const JSONValue* file = read->member(QStringLiteral("file")); file && !file->isNull()) {
        body.file = fileOf(*file);
        if (!body.file)
            return std::nullopt;
    }
    return body;
}

// The associated data of a message body or, with a sending app, of an app's message.
QByteArray messageAAD(const QString& app, const QString& inbox, const std::optional<QString>& fromApp,
                      const QString& from, const std::optional<QString>& to, const QString& msgID, std::int64_t hops)
{
    // Sender and receiver must arrive at identical bytes here, or the envelope won't open. Hops
    // take part only when a sending app is named; for other messages the argument is ignored.
    return fromApp ? E2E::appAAD(app, inbox, *fromApp, from, to, msgID, hops)
                   : E2E::bodyAAD(app, inbox, from, to, msgID);
}

std::optional<std::int64_t> highestEpoch(const E2E::Keyring& keyring)
{
    // Compares every entry instead of trusting the list's order, and stays empty for an empty
    // keyring.
    std::optional<std::int64_t> highest;
    for (const E2E::Epoch& epoch : keyring.epochs)
        if (!highest || epoch.epoch > *highest)
            highest = epoch.epoch;
    return highest;
}

bool sealedPayload(const Relay::Event& event)
{
    return E2E::isEnvelope(QString::fromUtf8(event.payload));
}

} // namespace

QByteArray sendBody(const Keys& keys, const QString& app, const QString& inbox, const JSONValue& value,
                    const std::optional<QString>& alert, const std::optional<SealedFile>& file,
                    const std::optional<QString>& to, const QString& msgID, const std::optional<QString>& fromApp,
                    std::int64_t hops, const QDateTime& now)
{
    // Both the current epoch and its key are needed; lacking either one is reported as not being
    // paired, before any plaintext is built.
    const std::optional<E2E::Epoch> current = keys.keyring.current();
    if (!current)
        throw Failure::notPaired();
    const std::optional<E2E::Key> key = keys.keyring.key(current->epoch);
    if (!key)
        throw Failure::notPaired();

    // The value, the alert text and the file's name, type and key go only into this sealed part.
    // The outer record further down shows just whether there is an alert and the file's id.
    JSONObject body;
    body.insert(QStringLiteral("v"), JSONValue(1));
    body.insert(QStringLiteral("value"), value);
    if (alert)
        body.insert(QStringLiteral("alert"), *alert);
    if (file)
        body.insert(QStringLiteral("file"), fileValue(*file));
    body.insert(QStringLiteral("sent_at"), timestamp(now));
    QByteArray plaintext = JSONValue(std::move(body)).encoded();

    // The receiver rebuilds this from the event's fields, so the app, inbox, addressee, message id
    // and hops used here must be the ones written to the outer record.
    const QByteArray aad = messageAAD(app, inbox, fromApp, keys.publicID, to, msgID, hops);
    QString envelope;
    try {
        envelope = E2E::seal(plaintext, E2E::subkey(*key, E2E::Purpose::Body), current->epoch, aad);
    } catch (...) {
        // The plaintext is cleared on the failing path too, before the exception goes on.
        wipe(plaintext);
        throw;
    }
    wipe(plaintext);

    JSONObject record;
    record.insert(QStringLiteral("app_id"), app);
    record.insert(QStringLiteral("inbox"), inbox);
    record.insert(QStringLiteral("msg_id"), msgID);
    record.insert(QStringLiteral("has_alert"), alert.has_value());
    record.insert(QStringLiteral("body"), envelope);
    if (file)
        record.insert(QStringLiteral("file_id"), file->id);
    if (to)
        record.insert(QStringLiteral("to"), *to);
    if (fromApp) {
        record.insert(QStringLiteral("from_app"), *fromApp);
        record.insert(QStringLiteral("hops"), JSONValue(static_cast<long long>(hops)));
    }
    return JSONValue(std::move(record)).encoded();
}

FileSeal sealFile(QByteArrayView bytes, const QString& name, const QString& type)
{
    E2E::Key key = E2E::newKey();
    FileSeal sealed;
    sealed.sealed = E2E::sealFile(bytes, key);
    // The length of the original bytes, not of the sealed ones.
    const std::int64_t size = bytes.size();
    // The closure owns the file's key until the caller supplies the file's id, which isn't known
    // while sealing. Each call gives an entry with the same key, so it must be kept as carefully
    // as the key itself.
    sealed.entry = [key = std::move(key), name, type, size](const QString& id) {
        return SealedFile{id, name, type, size, E2E::b64(key.bytes())};
    };
    return sealed;
}

QByteArray sendRecord(const std::optional<Me>& me, const std::optional<Keys>& keys, const QString& app,
                      const QString& inbox, const JSONValue& value, const std::optional<QString>& alert,
                      const std::optional<SealedFile>& file, const std::optional<QString>& to,
                      const std::optional<QString>& fromApp, std::int64_t hops, const QDateTime& now)
{
    // The plain record takes only the file's id; name, type, size and key are left out.
    if (!strict(me, keys))
        return Relay::sendBody(app, inbox, value, file ? std::optional<QString>(file->id) : std::nullopt, alert, to,
                               fromApp, hops);
    checkPaired(me, keys);
    // Each call makes a new message id, so sending the same content twice gives two messages that
    // the receiver's replay check treats as distinct.
    return sendBody(*keys, app, inbox, value, alert, file, to, newMsgID(now), fromApp, hops, now);
}

Opened open(const Relay::Event& event, const std::optional<Keys>& keys, const Seen& seen, const QDateTime& now,
            bool strict, bool acceptsOutside)
{
    const QString text = QString::fromUtf8(event.payload);
    if (!E2E::isEnvelope(text)) {
        const bool fromDevice = event.from || event.fromID;
        if (fromDevice || (strict && !acceptsOutside))
            return Opened::drop(QStringLiteral("not_encrypted"));
        return Opened::delivered(event);
    }
    if (!keys || !keys->paired())
        return Opened::drop(QStringLiteral("unknown_epoch"));
    // Sender id and message id are part of the associated data, so without them there is nothing
    // to open the envelope against.
    if (!event.fromID || !event.msgID || event.msgID->isEmpty())
        return Opened::drop(QStringLiteral("malformed"));
    // A repeat is turned away before any decryption is tried.
    if (const auto inbox = seen.constFind(event.appID + u'/' + event.inbox);
        inbox != seen.cend() && inbox->contains(*event.msgID))
        return Opened::drop(QStringLiteral("replay"));

    std::optional<QByteArray> plaintext;
    QString lastFailure;
    // The event doesn't say whether the sender named an addressee, and the associated data differs
    // between the two. It is tried as a message to no one in particular first, then as one to this
    // device; if both fail, the reason reported is the second attempt's.
    for (const std::optional<QString>& to : {std::optional<QString>(), std::optional<QString>(keys->publicID)}) {
        try {
            const QByteArray aad =
                messageAAD(event.appID, event.inbox, event.fromApp, *event.fromID, to, *event.msgID, event.hops);
            plaintext = E2E::open(text, keys->keyring, E2E::Purpose::Body, aad);
            break;
        } catch (const E2E::Failure& failure) {
            lastFailure = failure.reason();
        }
    }
    if (!plaintext)
        return Opened::drop(lastFailure);
    const std::optional<Body> body = bodyOf(*plaintext);
    wipe(*plaintext);
    if (!body || body->v != 1)
        return Opened::drop(QStringLiteral("malformed"));
    const std::optional<QDateTime> sentAt = E2E::readDate(body->sentAt);
    if (!sentAt)
        return Opened::drop(QStringLiteral("malformed"));
    // Pruning forgets ids older than the window, so an older message could no longer be recognised
    // by its id and is refused by its age. One exactly as old as the window still passes.
    if (now.toMSecsSinceEpoch() - sentAt->toMSecsSinceEpoch() > seenWindow * 1000)
        return Opened::drop(QStringLiteral("replay"));

    Relay::Event opened = event;
    opened.payload = body->value ? body->value->encoded() : JSONValue().encoded();
    // The alert from outside the envelope is discarded, so only the sealed one can be shown, and a
    // replayed event shows none.
    opened.alert = std::nullopt;
    if (!event.replay && body->alert)
        opened.alert = InboxFeed::alertText(*body->alert);
    // Likewise, a file named outside the envelope never survives; only the sealed entry can set
    // it.
    opened.file = std::nullopt;
    if (body->file) {
        static constexpr qsizetype fileIDLength = 26;
        // The id is checked for length and plain ASCII letters and digits before it is handed on,
        // and a bad one drops the message, not just its file.
        if (body->file->id.size() != fileIDLength || !isAlphanumericID(body->file->id))
            return Opened::drop(QStringLiteral("malformed"));
        std::optional<QByteArray> key = E2E::unb64(body->file->key);
        if (!key || key->size() != E2E::keySize)
            return Opened::drop(QStringLiteral("malformed"));
        opened.file = DeviceFiles::File{body->file->id, body->file->name, body->file->type, body->file->size, key};
    }
    return Opened::delivered(std::move(opened));
}

// With 5 as the highest epoch held, an envelope of epoch 7 waits until 7 is in `gaveUp`, while one
// of epoch 4 or 5 doesn't wait. A sealed event without paired keys waits regardless of `gaveUp`.
bool mustWait(const Relay::Event& event, const std::optional<Keys>& keys, const QSet<std::int64_t>& gaveUp)
{
    if (!sealedPayload(event))
        return false;
    if (!keys || !keys->paired())
        return true;
    const std::optional<std::int64_t> epoch = newerEpoch(event, keys);
    return epoch && !gaveUp.contains(*epoch);
}

std::optional<std::int64_t> newerEpoch(const Relay::Event& event, const std::optional<Keys>& keys)
{
    const std::optional<std::int64_t> highest = keys ? highestEpoch(keys->keyring) : std::nullopt;
    if (!highest)
        return std::nullopt;
    // An envelope whose parts can't be read names no epoch, so nothing waits for it and opening
    // can report the failure.
    try {
        const std::int64_t epoch = E2E::envelopeParts(QString::fromUtf8(event.payload)).epoch;
        return epoch > *highest ? std::optional<std::int64_t>(epoch) : std::nullopt;
    } catch (const E2E::Failure&) {
        return std::nullopt;
    }
}

bool needsKeys(const std::optional<Me>& me, const std::optional<Keys>& keys)
{
    const std::optional<std::int64_t> highest = keys ? highestEpoch(keys->keyring) : std::nullopt;
    if (!me || !me->epoch || !highest)
        return false;
    // Equal numbers need nothing: true for 5 held against 6 at the site, false for 6 against 6.
    // With an empty keyring the result is false as well, since that calls for pairing.
    return *highest < *me->epoch;
}

QByteArray openFile(QByteArrayView bytes, const DeviceFiles::File& file)
{
    // An entry without a key is taken as an unsealed file, and its bytes are returned as a copy.
    if (!file.key)
        return bytes.toByteArray();
    return E2E::openFile(bytes, E2E::Key(*file.key));
}

QString seenKey(const QString& host)
{
    return QStringLiteral("relaySeen.") + host;
}

// Stores the time passed in, not the time the message was sent. Marking an id again replaces its
// time and so keeps it longer.
void markSeen(Seen& seen, const Relay::Event& event, const QDateTime& now)
{
    if (!event.msgID || event.msgID->isEmpty())
        return;
    seen[inboxKey(event.appID, event.inbox)].insert(*event.msgID, wholeSeconds(now));
}

Seen pruned(const Seen& seen, const QDateTime& now)
{
    // The window is subtracted in milliseconds and the result cut to whole seconds, the unit of
    // the stored times. An id exactly at the cutoff is kept.
    const std::int64_t cutoff = (now.toMSecsSinceEpoch() - seenWindow * 1000) / 1000;
    Seen kept;
    for (auto inbox = seen.cbegin(); inbox != seen.cend(); ++inbox) {
        QHash<QString, std::int64_t> ids;
        for (auto id = inbox->cbegin(); id != inbox->cend(); ++id)
            if (*id >= cutoff)
                ids.insert(id.key(), *id);
        // Inboxes left without ids are dropped, so the stored record doesn't collect empty
        // entries.
        if (!ids.isEmpty())
            kept.insert(inbox.key(), std::move(ids));
    }
    return kept;
}

Seen loadSeen(const QString& host, QSettings& defaults, const QDateTime& now)
{
    Seen seen;
    const std::optional<JSONValue> stored = JSONValue::parse(defaults.value(seenKey(host)).toByteArray());
    const JSONObject* inboxes = stored ? stored->objectValue() : nullptr;
    if (!inboxes)
        return seen;
    for (const JSONObject::Member& inbox : *inboxes) {
        const JSONObject* ids = inbox.value.objectValue();
        // One member of the wrong kind discards the entire record, so the result is either a full
        // reading or an empty set.
        if (!ids)
            return {};
        QHash<QString, std::int64_t>& kept = seen[inbox.key];
        for (const JSONObject::Member& id : *ids) {
            const std::optional<std::int64_t> time = id.value.intValue();
            if (!time)
                return {};
            kept.insert(id.key, *time);
        }
    }
    // Expired ids are left out of the result only; the stored record keeps them until the next
    // save.
    return pruned(seen, now);
}

void saveSeen(const Seen& seen, const QString& host, QSettings& defaults)
{
    JSONObject inboxes;
    for (auto inbox = seen.cbegin(); inbox != seen.cend(); ++inbox) {
        JSONObject ids;
        for (auto id = inbox->cbegin(); id != inbox->cend(); ++id)
            ids.insert(id.key(), JSONValue(static_cast<long long>(*id)));
        inboxes.insert(inbox.key(), JSONValue(std::move(ids)));
    }
    defaults.setValue(seenKey(host), JSONValue(std::move(inboxes)).encoded());
}

void forget(const QString& app, const QString& inbox, const QString& host, QSettings& defaults)
{
    // Works on the stored record alone. A set the caller holds in memory keeps the inbox, and
    // saving that set later would write it back.
    Seen seen = loadSeen(host, defaults, QDateTime::currentDateTimeUtc());
    if (seen.remove(inboxKey(app, inbox)))
        saveSeen(seen, host, defaults);
}

QString newMsgID(const QDateTime& now)
{
    static constexpr char alphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
    static constexpr int length = 26;
    static constexpr int timeBytes = 6;
    // A time before 1970 counts as zero; as an unsigned number it would otherwise become a huge
    // one.
    const std::uint64_t millis = std::uint64_t(std::max<qint64>(now.toMSecsSinceEpoch(), 0));
    std::array<std::uint8_t, 16> bytes{};
    // Most significant byte first: the first byte takes the time shifted by 40 bits, the sixth by
    // 0. That order makes ids sort by time as text; within one millisecond the random bytes
    // decide.
    for (int i = 0; i < timeBytes; ++i)
        bytes[i] = std::uint8_t(millis >> (8 * (timeBytes - 1 - i)));
    for (std::size_t i = timeBytes; i < bytes.size(); ++i)
        bytes[i] = std::uint8_t(QRandomGenerator::system()->generate64());
    // 130 bits (two zero bits, then the 128) in groups of five from the most significant end.
    QString id(length, Qt::Uninitialized);
    // The first character covers bits -2 to 2, two of them the added zeros, so it is at most 7.
    // The tenth covers bits 43 to 47 and ends the 48-bit time, and the other sixteen hold the 80
    // random bits. A time of 1 ms therefore starts the id with 0000000001.
    for (int group = 0; group < length; ++group) {
        int value = 0;
        for (int bit = 0; bit < 5; ++bit) {
            const int index = group * 5 + bit - 2; // bit index into the 128, most significant first
            const int set = index < 0 ? 0 : (bytes[index / 8] >> (7 - index % 8)) & 1;
            value = (value << 1) | set;
        }
        id[group] = QLatin1Char(alphabet[value]);
    }
    return id;
}

// ASCII only, and false for empty text. QChar's own letter test would also let accented and
// non-Latin letters through.
bool isAlphanumericID(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')))
            return false;
    }
    return true;
}

} // namespace E2ESync
} // namespace merrowby
