/*
 * Checks the action steps that change state: set, push, the selector steps remove, update and
 * move, and increment. Each check takes the step from its Site, walks the state keys under the
 * step's kind in code-point order, and confirms through checkStepStateKey that the key is declared
 * and, where needed, a list. Values are then checked as texts in the step's binding context, which
 * decides the names they may use. The declared state types must be in the context beforehand, or
 * every key would look undeclared. Findings are collected without stopping at the first.
 */
#include "core/text/Unicode.h"
#include "core/validate/CheckStateSteps_p.h"
#include "core/validate/CheckWords_p.h"

#include <QRegularExpression>

namespace merrowby {

using CheckWords::didYouMean;
using CheckWords::doubleText;
using CheckWords::joinPath;
using CheckWords::MemberPath;

namespace {

// What each selector kind says about its value, its selectors and their positions.
struct SelectorTexts {
    // The keys a selector may hold; the same list is offered as the allowed values when another
    // key turns up.
    QStringList keys;
    QString value;
    // The shape expected for one state key's selector, while "value" above describes the whole
    // object of them.
    QString selector;
    // Ends with an open quote; the caller adds the offending key and the closing quote.
    QString takes;
    QString matchOrAt;
};

// The three texts are built once and returned by reference, so they stay valid between calls. Any
// kind other than "remove" and "update" gets the texts of move, so a new selector kind needs its
// own branch here.
const SelectorTexts& selectorTexts(const QString& kind)
{
    static const SelectorTexts remove{
        {QStringLiteral("match"), QStringLiteral("at")},
        QStringLiteral("an object like { \"cities\": { \"match\": { \"tz\": \"$args.tz\" } } } or { \"cities\": { "
                       "\"at\": -1 } }"),
        QStringLiteral("{ \"match\": … } (items equal to this, or whose fields equal these) or { \"at\": … } (a "
                       "position; -1 is the last)"),
        QStringLiteral("remove takes 'match' or 'at', not '"),
        QStringLiteral("Give exactly one of 'match' (remove the items equal to it, or whose fields equal its "
                       "fields) or 'at' (a position: 0 is the first, -1 the last)")};
    static const SelectorTexts update{
        {QStringLiteral("match"), QStringLiteral("at"), QStringLiteral("set")},
        QStringLiteral("an object like { \"todos\": { \"match\": { \"id\": \"$args.id\" }, \"set\": { \"done\": "
                       "true } } }"),
        QStringLiteral("{ \"match\": … or \"at\": …, \"set\": { field: value } }"),
        QStringLiteral("update takes 'match' or 'at', and 'set', not '"),
        QStringLiteral("Give exactly one of 'match' (update the items equal to it, or whose fields equal its "
                       "fields) or 'at' (a position: 0 is the first, -1 the last)")};
    static const SelectorTexts move{
        {QStringLiteral("match"), QStringLiteral("at"), QStringLiteral("by"), QStringLiteral("to")},
        QStringLiteral("an object like { \"cities\": { \"match\": { \"tz\": \"$args.tz\" }, \"by\": -1 } }"),
        QStringLiteral("{ \"match\": … or \"at\": …, and \"by\": places (-1 is up one) or \"to\": a position (0 "
                       "is the first, -1 the last) }"),
        QStringLiteral("move takes 'match' or 'at', and 'by' or 'to', not '"),
        QStringLiteral("Give exactly one of 'match' (the first item equal to it, or whose fields equal its fields) "
                       "or 'at' (a position: 0 is the first, -1 the last)")};
    return kind == u"remove" ? remove : kind == u"update" ? update : move;
}

// Only move has more than one position key, so its message names the key concerned. The others can
// only mean "at".
QString positionMessage(const QString& kind, const QString& key, const QString& text)
{
    if (kind == u"move")
        return u'\'' + key
               + QStringLiteral("' is a whole number like -1, 0 or 2, or a binding like \"$args.index\", "
                                "not \"")
               + text + u'"';
    return QStringLiteral("'at' is a position: 0 is the first, -1 the last, or a binding like \"$args.index\", not \"")
           + text + u'"';
}

// An optional sign and decimal digits, within the 64-bit signed range.
bool isWholeNumberText(const QString& text)
{
    // The pattern is needed as well as the conversion, because Qt's toLongLong ignores surrounding
    // spaces, and " 5 " must not count as a position.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+")));
    if (!pattern.match(text).hasMatch())
        return false;
    // The conversion is there for the range alone. 9223372036854775807 fits and
    // 9223372036854775808 doesn't, though both match the pattern.
    bool ok = false;
    (text.startsWith(u'+') ? text.mid(1) : text).toLongLong(&ok);
    return ok;
}

// A key declared "any" may hold a list, so it is let through.
bool isListType(const QString& type)
{
    return type == u"list" || type == u"any";
}

} // namespace

StateStepChecker::StateStepChecker(CheckContext& context) : m_context(context), m_texts(context) {}

// Null means only that the key is undeclared, which has then been reported. A key of the wrong
// type is reported too but still gives its type, so a caller that needs more than a list must look
// at the type itself.
const QString* StateStepChecker::checkStepStateKey(const QString& key, const MemberPath& path, bool list,
                                                   const QString& kind)
{
    const QString* type = m_context.declared.stateTypes.typeOf(key);
    if (!type) {
        // Sorted so that the suggestion and the list of allowed keys don't depend on the order of
        // declaration.
        const QStringList declared = Unicode::sortedByCodePoints(m_context.declared.stateTypes.keys());
        m_context.error(path, QStringLiteral("unknown_state"),
                        QStringLiteral("State key '") + key
                            + QStringLiteral("' isn't declared. Add it under \"state\".") + didYouMean(key, declared),
                        declared);
        return nullptr;
    }
    if (list && !isListType(*type))
        m_context.error(path, QStringLiteral("not_a_list"),
                        kind + QStringLiteral(" needs a list state key; '") + key + QStringLiteral("' is ") + *type);
    return type;
}

// An undeclared key doesn't stop its value from being checked. The value isn't compared with the
// key's type, only the texts inside it are examined, however deeply they are nested.
void StateStepChecker::checkSet(const StepChecker::Site& site)
{
    const MemberPath at(site.path, site.kind);
    const JSONObject* entries =
        m_context.object(site.step.value(site.kind), at,
                         QStringLiteral("an object of state keys to values, like { \"lastText\": \"$text\" }"));
    if (!entries)
        return;
    for (const JSONObject::Member* member : entries->byCodePoints()) {
        const QString& key = member->key;
        const MemberPath entryPath(at, key);
        checkStepStateKey(key, entryPath, false, site.kind);
        m_texts.checkTextsDeep(member->value, entryPath, site.context);
    }
}

void StateStepChecker::checkPush(const StepChecker::Site& site)
{
    const MemberPath at(site.path, site.kind);
    const JSONObject* entries =
        m_context.object(site.step.value(site.kind), at, QStringLiteral("an object like { \"shots\": \"$path\" }"));
    if (!entries)
        return;
    for (const JSONObject::Member* member : entries->byCodePoints()) {
        const QString& key = member->key;
        const MemberPath entryPath(at, key);
        // Passing true asks for a list key, since push adds an item; set passes false and takes a
        // key of any type.
        checkStepStateKey(key, entryPath, true, site.kind);
        m_texts.checkTextsDeep(member->value, entryPath, site.context);
    }
    // "max" and "at" belong to the step and not to one key, so they are checked once, after the
    // loop. In push, "at" is a word, "front" or "end", unlike the numeric position it is in the
    // selector steps.
    if (const JSONValue* max = site.step.find(QStringLiteral("max")))
        m_context.number(*max, MemberPath(site.path, u"max"), 1, 1000, true);
    if (const JSONValue* end = site.step.find(QStringLiteral("at")))
        m_context.oneOf(*end, {QStringLiteral("front"), QStringLiteral("end")}, MemberPath(site.path, u"at"));
}

// The three kinds share one walk, since each picks items by "match" or "at". Move adds "by" or
// "to", and update adds "set". A selector that breaks one rule is still held to the others,
// because only a value that isn't an object skips ahead.
void StateStepChecker::checkSelectors(const StepChecker::Site& site)
{
    const SelectorTexts& texts = selectorTexts(site.kind);
    const bool isMove = site.kind == u"move";
    const bool isUpdate = site.kind == u"update";
    const MemberPath at(site.path, site.kind);
    const JSONObject* entries = m_context.object(site.step.value(site.kind), at, texts.value);
    if (!entries)
        return;
    for (const JSONObject::Member* member : entries->byCodePoints()) {
        const QString& key = member->key;
        const MemberPath entryPath(at, key);
        checkStepStateKey(key, entryPath, true, site.kind);
        const JSONObject* selector = m_context.object(member->value, entryPath, texts.selector);
        if (!selector)
            continue;
        for (const JSONObject::Member* option : selector->byCodePoints()) {
            if (!texts.keys.contains(option->key))
                m_context.error(MemberPath(entryPath, option->key), QStringLiteral("unknown_key"),
                                texts.takes + option->key + u'\'', texts.keys);
        }
        const bool hasMatch = selector->contains(QStringLiteral("match"));
        // Equal answers mean both keys or neither, and both cases are errors. With "match" alone
        // the test is true == false and passes; with both it is true == true and is reported.
        if (hasMatch == selector->contains(QStringLiteral("at")))
            m_context.error(entryPath, QStringLiteral("missing_key"), texts.matchOrAt,
                            QStringList{QStringLiteral("match"), QStringLiteral("at")});
        // The same comparison for the distance and the target: { "at": 0, "by": 1, "to": 2 } is
        // reported because it has both.
        if (isMove && selector->contains(QStringLiteral("by")) == selector->contains(QStringLiteral("to")))
            m_context.error(entryPath, QStringLiteral("missing_key"),
                            QStringLiteral("Give exactly one of 'by' (places to move: -1 is up one, 1 down one) or "
                                           "'to' (the position it ends at: 0 is the first, -1 the last)"),
                            QStringList{QStringLiteral("by"), QStringLiteral("to")});
        if (hasMatch)
            m_texts.checkTextsDeep(selector->value(QStringLiteral("match")), MemberPath(entryPath, u"match"),
                                   site.context);
        // "by" and "to" are looked at only for move. In the other kinds the loop above has already
        // reported them as unknown keys.
        const QStringList positions =
            isMove ? QStringList{QStringLiteral("at"), QStringLiteral("by"), QStringLiteral("to")}
                   : QStringList{QStringLiteral("at")};
        for (const QString& position : positions) {
            // The message is prepared before the value is checked, as checkPosition knows neither
            // the kind nor the key.
            if (const JSONValue* value = selector->find(position))
                checkPosition(*value, joinPath(entryPath, position),
                              positionMessage(site.kind, position, value->plainText()), site.context);
        }
        // Remove and move have no further members; the rest is about the fields that update
        // writes.
        if (!isUpdate)
            continue;
        const MemberPath setPath(entryPath, u"set");
        const JSONValue* fields = selector->find(QStringLiteral("set"));
        if (!fields) {
            m_context.error(setPath, QStringLiteral("missing_key"),
                            QStringLiteral("update needs 'set': the fields to write into the matching items, e.g. "
                                           "\"set\": { \"done\": \"$args.value\" }"));
            continue;
        }
        const JSONObject* written = m_context.object(
            *fields, setPath, QStringLiteral("an object of item fields to values, like { \"done\": true }"));
        if (!written)
            continue;
        // An empty "set" has the right type but would change nothing, so it is an error of its
        // own. The loop after it then does nothing.
        if (written->isEmpty())
            m_context.error(setPath, QStringLiteral("invalid_value"),
                            QStringLiteral("'set' needs at least one field, e.g. { \"done\": true }"));
        for (const JSONObject::Member* field : written->byCodePoints())
            m_texts.checkTextsDeep(field->value, MemberPath(setPath, field->key), site.context);
    }
}

// Accepts a number, a binding, or text that spells a whole number. Text always goes through the
// text check first, so a bad binding is reported in its own terms.
void StateStepChecker::checkPosition(const JSONValue& value, const QString& path, const QString& message,
                                     const BindingContext& context)
{
    const std::optional<QString> text = value.stringValue();
    if (!text) {
        m_context.number(value, path, std::nullopt, std::nullopt, true);
        return;
    }
    const Expression* expression = m_texts.checkTextOrBinding(value, path, context);
    // A plain binding is accepted here because its value isn't known until the step runs. Other
    // text must be a literal: "-1" and "+2" pass, "1.5" and "first" get the message.
    if (expression && expression->kind() == Expression::Kind::Binding)
        return;
    if (!isWholeNumberText(*text))
        m_context.error(path, QStringLiteral("invalid_value"), message);
}

// Only the amount and the key's type are examined for each entry. The limits "min" and "max"
// belong to the whole step and are compared once at the end.
void StateStepChecker::checkIncrement(const StepChecker::Site& site)
{
    const MemberPath at(site.path, site.kind);
    const JSONObject* entries = m_context.object(
        site.step.value(site.kind), at,
        QStringLiteral("an object of number state keys to amounts, like { \"count\": 1 } (negative counts down, "
                       "\"-$key\" takes a value away)"));
    if (!entries)
        return;
    for (const JSONObject::Member* member : entries->byCodePoints()) {
        const QString& key = member->key;
        const MemberPath entryPath(at, key);
        // A null type means the key was already reported as undeclared, so it gets no second
        // finding about numbers. "any" is accepted, as the key may hold a number.
        if (const QString* type = checkStepStateKey(key, entryPath, false, site.kind);
            type && *type != u"number" && *type != u"any")
            m_context.error(entryPath, QStringLiteral("not_a_number"),
                            QStringLiteral("increment needs a number state key; '") + key + QStringLiteral("' is ")
                                + *type);
        const JSONValue& amount = member->value;
        const std::optional<QString> text = amount.stringValue();
        // A number may be negative or a fraction as far as this call goes, since no limits are
        // passed to it.
        if (!text) {
            m_context.number(amount, entryPath);
            continue;
        }
        // "-$key" takes the bound amount away: one leading minus before one plain binding.
        const QString bound = text->startsWith(QStringLiteral("-$")) ? text->mid(1) : *text;
        // After the minus is taken off, "-$now" is checked as "$now". A leading "$$", a "{" or a
        // "|" rules the text out, so "$$now", "${now}" and "$now|x" are refused, and so is "5" in
        // quotes, which has no "$". The minus is dropped only for the check; the document's value
        // isn't changed.
        if (bound.startsWith(u'$') && !bound.startsWith(QStringLiteral("$$")) && !bound.contains(u'{')
            && !bound.contains(u'|')) {
            m_texts.checkTextOrBinding(JSONValue(bound), entryPath, site.context);
            continue;
        }
        m_context.error(entryPath, QStringLiteral("wrong_type"),
                        QStringLiteral("increment takes a number (1, -1) or a binding to one (\"$args.by\", or "
                                       "\"-$now\" to take it away; no formatters), not text \"")
                            + *text + u'"');
    }
    static constexpr QStringView bounds[] = {u"min", u"max"};
    // The results follow the order of "bounds", so "min" must stay first on both sides.
    const auto [minMember, maxMember] = CheckWords::findEach(site.step, bounds);
    const std::optional<double> min = minValue(minMember, site.path);
    const std::optional<double> max = maxValue(maxMember, site.path);
    // The limits are compared only when both are numbers, so a missing or mistyped one doesn't
    // cause a second finding. Equal limits pass; min 5 with max 3 is reported, at "min".
    if (min && max && *min > *max)
        m_context.error(MemberPath(site.path, u"min"), QStringLiteral("invalid_range"),
                        QStringLiteral("min (") + doubleText(*min) + QStringLiteral(") is above max (")
                            + doubleText(*max) + u')');
}

std::optional<double> StateStepChecker::minValue(const JSONValue* value, const MemberPath& stepPath)
{
    return bound(value, MemberPath(stepPath, u"min"));
}

std::optional<double> StateStepChecker::maxValue(const JSONValue* value, const MemberPath& stepPath)
{
    return bound(value, MemberPath(stepPath, u"max"));
}

// An absent limit and one of the wrong type both give nothing, but only the second is reported.
// Numbers in text and bindings aren't accepted here, which is what allows the two limits to be
// compared before the step runs.
std::optional<double> StateStepChecker::bound(const JSONValue* value, const MemberPath& path)
{
    if (!value)
        return std::nullopt;
    const std::optional<double> number = value->numberValue();
    if (!number)
        m_context.wrongType(path, QStringLiteral("a number"), *value);
    return number;
}
} // namespace merrowby
