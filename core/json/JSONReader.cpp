// The JSON reader: strict RFC 8259, UTF-8 input, nesting capped at JSONValue::maxDepth.

#include "core/json/JSONValue.h"
#include "core/text/Unicode.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <set>

namespace merrowby {

namespace {

// The program runs in the user's locale, whose decimal separator may be a comma: numbers are
// read in the C locale whatever the process locale is.
locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

class Reader {
public:
    explicit Reader(QByteArrayView input) : m_p(input.data()), m_end(input.data() + input.size()), m_begin(input.data())
    {}

    std::optional<JSONValue> document()
    {
        skipSpace();
        JSONValue v;
        if (!value(v, 0))
            return std::nullopt;
        skipSpace();
        if (m_p != m_end)
            return fail(QStringLiteral("Unexpected %1 after the JSON value").arg(describeHere()));
        return v;
    }

    JSONParseError error;
    bool noteRepeatedKey = false;
    std::optional<QString> repeatedKey;

private:
    std::nullopt_t fail(const QString& what) { return failAt(m_p, what); }

    std::nullopt_t failAt(const char* at, const QString& what)
    {
        if (!m_failed) {
            m_failed = true;
            error.offset = at - m_begin;
            int line = 1;
            const char* lineStart = m_begin;
            for (const char* c = m_begin; c < at; ++c)
                if (*c == '\n') {
                    ++line;
                    lineStart = c + 1;
                }
            error.line = line;
            error.column = int(at - lineStart) + 1;
            error.message = QStringLiteral("%1 at line %2, column %3.").arg(what).arg(line).arg(error.column);
        }
        return std::nullopt;
    }

    QString describeHere() const
    {
        if (m_p >= m_end)
            return QStringLiteral("end of data");
        unsigned char c = static_cast<unsigned char>(*m_p);
        if (c >= 0x21 && c < 0x7f)
            return QStringLiteral("character '%1'").arg(QChar(c));
        return QStringLiteral("byte 0x%1").arg(c, 2, 16, QChar(u'0'));
    }

    void skipSpace()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r'))
            ++m_p;
    }

    bool literal(const char* word, JSONValue result, JSONValue& out)
    {
        size_t n = std::strlen(word);
        if (size_t(m_end - m_p) >= n && std::memcmp(m_p, word, n) == 0) {
            m_p += n;
            out = std::move(result);
            return true;
        }
        fail(QStringLiteral("Unexpected %1").arg(describeHere()));
        return false;
    }

    bool value(JSONValue& out, int depth)
    {
        if (m_p >= m_end) {
            fail(QStringLiteral("Unexpected end of data"));
            return false;
        }
        switch (*m_p) {
        case 'n':
            return literal("null", JSONValue(), out);
        case 't':
            return literal("true", JSONValue(true), out);
        case 'f':
            return literal("false", JSONValue(false), out);
        case '"': {
            QString s;
            if (!string(s))
                return false;
            out = JSONValue(std::move(s));
            return true;
        }
        case '[':
            return array(out, depth + 1);
        case '{':
            return object(out, depth + 1);
        default:
            if (*m_p == '-' || (*m_p >= '0' && *m_p <= '9'))
                return number(out);
            fail(QStringLiteral("Unexpected %1").arg(describeHere()));
            return false;
        }
    }

    bool tooDeep(int depth)
    {
        if (depth <= JSONValue::maxDepth)
            return false;
        fail(QStringLiteral("Nesting deeper than %1 levels").arg(JSONValue::maxDepth));
        return true;
    }

    bool array(JSONValue& out, int depth)
    {
        if (tooDeep(depth))
            return false;
        ++m_p; // [
        JSONArray elements;
        skipSpace();
        if (m_p < m_end && *m_p == ']') {
            ++m_p;
            out = JSONValue(std::move(elements));
            return true;
        }
        for (;;) {
            skipSpace();
            JSONValue element;
            if (!value(element, depth))
                return false;
            elements.push_back(std::move(element));
            skipSpace();
            if (m_p < m_end && *m_p == ',') {
                ++m_p;
                continue;
            }
            if (m_p < m_end && *m_p == ']') {
                ++m_p;
                out = JSONValue(std::move(elements));
                return true;
            }
            fail(QStringLiteral("Expected ',' or ']' in an array, found %1").arg(describeHere()));
            return false;
        }
    }

