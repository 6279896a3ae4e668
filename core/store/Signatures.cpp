/*
 * Decides whether a manifest's signature fits a given set of file hashes. check() finds the key by
 * the manifest's key_id, decodes signature and key from base64, has message() rebuild the signed
 * bytes and passes all three to verifies(), which asks OpenSSL. The bytes are built from the
 * caller's hashes, so a file that arrived changed, added or missing gives another message and the
 * signature no longer fits.
 */
#include "core/store/Signatures.h"

#include "core/store/Signatures_p.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

#ifndef MERROWBY_GALLERY_KEY
#define MERROWBY_GALLERY_KEY ""
#endif
#ifndef MERROWBY_GALLERY_HOST
#define MERROWBY_GALLERY_HOST ""
#endif

namespace merrowby {

namespace {

// The first line of every signed message; the signing service writes the same.
constexpr char tagLine[] = "merrowby-bundle-signature-v1";

// Raw sizes after decoding: in padded base64 the key takes 44 characters and the signature 88.
constexpr qsizetype publicKeySize = 32;
constexpr qsizetype signatureSize = 64;

QString malformed()
{
    return QStringLiteral("Its signature is malformed");
}

// Without the abort flag Qt skips characters it doesn't know, so a damaged text could still
// decode. Length isn't judged here; check() compares the sizes.
std::optional<QByteArray> strictBase64(const QString& text)
{
    // A character beyond Latin-1 turns into '?', which no base64 text holds.
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

} // namespace

bool Signatures::verifies(const QByteArray& publicKey, const QByteArray& signature, const QByteArray& message)
{
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(publicKey.constData()),
                                    size_t(publicKey.size())),
        &EVP_PKEY_free);
    if (!key)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // The digest argument stays null because Ed25519 does its own hashing; OpenSSL refuses a
    // digest named here.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Ed25519 is verified in one call over the whole message. Only 1 means a match: errors may be
    // negative, which would pass as true if simply converted to bool.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            size_t(signature.size()), reinterpret_cast<const unsigned char*>(message.constData()),
                            size_t(message.size()))
           == 1;
}

const QMap<QString, Signatures::Key>& Signatures::trusted()
{
    static const QMap<QString, Key> keys{
        {QStringLiteral("gallery-1"), Key{QStringLiteral(MERROWBY_GALLERY_KEY), QStringLiteral(MERROWBY_GALLERY_HOST)}},
    };
    return keys;
}

QByteArray Signatures::message(const QString& appID, qint64 version, const QMap<QString, QString>& hashes)
{
    QByteArray text = QByteArray(tagLine) + '\n' + appID.toUtf8() + '\n' + QByteArray::number(version) + '\n';
    std::vector<std::pair<QByteArray, QByteArray>> lines;
    lines.reserve(size_t(hashes.size()));
    // QMap goes by UTF-16 units, which isn't the signed order: U+1F600 (D83D...) comes before
    // U+FF01 there, but after it in UTF-8 (F0... against EF...). Hence the sort of the converted
    // paths.
    for (auto it = hashes.cbegin(); it != hashes.cend(); ++it)
        lines.emplace_back(it.key().toUtf8(), it.value().toUtf8());
    // QByteArray compares bytes as unsigned: the order of the paths' UTF-8.
    std::sort(lines.begin(), lines.end());
    for (const auto& [path, hash] : lines)
        text += path + '\t' + hash + '\n';
    return text;
}

Signatures::Status Signatures::check(const JSONValue& manifest, const QMap<QString, QString>& hashes,
                                     const QMap<QString, Key>& trusted)
{
    const auto signature = manifest.isObject() ? manifest["signature"].stringValue() : std::nullopt;
    if (!signature)
        return Status::unsigned_();
    const JSONValue* keyMember = manifest.member(QStringLiteral("key_id"));
    const auto keyID = keyMember ? keyMember->stringValue() : std::nullopt;
    if (!keyID || !trusted.contains(*keyID))
        return Status::invalid(QStringLiteral("It's signed with a key this Merrowby doesn't know ('")
                               + (keyMember ? keyMember->plainText() : QStringLiteral("none")) + QStringLiteral("')"));
    // A const QMap's operator[] returns a copy; binding it to this reference keeps it alive to the
    // end of the function.
    const Key& key = trusted[*keyID];
    const auto appID = manifest["app_id"].stringValue();
    const auto version = manifest["version"].intValue();
    const auto signatureBytes = strictBase64(*signature);
    const auto publicKey = strictBase64(key.publicKey);
    // A missing app_id or version ends here too, since the message can't be built without them.
    if (!appID || !version || !signatureBytes || signatureBytes->size() != signatureSize || !publicKey
        || publicKey->size() != publicKeySize)
        return Status::invalid(malformed());
    if (!verifies(*publicKey, *signatureBytes, message(*appID, *version, hashes)))
        return Status::invalid(
            QStringLiteral("Its signature doesn't match its files: it was changed after the Directory signed it"));
    return Status::verified(*keyID, key.host);
}

} // namespace merrowby
