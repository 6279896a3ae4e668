// The where filter: the elements of a list that a condition in the pipe's arguments keeps.

#include "core/pipes/Formatters.h"
#include "core/text/Unicode.h"

#include <algorithm>
#include <functional>

namespace merrowby {

namespace Formatters {

namespace {

// The field of an element under a key; nullptr when missing (not an object, or no such key).
const JSONValue* fieldOf(const JSONValue& element, const QString& key)
{
    return element.member(key);
}

bool isAbsent(const JSONValue* field)
{
    return !field || field->isNull();
}

// A value a field is compared with, read once for the whole list.
struct Wanted {
    bool null;
    std::optional<double> number;
    QString text;
    explicit Wanted(const JSONValue& value)
        : null(value.isNull()),
          number(decimalNumber(value)),
          text(value.plainText())
    {}
};

// Numbers compare as numbers, everything else by its text form, exactly.
bool looselyEqual(const JSONValue& field, const Wanted& wanted)
{
    if (wanted.number) {
        if (const std::optional<double> number = decimalNumber(field))
            return *number == *wanted.number;
    }
    return Unicode::canonicallyEqual(field.plainText(), wanted.text);
}

bool equalsValue(const JSONValue* field, const Wanted& wanted)
{
    if (wanted.null)
        return isAbsent(field);
    return !isAbsent(field) && looselyEqual(*field, wanted);
}

bool entryHolds(const JSONValue& element, const PipeArgEntry& entry)
{
    const JSONValue* field = fieldOf(element, entry.key);
    const PipeArg& value = entry.value();
    switch (value.kind()) {
    case PipeArg::Kind::Bool:
        return (field && field->isTruthy()) == *value.boolValue();
    case PipeArg::Kind::Null:
        return isAbsent(field);
    case PipeArg::Kind::Binding:
        return false;
    case PipeArg::Kind::Number:
    case PipeArg::Kind::String:
    case PipeArg::Kind::Object:
        break;
    }
    return equalsValue(field, Wanted(value.asJSON()));
}

} // namespace

JSONArray filtered(const JSONValue& value, const std::vector<PipeArg>& args)
{
    JSONArray kept;
    const JSONArray* elements = value.arrayValue();
    if (!elements || args.empty())
        return kept;
    const PipeArg& first = args.front();
    std::function<bool(const JSONValue&)> holds;
    if (const QString* key = first.stringValue(); key && args.size() == 2) {
        const Wanted wanted(args[1].asJSON());
        holds = [key, wanted](const JSONValue& element) { return equalsValue(fieldOf(element, *key), wanted); };
    } else if (const PipeArg::Object* entries = first.objectValue()) {
        if (entries->empty())
            return kept;
        holds = [entries](const JSONValue& element) {
            return std::all_of(entries->begin(), entries->end(),
                               [&](const PipeArgEntry& entry) { return entryHolds(element, entry); });
        };
    } else if (key) {
        holds = [key](const JSONValue& element) {
            const JSONValue* field = fieldOf(element, *key);
            return field && field->isTruthy();
        };
    } else {
        return kept;
    }
    for (const JSONValue& element : *elements) {
        if (holds(element))
            kept.push_back(element);
    }
    return kept;
}

} // namespace Formatters
} // namespace merrowby