    bool object(JSONValue& out, int depth)
    {
        if (tooDeep(depth))
            return false;
        ++m_p; // {
        // Gathered first and built once: inserting a huge object's members one at a time is
        // quadratic.
        std::vector<JSONObject::Member> members;
        std::set<QString> seenKeys; // canonical forms, only while repeats are looked for
        skipSpace();
        if (m_p < m_end && *m_p == '}') {
            ++m_p;
            out = JSONValue(JSONObject());
            return true;
        }
        for (;;) {
            skipSpace();
            if (m_p >= m_end || *m_p != '"') {
                fail(QStringLiteral("Expected a quoted key in an object, found %1").arg(describeHere()));
                return false;
            }
            QString key;
            if (!string(key))
                return false;
            // Noted where the key stands, before its value: a repeat inside the value comes later
            // in the document.
            if (noteRepeatedKey && !repeatedKey && !seenKeys.insert(Unicode::nfc(key)).second)
                repeatedKey = key;
            skipSpace();
            if (m_p >= m_end || *m_p != ':') {
                fail(QStringLiteral("Expected ':' after an object key, found %1").arg(describeHere()));
                return false;
            }
            ++m_p;
            skipSpace();
            JSONValue member;
            if (!value(member, depth))
                return false;
            members.push_back({std::move(key), std::move(member)}); // a repeated key: the last one wins
            skipSpace();
            if (m_p < m_end && *m_p == ',') {
                ++m_p;
                continue;
            }
            if (m_p < m_end && *m_p == '}') {
                ++m_p;
                out = JSONValue(JSONObject::fromMembers(std::move(members)));
                return true;
            }
            fail(QStringLiteral("Expected ',' or '}' in an object, found %1").arg(describeHere()));
            return false;
        }
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    bool number(JSONValue& out)
    {
        const char* start = m_p;
        if (*m_p == '-')
            ++m_p;
        if (m_p >= m_end || !isDigit(*m_p)) {
            fail(QStringLiteral("Expected a digit in a number, found %1").arg(describeHere()));
            return false;
        }
        if (*m_p == '0') {
            ++m_p;
            if (m_p < m_end && isDigit(*m_p)) {
                fail(QStringLiteral("A number may not have a leading zero"));
                return false;
            }
        } else {
            while (m_p < m_end && isDigit(*m_p))
                ++m_p;
        }
        if (m_p < m_end && *m_p == '.') {
            ++m_p;
            if (m_p >= m_end || !isDigit(*m_p)) {
                fail(QStringLiteral("Expected a digit after the decimal point, found %1").arg(describeHere()));
                return false;
            }
            while (m_p < m_end && isDigit(*m_p))
                ++m_p;
        }
        if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
            ++m_p;
            if (m_p < m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            if (m_p >= m_end || !isDigit(*m_p)) {
                fail(QStringLiteral("Expected a digit in the exponent, found %1").arg(describeHere()));
                return false;
            }
            while (m_p < m_end && isDigit(*m_p))
                ++m_p;
        }
        // strtod needs a terminated text; the grammar above already checked it.
        std::string text(start, size_t(m_p - start));
        double d = strtod_l(text.c_str(), nullptr, cLocale());
        if (std::isinf(d)) {
            failAt(start, QStringLiteral("The number %1 is too large").arg(QString::fromLatin1(text.c_str())));
            return false;
        }
        out = JSONValue(d);
        return true;
    }

    int hexDigit(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    bool hex4(char16_t& unit)
    {
        if (m_end - m_p < 4) {
            m_p = m_end;
            fail(QStringLiteral("Unexpected end of data in a \\u escape"));
            return false;
        }
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            int h = hexDigit(m_p[i]);
            if (h < 0) {
                m_p += i;
                fail(QStringLiteral("Expected a hexadecimal digit in a \\u escape, found %1").arg(describeHere()));
                return false;
            }
            unit = char16_t(unit * 16 + h);
        }
        m_p += 4;
        return true;
    }

    // Reads one UTF-8 sequence; false on a malformed or overlong one.
    bool utf8(char32_t& c)
    {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(m_p);
        const unsigned char* end = reinterpret_cast<const unsigned char*>(m_end);
        unsigned char b0 = p[0];
        int n;
        char32_t min;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            n = 1;
            c = b0 & 0x1F;
            min = 0x80;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            n = 2;
            c = b0 & 0x0F;
            min = 0x800;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            n = 3;
            c = b0 & 0x07;
            min = 0x10000;
        } else
            return false;
        if (end - p <= n)
            return false;
        for (int i = 1; i <= n; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (p[i] & 0x3F);
        }
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        m_p += n + 1;
        return true;
    }

