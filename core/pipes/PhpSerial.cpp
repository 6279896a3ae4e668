// PHP's serialisation format: the reader behind parse:'php' and the writer behind encode:'php'.

#include "core/pipes/Formatters.h"
#include "core/text/NumberText.h"
#include "core/text/Unicode.h"

#include <cmath>
#include <cstdlib>

namespace merrowby {

namespace Formatters {

namespace {

// A decimal integer within 64 bits: one optional sign, then digits only.
std::optional<qint64> readInteger(const QByteArray& text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // Refuses empty text and a sign on its own.
    if (i == text.size())
        return std::nullopt;
    // Accumulated as a negative number, which reaches one further than a positive one.
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        const int digit = text[i] - '0';
        // Tests for overflow before it can happen. The division truncates towards zero, so after
        // 922337203685477580 a digit 8 still fits and reaches the minimum, while a digit 9 is
        // refused.
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart in 64 bits, so 9223372036854775808 is accepted
        // only with a minus sign.
        if (value == std::numeric_limits<qint64>::min())
            return std::nullopt;
        value = -value;
    }
    return value;
}

// A recursive-descent reader over UTF-8 bytes. It works on bytes because the format's string
// lengths count bytes, not characters. The helpers move m_at forward as they consume input, and an
// empty optional from one of them makes the whole read fail; nothing rewinds.
class PHPReader {
public:
    explicit PHPReader(QByteArray bytes) : m_bytes(std::move(bytes)) {}

    std::optional<JSONValue> readAll()
    {
        // The value must use up the input: bytes left after it make the read fail. The cursor is
        // not reset, so a reader serves for one read.
        std::optional<JSONValue> value = readValue(0);
        if (!value || m_at != m_bytes.size())
            return std::nullopt;
        return value;
    }

private:
    // Moves the cursor only on a match, which lets readKey try 'i' and then 's' at the same place.
    bool take(char expected)
    {
        if (m_at >= m_bytes.size() || m_bytes[m_at] != expected)
            return false;
        ++m_at;
        return true;
    }

    // The bytes up to the next delimiter, which is consumed.
    std::optional<QByteArray> until(char delimiter)
    {
        const qsizetype end = m_bytes.indexOf(delimiter, m_at);
        if (end < 0)
            return std::nullopt;
        QByteArray segment = m_bytes.mid(m_at, end - m_at);
        m_at = end + 1;
        return segment;
    }

    // A count or length: decimal digits from 0 to the limit, up to the delimiter.
    std::optional<qint64> count(char delimiter)
    {
        const auto text = until(delimiter);
        // An empty count is refused here, and a sign is refused by the digit test below.
        if (!text || text->isEmpty())
            return std::nullopt;
        qint64 value = 0;
        for (char c : *text) {
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + (c - '0');
            // Checked after each digit, so a long run of digits stops at the first step over the
            // limit.
            if (value > maxPHPCount)
                return std::nullopt;
        }
        return value;
    }

    // n, ':', a double quote, n bytes, a double quote (the ';' of a string item is the caller's).
    std::optional<QByteArray> stringBody()
    {
        const auto length = count(':');
        // The length is compared with the bytes that are left, because mid would quietly return a
        // shorter piece.
        if (!length || !take('"') || m_bytes.size() - m_at < *length)
            return std::nullopt;
        QByteArray body = m_bytes.mid(m_at, *length);
        m_at += *length;
        // The length alone decides where the text ends, so quotes and semicolons inside it are
        // plain data. The closing quote must come right after: 1:"é" fails because é takes two
        // bytes.
        if (!take('"'))
            return std::nullopt;
        return body;
    }

