#include "core/sealing/KeyWraps.h"

#include <openssl/crypto.h>

namespace merrowby::E2E {

namespace {

inline constexpr QLatin1StringView prefix{"wrap1"};

QByteArray wrapAAD(const QString& publicID, qint64 epoch)
{
    return aad(Use::wrap, {publicID, QString::number(epoch)});
}

// HKDF over the agreed secret, salted with the ephemeral public key then the recipient's.
Key wrapKey(const Key& shared, QByteArrayView ephemeralPublic, QByteArrayView recipientPublic)
{
    QByteArray salt;
    salt.reserve(64);
    salt.append(ephemeralPublic);
    salt.append(recipientPublic);
    return hkdf(shared, salt, QString(label) + u' ' + wrapKeyWord);
}

} // namespace

QString wrap(const Key& key, QByteArrayView recipientPublicKey, const QString& publicID, qint64 epoch)
{
    if (!key.is256() || recipientPublicKey.size() != 32)
        throw Failure::malformed();
    const KeyPair ephemeral = newKeyPair();
    const QByteArray data = wrapAAD(publicID, epoch);
    const Key shared = sharedSecret(ephemeral.privateKey, recipientPublicKey);
    const Key sealing = wrapKey(shared, ephemeral.publicKey, recipientPublicKey);
    // The combined form is nonce, ciphertext and tag: the last two travel as one field.
    const QByteArray sealed = sealCombined(key.bytes(), sealing, data);
    const QByteArrayView whole(sealed);
    return QString(prefix) + u'.' + b64(ephemeral.publicKey) + u'.' + b64(whole.first(nonceSize)) + u'.'
           + b64(whole.sliced(nonceSize));
}

Key unwrap(QStringView wrapped, const Key& privateKey, const QString& publicID, qint64 epoch)
{
    const QList<QStringView> pieces = wrapped.split(u'.');
    if (pieces.size() != 4 || pieces[0] != prefix)
        throw Failure::malformed();
    const std::optional<QByteArray> ephemeral = unb64(pieces[1]);
    const std::optional<QByteArray> nonce = unb64(pieces[2]);
    const std::optional<QByteArray> sealed = unb64(pieces[3]);
    if (!ephemeral || !nonce || nonce->size() != nonceSize || !sealed || sealed->size() < tagSize)
        throw Failure::malformed();
    if (ephemeral->size() != 32)
        throw Failure::malformed();
    const QByteArray data = wrapAAD(publicID, epoch);
    // An ephemeral key that is no X25519 key is a shape fault; a refused agreement is a wrap that
    // wasn't made for this key.
    Key shared;
    try {
        shared = sharedSecret(privateKey, *ephemeral);
    } catch (const Failure&) {
        throw Failure::badTag();
    }
    const Key opening = wrapKey(shared, *ephemeral, publicKey(privateKey));
    QByteArray plaintext = openCombined(*nonce + *sealed, opening, data);
    const bool whole = plaintext.size() == keySize;
    Key key(plaintext);
    OPENSSL_cleanse(plaintext.data(), size_t(plaintext.size()));
    if (!whole)
        throw Failure::malformed();
    return key;
}

} // namespace merrowby::E2E
