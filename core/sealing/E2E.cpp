/*
 * Seals data with AES-256-GCM and opens it again, with the key derivation, X25519 agreement,
 * hashing and base64url around that. seal writes a text envelope that names its epoch; open parses
 * it, asks a lookup for that epoch's key and returns plaintext only once the tag verifies.
 * sealCombined and openCombined work on raw bytes without an epoch, so the caller must know the
 * key. The AAD builders bind sealed data to its context, and the opener has to rebuild exactly the
 * bytes the sealer used.
 */
#include "core/sealing/E2E.h"

#include "core/sealing/Keyring.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <array>
#include <memory>

namespace merrowby::E2E {

namespace {

const unsigned char* bytesOf(QByteArrayView view)
{
    return reinterpret_cast<const unsigned char*>(view.data());
}

// data() on a mutable QByteArray detaches it first, so writes through this pointer reach no other
// copy of the array.
unsigned char* bytesOf(QByteArray& bytes)
{
    return reinterpret_cast<unsigned char*>(bytes.data());
}

// Throws when the generator fails, because the buffer starts uninitialised and would otherwise go
// on as a key or a nonce.
QByteArray randomBytes(qsizetype count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    if (RAND_bytes(bytesOf(bytes), int(count)) != 1)
        throw Error(QStringLiteral("The system's secure random source failed"));
    return bytes;
}

// Deleters for the OpenSSL handles, so each return and throw below releases them.
struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

struct PKeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using PKey = std::unique_ptr<EVP_PKEY, PKeyFree>;

// The HKDF implementation, fetched once: fetching costs more than deriving a key.
EVP_KDF* hkdfAlgorithm()
{
    // A static local is initialised once even when threads race for it. A failed fetch stays null,
    // which hkdf checks for.
    static EVP_KDF* const algorithm = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    return algorithm;
}

// AES-256-GCM over one call's buffers; the ciphertext and tag land in `out`. False on any
// refusal of the cipher library.
bool gcmSeal(QByteArrayView plaintext, const Key& key, QByteArrayView nonce, QByteArrayView aad, unsigned char* out,
             unsigned char* tag)
{
    CipherContext context(EVP_CIPHER_CTX_new());
    int length = 0;
    // The order is fixed: the cipher first, then the nonce length, and only then key and nonce,
    // since the nonce is read at the length set before. An update with a null output feeds the
    // AAD, which must come before the plaintext. The tag exists only after the final call. The key
    // is read as 32 bytes whatever its real size, so callers check is256 first.
    return context && EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
           && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, int(nonceSize), nullptr) == 1
           && EVP_EncryptInit_ex(context.get(), nullptr, nullptr, bytesOf(key.bytes()), bytesOf(nonce)) == 1
           && (aad.isEmpty() || EVP_EncryptUpdate(context.get(), nullptr, &length, bytesOf(aad), int(aad.size())) == 1)
           && (plaintext.isEmpty()
               || EVP_EncryptUpdate(context.get(), out, &length, bytesOf(plaintext), int(plaintext.size())) == 1)
           && EVP_EncryptFinal_ex(context.get(), out + plaintext.size(), &length) == 1
           && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, int(tagSize), tag) == 1;
}

// Opens ciphertext then tag; none when the tag doesn't verify. Throws malformed when the cipher
// library refuses the input.
std::optional<QByteArray> gcmOpen(QByteArrayView sealed, const Key& key, QByteArrayView nonce, QByteArrayView aad)
{
    // The caller guarantees at least tagSize bytes; exactly tagSize means an empty plaintext.
    const QByteArrayView ciphertext = sealed.first(sealed.size() - tagSize);
    // A copy, because the control call that sets the tag takes a pointer to mutable bytes.
    QByteArray tag = sealed.last(tagSize).toByteArray();
    QByteArray plaintext(ciphertext.size(), Qt::Uninitialized);
    CipherContext context(EVP_CIPHER_CTX_new());
    int length = 0;
    const bool ready =
        context && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, int(nonce.size()), nullptr) == 1
        && EVP_DecryptInit_ex(context.get(), nullptr, nullptr, bytesOf(key.bytes()), bytesOf(nonce)) == 1
        && (aad.isEmpty() || EVP_DecryptUpdate(context.get(), nullptr, &length, bytesOf(aad), int(aad.size())) == 1)
        && (ciphertext.isEmpty()
            || EVP_DecryptUpdate(context.get(), bytesOf(plaintext), &length, bytesOf(ciphertext),
                                 int(ciphertext.size()))
                   == 1)
        && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, int(tagSize), tag.data()) == 1;
    if (!ready)
        throw Failure::malformed();
    // The final call is what compares the tag. Until it succeeds the decrypted bytes are
    // unauthenticated, so on a mismatch they are wiped and never reach the caller.
    if (EVP_DecryptFinal_ex(context.get(), bytesOf(plaintext) + plaintext.size(), &length) != 1) {
        OPENSSL_cleanse(plaintext.data(), size_t(plaintext.size()));
        return std::nullopt;
    }
    return plaintext;
}