    // Consumes the type letter, then the layout that letter calls for. Nested arrays and objects
    // come back here through readEntries one level deeper, and the depth test bounds that
    // recursion.
    std::optional<JSONValue> readValue(int depth)
    {
        if (depth > maxPHPDepth || m_at >= m_bytes.size())
            return std::nullopt;
        const char type = m_bytes[m_at++];
        switch (type) {
        case 'N':
            if (!take(';'))
                return std::nullopt;
            // A JSON null inside a filled optional: a value that was read, unlike nullopt, which
            // means failure.
            return JSONValue();
        case 'b': {
            const auto text = take(':') ? until(';') : std::nullopt;
            // An empty optional compares unequal to the text, so a missing ':' or ';' ends in the
            // failure below.
            if (text == "1")
                return JSONValue(true);
            if (text == "0")
                return JSONValue(false);
            return std::nullopt;
        }
        case 'i': {
            const auto text = take(':') ? until(';') : std::nullopt;
            if (!text)
                return std::nullopt;
            // Narrows what the number reader gets: a fraction, an exponent or a plus sign is
            // refused for this type.
            for (char c : *text) {
                if (c != '-' && (c < '0' || c > '9'))
                    return std::nullopt;
            }
            // Out of range reads as no number rather than an infinity.
            const auto number = NumberText::readWhole(*text);
            if (!number || !std::isfinite(*number))
                return std::nullopt;
            return JSONValue(*number);
        }
        case 'd': {
            const auto text = take(':') ? until(';') : std::nullopt;
            if (!text)
                return std::nullopt;
            if (const auto number = NumberText::readWhole(*text); number && std::isfinite(*number))
                return JSONValue(*number);
            // JSON has no infinities or NaN. PHP's three spellings of them read as null, and other
            // text is an error.
            if (*text == "INF" || *text == "-INF" || *text == "NAN")
                return JSONValue();
            return std::nullopt;
        }
        case 's': {
            const auto body = take(':') ? stringBody() : std::nullopt;
            if (!body || !take(';'))
                return std::nullopt;
            // Bytes that are not valid UTF-8 become replacement characters; they do not fail the
            // read.
            return JSONValue(QString::fromUtf8(*body));
        }
        case 'a': {
            const auto entries = take(':') ? count(':') : std::nullopt;
            if (!entries || !take('{'))
                return std::nullopt;
            return readEntries(*entries, std::nullopt, depth);
        }
        case 'O': {
            // An object such as O:3:"Foo":1:{…} carries its class name before the count.
            // stringBody stops after the closing quote, so the ':' that follows is taken
            // separately.
            const auto className = take(':') ? stringBody() : std::nullopt;
            const auto entries = className && take(':') ? count(':') : std::nullopt;
            if (!entries || !take('{'))
                return std::nullopt;
            return readEntries(*entries, QString::fromUtf8(*className), depth);
        }
        default:
            return std::nullopt;
        }
    }

    // A member key: an integer or a text; PHP's private and protected names ("\0Class\0name")
    // give the plain name.
    struct Key {
        QString text;
        // Set only for 'i' keys. A text key "0" therefore never counts as a list position in
        // readEntries.
        std::optional<qint64> integer;
    };

    std::optional<Key> readKey()
    {
        if (take('i')) {
            const auto text = take(':') ? until(';') : std::nullopt;
            const auto integer = text ? readInteger(*text) : std::nullopt;
            if (!integer)
                return std::nullopt;
            // The text is made from the number, so 007 and +7 both become the key "7".
            return Key{QString::number(*integer), integer};
        }
        if (take('s')) {
            const auto body = take(':') ? stringBody() : std::nullopt;
            if (!body || !take(';'))
                return std::nullopt;
            if (!body->startsWith('\0'))
                return Key{QString::fromUtf8(*body), std::nullopt};
            // The name "\0Foo\0bar" splits into an empty piece, "Foo" and "bar"; the last piece
            // that isn't empty is the key.
            const QList<QByteArray> segments = body->split('\0');
            QByteArray last;
            for (const QByteArray& segment : segments) {
                if (!segment.isEmpty())
                    last = segment;
            }
            return Key{QString::fromUtf8(last), std::nullopt};
        }
        return std::nullopt;
    }

