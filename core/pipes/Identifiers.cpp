// Identifiers: reading UUIDs, and ULIDs (48 bits of milliseconds and 80 random bits, as 26
// base-32 characters) read and written.

#include "core/pipes/Formatters.h"

#include <algorithm>
#include <cstring>

namespace merrowby {

namespace Formatters {

namespace {

using Bits = unsigned __int128;

// 8-4-4-4-12 groups of 32 lower-case hexadecimal digits.
QString dashedHex(const QString& digits)
{
    // The last group is simply the rest, so the text must hold exactly 32 digits: readUUID checks
    // the count and readULID pads to it.
    return digits.left(8) + u'-' + digits.mid(8, 4) + u'-' + digits.mid(12, 4) + u'-' + digits.mid(16, 4) + u'-'
           + digits.mid(20);
}

} // namespace

QString makeULID(const QDateTime& at, quint16 randomHigh16, quint64 randomLow64)
{
    // Before 1970 is time 0; past the 48 bits (the year 10889) is the largest time.
    static constexpr qint64 maxMilliseconds = (qint64(1) << 48) - 1;
    const qint64 milliseconds = std::clamp<qint64>(at.toMSecsSinceEpoch(), 0, maxMilliseconds);

    // The time takes bits 127 to 80, the two random parts bits 79 to 64 and 63 to 0. Each part is
    // widened before its shift, as a shift by 80 is undefined on a 64-bit type.
    const Bits value = (Bits(quint64(milliseconds)) << 80) | (Bits(randomHigh16) << 64) | Bits(randomLow64);

    // 26 groups of 5 bits, most significant first; the first holds only the top 3 bits.
    static constexpr int length = 26;
    QString text(length, Qt::Uninitialized);
    // The shift runs from 125 down to 0. At 125 only three bits are left, so the first character
    // is 0 to 7, the range readULID insists on.
    for (int k = 0; k < length; ++k)
        text[k] = QLatin1Char(crockfordAlphabet[int((value >> (125 - 5 * k)) & 31)]);
    return text;
}

JSONValue readULID(const QString& text)
{
    static constexpr int length = 26;
    QString normal = text.toUpper();
    normal.replace(u'I', u'1').replace(u'L', u'1').replace(u'O', u'0');
    // The first character holds only the top 3 of the 128 bits.
    if (normal.size() != length || normal[0] < u'0' || normal[0] > u'7')
        return JSONValue();
    Bits value = 0;
    for (QChar c : normal) {
        // strchr also finds the terminating zero, so a zero character would count as digit 32
        // without the guard; the 0x80 bound keeps the cast to char from turning another character
        // into an ASCII one.
        const char* at =
            c.unicode() < 0x80 && c.unicode() != 0 ? std::strchr(crockfordAlphabet, char(c.unicode())) : nullptr;
        if (!at)
            return JSONValue();
        // 26 characters carry 130 bits, but the first is at most 7, so its two high bits are zero
        // and nothing is shifted out.
        value = (value << 5) | Bits(at - crockfordAlphabet);
    }
    const auto high = quint64(value >> 64);
    const auto low = quint64(value);
    // Both halves are padded to 16 digits; without the zeros an early time would give fewer than
    // 32 and shift the groups.
    const QString digits =
        QStringLiteral("%1%2").arg(high, 16, 16, QLatin1Char('0')).arg(low, 16, 16, QLatin1Char('0'));
    return JSONValue{{QStringLiteral("ulid"), normal},
                     {QStringLiteral("time"), double(quint64(value >> 80)) / 1000},
                     {QStringLiteral("uuid"), dashedHex(digits)}};
}

JSONValue readUUID(const QString& text)
{
    QString trimmed = text.toLower();
    // The prefix goes before the braces, so "urn:uuid:{...}" reads and "{urn:uuid:...}" gives
    // null.
    if (trimmed.startsWith(u"urn:uuid:"))
        trimmed.remove(0, 9);
    qsizetype start = 0, end = trimmed.size();
    while (start < end && (trimmed[start] == u'{' || trimmed[start] == u'}'))
        ++start;
    while (end > start && (trimmed[end - 1] == u'{' || trimmed[end - 1] == u'}'))
        --end;
    trimmed = trimmed.mid(start, end - start);

    static constexpr qsizetype digitCount = 32;
    QString digits = trimmed;
    // The dashless copy gives the values, while the trimmed text is kept to check where the dashes
    // stood. With 32 digits in 36 characters there are exactly four dashes, so testing four places
    // covers them all.
    digits.remove(u'-');
    const auto isHex = [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); };
    if (digits.size() != digitCount || !std::all_of(digits.begin(), digits.end(), isHex))
        return JSONValue();
    // Bare digits, or dashes exactly where the canonical form has them.
    if (trimmed.size() != digitCount
        && (trimmed.size() != 36 || trimmed[8] != u'-' || trimmed[13] != u'-' || trimmed[18] != u'-'
            || trimmed[23] != u'-'))
        return JSONValue();

    // Positions count in the dashless digits. The digits are already known to be hexadecimal and
    // at most 12 are read at once, so the conversion can't fail or overflow.
    const auto hexAt = [&](qsizetype from, qsizetype count) {
        return digits.mid(from, count).toULongLong(nullptr, 16);
    };
    const int version = int(hexAt(12, 1));
    const int variantDigit = int(hexAt(16, 1));
    const QString variant = variantDigit < 8    ? QStringLiteral("ncs")
                            : variantDigit < 12 ? QStringLiteral("rfc")
                            : variantDigit < 14 ? QStringLiteral("microsoft")
                                                : QStringLiteral("future");
    // 100-nanosecond intervals from 1582-10-15 to 1970-01-01.
    static constexpr quint64 gregorianOffset = 122192928000000000ULL;
    // Stays null unless the variant is "rfc" and the version is one that carries a time.
    JSONValue time;
    if (variant == u"rfc") {
        if (version == 1 || version == 6) {
            // Version 1 stores its 60-bit count lowest part first, version 6 highest part first;
            // both skip digit 12, which is the version.
            const quint64 count = version == 1 ? (hexAt(13, 3) << 48) | (hexAt(8, 4) << 32) | hexAt(0, 8)
                                               : (hexAt(0, 8) << 28) | (hexAt(8, 4) << 12) | hexAt(13, 3);
            // The unsigned difference wraps for times before 1970 and the signed cast turns it
            // negative: a count of 0 gives -12219292800 seconds.
            time = (double(qint64(count - gregorianOffset))) / 10000000;
        } else if (version == 7) {
            time = double(hexAt(0, 12)) / 1000;
        }
    }
    return JSONValue{{QStringLiteral("uuid"), dashedHex(digits)},
                     {QStringLiteral("version"), version},
                     {QStringLiteral("variant"), variant},
                     {QStringLiteral("time"), time}};
}

} // namespace Formatters
} // namespace merrowby