// The decimal text of an epoch field: digits only, no sign, no leading zero but "0" itself,
// within 64 bits.
std::optional<qint64> readEpoch(QStringView text)
{
    // The largest qint64 has 19 digits, so longer text can't fit. Refusing leading zeros leaves
    // one spelling for each epoch: "7" is read, "07" is not.
    if (text.isEmpty() || text.size() > 19 || (text.size() > 1 && text.front() == u'0'))
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c.unicode() - u'0';
        // Tests before multiplying, as signed overflow is undefined. For 9223372036854775808 the
        // value before the last digit is 922337203685477580, and (max - 8) / 10 is
        // 922337203685477579, so it is refused; with a last digit of 7 the limit is
        // 922337203685477580 and it passes.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

} // namespace

// purpose() searches this list, so a purpose left out of it can't be read back from its text.
const QList<Purpose>& purposes()
{
    static const QList<Purpose> all{Purpose::Body, Purpose::Bundle, Purpose::List, Purpose::Roster, Purpose::Name};
    return all;
}

// These words go into the key derivation in subkey. Changing one changes the derived key, and data
// sealed under the old word no longer opens.
QString rawValue(Purpose purpose)
{
    switch (purpose) {
    case Purpose::Body:
        return QStringLiteral("body");
    case Purpose::Bundle:
        return QStringLiteral("bundle");
    case Purpose::List:
        return QStringLiteral("list");
    case Purpose::Roster:
        return QStringLiteral("roster");
    case Purpose::Name:
        return QStringLiteral("name");
    }
    return {};
}

std::optional<Purpose> purpose(const QString& raw)
{
    for (const Purpose each : purposes())
        if (rawValue(each) == raw)
            return each;
    return std::nullopt;
}

Failure::Failure(Kind kind, QString message, qint64 epoch) : Error(std::move(message)), kind(kind), epoch(epoch) {}

// The epoch travels with the failure, so a handler can tell which key is lacking without parsing
// the envelope again.
Failure Failure::unknownEpoch(qint64 epoch)
{
    return Failure(Kind::UnknownEpoch, QStringLiteral("No key is known for epoch %1").arg(epoch), epoch);
}

Failure Failure::malformed()
{
    return Failure(Kind::Malformed, QStringLiteral("The sealed data or its key has the wrong shape"));
}

Failure Failure::malformed(QString sentence)
{
    return Failure(Kind::Malformed, std::move(sentence));
}

Failure Failure::badTag()
{
    return Failure(Kind::BadTag,
                   QStringLiteral("The sealed data doesn't open with this key: a wrong key, or changed on the way"));
}

Failure Failure::badCode()
{
    return Failure(Kind::BadCode, QStringLiteral("That isn't a pairing code"));
}

// The same kinds as name(), in snake case instead of camel case. A new kind needs a case in both,
// or its text comes out empty.
QString Failure::reason() const
{
    switch (kind) {
    case Kind::UnknownEpoch:
        return QStringLiteral("unknown_epoch");
    case Kind::Malformed:
        return QStringLiteral("malformed");
    case Kind::BadTag:
        return QStringLiteral("bad_tag");
    case Kind::BadCode:
        return QStringLiteral("bad_code");
    }
    return {};
}

