#include "core/network/ConstantTime.h"

namespace merrowby {

namespace ConstantTime {

bool equal(QByteArrayView given, QByteArrayView expected)
{
    if (given.size() != expected.size())
        return false;
    // Every byte is looked at whatever the earlier ones held; the accumulator is volatile so
    // the compiler can't turn the loop into one that stops at the first difference. Written here
    // rather than taken from OpenSSL so that the tools that check a proof don't load it.
    volatile unsigned char difference = 0;
    for (qsizetype i = 0; i < given.size(); ++i)
        difference = difference | static_cast<unsigned char>(given[i] ^ expected[i]);
    return difference == 0;
}

} // namespace ConstantTime
} // namespace merrowby
