// The text encodings of encode and decode, the digests of hash, and the flag of a country code.

#include "core/pipes/Formatters.h"
#include "core/text/NumberText.h"
#include "core/text/Unicode.h"

#include <QCryptographicHash>
#include <QStringDecoder>

namespace merrowby {

namespace Formatters {

namespace {

// Bytes as text only when they are valid UTF-8 (a leading byte-order mark is kept).
std::optional<QString> utf8Text(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // The decoding takes place in this conversion to QString, so hasError has to be asked after
    // it. Bad bytes would otherwise go unnoticed as replacement characters.
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString withoutWhiteSpace(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (!c.isSpace())
            out.append(c);
    }
    return out;
}

// Each listed character gets a backslash in front; with line breaks on, a line feed, a carriage
// return or both together become the two characters \n. Whole characters only.
QString escapedFields(const QString& text, QStringView specials, bool lineBreaks)
{
    const std::vector<qsizetype> bounds = Unicode::graphemeBoundaries(text);
    QString out;
    out.reserve(text.size() + 8);
    for (size_t k = 0; k + 1 < bounds.size(); ++k) {
        const QStringView c = QStringView(text).mid(bounds[k], bounds[k + 1] - bounds[k]);
        // A carriage return with its line feed forms one grapheme, so the pair gives a single \n
        // and not two.
        if (lineBreaks && (c == u"\n" || c == u"\r" || c == u"\r\n")) {
            out.append(u"\\n");
            continue;
        }
        if (c.size() == 1 && specials.contains(c.front()))
            out.append(u'\\');
        out.append(c);
    }
    return out;
}

std::optional<QString> decodeBase64(const QString& text)
{
    QString cleaned = withoutWhiteSpace(text);
    // The URL alphabet is mapped to the standard one, so one decoder serves both forms.
    cleaned.replace(u'-', u'+').replace(u'_', u'/');
    // Four characters carry three bytes. A single character left over holds only 6 bits, less than
    // a byte, so no padding can complete it; two or three can be filled up, as QQ becomes QQ== and
    // decodes to A.
    if (cleaned.size() % 4 == 1)
        return std::nullopt;
    while (cleaned.size() % 4)
        cleaned.append(u'=');
    for (QChar c : cleaned) {
        // Checked before toLatin1, which can't carry most of Unicode and would replace such
        // characters.
        if (c.unicode() >= 0x80)
            return std::nullopt;
    }
    // Without the abort option Qt skips characters outside the alphabet and decodes the rest.
    const auto result = QByteArray::fromBase64Encoding(
        cleaned.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return utf8Text(*result);
}

std::optional<QString> decodeHex(const QString& text)
{
    QString cleaned = withoutWhiteSpace(text);
    if (cleaned.startsWith(u"0x") || cleaned.startsWith(u"0X"))
        cleaned.remove(0, 2);
    // Each byte takes two digits, so an odd count is refused, and the loop can read i + 1 without
    // a further check. 48 69 loses its space and gives the text Hi.
    if (cleaned.size() % 2)
        return std::nullopt;
    QByteArray bytes;
    bytes.reserve(cleaned.size() / 2);
    for (qsizetype i = 0; i < cleaned.size(); i += 2) {
        const int high = NumberText::hexDigit(cleaned[i].unicode());
        const int low = NumberText::hexDigit(cleaned[i + 1].unicode());
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.append(char(high * 16 + low));
    }
    return utf8Text(bytes);
}

std::optional<QString> decodePercent(const QString& text)
{
    // Works on bytes because one character may be spread over several escapes: %C3%A9 gives two
    // bytes that only together make é. A plus sign stays a plus sign.
    const QByteArray in = text.toUtf8();
    QByteArray bytes;
    bytes.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            bytes.append(in[i]);
            continue;
        }
        // Both digits must lie inside the text, so a % at the end or a cut %4 makes the whole
        // decoding fail. The cast to uchar keeps a byte above 0x7F from being widened as a
        // negative number.
        const int high = i + 2 < in.size() ? NumberText::hexDigit(char16_t(uchar(in[i + 1]))) : -1;
        const int low = i + 2 < in.size() ? NumberText::hexDigit(char16_t(uchar(in[i + 2]))) : -1;
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.append(char(high * 16 + low));
        // Steps over the two digits; the loop itself steps over the percent sign.
        i += 2;
    }
    return utf8Text(bytes);
}

} // namespace

QString encode(const QString& text, const QString& form)
{
    if (form == u"base64")
        return QString::fromLatin1(text.toUtf8().toBase64());
    // The trailing = signs are left off here, and decodeBase64 adds them back.
    if (form == u"base64url")
        return QString::fromLatin1(
            text.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    if (form == u"hex")
        return QString::fromLatin1(text.toUtf8().toHex());
    // Both field lists contain the backslash itself, so an escape can be told from a backslash in
    // the text: a;b\c becomes a\;b\\c.
    if (form == u"wifi")
        return escapedFields(text, u"\\;,:\"", false);
    if (form == u"vcard")
        return escapedFields(text, u"\\,;", true);
    if (form == u"html")
        return escapeHTML(text);
    if (form == u"backslash")
        return escapeBackslashes(text);
    // An unknown form leaves the text as it was, unlike decode, which answers none.
    return text;
}

std::optional<QString> decode(const QString& text, const QString& form)
{
    if (form == u"base64" || form == u"base64url")
        return decodeBase64(text);
    if (form == u"hex")
        return decodeHex(text);
    if (form == u"url")
        return decodePercent(text);
    if (form == u"html")
        return decodeEntities(text);
    if (form == u"backslash")
        return unescapeBackslashes(text);
    return std::nullopt;
}

QString hash(const QString& text, const QString& algorithm)
{
    // Stays in force for any name not listed below, so an unknown algorithm gives a SHA-256 digest
    // and no error.
    QCryptographicHash::Algorithm digest = QCryptographicHash::Sha256;
    if (algorithm == u"sha1")
        digest = QCryptographicHash::Sha1;
    else if (algorithm == u"md5")
        digest = QCryptographicHash::Md5;
    else if (algorithm == u"sha512")
        digest = QCryptographicHash::Sha512;
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), digest).toHex());
}

} // namespace Formatters
} // namespace merrowby
