// The plain text and value pipes: default, truncate, upper, lower, url, encode, decode, hash
// and flag.

#include "core/pipes/Formatters.h"
#include "core/pipes/PipeRoutes_p.h"
#include "core/text/Unicode.h"

namespace merrowby {

namespace Formatters::detail {

namespace {

bool isMissing(const JSONValue& value)
{
    if (value.isNull())
        return true;
    if (const JSONArray* elements = value.arrayValue())
        return elements->empty();
    const auto text = value.stringValue();
    return text && text->isEmpty();
}

bool isUnreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
           || c == '_' || c == '~';
}

// A lone surrogate has no UTF-8 form.
bool isWellFormed(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return false;
    }
    return true;
}

} // namespace

JSONValue defaultPipe(const PipeCall& call)
{
    if (!isMissing(call.value))
        return call.value;
    const JSONValue fallback = call.pipe.args.empty() ? JSONValue() : call.pipe.args.front().asJSON();
    if (!fallback.isNull())
        return fallback;
    // The dash is drawn, never stored.
    return call.use == Use::Drawn ? JSONValue(QStringLiteral("\u2014")) : call.value;
}

JSONValue truncatePipe(const PipeCall& call)
{
    const QString text = call.value.plainText();
    const int length = std::max(countArgument(call.pipe.args, 0).value_or(40), 1);
    const qsizetype count = Unicode::graphemeCount(text);
    if (count <= length)
        return text;
    // As many characters as units: the cut needs no boundaries.
    if (count == text.size())
        return text.left(length - 1) + QStringLiteral("\u2026");
    const std::vector<qsizetype> bounds = Unicode::graphemeBoundaries(text);
    return text.left(bounds[size_t(length - 1)]) + QStringLiteral("\u2026");
}

// Case mapping in the locale. Only Turkish and Azerbaijani map an ASCII letter (the dotted and
// dotless i) otherwise than the root rules, so other ASCII texts take the root mapping's fast
// path.
QString localeCased(const QString& text, const QLocale& locale, bool upper)
{
    const QLocale::Language language = locale.language();
    if (Unicode::isAscii(text) && language != QLocale::Turkish && language != QLocale::Azerbaijani)
        return upper ? Unicode::toUpper(text) : Unicode::toLower(text);
    return upper ? locale.toUpper(text) : locale.toLower(text);
}

JSONValue upperPipe(const PipeCall& call)
{
    return localeCased(call.value.plainText(), call.locale, true);
}

JSONValue lowerPipe(const PipeCall& call)
{
    return localeCased(call.value.plainText(), call.locale, false);
}

JSONValue urlPipe(const PipeCall& call)
{
    const QString text = call.value.plainText();
    if (!isWellFormed(text))
        return QString();
    static const char hexDigits[] = "0123456789ABCDEF";
    QString out;
    for (const char byte : text.toUtf8()) {
        if (isUnreserved(byte)) {
            out.append(QLatin1Char(byte));
            continue;
        }
        out.append(u'%');
        out.append(QLatin1Char(hexDigits[uchar(byte) >> 4]));
        out.append(QLatin1Char(hexDigits[uchar(byte) & 15]));
    }
    return out;
}

JSONValue encodePipe(const PipeCall& call)
{
    const QString form = textArgument(call.pipe.args, 0).value_or(QString());
    if (form == u"php")
        return phpText(call.value);
    return encode(call.value.plainText(), form);
}

JSONValue decodePipe(const PipeCall& call)
{
    const auto decoded = decode(call.value.plainText(), textArgument(call.pipe.args, 0).value_or(QString()));
    return decoded ? JSONValue(*decoded) : JSONValue();
}

JSONValue hashPipe(const PipeCall& call)
{
    return hash(call.value.plainText(), textArgument(call.pipe.args, 0).value_or(QStringLiteral("sha256")));
}

JSONValue flagPipe(const PipeCall& call)
{
    const auto text = flag(call.value.plainText());
    return text ? JSONValue(*text) : call.value;
}

} // namespace Formatters::detail
} // namespace merrowby
