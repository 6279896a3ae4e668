// The text pipes' dispatcher: what each pipe makes of each kind of value.

#include "core/pipes/Formatters.h"

#include <functional>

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
JSONValue shaped(const JSONValue& value, const std::function<JSONValue(const QString&)>& shape)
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

JSONValue replaced(const JSONValue& value, const Args& args)
{
    const QString find = textValue(args, 0);
    const QString with = textValue(args, 1);
    const bool regex = args.size() >= 3 && args[2].stringValue() && *args[2].stringValue() == u"regex";
    return shaped(value, [&](const QString& text) -> JSONValue {
        if (find.isEmpty())
            return text;
        if (!regex) {
            QString out = text;
            return out.replace(find, with, Qt::CaseSensitive);
        }
        const std::optional<QString> out = replacingMatches(text, find, with);
        return out ? JSONValue(*out) : JSONValue();
    });
}

} // namespace

JSONValue applyTextTool(const JSONValue& value, const QString& name, const std::vector<PipeArg>& args, const QDateTime&,
                        const QTimeZone&)
{
    if (name == u"replace")
        return replaced(value, args);
    if (name == u"matches") {
        if (!isScalar(value))
            return JSONValue();
        const QString pattern = textValue(args, 0);
        if (pattern.isEmpty())
            return JSONValue(JSONArray());
        return matches(value.plainText(), pattern);
    }
    if (name == u"diff") {
        if (!isScalar(value))
            return JSONValue();
        const std::optional<QString> difference = lineDiff(value.plainText(), textValue(args, 0));
        return difference ? JSONValue(*difference) : JSONValue();
    }
    // trim, wrap, case, reverse and parse are not in place yet: the value passes through, as it
    // does for any other name.
    return value;
}

} // namespace Formatters
} // namespace merrowby
