#pragma once

// How the value writes a number as text, shared by its plain text, its encoding and the
// read-back size of that encoding. Internal to core/json.

#include <QtGlobal>

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace merrowby::json_detail {

// Rounds halves away from zero and tells whether the number is whole and below a bound.
inline bool isWholeBelow(double d, double bound)
{
    if (!std::isfinite(d))
        return false;
    return std::round(d) == d && std::fabs(d) < bound;
}

// A finite number's plain text, into a buffer of at least 32 bytes: a whole number below 1e15
// as an integer (negative zero as 0), any other in its shortest form; its length.
inline qsizetype writePlainNumber(char* buffer, double d)
{
    constexpr size_t room = 32;
    const auto result = isWholeBelow(d, 1e15) ? std::to_chars(buffer, buffer + room, int64_t(d == 0 ? 0.0 : d))
                                              : std::to_chars(buffer, buffer + room, d);
    return qsizetype(result.ptr - buffer);
}

// A finite number as the encoding writes it, into a buffer of at least 32 bytes; its length.
inline size_t writeNumber(char* buffer, double d)
{
    constexpr size_t room = 32;
    const auto result = isWholeBelow(d, 9e15) ? std::to_chars(buffer, buffer + room, int64_t(d == 0 ? 0.0 : d))
                                              : std::to_chars(buffer, buffer + room, d);
    return size_t(result.ptr - buffer);
}

} // namespace merrowby::json_detail
