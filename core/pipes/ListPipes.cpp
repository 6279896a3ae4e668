// The list pipes: count, share, sum, avg, min, max, limit, pluck, flat, unique, join and split,
// with where, sort and search.

#include "core/pipes/Formatters.h"
#include "core/pipes/PipeRoutes_p.h"
#include "core/text/Unicode.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace merrowby {

namespace Formatters::detail {

namespace {

// Bounds a count before it is cast to qint64, because casting a double outside the integer's range
// is undefined. A count of 250000 therefore acts as 100000, and a longer list or text is cut
// there.
static constexpr double limitCap = 100000;

// The text of a slice of a text, by characters from the front (n > 0) or the end (n < 0).
QString textSlice(const QString& text, qint64 count)
{
    // The bounds are read as the offset where each character starts plus the end of the text, so
    // there is one character fewer than there are bounds.
    const std::vector<qsizetype> bounds = Unicode::graphemeBoundaries(text);
    const qint64 characters = qint64(bounds.size()) - 1;
    // Besides sparing a copy, this keeps both indexes below inside the bounds, for an empty text
    // too.
    if (std::abs(count) >= characters)
        return text;
    if (count > 0)
        return text.left(bounds[size_t(count)]);
    // With 5 characters and a count of -2 this reads bounds[3], leaving the last two characters.
    return text.mid(bounds[size_t(characters + count)]);
}

// Gives 0 for no numbers and may overflow to an infinity, so each caller tests the result with
// isfinite.
double added(const std::vector<double>& numbers)
{
    double sum = 0;
    for (double number : numbers)
        sum += number;
    return sum;
}

} // namespace

// Texts count by grapheme, so an emoji made of several code units is one. Null counts as 0, and a
// number or a boolean as 1.
JSONValue countPipe(const PipeCall& call)
{
    const JSONValue& value = call.value;
    if (const auto text = value.stringValue())
        return double(Unicode::graphemeCount(*text));
    if (const JSONArray* elements = value.arrayValue())
        return double(elements->size());
    if (const JSONObject* members = value.objectValue())
        return double(members->size());
    return value.isNull() ? 0 : 1;
}

JSONValue wherePipe(const PipeCall& call)
{
    return filtered(call.value, call.pipe.args);
}

JSONValue sharePipe(const PipeCall& call)
{
    const JSONArray* elements = call.value.arrayValue();
    // Answering 0 for an empty list also keeps the division below from being 0 / 0, which is NaN.
    if (!elements || elements->empty())
        return 0;
    // The share is a fraction: 3 matches among 4 elements give 0.75.
    return double(filtered(call.value, call.pipe.args).size()) / double(elements->size());
}

JSONValue sumPipe(const PipeCall& call)
{
    // With no numbers to add the sum is 0, whereas avg, min and max give null.
    const double sum = added(numbers(call.value, call.pipe.args));
    // Numbers too large to add up give no total rather than an infinity.
    return std::isfinite(sum) ? JSONValue(sum) : JSONValue();
}

JSONValue avgPipe(const PipeCall& call)
{
    const std::vector<double> values = numbers(call.value, call.pipe.args);
    if (values.empty())
        return JSONValue();
    const double count = double(values.size());
    double mean = added(values) / count;
    if (!std::isfinite(mean)) {
        // The sum overflowed; the mean of numbers that large is still within range.
        mean = 0;
        // Dividing before adding keeps the running total in range: 1e308 and 1.5e308 overflow when
        // summed, but their halves add up to 1.25e308.
        for (double number : values)
            mean += number / count;
    }
    return std::isfinite(mean) ? JSONValue(mean) : JSONValue();
}

JSONValue minPipe(const PipeCall& call)
{
    const std::vector<double> values = numbers(call.value, call.pipe.args);
    // On an empty range min_element returns the end iterator, which must not be dereferenced;
    // maxPipe has the same guard.
    if (values.empty())
        return JSONValue();
    return *std::min_element(values.begin(), values.end());
}

JSONValue maxPipe(const PipeCall& call)
{
    const std::vector<double> values = numbers(call.value, call.pipe.args);
    if (values.empty())
        return JSONValue();
    return *std::max_element(values.begin(), values.end());
}

JSONValue sortPipe(const PipeCall& call)
{
    return sorted(call.value, call.pipe.args, call.locale);
}

JSONValue searchPipe(const PipeCall& call)
{
    return search(call.value, call.pipe.args);
}

JSONValue limitPipe(const PipeCall& call)
{
    const double* number = call.pipe.args.empty() ? nullptr : call.pipe.args.front().numberValue();
    // A count that is absent, zero, fractional or not finite leaves the value whole, so 0 means no
    // limit rather than an empty result.
    if (!number || *number == 0 || !std::isfinite(*number) || std::trunc(*number) != *number)
        return call.value;
    const qint64 count = qint64(std::clamp(*number, -limitCap, limitCap));
    if (const auto text = call.value.stringValue())
        return textSlice(*text, count);
    const JSONArray* elements = call.value.arrayValue();
    if (!elements)
        return call.value;
    const qint64 size = qint64(elements->size());
    // Keeps the iterators below within the list, whichever end the count is taken from.
    if (std::abs(count) >= size)
        return call.value;
    if (count > 0)
        return JSONArray(elements->begin(), elements->begin() + count);
    // The count is negative here: -2 on five elements starts at index 3 and keeps the last two in
    // their order.
    return JSONArray(elements->end() + count, elements->end());
}

JSONValue pluckPipe(const PipeCall& call)
{
    const JSONArray* elements = call.value.arrayValue();
    const std::optional<QString> key = textArgument(call.pipe.args, 0);
    if (!elements || !key)
        return call.value;
    JSONArray result;
    result.reserve(elements->size());
    for (const JSONValue& element : *elements) {
        const JSONValue* member = element.member(*key);
        // An element without the member still adds a null, so the result keeps the list's length
        // and positions.
        result.push_back(member ? *member : JSONValue());
    }
    return result;
}

// Opens one level only: [1, [2, [3]]] becomes [1, 2, [3]], and an empty inner list adds nothing.
JSONValue flatPipe(const PipeCall& call)
{
    const JSONArray* elements = call.value.arrayValue();
    if (!elements)
        return call.value;
    JSONArray result;
    for (const JSONValue& element : *elements) {
        if (const JSONArray* inner = element.arrayValue())
            result.insert(result.end(), inner->begin(), inner->end());
        else
            result.push_back(element);
    }
    return result;
}

JSONValue uniquePipe(const PipeCall& call)
{
    const JSONArray* elements = call.value.arrayValue();
    if (!elements)
        return call.value;
    JSONArray result;
    QSet<QString> seen;
    for (const JSONValue& element : *elements) {
        // The type keeps the number 1 apart from the text 1; texts as the language compares them.
        const QString identity = element.typeName() + u':' + Unicode::nfc(element.plainText());
        if (seen.contains(identity))
            continue;
        seen.insert(identity);
        // The first of several equal elements stays, in its place and in its own spelling; the
        // composed form serves only for comparing.
        result.push_back(element);
    }
    return result;
}

JSONValue joinPipe(const PipeCall& call)
{
    const JSONArray* elements = call.value.arrayValue();
    if (!elements)
        return call.value;
    QStringList texts;
    // Nulls are dropped before joining, so they leave no doubled separators: "a", null, "b" gives
    // "a, b".
    for (const JSONValue& element : withoutNulls(*elements))
        texts.append(element.plainText());
    return texts.join(textArgument(call.pipe.args, 0).value_or(QStringLiteral(", ")));
}

JSONValue splitPipe(const PipeCall& call)
{
    const auto text = call.value.stringValue();
    if (!text)
        return call.value;
    const QString separator = textArgument(call.pipe.args, 0).value_or(QStringLiteral("\n"));
    // Qt splits at every character when the separator is empty, so that case keeps the text as one
    // piece.
    const QStringList pieces = separator.isEmpty() ? QStringList{*text} : text->split(separator);
    QStringList trimmed;
    for (const QString& piece : pieces)
        trimmed.append(piece.trimmed());
    JSONArray result;
    // Trimming has to come first, so that a piece made of blanks counts as empty: "a, ,b" split at
    // a comma gives "a" and "b".
    for (const QString& piece : nonEmpty(trimmed))
        result.push_back(piece);
    return result;
}

} // namespace Formatters::detail
} // namespace merrowby