QString Failure::name() const
{
    switch (kind) {
    case Kind::UnknownEpoch:
        return QStringLiteral("unknownEpoch");
    case Kind::Malformed:
        return QStringLiteral("malformed");
    case Kind::BadTag:
        return QStringLiteral("badTag");
    case Kind::BadCode:
        return QStringLiteral("badCode");
    }
    return {};
}

// Copies the bytes and accepts any length; the functions that need 256 bits check for it
// themselves. The source buffer stays the caller's to wipe, as newKey, hkdf and sharedSecret do
// with theirs.
Key::Key(QByteArrayView bytes) : m_bytes(bytesOf(bytes), bytesOf(bytes) + bytes.size()) {}

Key::Key(Key&& other) noexcept : m_bytes(std::move(other.m_bytes))
{
    other.m_bytes.clear();
}

// The old bytes are wiped before the vector takes new ones, because it may free its old buffer
// without clearing it. The self-assignment test keeps a key from wiping the very bytes it is about
// to copy.
Key& Key::operator=(const Key& other)
{
    if (this != &other) {
        wipe();
        m_bytes = other.m_bytes;
    }
    return *this;
}

// Takes over the other key's buffer, so no second copy of the secret is left behind, and the
// moved-from key is empty.
Key& Key::operator=(Key&& other) noexcept
{
    if (this != &other) {
        wipe();
        m_bytes = std::move(other.m_bytes);
        other.m_bytes.clear();
    }
    return *this;
}

Key::~Key()
{
    wipe();
}

// OPENSSL_cleanse isn't optimised away as a plain memset before a free may be. The length stays as
// it was: the bytes become zeros, but the key isn't emptied.
void Key::wipe()
{
    if (!m_bytes.empty())
        OPENSSL_cleanse(m_bytes.data(), m_bytes.size());
}

// A view into the key's own storage, valid only until the key is assigned to, moved from or
// destroyed.
QByteArrayView Key::bytes() const
{
    return QByteArrayView(reinterpret_cast<const char*>(m_bytes.data()), qsizetype(m_bytes.size()));
}

// CRYPTO_memcmp takes the same time wherever the bytes differ, so timing tells nothing about how
// much of a key matched. Only the lengths are compared openly.
bool operator==(const Key& a, const Key& b)
{
    return a.m_bytes.size() == b.m_bytes.size()
           && CRYPTO_memcmp(a.m_bytes.data(), b.m_bytes.data(), a.m_bytes.size()) == 0;
}

