/*
 * Makes a random secret, carries it through text that people type or cameras scan, and derives the
 * pair id and pairing key from it. code and secretFromCode regroup the same bits, between bytes of
 * 8 and symbols of 5, through one alphabet. pairID and pairKey take the decoded bytes, not the
 * code's text, so differences in case or dashes don't change the result.
 */
#include "core/sealing/PairingCodes.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <array>

namespace merrowby::E2E {

namespace {

// Crockford's base32 in lower case: the digits, then the letters without i, l, o and u.
inline constexpr char symbols[] = "0123456789abcdefghjkmnpqrstvwxyz";
inline constexpr int symbolCount = 32;
inline constexpr int symbolsPerCode = 32;
inline constexpr int groupSize = 4;

// The value of each ASCII character, -1 for none; built once (a function-local static is
// initialised once even when several threads reach it together).
const std::array<int, 128>& values()
{
    static const std::array<int, 128> table = [] {
        std::array<int, 128> out;
        out.fill(-1);
        for (int i = 0; i < symbolCount; ++i)
            out[size_t(symbols[i])] = i;
        out['o'] = 0;
        out['i'] = 1;
        out['l'] = 1;
        return out;
    }();
    return table;
}

} // namespace

Key newPairingSecret()
{
    std::array<unsigned char, secretBytes> bytes{};
    // On failure the buffer is still zeros and must not become a secret. The throw is a plain
    // Error, so a handler for Failure doesn't catch it.
    if (RAND_bytes(bytes.data(), int(bytes.size())) != 1)
        throw Error(QStringLiteral("The system's secure random source failed"));
    Key secret(QByteArrayView(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return secret;
}

QString code(QByteArrayView secret)
{
    QString out;
    quint32 buffer = 0;
    int pending = 0;
    int written = 0;
    for (const char byte : secret) {
        // The cast stops bytes from 0x80 up being sign-extended over the pending bits. Bytes FF 00
        // give symbols 31, 28 and 0, "zw0", with one bit dropped; 20 bytes give exactly 32
        // symbols.
        buffer = (buffer << 8) | quint8(byte);
        pending += 8;
        while (pending >= 5) {
            pending -= 5;
            if (written > 0 && written % groupSize == 0)
                out += u'-';
            out += QLatin1Char(symbols[(buffer >> pending) & 31]);
            ++written;
        }
        // Clears the bits already written, leaving at most 4 for the next byte.
        buffer &= (1u << pending) - 1;
    }
    buffer = 0;
    return out;
}

QString qr(QByteArrayView secret)
{
    return QString(qrPrefix) + code(secret);
}

std::optional<QString> codeFromQR(QStringView scanned)
{
    const QStringView trimmed = scanned.trimmed();
    if (!trimmed.startsWith(qrPrefix))
        return std::nullopt;
    try {
        // Run only as a check; the decoded key is discarded.
        secretFromCode(trimmed);
    } catch (const Failure&) {
        return std::nullopt;
    }
    return trimmed.sliced(qrPrefix.size()).toString();
}

Key secretFromCode(QStringView text)
{
    QStringView rest = text.trimmed();
    if (rest.startsWith(qrPrefix))
        rest = rest.sliced(qrPrefix.size());
    std::array<unsigned char, secretBytes> bytes{};
    qsizetype emitted = 0;
    quint32 buffer = 0;
    int pending = 0;
    int read = 0;
    bool bad = false;
    for (const QChar c : rest) {
        const char16_t lower = c.toLower().unicode();
        if (lower == u'-' || lower == u' ' || lower == u'\t')
            continue;
        // The bound keeps characters beyond ASCII from indexing past the table.
        const int value = lower < 128 ? values()[lower] : -1;
        // Past 32 symbols the count is already wrong: keep reading only to refuse.
        if (value < 0 || ++read > symbolsPerCode) {
            bad = true;
            break;
        }
        buffer = (buffer << 5) | quint32(value);
        pending += 5;
        if (pending >= 8) {
            pending -= 8;
            bytes[size_t(emitted++)] = quint8(buffer >> pending);
            buffer &= (1u << pending) - 1;
        }
    }
    buffer = 0;
    // 32 symbols carry 160 bits, exactly 20 bytes. The loop refuses a 33rd symbol before storing
    // anything from it, so emitted can't run past the array.
    if (bad || read != symbolsPerCode || emitted != secretBytes) {
        OPENSSL_cleanse(bytes.data(), bytes.size());
        throw Failure::badCode();
    }
    Key secret(QByteArrayView(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return secret;
}

QString pairID(QByteArrayView secret)
{
    QByteArray input = (QString(label) + u' ' + pairIDWord).toUtf8();
    input.append(secret);
    const QByteArray digest = sha256(input);
    // The digest input ends with the secret itself, so it is wiped once hashed.
    OPENSSL_cleanse(input.data(), size_t(input.size()));
    return b64(QByteArrayView(digest).first(16));
}

Key pairKey(QByteArrayView secret)
{
    return hkdf(Key(secret), {}, QString(label) + u' ' + pairKeyWord);
}

} // namespace merrowby::E2E