    std::optional<JSONValue> readEntries(qint64 count, const std::optional<QString>& className, int depth)
    {
        // Entries are gathered first and the object built once: a million members inserted one
        // at a time would take minutes.
        std::vector<JSONObject::Member> entries;
        // Stays true while the keys are 0, 1, 2 and so on in order, which makes the result a list.
        // Keys 1, 2 or 1, 0 give an object, an empty array gives an empty list, and a class
        // instance is an object whatever its keys.
        bool sequential = !className;
        // The count must be exact: too high and readKey fails on the closing brace, too low and
        // the brace test after the loop fails.
        for (qint64 index = 0; index < count; ++index) {
            const std::optional<Key> key = readKey();
            if (!key)
                return std::nullopt;
            std::optional<JSONValue> value = readValue(depth + 1);
            if (!value)
                return std::nullopt;
            sequential = sequential && key->integer == index;
            entries.push_back({key->text, std::move(*value)});
        }
        if (!take('}'))
            return std::nullopt;
        if (sequential) {
            JSONArray values;
            values.reserve(entries.size());
            for (JSONObject::Member& entry : entries)
                values.push_back(std::move(entry.value));
            return JSONValue(std::move(values));
        }
        // The class name is kept as one more member, placed after those that were read.
        if (className)
            entries.push_back({QStringLiteral("__class"), *className});
        return JSONValue(JSONObject::fromMembers(std::move(entries)));
    }

    QByteArray m_bytes;
    // The next unread byte. It never passes the size of m_bytes, which the remaining-length test
    // in stringBody relies on.
    qsizetype m_at = 0;
};

void writePHP(QByteArray& out, const JSONValue& value);

void writeString(QByteArray& out, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // The length is taken after the conversion to UTF-8, so "é" is written with length 2. Nothing
    // in the text is escaped, since a reader goes by the length.
    out += "s:" + QByteArray::number(bytes.size()) + ":\"" + bytes + "\";";
}

void writePHP(QByteArray& out, const JSONValue& value)
{
    switch (value.type()) {
    case JSONValue::Type::Bool:
        out += *value.boolValue() ? "b:1;" : "b:0;";
        return;
    case JSONValue::Type::Null:
        out += "N;";
        return;
    case JSONValue::Type::Number: {
        const double number = *value.numberValue();
        // Whole numbers below 9e15 are written as integers; up to there a double holds whole
        // numbers exactly. So 3.0 gives i:3; and 2.5 gives d:2.5; while NaN and the infinities
        // become null.
        if (std::isfinite(number) && number == std::nearbyint(number) && std::fabs(number) < 9e15)
            out += "i:" + QByteArray::number(qint64(number)) + ';';
        else if (std::isfinite(number))
            out += "d:" + JSONValue::numberText(number).toLatin1() + ';';
        else
            out += "N;";
        return;
    }
    case JSONValue::Type::String:
        writeString(out, *value.stringValue());
        return;
    case JSONValue::Type::Array: {
        const JSONArray& elements = *value.arrayValue();
        out += "a:" + QByteArray::number(qsizetype(elements.size())) + ":{";
        for (size_t i = 0; i < elements.size(); ++i) {
            // Index keys counting from 0 are what readEntries recognises as a list.
            out += "i:" + QByteArray::number(qsizetype(i)) + ';';
            writePHP(out, elements[i]);
        }
        out += '}';
        return;
    }
    case JSONValue::Type::Object: {
        const JSONObject& members = *value.objectValue();
        out += "a:" + QByteArray::number(members.size()) + ":{";
        // Sorted keys make the output independent of the order in which the object holds its
        // members. Keys are written as text, so a member "0" reads back as an object's member; an
        // empty object, however, reads back as an empty list.
        for (const QString& key : Unicode::sortedByCodePoints(members.keys())) {
            writeString(out, key);
            writePHP(out, members.value(key));
        }
        out += '}';
        return;
    }
    }
}

} // namespace

std::optional<JSONValue> readPHP(const QString& text)
{
    return PHPReader(text.toUtf8()).readAll();
}

QString phpText(const JSONValue& value)
{
    QByteArray out;
    writePHP(out, value);
    // The lengths inside count UTF-8 bytes, so they hold only if this text is encoded as UTF-8
    // again.
    return QString::fromUtf8(out);
}

} // namespace Formatters
} // namespace merrowby