QString b64(QByteArrayView bytes)
{
    // fromRawData wraps the bytes without copying them; that holds because the encoding is done
    // before the view can go away.
    return QString::fromLatin1(QByteArray::fromRawData(bytes.data(), bytes.size())
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

std::optional<QByteArray> unb64(QStringView text)
{
    // Maps an ASCII character to its six-bit value, -1 for the rest. Padding "=" is not in the
    // alphabet, so padded text is refused, in line with b64, which omits it.
    static const std::array<qint8, 128> values = [] {
        std::array<qint8, 128> table{};
        table.fill(-1);
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
        for (int i = 0; i < 64; ++i)
            table[size_t(alphabet[i])] = qint8(i);
        return table;
    }();
    // One left-over character carries six bits, too few for a byte, so no encoder produces that
    // length.
    if (text.size() % 4 == 1)
        return std::nullopt;
    // Four characters at a time straight into the output: envelopes of events run to megabytes.
    const auto value = [](char16_t unit) { return unit < 128 ? int(values[unit]) : -1; };
    const qsizetype groups = text.size() / 4;
    const qsizetype rest = text.size() % 4;
    // Two left-over characters give one byte and three give two: 22 characters are 5 groups and 2
    // over, so 15 + 1 = 16 bytes.
    QByteArray out(groups * 3 + (rest ? rest - 1 : 0), Qt::Uninitialized);
    const char16_t* in = text.utf16();
    char* at = out.data();
    for (qsizetype i = 0; i < groups; ++i, in += 4, at += 3) {
        const int a = value(in[0]), b = value(in[1]), c = value(in[2]), d = value(in[3]);
        // A refused character is -1, and its sign bit survives the OR, so one test covers all
        // four.
        if ((a | b | c | d) < 0)
            return std::nullopt;
        // Four six-bit values make 24 bits, cut into three bytes: "TWFu" is 19, 22, 5, 46, which
        // gives 0x4D616E, the bytes of "Man".
        const quint32 bits = quint32(a) << 18 | quint32(b) << 12 | quint32(c) << 6 | quint32(d);
        at[0] = char(bits >> 16);
        at[1] = char(bits >> 8);
        at[2] = char(bits);
    }
    if (rest >= 2) {
        // Placed at the same shifts as a full group, so the bytes come off the top alike: "TWE"
        // gives 0x4D6100, of which the first two bytes are "Ma".
        const int a = value(in[0]), b = value(in[1]), c = rest == 3 ? value(in[2]) : 0;
        if ((a | b | c) < 0)
            return std::nullopt;
        const quint32 bits = quint32(a) << 18 | quint32(b) << 12 | quint32(c) << 6;
        at[0] = char(bits >> 16);
        if (rest == 3)
            at[1] = char(bits >> 8);
    }
    return out;
}

// HKDF with SHA-256, giving keySize bytes. The input key may have any length the library accepts;
// a refusal is thrown as malformed.
Key hkdf(const Key& key, QByteArrayView salt, const QString& info)
{
    const QByteArray infoBytes = info.toUtf8();
    std::array<unsigned char, keySize> out{};
    EVP_KDF_CTX* context = hkdfAlgorithm() ? EVP_KDF_CTX_new(hkdfAlgorithm()) : nullptr;
    // The library takes no null pointer for an empty salt or info, so those point at a byte.
    static char none = 0;
    const auto octets = [](const char* name, const char* data, qsizetype size) {
        return OSSL_PARAM_construct_octet_string(name, size > 0 ? const_cast<char*>(data) : &none, size_t(size));
    };
    // The parameters hold pointers, not copies, so infoBytes, the salt and the key must outlive
    // the derive call.
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, const_cast<char*>("SHA256"), 0),
        octets(OSSL_KDF_PARAM_KEY, key.bytes().data(), key.size()),
        octets(OSSL_KDF_PARAM_SALT, salt.data(), salt.size()),
        octets(OSSL_KDF_PARAM_INFO, infoBytes.data(), infoBytes.size()),
        OSSL_PARAM_construct_end(),
    };
    const bool ok = context && EVP_KDF_derive(context, out.data(), out.size(), params) == 1;
    // Freed before the check so that the throw leaks nothing; the call accepts a null context.
    EVP_KDF_CTX_free(context);
    if (!ok)
        throw Failure::malformed();
    Key derived(QByteArrayView(reinterpret_cast<const char*>(out.data()), qsizetype(out.size())));
    OPENSSL_cleanse(out.data(), out.size());
    return derived;
}

// Gives each purpose its own key from one epoch key, by the info text alone: the label, a space
// and the purpose's word, with an empty salt. The result is the same each time, so nothing derived
// needs storing.
Key subkey(const Key& epochKey, Purpose purpose)
{
    return hkdf(epochKey, {}, QString(label) + u' ' + rawValue(purpose));
}

Key newKey()
{
    QByteArray bytes = randomBytes(keySize);
    Key key(bytes);
    OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    return key;
}

// The raw 32 bytes, not hex. A failure here is a plain Error rather than a Failure, since it says
// nothing about the input's shape.
QByteArray sha256(QByteArrayView bytes)
{
    QByteArray digest(32, Qt::Uninitialized);
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), size_t(bytes.size()), bytesOf(digest), &size, EVP_sha256(), nullptr) != 1
        || size != 32)
        throw Error(QStringLiteral("SHA-256 failed"));
    return digest;
}

QByteArray hmacSHA256(QByteArrayView key, QByteArrayView message)
{
    QByteArray mac(32, Qt::Uninitialized);
    size_t size = 0;
    // A key of no bytes is still a key to HMAC; the library wants a pointer all the same.
    static const char none = 0;
    if (!EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, key.isEmpty() ? &none : key.data(), size_t(key.size()),
                   bytesOf(message), size_t(message.size()), bytesOf(mac), size_t(mac.size()), &size)
        || size != 32)
        throw Error(QStringLiteral("HMAC-SHA256 failed"));
    return mac;
}

