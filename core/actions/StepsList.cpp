// The list edit steps: "push", "remove", "update" and "move". Each changes the list held in
// one or more state keys; a key that holds no list counts as an empty one and gets a list.

#include "core/actions/ActionRunner.h"
#include "core/actions/StepFamilies_p.h"
#include "core/pipes/Formatters.h"

#include <algorithm>
#include <cmath>

namespace merrowby {

namespace ActionSteps {

namespace {

// Positions are below this in size; anything larger is no position.
constexpr double positionLimit = ActionRunner::wholeNumberLimit;

// True when the item value `a` (nullptr when missing) equals the expected value `b`: as numbers
// when both read as decimal numbers, else by plain text. A missing or null item equals only null.
bool looselyEqual(const JSONValue* a, const JSONValue& b)
{
    if (!a || a->isNull())
        return b.isNull();
    if (b.isNull())
        return false;
    const std::optional<double> x = Formatters::decimalNumber(*a);
    const std::optional<double> y = Formatters::decimalNumber(b);
    if (x && y)
        return *x == *y;
    return a->plainText() == b.plainText();
}

// An object with members matches items whose fields loosely equal all of its members; an
// empty object matches nothing; any other value matches items loosely equal to it.
bool matches(const JSONValue& item, const JSONValue& match)
{
    if (const JSONObject* fields = match.objectValue()) {
        if (fields->isEmpty())
            return false;
        for (const JSONObject::Member& field : *fields)
            if (!looselyEqual(item.member(field.key), field.value))
                return false;
        return true;
    }
    return looselyEqual(&item, match);
}

// The position `at` names in a list of `length` items, for remove and update: the fraction is
// dropped toward zero, and a negative number (judged before the drop) counts from the end.
// None when `at` is absent or unusable; the position may still lie outside the list.
std::optional<qint64> cutPosition(const JSONValue& edit, qint64 length)
{
    const JSONValue* at = edit.member(QStringLiteral("at"));
    if (!at)
        return std::nullopt;
    const std::optional<double> number = Formatters::decimalNumber(*at);
    if (!number || !std::isfinite(*number) || std::fabs(*number) >= positionLimit)
        return std::nullopt;
    qint64 position = qint64(std::trunc(*number));
    if (*number < 0)
        position += length;
    return position;
}

bool inside(qint64 position, const JSONArray& list)
{
    return position >= 0 && position < qint64(list.size());
}

// `max` below 0 is no cap: a negative cap can keep no number of items, and so loses nothing.
JSONArray pushed(const JSONValue& value, JSONArray list, bool atEnd, qint64 max)
{
    if (atEnd) {
        list.push_back(value);
        if (max >= 0 && qint64(list.size()) > max)
            list.erase(list.begin(), list.end() - max);
    } else {
        list.insert(list.begin(), value);
        if (max >= 0 && qint64(list.size()) > max)
            list.erase(list.begin() + max, list.end());
    }
    return list;
}

JSONArray removing(const JSONValue& edit, JSONArray list)
{
    const JSONObject* members = edit.objectValue();
    if (!members || members->isEmpty())
        return list;
    if (const std::optional<qint64> at = cutPosition(edit, qint64(list.size()))) {
        if (inside(*at, list))
            list.erase(list.begin() + *at);
        return list;
    }
    const JSONValue* match = members->find(QStringLiteral("match"));
    if (!match)
        return list;
    list.erase(std::remove_if(list.begin(), list.end(), [&](const JSONValue& item) { return matches(item, *match); }),
               list.end());
    return list;
}

JSONArray updating(const JSONValue& edit, JSONArray list)
{
    const JSONObject* members = edit.objectValue();
    if (!members || members->isEmpty())
        return list;
    const JSONValue* set = members->find(QStringLiteral("set"));
    const JSONObject* fields = set ? set->objectValue() : nullptr;
    if (!fields || fields->isEmpty())
        return list;
    if (const std::optional<qint64> at = cutPosition(edit, qint64(list.size()))) {
        if (inside(*at, list))
            list[size_t(*at)] = ActionRunner::mergeObject(list[size_t(*at)], *fields);
        return list;
    }
    const JSONValue* match = members->find(QStringLiteral("match"));
    if (!match)
        return list;
    for (JSONValue& item : list)
        if (matches(item, *match))
            item = ActionRunner::mergeObject(item, *fields);
    return list;
}

JSONArray moving(const JSONValue& edit, JSONArray list)
{
    const JSONObject* members = edit.objectValue();
    if (!members || members->isEmpty())
        return list;
    const qint64 length = qint64(list.size());

    // A move takes a whole position only; a fractional one leaves the choice to `match`.
    std::optional<qint64> source;
    if (const std::optional<qint64> at = ActionRunner::wholeNumber(members->find(QStringLiteral("at"))))
        source = *at < 0 ? *at + length : *at;
    else if (const JSONValue* match = members->find(QStringLiteral("match"))) {
        const auto found =
            std::find_if(list.begin(), list.end(), [&](const JSONValue& item) { return matches(item, *match); });
        if (found != list.end())
            source = qint64(found - list.begin());
    }
    if (!source || !inside(*source, list))
        return list;

    qint64 destination;
    if (const std::optional<qint64> by = ActionRunner::wholeNumber(members->find(QStringLiteral("by"))))
        destination = *source + *by;
    else if (const std::optional<qint64> to = ActionRunner::wholeNumber(members->find(QStringLiteral("to"))))
        destination = *to < 0 ? *to + length : *to;
    else
        return list;
    destination = std::clamp<qint64>(destination, 0, length - 1);
    if (destination == *source)
        return list;

    JSONValue item = list[size_t(*source)];
    list.erase(list.begin() + *source);
    list.insert(list.begin() + destination, std::move(item));
    return list;
}

} // namespace

Result listEdit(StepCall& call)
{
    const JSONObject* keys = call.main.objectValue();
    if (!keys)
        co_return std::nullopt;
    const bool atEnd = call.step[QStringLiteral("at")].stringValue() == QStringLiteral("end");
    const qint64 max = call.step[QStringLiteral("max")].intValue().value_or(-1);

    for (const JSONObject::Member& member : *keys) {
        const JSONValue argument = call.resolve(member.value);
        const JSONValue* current = call.scope.root(member.key);
        JSONArray list;
        if (current && current->arrayValue())
            list = *current->arrayValue();

        JSONArray changed;
        if (call.kind == QStringLiteral("push"))
            changed = pushed(argument, std::move(list), atEnd, max);
        else if (call.kind == QStringLiteral("remove"))
            changed = removing(argument, std::move(list));
        else if (call.kind == QStringLiteral("update"))
            changed = updating(argument, std::move(list));
        else
            changed = moving(argument, std::move(list));
        co_await call.store(member.key, JSONValue(std::move(changed)));
    }
    co_return std::nullopt;
}

} // namespace ActionSteps
} // namespace merrowby
