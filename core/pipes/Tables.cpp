// map, tone and hue: a value turned into a word from a table the author writes, with tone and
// hue kept to their vocabularies, and the stable hue a text is given when no table names it.

#include "core/pipes/Formatters.h"
#include "core/pipes/PipeRoutes_p.h"
#include "core/text/Unicode.h"

namespace merrowby {

namespace Formatters {

namespace {

// Null when no argument was given or the first one isn't an object; the callers then take their
// way without a table.
const PipeArg::Object* tableArgument(const std::vector<PipeArg>& args)
{
    return args.empty() ? nullptr : args.front().objectValue();
}

// What a value looks up in a table: its text form, with null as 'null'.
QString lookupText(const JSONValue& value)
{
    return value.isNull() ? QStringLiteral("null") : value.plainText();
}

// The first entry keyed by the text, or else the first 'else' entry.
const PipeArgEntry* chosen(const PipeArg::Object& table, const QString& text)
{
    // Canonical equality lets a key typed with a composed é match a value that spells it as e plus
    // a combining accent.
    const auto matches = [](const QString& key, const QString& wanted) {
        return Unicode::canonicallyEqual(key, wanted);
    };
    for (const PipeArgEntry& entry : table) {
        if (matches(entry.key, text))
            return &entry;
    }
    // A second pass, so that an 'else' written before the matching entry doesn't win over it.
    for (const PipeArgEntry& entry : table) {
        if (entry.key == QStringLiteral("else"))
            return &entry;
    }
    return nullptr;
}

} // namespace

// The clauses are alternatives: with the clauses below 0 and above 100, 150 holds through the
// second and 50 through neither. A condition without clauses never holds.
bool anyConditionHolds(const Condition& condition, double number)
{
    return std::any_of(condition.begin(), condition.end(), [number](const ConditionClause& clause) {
        switch (clause.op) {
        case ConditionOperator::Less:
            return number < clause.number;
        case ConditionOperator::LessOrEqual:
            return number <= clause.number;
        case ConditionOperator::Greater:
            return number > clause.number;
        case ConditionOperator::GreaterOrEqual:
            return number >= clause.number;
        case ConditionOperator::Equal:
            return number == clause.number;
        case ConditionOperator::NotEqual:
            return number != clause.number;
        }
        return false;
    });
}

// Without a table, or when no entry is chosen, the value passes through with its own type rather
// than as text.
JSONValue mapped(const JSONValue& value, const std::vector<PipeArg>& args)
{
    const PipeArg::Object* table = tableArgument(args);
    if (!table)
        return value;
    const PipeArgEntry* entry = chosen(*table, lookupText(value));
    return entry ? entry->value().asJSON() : value;
}

// Works in one of three ways: by the sign of the number when there is no table, by conditions, or
// by looking the value up as map does.
JSONValue tone(const JSONValue& value, const std::vector<PipeArg>& args)
{
    static const QString neutral = QStringLiteral("neutral");
    const PipeArg::Object* table = tableArgument(args);
    if (!table) {
        // Zero and values that don't read as a number are neither good nor bad and end as neutral.
        const std::optional<double> number = looseNumber(value);
        if (number && *number > 0)
            return QStringLiteral("good");
        if (number && *number < 0)
            return QStringLiteral("bad");
        return neutral;
    }
    // A conditions table is read the other way round from a lookup table: the key is the tone to
    // return and the value is the condition that selects it. Entries are tried in written order,
    // so the first that holds wins when conditions overlap.
    if (isConditionsTable(*table)) {
        if (const std::optional<double> number = looseNumber(value)) {
            for (const PipeArgEntry& entry : *table) {
                if (entry.key == QStringLiteral("else"))
                    continue;
                // The dereference relies on isConditionsTable accepting only tables whose entries
                // other than 'else' hold text.
                const std::optional<Condition> condition = parseConditions(*entry.value().stringValue());
                if (condition && anyConditionHolds(*condition, *number))
                    return entry.key;
            }
        }
        // Reached by a value that isn't a number as well as by a number that meets no condition.
        for (const PipeArgEntry& entry : *table) {
            if (entry.key == QStringLiteral("else"))
                return entry.value().asJSON();
        }
        return neutral;
    }
    const PipeArgEntry* entry = chosen(*table, lookupText(value));
    const QString* word = entry ? entry->value().stringValue() : nullptr;
    // A word from the table counts only when it is one of tones(); anything else becomes neutral.
    return word && tones().contains(*word) ? *word : neutral;
}

// A table without a fitting entry, or one that names something outside hues(), falls through to
// the stable hue.
QString hue(const JSONValue& value, const std::vector<PipeArg>& args)
{
    if (const PipeArg::Object* table = tableArgument(args)) {
        const PipeArgEntry* entry = chosen(*table, lookupText(value));
        const QString* name = entry ? entry->value().stringValue() : nullptr;
        if (name && hues().contains(*name))
            return *name;
    }
    return stableHue(value.plainText());
}

// A 32-bit FNV-1a hash over the UTF-8 bytes. It depends on nothing but the text, so a text keeps
// its hue from run to run. Empty text leaves the starting value, 2166136261, whose remainder by 13
// is 3, and takes the fourth hue.
QString stableHue(const QString& text)
{
    quint32 hash = 2166136261u;
    for (const char byte : text.toUtf8()) {
        // Without the cast to uchar, a byte such as 0xC3 could be sign-extended where char is
        // signed, and the hash would differ between platforms.
        hash ^= quint32(uchar(byte));
        hash *= 16777619u;
    }
    // The remainder runs from 0 to 12, so hues() needs at least 13 entries; reordering them
    // changes the hue of texts already shown.
    return hues()[qsizetype(hash % 13)];
}

namespace detail {

JSONValue mapPipe(const PipeCall& call)
{
    return mapped(call.value, call.pipe.args);
}

JSONValue tonePipe(const PipeCall& call)
{
    return tone(call.value, call.pipe.args);
}

JSONValue huePipe(const PipeCall& call)
{
    return hue(call.value, call.pipe.args);
}

} // namespace detail

} // namespace Formatters
} // namespace merrowby