KeyPair newKeyPair()
{
    KeyPair pair;
    pair.privateKey = newKey();
    pair.publicKey = publicKey(pair.privateKey);
    return pair;
}

// Computes the public half from the private one, so a stored private key is enough to restore the
// pair.
QByteArray publicKey(const Key& privateKey)
{
    if (!privateKey.is256())
        throw Failure::malformed();
    const PKey key(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, bytesOf(privateKey.bytes()), size_t(privateKey.size())));
    QByteArray out(32, Qt::Uninitialized);
    size_t size = size_t(out.size());
    if (!key || EVP_PKEY_get_raw_public_key(key.get(), bytesOf(out), &size) != 1 || size != 32)
        throw Failure::malformed();
    return out;
}

// Both sides reach the same secret: one's private key with the other's public key equals the
// reverse. The value is the raw X25519 output, with no derivation applied to it here.
Key sharedSecret(const Key& privateKey, QByteArrayView peerPublicKey)
{
    if (!privateKey.is256() || peerPublicKey.size() != 32)
        throw Failure::malformed();
    const PKey own(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, bytesOf(privateKey.bytes()), size_t(privateKey.size())));
    const PKey peer(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, bytesOf(peerPublicKey), 32));
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        own ? EVP_PKEY_CTX_new(own.get(), nullptr) : nullptr, &EVP_PKEY_CTX_free);
    std::array<unsigned char, 32> secret{};
    size_t size = secret.size();
    // The library refuses a peer key whose secret is all zeros (a point of small order).
    const bool ok = peer && context && EVP_PKEY_derive_init(context.get()) == 1
                    && EVP_PKEY_derive_set_peer(context.get(), peer.get()) == 1
                    && EVP_PKEY_derive(context.get(), secret.data(), &size) == 1 && size == secret.size();
    // The buffer is wiped on this path too, as a failed derivation may have written part of it.
    if (!ok) {
        OPENSSL_cleanse(secret.data(), secret.size());
        throw Failure::malformed();
    }
    Key shared(QByteArrayView(reinterpret_cast<const char*>(secret.data()), qsizetype(secret.size())));
    OPENSSL_cleanse(secret.data(), secret.size());
    return shared;
}

QByteArray aad(const QString& use, const QStringList& fields)
{
    QString joined = QString(label) + u'|' + use;
    for (const QString& field : fields) {
        // Without this, the fields "a|b", "c" and "a", "b|c" would join to the same bytes, and
        // data sealed for one context would open in the other.
        if (field.contains(u'|'))
            throw Failure::malformed();
        joined += u'|';
        joined += field;
    }
    return joined.toUtf8();
}

namespace {

// An absent and an empty recipient give the same AAD, so sealer and opener agree however each of
// them represents "no recipient".
QString recipient(const std::optional<QString>& to)
{
    return to && !to->isEmpty() ? *to : QStringLiteral("*");
}

} // namespace

QByteArray bodyAAD(const QString& app, const QString& inbox, const QString& from, const std::optional<QString>& to,
                   const QString& msgID)
{
    return aad(Use::body, {app, inbox, from, recipient(to), msgID});
}

// The hop count is bound as decimal text, so a message whose count was changed after sealing fails
// its tag. The order of the fields is part of the format.
QByteArray appAAD(const QString& app, const QString& inbox, const QString& fromApp, const QString& from,
                  const std::optional<QString>& to, const QString& msgID, qint64 hops)
{
    return aad(Use::app, {app, inbox, fromApp, from, recipient(to), msgID, QString::number(hops)});
}

QByteArray bundleAAD(const QString& app, const QString& from, const QString& hash)
{
    return aad(Use::bundle, {app, from, hash});
}

