#include "core/text/NumberText.h"

#include "core/text/PosixLocale.h"

#include <QByteArray>
#include <QString>

#include <cstdlib>

namespace merrowby {

namespace NumberText {

namespace {

bool isSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

} // namespace

std::optional<double> readWhole(QStringView text)
{
    if (text.isEmpty() || isSpace(text.front()))
        return std::nullopt;
    const QByteArray bytes = text.toUtf8();
    const char* begin = bytes.constData();
    char* end = nullptr;
    const double number = strtod_l(begin, &end, posixLocale());
    if (end == begin || end != begin + bytes.size())
        return std::nullopt;
    return number;
}

} // namespace NumberText
} // namespace merrowby
