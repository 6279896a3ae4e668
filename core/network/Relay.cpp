/*
 * Checks the written form of a device name and makes the two halves of a proof key: newVerifier()
 * draws the secret text and challenge() hashes that same text, so a challenge fits only the
 * verifier it was made from.
 */
#include "core/network/Relay.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>

#include <array>

namespace merrowby {

namespace Relay {

bool isDeviceID(QStringView text)
{
    static constexpr qsizetype prefixLength = 4;
    static constexpr qsizetype idLength = 6;
    if (text.size() != prefixLength + idLength || !text.startsWith(u"dev_"))
        return false;
    // The UTF-16 units are compared with ASCII ranges, so digits and letters of other scripts
    // fail. "dev_a2b3c4" passes; "dev_a0b3c4" fails at the 0.
    for (QChar c : text.mid(prefixLength)) {
        const char16_t u = c.unicode();
        const bool digit = u >= u'2' && u <= u'9';
        const bool letter = u >= u'a' && u <= u'z' && u != u'i' && u != u'l' && u != u'o';
        if (!digit && !letter)
            return false;
    }
    return true;
}

namespace {

QString base64url(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

QString newVerifier()
{
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return base64url(QByteArray(reinterpret_cast<const char*>(words.data()), sizeof(words)));
}

QString challenge(const QString& verifier)
{
    return base64url(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
}

} // namespace Relay
} // namespace merrowby
