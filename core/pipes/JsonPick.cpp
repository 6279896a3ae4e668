// The json pipe's writer and the pick pipe's lookup.

#include "core/pipes/Formatters.h"
#include "core/pipes/PipeRoutes_p.h"
#include "core/text/NumberText.h"
#include "core/text/Unicode.h"

#include <cmath>
#include <cstdlib>

namespace merrowby {

namespace Formatters {

namespace {

// A base-10 integer: an optional sign and digits, within 64 bits.
std::optional<qint64> wholeInteger(const QString& text)
{
    bool ok = false;
    // toLongLong skips surrounding white space, so the end characters are checked first: "+3"
    // reads as 3, while "3 " and "-" give none.
    if (text.isEmpty() || !text.back().isDigit()
        || !(text.front().isDigit() || text.front() == u'+' || text.front() == u'-'))
        return std::nullopt;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

JSONValue elementAt(const JSONArray& elements, double index)
{
    // The bound also keeps the cast to a 64-bit integer defined; a fraction such as 1.5 picks
    // nothing rather than being rounded.
    if (!std::isfinite(index) || index != std::trunc(index) || std::fabs(index) >= 1e9)
        return JSONValue();
    const qint64 count = qint64(elements.size());
    // Negative indexes count from the end: of three elements, -1 is position 2, and -4 becomes -1,
    // which gives null.
    const qint64 position = index < 0 ? count + qint64(index) : qint64(index);
    if (position < 0 || position >= count)
        return JSONValue();
    return elements[size_t(position)];
}

} // namespace

QString jsonText(const JSONValue& value, const std::optional<QString>& indent)
{
    const JSONArray* elements = value.arrayValue();
    const JSONObject* members = value.objectValue();
    // Scalars and empty containers end the recursion here, so an empty list stays on one line even
    // when indenting. Past this point exactly one of the two pointers is set.
    if ((!elements || elements->empty()) && (!members || members->isEmpty()))
        return compactJSON(value);
    // Members are written at the inner level and the closing bracket at the current one. No indent
    // is handed down as no indent, so the whole subtree stays on one line.
    const std::optional<QString> inner = indent ? std::optional<QString>(*indent + QStringLiteral("  ")) : std::nullopt;
    const QString prefix = inner.value_or(QString());
    const QString joiner = indent ? QStringLiteral(",\n") : QStringLiteral(",");
    QStringList parts;
    if (members) {
        // Sorted keys make the text independent of the order in which the object gives them.
        for (const QString& key : Unicode::sortedByCodePoints(members->keys()))
            parts.push_back(prefix + compactJSON(JSONValue(key)) + (indent ? QStringLiteral(": ") : QStringLiteral(":"))
                            + jsonText(members->value(key), inner));
    } else {
        for (const JSONValue& element : *elements)
            parts.push_back(prefix + jsonText(element, inner));
    }
    const QString open = indent ? QStringLiteral("\n") : QString();
    const QString close = indent ? QStringLiteral("\n") + *indent : QString();
    const QChar first = members ? u'{' : u'[';
    const QChar last = members ? u'}' : u']';
    // With an empty indent, a list holding 1 gives "[", then "  1", then "]" on three lines. The
    // opening break needs no indent because each part brings its own prefix.
    return first + open + parts.join(joiner) + close + last;
}

JSONValue pick(const JSONValue& value, const JSONValue& key)
{
    const std::optional<QString> keyText = key.stringValue();
    if (keyText && keyText->contains(u'.')) {
        // A member whose name itself contains the dots wins over the path reading.
        if (const JSONValue* whole = value.member(*keyText))
            return *whole;
        // On a list, a dotted text that reads as a number is one index, left to the list lookup
        // below, not a path.
        const bool readsAsIndex = value.isArray() && NumberText::readWhole(*keyText).has_value();
        if (!readsAsIndex) {
            const QStringList segments = keyText->split(u'.', Qt::KeepEmptyParts);
            // Empty pieces, as in "a..b" or ".a", refuse the whole path before any step is taken.
            for (const QString& segment : segments) {
                if (segment.isEmpty())
                    return JSONValue();
            }
            JSONValue current = value;
            // Pieces hold no dot, so each inner call to pick does a single lookup. "items.-1.name"
            // takes the member items, then its last element, then that element's name.
            for (const QString& segment : segments) {
                JSONValue next;
                if (current.isArray()) {
                    const auto index = wholeInteger(segment);
                    if (!index)
                        return JSONValue();
                    // A double can't hold every 64-bit integer exactly, but elementAt refuses
                    // anything from 1e9 up, so no rounded index is used.
                    next = pick(current, JSONValue(double(*index)));
                } else {
                    next = pick(current, JSONValue(segment));
                }
                // A missing member and one that holds null end the walk alike.
                if (next.isNull())
                    return JSONValue();
                current = std::move(next);
            }
            return current;
        }
    }
    if (const JSONArray* elements = value.arrayValue()) {
        if (const auto number = key.numberValue())
            return elementAt(*elements, *number);
        if (keyText) {
            if (const auto number = NumberText::readWhole(Unicode::trimmed(*keyText)))
                return elementAt(*elements, *number);
        }
        return JSONValue();
    }
    // Keys are compared by their plain text, so the number 5 finds the member "5"; a null key is
    // kept out so that its text is never looked up.
    if (value.isObject() && !key.isNull()) {
        if (const JSONValue* member = value.member(key.plainText()))
            return *member;
    }
    return JSONValue();
}

namespace detail {

JSONValue jsonPipe(const PipeCall& call)
{
    // A text passes through as it is, without quotes or escapes.
    if (call.value.isString())
        return call.value;
    const bool oneLine = textArgument(call.pipe.args, 0) == QStringLiteral("line");
    // No indent means one line, while an empty indent means the top level of the indented form; a
    // missing or other argument gives the latter.
    return jsonText(call.value, oneLine ? std::nullopt : std::optional<QString>(QString()));
}

JSONValue pickPipe(const PipeCall& call)
{
    // Without an argument the key is null, and pick finds nothing for it.
    const JSONValue key = call.pipe.args.empty() ? JSONValue() : call.pipe.args.front().asJSON();
    return pick(call.value, key);
}

} // namespace detail
} // namespace Formatters
} // namespace merrowby
