#pragma once

// The primitives every sealed thing rests on: 256-bit keys that are wiped when they go, subkeys
// derived per use with HKDF-SHA256, associated data that binds a sealed value to where it
// belongs, and the envelope, one line of text "enc1.<epoch>.<nonce>.<ciphertext and tag>" with
// every byte field in base64url without padding. All of it is pure: no input or output, no
// state, only the system's secure random source. Nothing here puts a key, a plaintext or
// associated data into a failure.

#include "core/base/Error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace merrowby::E2E {

// The scheme's name and version, the same on every device that exchanges sealed data; it
// starts every subkey's info and every associated data.
inline constexpr QLatin1StringView label{"merrowby-e2e-v1"};
inline constexpr qsizetype keySize = 32;
inline constexpr qsizetype nonceSize = 12;
inline constexpr qsizetype tagSize = 16;

// The use words that follow the label in associated data, one per kind of sealed thing.
namespace Use {
inline constexpr QLatin1StringView body{"body"};     // a message body
inline constexpr QLatin1StringView app{"app"};       // an app-to-app message
inline constexpr QLatin1StringView bundle{"bundle"}; // an app bundle
inline constexpr QLatin1StringView file{"file"};     // a file sent with a message
inline constexpr QLatin1StringView kept{"kept"};     // a chunk of a kept file
inline constexpr QLatin1StringView wrap{"wrap"};     // a key wrap
} // namespace Use

// What a subkey serves; each derives its own from an epoch key.
enum class Purpose { Body, Bundle, List, Roster, Name };
// Every purpose, in the order above.
const QList<Purpose>& purposes();
QString rawValue(Purpose purpose);
// The purpose of exactly one of "body", "bundle", "list", "roster", "name"; none otherwise.
std::optional<Purpose> purpose(const QString& raw);

// The one failure of every primitive. Its message is a short sentence that names no key, no
// plaintext and no associated data.
class Failure : public Error {
public:
    enum class Kind { UnknownEpoch, Malformed, BadTag, BadCode };

    static Failure unknownEpoch(qint64 epoch);
    static Failure malformed();
    // A malformed failure with a sentence of its own, for a limit that says more than the shape.
    static Failure malformed(QString sentence);
    static Failure badTag();
    static Failure badCode();

    Kind kind;
    qint64 epoch = 0; // the epoch of an unknownEpoch failure

    // "unknown_epoch", "malformed", "bad_tag" or "bad_code"; the epoch is not part of it.
    QString reason() const;
    // The case's name: "unknownEpoch", "malformed", "badTag" or "badCode".
    QString name() const;

    friend bool operator==(const Failure& a, const Failure& b) { return a.kind == b.kind && a.epoch == b.epoch; }

private:
    Failure(Kind kind, QString message, qint64 epoch = 0);
};

// Key bytes that are wiped from memory when the key goes or is replaced. A key of any length
// can be held; only one of keySize bytes seals or opens.
class Key {
public:
    Key() = default;
    explicit Key(QByteArrayView bytes);
    Key(const Key& other) = default;
    Key(Key&& other) noexcept;
    Key& operator=(const Key& other);
    Key& operator=(Key&& other) noexcept;
    ~Key();

    QByteArrayView bytes() const;
    qsizetype size() const { return qsizetype(m_bytes.size()); }
    bool is256() const { return m_bytes.size() == size_t(keySize); }

    friend bool operator==(const Key& a, const Key& b);

private:
    void wipe();
    std::vector<unsigned char> m_bytes;
};

// A key for an epoch number, or none; called at most once per open and not kept.
using KeyLookup = std::function<std::optional<Key>(qint64 epoch)>;

// Base64url (letters, digits, "-", "_") without padding.
QString b64(QByteArrayView bytes);
// None for a text holding "=", "+", "/", any other character outside the alphabet, or a length
// that leaves one character over; the empty text gives empty bytes.
std::optional<QByteArray> unb64(QStringView text);

// HKDF-SHA256 with 32 bytes of output.
Key hkdf(const Key& key, QByteArrayView salt, const QString& info);
// The subkey of an epoch key for a purpose: HKDF over it with an empty salt and the info
// "<label> <purpose>". Derived anew each call.
Key subkey(const Key& epochKey, Purpose purpose);
// A fresh random 256-bit key.
Key newKey();

// SHA-256 and HMAC-SHA256.
QByteArray sha256(QByteArrayView bytes);
QByteArray hmacSHA256(QByteArrayView key, QByteArrayView message);

// X25519 (RFC 7748): a key pair, the public key of a private one, and the shared secret.
struct KeyPair {
    Key privateKey;       // 32 bytes
    QByteArray publicKey; // 32 bytes
};
KeyPair newKeyPair();
// Throws malformed for a private key that isn't 32 bytes.
QByteArray publicKey(const Key& privateKey);
// Throws malformed for keys that aren't 32 bytes and for a peer key whose secret is all zeros.
Key sharedSecret(const Key& privateKey, QByteArrayView peerPublicKey);

// Associated data: the label, the use word and the fields joined by "|". Throws malformed when a
// field holds "|"; the use word isn't checked.
QByteArray aad(const QString& use, const QStringList& fields);
// An absent or empty `to` is written "*".
QByteArray bodyAAD(const QString& app, const QString& inbox, const QString& from, const std::optional<QString>& to,
                   const QString& msgID);
QByteArray appAAD(const QString& app, const QString& inbox, const QString& fromApp, const QString& from,
                  const std::optional<QString>& to, const QString& msgID, qint64 hops);
QByteArray bundleAAD(const QString& app, const QString& from, const QString& hash);

// Seals with the key it is handed (a subkey, never an epoch key itself) under a fresh nonce.
// Throws malformed for a negative epoch or a key that isn't 256 bits.
QString seal(QByteArrayView plaintext, const Key& key, qint64 epoch, QByteArrayView aad);
// Whether the text begins "enc1.", valid envelope or not.
bool isEnvelope(QStringView text);

struct EnvelopeParts {
    qint64 epoch = 0;
    QByteArray nonce;  // 12 bytes
    QByteArray sealed; // ciphertext then the 16-byte tag
};
// The envelope's fields after the whole check; throws malformed.
EnvelopeParts envelopeParts(QStringView envelope);
// The epoch an envelope names, after the whole check; throws malformed.
qint64 epoch(QStringView envelope);

class Keyring;
// Opens an envelope with the key the lookup gives for its epoch. Throws unknownEpoch when the
// lookup gives none, malformed for a bad shape or key size, badTag when the check fails.
QByteArray open(QStringView envelope, const KeyLookup& keyFor, QByteArrayView aad);
// The same with the keyring's subkey for the purpose.
QByteArray open(QStringView envelope, const Keyring& keyring, Purpose purpose, QByteArrayView aad);

// AES-256-GCM in its combined form, nonce then ciphertext then tag, for the raw sealing of files
// and kept chunks. Throws malformed for a key that isn't 256 bits, and on opening for fewer
// than 28 bytes; badTag when the check fails.
QByteArray sealCombined(QByteArrayView plaintext, const Key& key, QByteArrayView aad);
QByteArray openCombined(QByteArrayView sealed, const Key& key, QByteArrayView aad);

} // namespace merrowby::E2E
