#include "core/review/SHA256Digest.h"

#include "core/base/Error.h"

#include <openssl/evp.h>

namespace merrowby {

QString SHA256Digest::hexPairs(QByteArrayView bytes)
{
    // OpenSSL's digest uses the processor's SHA instructions where there are any: fingerprints
    // hash whole documents.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), size_t(bytes.size()), digest, &size, EVP_sha256(), nullptr) != 1 || size != 32)
        throw Error(QStringLiteral("The SHA-256 digest could not be computed."));
    static const char hex[] = "0123456789abcdef";
    QString text(64, Qt::Uninitialized);
    QChar* out = text.data();
    for (unsigned int i = 0; i < size; ++i) {
        *out++ = QLatin1Char(hex[digest[i] >> 4]);
        *out++ = QLatin1Char(hex[digest[i] & 0xF]);
    }
    return text;
}

} // namespace merrowby
