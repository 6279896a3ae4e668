// The JSON reader: strict RFC 8259, UTF-8 input, nesting capped at JSONValue::maxDepth.

#include "core/json/JSONText.h"
#include "core/json/JSONValue.h"
#include "core/text/PosixLocale.h"

#include <locale.h>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace merrowby {

namespace {

class Reader {
public:
    explicit Reader(QByteArrayView input) : m_p(input.data()), m_end(input.data() + input.size()), m_begin(input.data())
    {}

    std::optional<JSONValue> document()
    {
        skipSpace();
        JSONValue v = value(0);
        if (m_failed)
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

    // Whether the word stands here; steps over it when it does.
    bool literal(const char* word)
    {
        size_t n = std::strlen(word);
        if (size_t(m_end - m_p) >= n && std::memcmp(m_p, word, n) == 0) {
            m_p += n;
            return true;
        }
        fail(QStringLiteral("Unexpected %1").arg(describeHere()));
        return false;
    }

    // The values below are returned rather than assigned, so each is built once where it ends
    // up; after a failure (m_failed) what they return is null and is not used.
    JSONValue value(int depth)
    {
        if (m_p >= m_end) {
            fail(QStringLiteral("Unexpected end of data"));
            return JSONValue();
        }
        switch (*m_p) {
        case 'n':
            literal("null");
            return JSONValue();
        case 't':
            literal("true");
            return JSONValue(true);
        case 'f':
            literal("false");
            return JSONValue(false);
        case '"': {
            QString s;
            string(s, internedValueLength);
            return JSONValue(std::move(s));
        }
        case '[':
            return array(depth + 1);
        case '{':
            return object(depth + 1);
        default:
            if (*m_p == '-' || (*m_p >= '0' && *m_p <= '9'))
                return number();
            fail(QStringLiteral("Unexpected %1").arg(describeHere()));
            return JSONValue();
        }
    }

    bool tooDeep(int depth)
    {
        if (depth <= JSONValue::maxDepth)
            return false;
        fail(QStringLiteral("Nesting deeper than %1 levels").arg(JSONValue::maxDepth));
        return true;
    }

    JSONValue array(int depth)
    {
        if (tooDeep(depth))
            return JSONValue();
        ++m_p; // [
        skipSpace();
        if (m_p < m_end && *m_p == ']') {
            ++m_p;
            return JSONValue(JSONArray());
        }
        // Elements gather on one stack shared by every open array and move out at the close
        // into a list of exactly their number.
        const size_t first = m_elements.size();
        for (;;) {
            skipSpace();
            m_elements.push_back(value(depth));
            if (m_failed)
                return JSONValue();
            skipSpace();
            if (m_p < m_end && *m_p == ',') {
                ++m_p;
                continue;
            }
            if (m_p < m_end && *m_p == ']') {
                ++m_p;
                const auto begin = m_elements.begin() + std::ptrdiff_t(first);
                JSONArray elements(std::make_move_iterator(begin), std::make_move_iterator(m_elements.end()));
                m_elements.erase(begin, m_elements.end());
                return JSONValue(std::move(elements));
            }
            fail(QStringLiteral("Expected ',' or ']' in an array, found %1").arg(describeHere()));
            return JSONValue();
        }
    }

    JSONValue object(int depth)
    {
        if (tooDeep(depth))
            return JSONValue();
        ++m_p; // {
        skipSpace();
        if (m_p < m_end && *m_p == '}') {
            ++m_p;
            return JSONValue(JSONObject());
        }
        // Members gather on one stack shared by every open object and are built into their
        // object once, at the close: inserting a huge object's members one at a time is
        // quadratic. Where each key stands is kept while repeats are looked for.
        const size_t first = m_members.size();
        for (;;) {
            skipSpace();
            if (m_p >= m_end || *m_p != '"') {
                fail(QStringLiteral("Expected a quoted key in an object, found %1").arg(describeHere()));
                return JSONValue();
            }
            const qsizetype keyOffset = m_p - m_begin;
            QString key;
            if (!string(key, internedKeyLength))
                return JSONValue();
            skipSpace();
            if (m_p >= m_end || *m_p != ':') {
                fail(QStringLiteral("Expected ':' after an object key, found %1").arg(describeHere()));
                return JSONValue();
            }
            ++m_p;
            skipSpace();
            m_members.push_back({std::move(key), value(depth)}); // a repeated key: the last one wins
            if (m_failed)
                return JSONValue();
            if (noteRepeatedKey)
                m_keyOffsets.push_back(keyOffset);
            skipSpace();
            if (m_p < m_end && *m_p == ',') {
                ++m_p;
                continue;
            }
            if (m_p < m_end && *m_p == '}') {
                ++m_p;
                const auto begin = m_members.begin() + std::ptrdiff_t(first);
                std::vector<JSONObject::Member> members(std::make_move_iterator(begin),
                                                        std::make_move_iterator(m_members.end()));
                m_members.erase(begin, m_members.end());
                qsizetype repeat = -1;
                JSONValue built(JSONObject::fromMembers(std::move(members), repeat));
                if (noteRepeatedKey) {
                    // The first repeat in document order is the one whose key stands first,
                    // wherever its object closes.
                    if (repeat >= 0) {
                        const qsizetype offset = m_keyOffsets[first + size_t(repeat)];
                        if (!repeatedKey || offset < m_repeatOffset) {
                            m_repeatOffset = offset;
                            repeatedKey = keyAt(offset);
                        }
                    }
                    m_keyOffsets.resize(first);
                }
                return built;
            }
            fail(QStringLiteral("Expected ',' or '}' in an object, found %1").arg(describeHere()));
            return JSONValue();
        }
    }

    // The key read again from where it stands (it was read once already, so it reads).
    QString keyAt(qsizetype offset)
    {
        const char* resume = m_p;
        m_p = m_begin + offset;
        QString key;
        string(key, notInterned);
        m_p = resume;
        return key;
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    JSONValue number()
    {
        const char* start = m_p;
        if (*m_p == '-')
            ++m_p;
        if (m_p >= m_end || !isDigit(*m_p)) {
            fail(QStringLiteral("Expected a digit in a number, found %1").arg(describeHere()));
            return JSONValue();
        }
        if (*m_p == '0') {
            ++m_p;
            if (m_p < m_end && isDigit(*m_p)) {
                fail(QStringLiteral("A number may not have a leading zero"));
                return JSONValue();
            }
        } else {
            while (m_p < m_end && isDigit(*m_p))
                ++m_p;
        }
        if (m_p < m_end && *m_p == '.') {
            ++m_p;
            if (m_p >= m_end || !isDigit(*m_p)) {
                fail(QStringLiteral("Expected a digit after the decimal point, found %1").arg(describeHere()));
                return JSONValue();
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
                return JSONValue();
            }
            while (m_p < m_end && isDigit(*m_p))
                ++m_p;
        }
        // from_chars knows no locale and rounds as strtod does; a number beyond its range is
        // read again by strtod, which tells one that overflows (refused) from one that
        // underflows (kept, towards zero).
        double d = 0;
        const auto [end, ec] = std::from_chars(start, m_p, d);
        if (ec != std::errc() || end != m_p) {
            // strtod needs a terminated text; the grammar above already checked it.
            std::string text(start, size_t(m_p - start));
            d = strtod_l(text.c_str(), nullptr, posixLocale());
            if (std::isinf(d)) {
                failAt(start, QStringLiteral("The number %1 is too large").arg(QString::fromLatin1(text.c_str())));
                return JSONValue();
            }
        }
        return JSONValue(d);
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

    static bool isPlain(char c)
    {
        const unsigned char u = static_cast<unsigned char>(c);
        return u >= 0x20 && u < 0x80 && u != '"' && u != '\\';
    }

    // The end of a run of bytes that stand for themselves in a string: printable ASCII but the
    // quote and the backslash. Eight bytes are tested at once while eight remain.
    const char* plainRunEnd(const char* p) const
    {
        static_assert(std::endian::native == std::endian::little, "the first byte is the lowest");
        constexpr uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
        while (m_end - p >= 8) {
            uint64_t x;
            std::memcpy(&x, p, sizeof x);
            const uint64_t quote = x ^ (ones * '"'), backslash = x ^ (ones * '\\');
            // A high bit for a byte that is zero after the xor, below 0x20, or not ASCII. A borrow
            // can mark a byte after a true hit, never one before it: the lowest mark is exact.
            const uint64_t hits =
                (((quote - ones) & ~quote) | ((backslash - ones) & ~backslash) | (x - ones * 0x20) | x) & highs;
            if (hits)
                return p + (std::countr_zero(hits) >> 3);
            p += 8;
        }
        while (p < m_end && isPlain(*p))
            ++p;
        return p;
    }

    // Short plain texts (keys above all) repeat throughout a document: one shared copy each.
    struct Interned {
        const char* bytes = nullptr;
        size_t size = 0;
        QString text;
    };

    // A hash of a short text taken eight bytes at a time; the last eight overlap the ones
    // before them, and a text shorter than eight is read in one piece where the input allows.
    uint64_t internHash(const char* bytes, size_t size) const
    {
        constexpr uint64_t mix = 0x9E3779B97F4A7C15ULL;
        uint64_t hash = size * mix;
        uint64_t word = 0;
        if (size >= 8) {
            for (size_t at = 0; at + 8 < size; at += 8) {
                std::memcpy(&word, bytes + at, sizeof word);
                hash = (hash ^ word) * mix;
            }
            std::memcpy(&word, bytes + size - 8, sizeof word);
        } else if (m_end - bytes >= 8) {
            std::memcpy(&word, bytes, sizeof word);
            word &= ~uint64_t(0) >> (64 - 8 * size);
        } else {
            std::memcpy(&word, bytes, size);
        }
        hash = (hash ^ word) * mix;
        // The low bits pick the slot: the high bits, where every byte counts, are folded in.
        hash ^= hash >> 33;
        hash *= 0xFF51AFD7ED558CCDULL;
        return hash ^ (hash >> 33);
    }

    QString interned(const char* bytes, size_t size)
    {
        if (size == 0)
            return QString();
        if (m_interned.empty()) {
            // Sized after the input: a small document doesn't pay for a large table.
            size_t slots = 16;
            while (slots < 1024 && slots * 64 < size_t(m_end - m_begin))
                slots *= 2;
            m_interned.resize(slots);
        }
        Interned& slot = m_interned[internHash(bytes, size) & (m_interned.size() - 1)];
        if (slot.size != size || std::memcmp(slot.bytes, bytes, size) != 0)
            slot = {bytes, size, QString::fromLatin1(bytes, qsizetype(size))};
        return slot.text;
    }

    void appendWidened(const char* from, const char* to)
    {
        const size_t at = m_text.size();
        m_text.resize(at + size_t(to - from));
        char16_t* out = m_text.data() + at;
        for (const char* c = from; c < to; ++c)
            *out++ = char16_t(static_cast<unsigned char>(*c));
    }

    // Reads a string; one of plain ASCII up to `internUpTo` bytes is shared with its repeats.
    bool string(QString& out, size_t internUpTo)
    {
        ++m_p; // opening quote
        const char* start = m_p;
        const char* runEnd = plainRunEnd(start);
        // Nearly every string is plain ASCII: made straight from its bytes.
        if (runEnd < m_end && *runEnd == '"') {
            const size_t size = size_t(runEnd - start);
            m_p = runEnd + 1;
            if (size <= internUpTo)
                out = interned(start, size);
            else if (size > 0)
                out = QString::fromLatin1(start, qsizetype(size));
            return true;
        }
        // Otherwise decoded into one buffer, made into a text once at the end.
        m_text.clear();
        appendWidened(start, runEnd);
        m_p = runEnd;
        while (m_p < m_end) {
            const unsigned char c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                ++m_p;
                out = QString(reinterpret_cast<const QChar*>(m_text.data()), qsizetype(m_text.size()));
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
                if (cp < 0x10000) {
                    m_text.push_back(char16_t(cp));
                } else {
                    m_text.push_back(QChar::highSurrogate(cp));
                    m_text.push_back(QChar::lowSurrogate(cp));
                }
            } else if (c != '\\') {
                const char* end = plainRunEnd(m_p);
                appendWidened(m_p, end);
                m_p = end;
            } else {
                ++m_p;
                if (m_p >= m_end)
                    break;
                if (!escape())
                    return false;
            }
        }
        fail(QStringLiteral("Unterminated string"));
        return false;
    }

    // One escape after its backslash.
    bool escape()
    {
        const char e = *m_p++;
        switch (e) {
        case '"':
        case '\\':
        case '/':
            m_text.push_back(char16_t(e));
            return true;
        case 'b':
            m_text.push_back(u'\b');
            return true;
        case 'f':
            m_text.push_back(u'\f');
            return true;
        case 'n':
            m_text.push_back(u'\n');
            return true;
        case 'r':
            m_text.push_back(u'\r');
            return true;
        case 't':
            m_text.push_back(u'\t');
            return true;
        case 'u': {
            char16_t unit;
            if (!hex4(unit))
                return false;
            m_text.push_back(unit); // lone surrogates are kept as they are
            return true;
        }
        default:
            --m_p;
            fail(QStringLiteral("Invalid escape '\\%1' in a string").arg(QChar::fromLatin1(e)));
            return false;
        }
    }

    // Interning limits: keys, short values, and none (a key read again).
    static constexpr size_t internedKeyLength = 64;
    static constexpr size_t internedValueLength = 16;
    static constexpr size_t notInterned = 0;

    std::vector<JSONValue> m_elements;         // elements of the open arrays
    std::vector<JSONObject::Member> m_members; // members of the open objects
    std::vector<qsizetype> m_keyOffsets;       // where their keys stand, while repeats are looked for
    qsizetype m_repeatOffset = 0;              // where the repeated key noted so far stands
    std::u16string m_text;                     // a string being decoded
    std::vector<Interned> m_interned;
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
    return parse(QByteArrayView(jsonTextBytes(text)), error);
}

QByteArray jsonTextBytes(const QString& text)
{
    QByteArray bytes;
    const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype count = text.size();
    qsizetype plain = 0; // start of the run of units not yet written
    for (qsizetype i = 0; i < count; ++i) {
        const char16_t unit = units[i];
        if (!QChar::isSurrogate(unit))
            continue;
        if (QChar::isHighSurrogate(unit) && i + 1 < count && QChar::isLowSurrogate(units[i + 1])) {
            ++i;
            continue;
        }
        bytes += QStringView(units + plain, i - plain).toUtf8();
        bytes += "\\u" + QByteArray::number(unit, 16).rightJustified(4, '0');
        plain = i + 1;
    }
    if (plain == 0)
        return text.toUtf8();
    bytes += QStringView(units + plain, count - plain).toUtf8();
    return bytes;
}
} // namespace merrowby
