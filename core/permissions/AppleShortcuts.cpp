#include "core/permissions/AppleShortcuts.h"

#include "core/text/Unicode.h"

namespace merrowby {

namespace AppleShortcuts {

namespace {

bool isLineBreak(char16_t c)
{
    switch (c) {
    case 0x000A: // line feed
    case 0x000B: // vertical tab
    case 0x000C: // form feed
    case 0x000D: // carriage return
    case 0x0085: // next line
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
        return true;
    default:
        return false;
    }
}

qsizetype scalarCount(const QString& text)
{
    qsizetype count = 0;
    for (qsizetype i = 0, n = text.size(); i < n; ++i, ++count)
        if (text.at(i).isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate())
            ++i;
    return count;
}

} // namespace

bool isName(const QString& text)
{
    if (text.isEmpty())
        return false;
    // Every white-space character lies in the Basic Multilingual Plane, so looking at the first
    // and last code unit is enough; the line breaks, which trimming would also remove, are
    // refused everywhere below.
    if (Unicode::isTrimmable(text.front().unicode()) || Unicode::isTrimmable(text.back().unicode()))
        return false;
    if (text.front() == u'-')
        return false;
    for (QChar c : text)
        if (c == u'$' || isLineBreak(c.unicode()))
            return false;
    return scalarCount(text) <= maxName;
}

std::optional<QUrl> url(const QString& name, const std::optional<QString>& input)
{
    // What a query may hold as it is, less the characters that would end or split a value.
    static const QByteArray keep = QByteArrayLiteral("!$'()*,/:;@");
    const auto encoded = [](const QString& value) { return QUrl::toPercentEncoding(value, keep); };
    QByteArray link = QByteArrayLiteral("shortcuts://run-shortcut?name=") + encoded(name);
    if (input && !input->isEmpty())
        link += QByteArrayLiteral("&input=text&text=") + encoded(Unicode::firstGraphemes(*input, maxText));
    QUrl made = QUrl::fromEncoded(link, QUrl::StrictMode);
    if (!made.isValid())
        return std::nullopt;
    return made;
}

JSONValue output(const std::optional<QByteArray>& bytes)
{
    if (!bytes)
        return JSONValue();
    const QString text = Unicode::trimmedWithLineBreaks(QString::fromUtf8(bytes->left(maxText)));
    if (text.isEmpty())
        return JSONValue();
    return JSONValue(text);
}

} // namespace AppleShortcuts
} // namespace merrowby
