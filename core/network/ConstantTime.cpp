#include "core/network/ConstantTime.h"

#include <openssl/crypto.h>

namespace merrowby {

namespace ConstantTime {

bool equal(QByteArrayView given, QByteArrayView expected)
{
    if (given.size() != expected.size())
        return false;
    return CRYPTO_memcmp(given.data(), expected.data(), size_t(given.size())) == 0;
}

} // namespace ConstantTime
} // namespace merrowby
