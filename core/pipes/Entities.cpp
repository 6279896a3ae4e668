// HTML character references and backslash escapes, in both directions.

#include "core/pipes/Formatters.h"
#include "core/text/NumberText.h"
#include "core/text/Unicode.h"

#include <QHash>

namespace merrowby {

namespace Formatters {

namespace {

// Keys are matched exactly, letter case included, so "amp" is found while "AMP" is not and its
// reference stays as text.
const QHash<QString, char32_t>& entityTable()
{
    // Built once, on first use; only read afterwards.
    static const QHash<QString, char32_t> table{
        {"amp", U'&'},        {"lt", U'<'},         {"gt", U'>'},          {"quot", U'"'},        {"apos", U'\''},
        {"nbsp", U'\u00A0'},  {"copy", U'\u00A9'},  {"reg", U'\u00AE'},    {"trade", U'\u2122'},  {"hellip", U'\u2026'},
        {"mdash", U'\u2014'}, {"ndash", U'\u2013'}, {"lsquo", U'\u2018'},  {"rsquo", U'\u2019'},  {"ldquo", U'\u201C'},
        {"rdquo", U'\u201D'}, {"euro", U'\u20AC'},  {"pound", U'\u00A3'},  {"yen", U'\u00A5'},    {"cent", U'\u00A2'},
        {"sect", U'\u00A7'},  {"deg", U'\u00B0'},   {"plusmn", U'\u00B1'}, {"times", U'\u00D7'},  {"divide", U'\u00F7'},
        {"laquo", U'\u00AB'}, {"raquo", U'\u00BB'}, {"bull", U'\u2022'},   {"middot", U'\u00B7'}, {"para", U'\u00B6'},
        {"shy", U'\u00AD'},
    };
    return table;
}

// A digit too large for the base becomes -1: 'a' counts as 10 in base 16 and is refused in base
// 10.
int digitValue(QChar c, int base)
{
    const int value = NumberText::hexDigit(c.unicode());
    return value < base ? value : -1;
}

// An unsigned 32-bit number in a base: one optional sign ("-" only before zero), then digits.
std::optional<quint32> readUnsigned32(QStringView text, int base)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    // Reached by a lone sign as well as by empty text, so neither "&#;" nor "&#x+;" decodes.
    if (text.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (QChar c : text) {
        const int digit = digitValue(c, base);
        if (digit < 0)
            return std::nullopt;
        value = value * quint64(base) + quint64(digit);
        // Checked after every digit, so the value being multiplied never exceeds 32 bits and the
        // 64-bit product can't overflow, however many digits follow.
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
    }
    // "-0" reads as 0, while "-5" gives none instead of wrapping round to a large number.
    if (negative && value != 0)
        return std::nullopt;
    return quint32(value);
}

// The character a reference's name stands for (the text between "&" and ";"), or none.
std::optional<char32_t> referencedCharacter(QStringView name)
{
    if (name.startsWith(u'#')) {
        // "#x41" skips two units and reads 41 in base 16, "#65" skips one and reads 65 in base 10;
        // both give "A".
        const bool hex = name.size() > 1 && (name[1] == u'x' || name[1] == u'X');
        const auto code = readUnsigned32(name.mid(hex ? 2 : 1), hex ? 16 : 10);
        // Surrogates and numbers past U+10FFFF are not characters, so such a reference counts as
        // none and the caller keeps its text. Zero passes, so "&#0;" gives U+0000.
        if (!code || (*code >= 0xD800 && *code <= 0xDFFF) || *code > 0x10FFFF)
            return std::nullopt;
        return char32_t(*code);
    }
    const auto& table = entityTable();
    const auto it = table.constFind(name.toString());
    if (it == table.constEnd())
        return std::nullopt;
    return it.value();
}

// Goes through fromUcs4 because a character above U+FFFF needs two UTF-16 units, which a single
// QChar can't hold.
void appendCodePoint(QString& out, char32_t c)
{
    out.append(QString::fromUcs4(&c, 1));
}

// The text's characters as [start, end) UTF-16 ranges; one per code unit for ASCII without CR LF.
std::vector<qsizetype> characterBoundaries(const QString& text)
{
    // CR LF counts as one character although it is two units, so text with any CR takes the
    // general path. Otherwise the boundaries are just the indexes, end included: "ab" gives 0, 1,
    // 2.
    if (Unicode::isAscii(text) && !text.contains(u'\r')) {
        std::vector<qsizetype> bounds(size_t(text.size()) + 1);
        for (qsizetype i = 0; i <= text.size(); ++i)
            bounds[size_t(i)] = i;
        return bounds;
    }
    return Unicode::graphemeBoundaries(text);
}

bool isHexDigit(char32_t c)
{
    return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F');
}

} // namespace

QString decodeEntities(const QString& text)
{
    if (!text.contains(u'&'))
        return text;
    const std::vector<qsizetype> bounds = characterBoundaries(text);
    // The boundaries hold one entry more than there are characters, the last being the end of the
    // text.
    const size_t count = bounds.size() - 1;
    const auto character = [&](size_t k) { return QStringView(text).mid(bounds[k], bounds[k + 1] - bounds[k]); };
    QString out;
    out.reserve(text.size());
    size_t k = 0;
    while (k < count) {
        const QStringView c = character(k);
        if (c != u"&") {
            out.append(c);
            ++k;
            continue;
        }
        // The ";" must be among the 12 characters that start with this "&".
        size_t semicolon = 0;
        // The last position tried is k + 11, which leaves room for a name of at most 10
        // characters. The limit also keeps the search short for each "&" in a text with many of
        // them.
        for (size_t j = k + 1; j < count && j < k + 12; ++j) {
            if (character(j) == u";") {
                semicolon = j;
                break;
            }
        }
        // Zero can mean "not found" because a semicolon that was found stands at k + 1 or later.
        if (semicolon) {
            // The name lies strictly between the two marks: for "&amp;" at the start, characters 1
            // to 3. For "&;" it is empty, which matches no entity.
            const QStringView name = QStringView(text).mid(bounds[k + 1], bounds[semicolon] - bounds[k + 1]);
            if (const auto decoded = referencedCharacter(name)) {
                appendCodePoint(out, *decoded);
                // Continuing after the semicolon means decoded text is not read again: "&amp;lt;"
                // becomes "&lt;", not "<".
                k = semicolon + 1;
                continue;
            }
        }
        // Not a reference: the "&" stays and the rest is read as ordinary text.
        out.append(u'&');
        // Only the "&" is passed, so a reference starting inside the rejected stretch is still
        // found: in "&&amp;" the first name tried is "&amp", which fails, then the second "&"
        // decodes, giving "&&".
        ++k;
    }
    return out;
}

QString escapeHTML(const QString& text)
{
    const std::vector<qsizetype> bounds = characterBoundaries(text);
    QString out;
    out.reserve(text.size());
    // Comparing k + 1 with the size, instead of k with the size less one, avoids unsigned
    // wraparound if the list is empty.
    for (size_t k = 0; k + 1 < bounds.size(); ++k) {
        const QStringView c = QStringView(text).mid(bounds[k], bounds[k + 1] - bounds[k]);
        // Whole characters only: "&" with a combining mark is another character.
        if (c == u"&")
            out.append(u"&amp;");
        else if (c == u"<")
            out.append(u"&lt;");
        else if (c == u">")
            out.append(u"&gt;");
        else if (c == u"\"")
            out.append(u"&quot;");
        else if (c == u"'")
            out.append(u"&#39;");
        else
            out.append(c);
    }
    return out;
}

QString escapeBackslashes(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'\t':
            out.append(u"\\t");
            break;
        case u'\n':
            out.append(u"\\n");
            break;
        case u'\r':
            out.append(u"\\r");
            break;
        case u'\\':
            out.append(u"\\\\");
            break;
        case u'"':
            out.append(u"\\\"");
            break;
        default:
            if (u < 0x20 || u == 0x7F)
                out.append(QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0')));
            else
                out.append(c); // surrogates of other scalars are copied as they stand
        }
    }
    return out;
}

std::optional<QString> unescapeBackslashes(const QString& text)
{
    const QList<uint> scalars = text.toUcs4();
    const qsizetype n = scalars.size();
    // The code of the `digits` hexadecimal scalars at a position; none when short or not hex.
    const auto hexAt = [&](qsizetype at, int digits) -> std::optional<char32_t> {
        if (at + digits > n)
            return std::nullopt;
        char32_t value = 0;
        for (int d = 0; d < digits; ++d) {
            const char32_t c = scalars[at + d];
            // Must come before the narrowing to 16 bits below: U+10041 would be cut to 0x0041 and
            // pass for the digit "A".
            if (!isHexDigit(c))
                return std::nullopt;
            value = value * 16 + char32_t(digitValue(QChar(char16_t(c)), 16));
        }
        return value;
    };
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < n) {
        const char32_t c = scalars[i];
        // A backslash that ends the text has nothing to escape and is copied as it stands.
        if (c != U'\\' || i + 1 == n) {
            appendCodePoint(out, c);
            ++i;
            continue;
        }
        const char32_t x = scalars[i + 1];
        i += 2;
        switch (x) {
        // Takes no further digits: \012 gives U+0000 followed by "12".
        case U'0':
            out.append(QChar(u'\0'));
            break;
        case U'b':
            out.append(QChar(u'\b'));
            break;
        case U'f':
            out.append(QChar(u'\f'));
            break;
        case U'n':
            out.append(QChar(u'\n'));
            break;
        case U'r':
            out.append(QChar(u'\r'));
            break;
        case U't':
            out.append(QChar(u'\t'));
            break;
        case U'v':
            out.append(QChar(u'\v'));
            break;
        case U'x': {
            // Exactly two digits are read, so \x414 gives "A" and then "4". The value stays at or
            // below 0xFF and can't be a surrogate.
            const auto code = hexAt(i, 2);
            if (!code)
                return std::nullopt;
            appendCodePoint(out, *code);
            i += 2;
            break;
        }
        case U'u': {
            const auto code = hexAt(i, 4);
            // A low surrogate is valid only as the second half of a pair, which the branch below
            // consumes, so one met here has no high half before it.
            if (!code || (*code >= 0xDC00 && *code <= 0xDFFF))
                return std::nullopt;
            i += 4;
            if (*code >= 0xD800 && *code <= 0xDBFF) {
                // A high surrogate must be followed at once by the escape of a low one.
                if (i + 2 > n || scalars[i] != U'\\' || scalars[i + 1] != U'u')
                    return std::nullopt;
                // i stands on the second backslash, so its digits begin two further on; the whole
                // escape is six scalars long.
                const auto low = hexAt(i + 2, 4);
                if (!low || *low < 0xDC00 || *low > 0xDFFF)
                    return std::nullopt;
                i += 6;
                appendCodePoint(out, 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00));
            } else {
                appendCodePoint(out, *code);
            }
            break;
        }
        // Any other escaped character stands for itself, which covers the quote and the backslash;
        // an unknown escape such as \q just loses its backslash.
        default:
            appendCodePoint(out, x);
        }
    }
    return out;
}

} // namespace Formatters
} // namespace merrowby
