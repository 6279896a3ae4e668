#include "core/sources/KeepDays.h"

#include "core/expr/Bindings.h"

#include <cmath>

namespace merrowby {

namespace KeepDays {

namespace {

const QString keepKey = QStringLiteral("keep_days");

// An entry's time in seconds since 1970; none when it has no usable one.
std::optional<double> entryTime(const JSONValue& entry)
{
    if (!entry.isObject())
        return std::nullopt;
    std::optional<double> time = entry[QStringLiteral("at")].numberValue();
    if (!time)
        time = entry[QStringLiteral("start")].numberValue();
    if (!time || !std::isfinite(*time) || *time <= 0)
        return std::nullopt;
    // Past 1e11 a time is milliseconds: seconds that large are thousands of years away.
    return *time > 1e11 ? *time / 1000 : *time;
}

} // namespace

bool declared(const JSONValue& document)
{
    const JSONValue* state = document.member(QStringLiteral("state"));
    if (!state || !state->objectValue())
        return false;
    for (const JSONObject::Member& member : *state->objectValue())
        if (const JSONObject* declaration = member.value.objectValue(); declaration && declaration->contains(keepKey))
            return true;
    return false;
}

std::optional<double> days(const JSONValue* declaration, const Scope& scope)
{
    if (!declaration || !declaration->objectValue())
        return std::nullopt;
    const JSONValue* keep = declaration->objectValue()->find(keepKey);
    if (!keep)
        return std::nullopt;
    double number = 0;
    if (const std::optional<double> given = keep->numberValue()) {
        number = *given;
    } else if (const std::optional<QString> text = keep->stringValue()) {
        const Bindings::ParseResult parsed = Bindings::parse(*text);
        if (!parsed)
            return std::nullopt;
        const JSONValue resolved = Bindings::resolve(*parsed.expression, scope);
        if (const std::optional<double> value = resolved.numberValue()) {
            number = *value;
        } else if (const std::optional<QString> written = resolved.stringValue()) {
            bool ok = false;
            const double read = written->trimmed().toDouble(&ok);
            number = ok ? read : 0;
        }
    }
    if (!std::isfinite(number) || number < minDays)
        return std::nullopt;
    return std::min(number, maxDays);
}

std::optional<JSONValue> pruned(const JSONValue& value, double days, Instant now)
{
    const JSONArray* list = value.arrayValue();
    if (!list)
        return std::nullopt;
    const double cutoff = now - days * 86400;
    JSONArray kept;
    bool dropped = false;
    for (const JSONValue& entry : *list) {
        const std::optional<double> time = entryTime(entry);
        if (time && *time < cutoff) {
            dropped = true;
            continue;
        }
        kept.push_back(entry);
    }
    if (!dropped)
        return std::nullopt;
    return JSONValue(std::move(kept));
}

JSONObject prune(const JSONValue& document, const JSONObject& state, const Scope& scope, Instant now)
{
    JSONObject out;
    const JSONValue* declarations = document.member(QStringLiteral("state"));
    if (!declarations || !declarations->objectValue())
        return out;
    for (const JSONObject::Member& member : *declarations->objectValue()) {
        const std::optional<double> keep = days(&member.value, scope);
        if (!keep)
            continue;
        const JSONValue* current = state.find(member.key);
        if (!current)
            continue;
        if (std::optional<JSONValue> next = pruned(*current, *keep, now))
            out.insert(member.key, std::move(*next));
    }
    return out;
}

} // namespace KeepDays
} // namespace merrowby
