#include "core/messaging/LoopbackProof.h"

#include "core/network/ConstantTime.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <array>

namespace merrowby {

namespace LoopbackProof {

namespace {

// Names the proof and its version; the program and both tools use the same 21 bytes.
constexpr char label[] = "merrowby-loopback-v1\n";
static_assert(sizeof(label) - 1 == 21);

constexpr int nonceBytes = 32;

} // namespace

QString newNonce()
{
    std::array<quint32, nonceBytes / 4> words;
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char*>(words.data()), nonceBytes);
    return QString::fromLatin1(bytes.toHex());
}

bool isNonce(const QString& text)
{
    if (text.size() != nonceBytes * 2)
        return false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f')))
            return false;
    }
    return true;
}

QString proof(const QString& token, const QString& nonce)
{
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, token.toUtf8());
    mac.addData(label, sizeof(label) - 1);
    mac.addData(nonce.toUtf8());
    return QString::fromLatin1(mac.result().toHex());
}

bool check(const QString& received, const QString& token, const QString& nonce)
{
    return ConstantTime::equal(received.toUtf8(), proof(token, nonce).toUtf8());
}

} // namespace LoopbackProof
} // namespace merrowby
