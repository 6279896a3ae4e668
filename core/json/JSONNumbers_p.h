#pragma once

// How the value writes a number as text, shared by its plain text, its encoding and the
// read-back size of that encoding. Internal to core/json.

#include <QtGlobal>

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace merrowby::json_detail {

// Rounds halves away from zero and tells whether the number is whole and below a bound.
inline bool isWholeBelow(double d, double bound)
{
    if (!std::isfinite(d))
        return false;
    return std::round(d) == d && std::fabs(d) < bound;
}

// The shortest text of a number that isn't whole, as std::to_chars writes it, when that text
// has at most seven decimals and no exponent: most numbers shown (prices, measures, shares) are
// like that, and finding the decimals costs far less than the general search. Into a buffer of
// at least 32 bytes; its length, or 0 for a number it leaves to std::to_chars.
//
// The fewest decimals k whose nearest decimal m / 10^k reads back as the number are its
// shortest text: below 2^50 in m the number's neighbours lie closer to it than a quarter of
// 10^-k, so only one decimal of k places can read back as it, and the product that finds m is
// off by less than an eighth. From 0.001 on, writing it without an exponent is never longer.
inline size_t writeFewDecimals(char* buffer, double d)
{
    const double magnitude = std::fabs(d);
    if (!(magnitude >= 1e-3)) // NaN too
        return 0;
    constexpr double scales[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
    constexpr double limit = 1125899906842624.0; // 2^50
    for (int k = 1; k < int(std::size(scales)); ++k) {
        const double scaled = magnitude * scales[k];
        if (scaled >= limit)
            return 0;
        // Exact: below 2^50 a half is added without rounding.
        const double nearest = double(int64_t(scaled + 0.5));
        if (nearest / scales[k] != magnitude)
            continue;
        char digits[24]; // the digits of m, lowest first, with a zero before the point at least
        int count = 0;
        for (uint64_t rest = uint64_t(nearest); rest != 0 || count <= k; rest /= 10)
            digits[count++] = char('0' + rest % 10);
        char* out = buffer;
        if (d < 0)
            *out++ = '-';
        for (int i = count - 1; i >= k; --i)
            *out++ = digits[i];
        *out++ = '.';
        for (int i = k - 1; i >= 0; --i)
            *out++ = digits[i];
        return size_t(out - buffer);
    }
    return 0;
}

// A finite number that isn't whole in its shortest form, into a buffer of at least 32 bytes;
// its length.
inline size_t writeShortest(char* buffer, double d)
{
    if (const size_t length = writeFewDecimals(buffer, d))
        return length;
    return size_t(std::to_chars(buffer, buffer + 32, d).ptr - buffer);
}

// A finite number's plain text, into a buffer of at least 32 bytes: a whole number below 1e15
// as an integer (negative zero as 0), any other in its shortest form; its length.
inline qsizetype writePlainNumber(char* buffer, double d)
{
    if (isWholeBelow(d, 1e15))
        return qsizetype(std::to_chars(buffer, buffer + 32, int64_t(d == 0 ? 0.0 : d)).ptr - buffer);
    return qsizetype(writeShortest(buffer, d));
}

// A finite number as the encoding writes it, into a buffer of at least 32 bytes; its length.
inline size_t writeNumber(char* buffer, double d)
{
    if (isWholeBelow(d, 9e15))
        return size_t(std::to_chars(buffer, buffer + 32, int64_t(d == 0 ? 0.0 : d)).ptr - buffer);
    return writeShortest(buffer, d);
}

} // namespace merrowby::json_detail
