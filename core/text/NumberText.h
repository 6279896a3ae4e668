#pragma once

// Reading a text wholly as a C floating-point literal, the way every reader of loose numbers and
// numeric dates does: decimal or hexadecimal, with sign, exponent, "inf" and "nan", in the POSIX
// locale whatever locale the process runs in.

#include <QByteArray>
#include <QStringView>

#include <optional>

namespace merrowby {

namespace NumberText {

// The number when the whole text is one literal; none when it is empty, when anything is left
// over, or when it starts with white space (which the C reader would skip).
std::optional<double> readWhole(QStringView text);
// The same over UTF-8 bytes.
std::optional<double> readWhole(const QByteArray& utf8);

// The value of a hexadecimal digit, 0-9, a-f or A-F; -1 for any other character.
constexpr int hexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

} // namespace NumberText
} // namespace merrowby
