// The "increment" step: adds an amount to number state keys, held between optional bounds.

#include "core/actions/StepFamilies_p.h"

#include <cmath>

namespace merrowby {

namespace ActionSteps {

namespace {

// The amount to add. A text "-$name" is the negated value of the binding "$name" (null when
// that is no number); anything else is the value with its bindings evaluated.
JSONValue amount(const JSONValue& value, const StepCall& call)
{
    const std::optional<QString> text = value.stringValue();
    if (text && text->startsWith(QStringLiteral("-$"))) {
        const std::optional<double> number = call.resolve(JSONValue(text->mid(1))).numberValue();
        return number ? JSONValue(-*number) : JSONValue();
    }
    return call.resolve(value);
}

// The value to store. A non-number amount leaves the current value (0 for a key with none).
JSONValue incremented(const JSONValue* current, const JSONValue& amount, std::optional<double> min,
                      std::optional<double> max)
{
    const std::optional<double> by = amount.numberValue();
    if (!by || !std::isfinite(*by))
        return current ? *current : JSONValue(0);
    double sum = (current ? current->numberValue() : std::nullopt).value_or(0) + *by;
    if (min && sum < *min)
        sum = *min;
    // The upper bound wins when the bounds cross.
    if (max && sum > *max)
        sum = *max;
    return JSONValue(sum);
}

} // namespace

Result increment(StepCall& call)
{
    const JSONObject* keys = call.main.objectValue();
    if (!keys)
        co_return std::nullopt;
    const std::optional<double> min = call.step[QStringLiteral("min")].numberValue();
    const std::optional<double> max = call.step[QStringLiteral("max")].numberValue();
    for (const JSONObject::Member& member : *keys) {
        const JSONValue by = amount(member.value, call);
        co_await call.store(member.key, incremented(call.scope.root(member.key), by, min, max));
    }
    co_return std::nullopt;
}

} // namespace ActionSteps
} // namespace merrowby