QString seal(QByteArrayView plaintext, const Key& key, qint64 epoch, QByteArrayView aad)
{
    if (epoch < 0 || !key.is256())
        throw Failure::malformed();
    // A fresh nonce for each call: GCM loses both secrecy and authenticity when a nonce repeats
    // under one key. It also makes two seals of the same plaintext differ.
    const QByteArray nonce = randomBytes(nonceSize);
    // Ciphertext is as long as the plaintext, and the tag follows it directly, the layout gcmOpen
    // takes apart.
    QByteArray sealed(plaintext.size() + tagSize, Qt::Uninitialized);
    if (!gcmSeal(plaintext, key, nonce, aad, bytesOf(sealed), bytesOf(sealed) + plaintext.size()))
        throw Failure::malformed();
    return QStringLiteral("enc1.") + QString::number(epoch) + u'.' + b64(nonce) + u'.' + b64(sealed);
}

// Looks at the prefix only. Text that passes can still be refused as malformed by envelopeParts.
bool isEnvelope(QStringView text)
{
    return text.startsWith(u"enc1.");
}

EnvelopeParts envelopeParts(QStringView envelope)
{
    // Neither the epoch's digits nor the base64url alphabet contains a dot, so a well-formed
    // envelope splits into exactly four pieces.
    const QList<QStringView> pieces = envelope.split(u'.');
    if (pieces.size() != 4 || pieces[0] != u"enc1")
        throw Failure::malformed();
    const std::optional<qint64> epoch = readEpoch(pieces[1]);
    std::optional<QByteArray> nonce = unb64(pieces[2]);
    std::optional<QByteArray> sealed = unb64(pieces[3]);
    // The least size of the sealed piece is checked here because gcmOpen subtracts tagSize from it
    // unchecked.
    if (!epoch || !nonce || nonce->size() != nonceSize || !sealed || sealed->size() < tagSize)
        throw Failure::malformed();
    return EnvelopeParts{*epoch, std::move(*nonce), std::move(*sealed)};
}

qint64 epoch(QStringView envelope)
{
    return envelopeParts(envelope).epoch;
}

QByteArray open(QStringView envelope, const KeyLookup& keyFor, QByteArrayView aad)
{
    const EnvelopeParts parts = envelopeParts(envelope);
    // An empty lookup counts as one that knows no epoch. A missing key is reported apart from a
    // bad tag, so the caller can tell a key it lacks from data that doesn't verify.
    const std::optional<Key> key = keyFor ? keyFor(parts.epoch) : std::nullopt;
    if (!key)
        throw Failure::unknownEpoch(parts.epoch);
    if (!key->is256())
        throw Failure::malformed();
    std::optional<QByteArray> plaintext = gcmOpen(parts.sealed, *key, parts.nonce, aad);
    if (!plaintext)
        throw Failure::badTag();
    return std::move(*plaintext);
}

QByteArray open(QStringView envelope, const Keyring& keyring, Purpose purpose, QByteArrayView aad)
{
    return open(envelope, keyring.subkey(purpose), aad);
}

QByteArray sealCombined(QByteArrayView plaintext, const Key& key, QByteArrayView aad)
{
    if (!key.is256())
        throw Failure::malformed();
    // One buffer holds nonce, ciphertext and tag in that order. The nonce is generated in place
    // and gcmSeal writes behind it, so nothing has to be joined afterwards.
    QByteArray sealed(nonceSize + plaintext.size() + tagSize, Qt::Uninitialized);
    if (RAND_bytes(bytesOf(sealed), int(nonceSize)) != 1)
        throw Error(QStringLiteral("The system's secure random source failed"));
    unsigned char* body = bytesOf(sealed) + nonceSize;
    if (!gcmSeal(plaintext, key, QByteArrayView(sealed).first(nonceSize), aad, body, body + plaintext.size()))
        throw Failure::malformed();
    return sealed;
}

QByteArray openCombined(QByteArrayView sealed, const Key& key, QByteArrayView aad)
{
    // The size test comes before the slicing below, which needs a whole nonce and a whole tag;
    // input of just those two opens to empty plaintext.
    if (!key.is256() || sealed.size() < nonceSize + tagSize)
        throw Failure::malformed();
    std::optional<QByteArray> plaintext = gcmOpen(sealed.sliced(nonceSize), key, sealed.first(nonceSize), aad);
    if (!plaintext)
        throw Failure::badTag();
    return std::move(*plaintext);
}

} // namespace merrowby::E2E
