// The developer text tools: what each makes of each kind of value.

#include "core/pipes/Formatters.h"
#include "core/pipes/PipeRoutes_p.h"
#include "core/text/Unicode.h"

#include <QVarLengthArray>

#include <algorithm>

namespace merrowby {

namespace Formatters {

namespace {

using Args = std::vector<PipeArg>;

// An argument as a text value: its JSON value's plain text; a missing argument is empty.
QString textValue(const Args& args, size_t index)
{
    return index < args.size() ? args[index].asJSON().plainText() : QString();
}

bool isScalar(const JSONValue& value)
{
    return value.isString() || value.isNumber() || value.isBool();
}

// A text, number or truth value is shaped as text; a list element by element (an element that
// is a list, object or null stays as it is); an object stays as it is.
template <typename Shape>
JSONValue shaped(const JSONValue& value, const Shape& shape)
{
    if (isScalar(value))
        return shape(value.plainText());
    if (const JSONArray* elements = value.arrayValue()) {
        JSONArray out;
        out.reserve(elements->size());
        for (const JSONValue& element : *elements)
            out.push_back(isScalar(element) ? shape(element.plainText()) : element);
        return JSONValue(std::move(out));
    }
    return value;
}

// Every copy of a text, from the left and without overlaps, replaced; the result is written
// once into a text of its final length.
QString everyCopyReplaced(const QString& text, const QString& find, const QString& with)
{
    QVarLengthArray<qsizetype, 32> hits;
    for (qsizetype at = text.indexOf(find); at >= 0; at = text.indexOf(find, at + find.size()))
        hits.append(at);
    if (hits.isEmpty())
        return text;
    QString out(text.size() + hits.size() * (with.size() - find.size()), Qt::Uninitialized);
    QChar* write = out.data();
    const QChar* read = text.constData();
    qsizetype from = 0;
    const auto copy = [&write](const QChar* source, qsizetype count) {
        std::copy_n(source, count, write);
        write += count;
    };
    for (const qsizetype at : hits) {
        copy(read + from, at - from);
        copy(with.constData(), with.size());
        from = at + find.size();
    }
    copy(read + from, text.size() - from);
    return out;
}

JSONValue replaced(const JSONValue& value, const Args& args)
{
    const QString find = textValue(args, 0);
    const QString with = textValue(args, 1);
    const bool regex = args.size() >= 3 && args[2].stringValue() && *args[2].stringValue() == u"regex";
    return shaped(value, [&](const QString& text) -> JSONValue {
        if (find.isEmpty())
            return text;
        if (!regex)
            return everyCopyReplaced(text, find, with);
        const std::optional<QString> out = replacingMatches(text, find, with);
        return out ? JSONValue(*out) : JSONValue();
    });
}

// The characters of a text in reverse order, each kept whole.
QString reversedText(const QString& text)
{
    if (Unicode::isAscii(text) && !text.contains(u'\r')) {
        QString out = text;
        std::reverse(out.begin(), out.end());
        return out;
    }
    const std::vector<qsizetype> bounds = Unicode::graphemeBoundaries(text);
    QString out;
    out.reserve(text.size());
    for (size_t k = bounds.size() - 1; k > 0; --k)
        out.append(QStringView(text).mid(bounds[k - 1], bounds[k] - bounds[k - 1]));
    return out;
}

JSONValue reversed(const JSONValue& value)
{
    if (const auto text = value.stringValue())
        return reversedText(*text);
    if (const JSONArray* elements = value.arrayValue())
        return JSONValue(JSONArray(elements->rbegin(), elements->rend()));
    return value;
}

JSONValue wrapped(const JSONValue& value, const Args& args)
{
    const QString before = textArgument(args, 0).value_or(QString());
    const QString after = args.size() >= 2 ? textArgument(args, 1).value_or(before) : before;
    return shaped(value, [&](const QString& text) -> JSONValue { return before + text + after; });
}

} // namespace

namespace detail {

JSONValue trimPipe(const PipeCall& call)
{
    return shaped(call.value, [](const QString& text) -> JSONValue { return Unicode::trimmedWithLineBreaks(text); });
}

JSONValue wrapPipe(const PipeCall& call)
{
    return wrapped(call.value, call.pipe.args);
}

JSONValue replacePipe(const PipeCall& call)
{
    return replaced(call.value, call.pipe.args);
}

JSONValue matchesPipe(const PipeCall& call)
{
    if (!isScalar(call.value))
        return JSONValue();
    const QString pattern = textValue(call.pipe.args, 0);
    if (pattern.isEmpty())
        return JSONValue(JSONArray());
    return matches(call.value.plainText(), pattern);
}

JSONValue casePipe(const PipeCall& call)
{
    const QString style = textArgument(call.pipe.args, 0).value_or(QString());
    return shaped(call.value, [&](const QString& text) -> JSONValue { return cased(text, style); });
}

JSONValue reversePipe(const PipeCall& call)
{
    return reversed(call.value);
}

JSONValue diffPipe(const PipeCall& call)
{
    if (!isScalar(call.value))
        return JSONValue();
    const std::optional<QString> difference = lineDiff(call.value.plainText(), textValue(call.pipe.args, 0));
    return difference ? JSONValue(*difference) : JSONValue();
}

JSONValue parsePipe(const PipeCall& call)
{
    const std::vector<PipeArg>& args = call.pipe.args;
    const QString format = textArgument(args, 0).value_or(QString());
    const bool reportErrors = args.size() >= 2 && textArgument(args, 1) == QStringLiteral("error");
    return parse(call.value, format, reportErrors, call.now, call.timeZone);
}

} // namespace detail

} // namespace Formatters
} // namespace merrowby
