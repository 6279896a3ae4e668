// Writing ULIDs: 48 bits of milliseconds and 80 random bits, as 26 base-32 characters.

#include "core/pipes/Formatters.h"

#include <algorithm>

namespace merrowby {

namespace Formatters {

QString makeULID(const QDateTime& at, quint16 randomHigh16, quint64 randomLow64)
{
    // Before 1970 is time 0; past the 48 bits (the year 10889) is the largest time.
    static constexpr qint64 maxMilliseconds = (qint64(1) << 48) - 1;
    const qint64 milliseconds = std::clamp<qint64>(at.toMSecsSinceEpoch(), 0, maxMilliseconds);

    using Bits = unsigned __int128;
    const Bits value = (Bits(quint64(milliseconds)) << 80) | (Bits(randomHigh16) << 64) | Bits(randomLow64);

    // 26 groups of 5 bits, most significant first; the first holds only the top 3 bits.
    static constexpr int length = 26;
    QString text(length, Qt::Uninitialized);
    for (int k = 0; k < length; ++k)
        text[k] = QLatin1Char(crockfordAlphabet[int((value >> (125 - 5 * k)) & 31)]);
    return text;
}

} // namespace Formatters
} // namespace merrowby
