// The "random" step: arguments are all checked first, then values are drawn from the system's
// secure random source.

#include "core/system/RandomValues.h"

#include "core/async/ActionErrors.h"
#include "core/pipes/Formatters.h"

#include <QUuid>
#include <openssl/rand.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace merrowby {

namespace RandomValues {

// one() treats whatever is not "uuid", "ulid" or "text" as a number, so a kind added here needs
// its own branch there.
const QStringList& kinds()
{
    static const QStringList list{"uuid", "ulid", "text", "number"};
    return list;
}

const QHash<QString, QString>& charsets()
{
    // Each character stands once in its set, which keeps the draw even; a repeated one would come
    // up more often. No set may be empty, as below() can't take 0.
    static const QHash<QString, QString> sets{
        {"alphanumeric", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"},
        {"letters", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"},
        {"lower", "abcdefghijklmnopqrstuvwxyz0123456789"},
        {"upper", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"},
        {"digits", "0123456789"},
        {"hex", "0123456789abcdef"},
        {"symbols", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!#$%&()*+,-./:;<=>?@[]^_{|}~"},
    };
    return sets;
}

// A hash has no fixed order, so the message takes its names from this list. It has to hold the
// same names as charsets(), or a set would be accepted but unlisted, or listed but refused.
const QStringList& charsetNames()
{
    static const QStringList names{"alphanumeric", "letters", "lower", "upper", "digits", "hex", "symbols"};
    return names;
}

namespace {

// Absent or null gives none; anything else must read as a whole number within the range.
std::optional<qint64> wholeArgument(const JSONObject& arguments, const QString& name, Range range)
{
    const JSONValue* value = arguments.find(name);
    if (!value || value->isNull())
        return std::nullopt;
    // The range test also guards the cast below: every range in use fits a qint64 with room to
    // spare.
    const std::optional<double> number = Formatters::looseNumber(*value);
    // NaN fails every comparison, infinities the range.
    if (number && std::floor(*number) == *number && *number >= range.lower && *number <= range.upper)
        return qint64(*number);
    throw ActionFailure(QStringLiteral("random's '") + name + QStringLiteral("' must be a whole number from ")
                        + JSONValue::numberText(range.lower) + QStringLiteral(" to ")
                        + JSONValue::numberText(range.upper) + QStringLiteral(", not ") + value->plainText());
}

void secureBytes(void* into, int count)
{
    // Without a secure source no value is worth handing out; this never happens on a working
    // system.
    if (RAND_bytes(static_cast<unsigned char*>(into), count) != 1)
        qFatal("The system's secure random generator failed");
}

quint64 draw64()
{
    quint64 bits = 0;
    secureBytes(&bits, sizeof bits);
    return bits;
}

// A whole number below n (n ≥ 1) without bias: draws below 2^64 mod n would make the small
// results more likely, so they are drawn again.
quint64 below(quint64 n)
{
    // Unsigned wrap-around makes 0 - n equal 2^64 - n, so this is 2^64 mod n without a wider type.
    // For n = 10 it is 6: draws 0 to 5 are repeated, and the rest divide evenly among ten results.
    // For a power of two it is 0 and the first draw counts.
    const quint64 threshold = (0 - n) % n;
    for (;;) {
        const quint64 bits = draw64();
        if (bits >= threshold)
            return bits % n;
    }
}

QString newUUID()
{
    QByteArray bytes(16, Qt::Uninitialized);
    secureBytes(bytes.data(), int(bytes.size()));
    // Four bits here and two in the next step are fixed, which leaves 122 random ones; a byte 0xa7
    // becomes 0x47.
    bytes[6] = char((bytes[6] & 0x0f) | 0x40); // version 4
    bytes[8] = char((bytes[8] & 0x3f) | 0x80); // the standard variant
    return QUuid::fromRfc4122(bytes).toString(QUuid::WithoutBraces);
}

// The checked arguments, filled in by make() before anything is drawn. The length and characters
// serve "text", the two bounds "number"; the lowest must not exceed the highest.
struct Request {
    QString kind;
    qint64 length;
    QString characters;
    qint64 lowest;
    qint64 highest;
};

JSONValue one(const Request& request, const QDateTime& now)
{
    if (request.kind == u"uuid")
        return newUUID();
    if (request.kind == u"ulid") {
        // Sixteen bits from one draw and 64 from another make up the 80 random bits of a ULID.
        const quint16 high = quint16(draw64() & 0xffff);
        return Formatters::makeULID(now, high, draw64());
    }
    if (request.kind == u"text") {
        QString text(request.length, Qt::Uninitialized);
        const quint64 size = quint64(request.characters.size());
        for (QChar& character : text)
            character = request.characters[qsizetype(below(size))];
        return text;
    }
    // The 1 makes the upper end reachable: for 5 to 8, below(4) gives 0 to 3, hence 5 to 8. Equal
    // ends give below(1), which is 0.
    return JSONValue(request.lowest + qint64(below(quint64(request.highest - request.lowest) + 1)));
}

} // namespace

JSONValue make(const JSONObject& arguments, const QDateTime& now)
{
    Request request;
    request.kind = arguments.value(QStringLiteral("random")).plainText();
    if (!kinds().contains(request.kind))
        throw ActionFailure(QStringLiteral("'") + request.kind
                            + QStringLiteral("' isn't something random can make. Use one of ")
                            + kinds().join(QStringLiteral(", ")));

    // Length, set and bounds are checked for kinds that don't use them too, so a bad "length"
    // fails even a "uuid".
    request.length = wholeArgument(arguments, QStringLiteral("length"), lengthRange).value_or(defaultLength);

    // Present but null names the empty set, which fails: only absence takes the default.
    const JSONValue* chars = arguments.find(QStringLiteral("chars"));
    const QString setName = chars ? chars->plainText() : QStringLiteral("alphanumeric");
    const auto set = charsets().constFind(setName);
    if (set == charsets().constEnd())
        throw ActionFailure(QStringLiteral("'") + setName + QStringLiteral("' isn't a set of characters. Use one of ")
                            + charsetNames().join(QStringLiteral(", ")));
    request.characters = *set;

    const std::optional<qint64> min = wholeArgument(arguments, QStringLiteral("min"), numberRange);
    const std::optional<qint64> max = wholeArgument(arguments, QStringLiteral("max"), numberRange);
    const qint64 span = qint64(defaultSpan);
    if (min && max) {
        // Ends given the wrong way round are swapped, not refused: min 10 with max 3 draws from 3
        // to 10.
        request.lowest = std::min(*min, *max);
        request.highest = std::max(*min, *max);
    } else if (min) {
        // A lone min of 50 gives 50 to 150, and a lone max of 50 gives -50 to 50. The derived end
        // is not held to numberRange and may pass it by the span.
        request.lowest = *min;
        request.highest = *min + span;
    } else if (max) {
        request.lowest = *max - span;
        request.highest = *max;
    } else {
        request.lowest = 0;
        request.highest = span;
    }

    const std::optional<qint64> count = wholeArgument(arguments, QStringLiteral("count"), countRange);
    // A count of 1 still gives an array; only a missing or null count gives the bare value.
    if (!count)
        return one(request, now);
    JSONArray values;
    values.reserve(size_t(*count));
    for (qint64 i = 0; i < *count; ++i)
        values.push_back(one(request, now));
    return JSONValue(std::move(values));
}

} // namespace RandomValues
} // namespace merrowby