    bool string(QString& out)
    {
        ++m_p; // opening quote
        const char* runStart = m_p;
        // Most runs are ASCII, which needs no decoder.
        bool asciiRun = true;
        auto flushRun = [&] {
            if (m_p == runStart)
                return;
            if (asciiRun)
                out.append(QLatin1StringView(runStart, m_p - runStart));
            else
                out.append(*Unicode::fromUtf8(QByteArrayView(runStart, m_p - runStart))); // validated while scanning
        };
        while (m_p < m_end) {
            unsigned char c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                flushRun();
                ++m_p;
                return true;
            }
            if (c < 0x20) {
                fail(QStringLiteral("Unescaped control character in a string"));
                return false;
            }
            if (c >= 0x80) {
                char32_t cp;
                if (!utf8(cp)) {
                    fail(QStringLiteral("Invalid UTF-8"));
                    return false;
                }
                asciiRun = false;
                continue;
            }
            if (c != '\\') {
                ++m_p;
                continue;
            }
            flushRun();
            ++m_p;
            if (m_p >= m_end)
                break;
            char e = *m_p++;
            switch (e) {
            case '"':
                out.append(QChar(u'"'));
                break;
            case '\\':
                out.append(QChar(u'\\'));
                break;
            case '/':
                out.append(QChar(u'/'));
                break;
            case 'b':
                out.append(QChar(u'\b'));
                break;
            case 'f':
                out.append(QChar(u'\f'));
                break;
            case 'n':
                out.append(QChar(u'\n'));
                break;
            case 'r':
                out.append(QChar(u'\r'));
                break;
            case 't':
                out.append(QChar(u'\t'));
                break;
            case 'u': {
                char16_t unit;
                if (!hex4(unit))
                    return false;
                out.append(QChar(unit)); // lone surrogates are kept as they are
                break;
            }
            default:
                --m_p;
                fail(QStringLiteral("Invalid escape '\\%1' in a string").arg(QChar::fromLatin1(e)));
                return false;
            }
            runStart = m_p;
            asciiRun = true;
        }
        fail(QStringLiteral("Unterminated string"));
        return false;
    }

    const char* m_p;
    const char* m_end;
    const char* m_begin;
    bool m_failed = false;
};

} // namespace

std::optional<JSONValue> JSONValue::parse(QByteArrayView utf8, JSONParseError* error)
{
    Reader reader(utf8);
    std::optional<JSONValue> result = reader.document();
    if (!result && error)
        *error = reader.error;
    return result;
}

std::optional<JSONValue> JSONValue::parseNotingRepeatedKey(QByteArrayView utf8, JSONParseError* error,
                                                           std::optional<QString>& repeatedKey)
{
    Reader reader(utf8);
    reader.noteRepeatedKey = true;
    std::optional<JSONValue> result = reader.document();
    if (!result && error)
        *error = reader.error;
    repeatedKey = result ? reader.repeatedKey : std::nullopt;
    return result;
}

std::optional<JSONValue> JSONValue::parse(const QString& text, JSONParseError* error)
{
    return parse(QByteArrayView(text.toUtf8()), error);
}
} // namespace merrowby
