/*
 * Parses with strtod_l in the shared POSIX locale and accepts the number only when reading ends
 * exactly at the last byte; the QStringView overload converts to UTF-8 and hands over to the byte
 * one.
 */
#include "core/text/NumberText.h"

#include "core/text/PosixLocale.h"

#include <QByteArray>
#include <QString>

#include <cstdlib>

namespace merrowby {

namespace NumberText {

namespace {

// The white space the C reader skips.
bool isSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

} // namespace

std::optional<double> readWhole(QStringView text)
{
    if (text.isEmpty() || isSpace(text.front().unicode()))
        return std::nullopt;
    return readWhole(text.toUtf8());
}

std::optional<double> readWhole(const QByteArray& utf8)
{
    if (utf8.isEmpty() || isSpace(uchar(utf8.front())))
        return std::nullopt;
    const char* begin = utf8.constData();
    char* end = nullptr;
    const double number = strtod_l(begin, &end, posixLocale());
    // "2.5x" stops one byte early and is refused, as is text with a zero byte inside.
    if (end == begin || end != begin + utf8.size())
        return std::nullopt;
    return number;
}

} // namespace NumberText
} // namespace merrowby
