#include "core/expr/Bindings.h"
#include "core/sources/Sources.h"

#include <algorithm>
#include <cmath>

namespace merrowby {

namespace Sources {

std::optional<double> delay(std::optional<double> every, int failures, bool visible, double jitter)
{
    if (!every)
        return std::nullopt;
    const double floor = visible ? visibleEvery : hiddenEvery;
    const double base = *every <= floor ? floor : *every;
    if (failures <= 0)
        return base;
    const int exponent = std::min(failures, maxFailureExponent);
    const double wait = std::min(std::ldexp(base, exponent), maxBackoff);
    const double spreadBy = (std::isnan(jitter) || jitter >= 1) ? 1 : std::max(jitter, -1.0);
    return wait * (1 + spread * spreadBy);
}

std::optional<double> nap(double slept, double due, bool visible, double look)
{
    const double remaining = due - slept;
    if (!(remaining > napThreshold))
        return std::nullopt;
    return visible ? remaining : std::min(look, remaining);
}

std::optional<QString> onChangeAction(const JSONValue& declaration)
{
    const JSONValue onChange = declaration["on_change"];
    if (auto name = onChange.stringValue())
        return name;
    return onChange["action"].stringValue();
}

JSONValue watched(const JSONValue& declaration, const QString& key, const Scope& scope)
{
    if (auto watch = declaration["on_change"]["watch"].stringValue())
        return Bindings::evaluate(*watch, scope);
    const JSONValue* root = scope.root(key);
    return root ? *root : JSONValue();
}

bool changed(const JSONValue& value, const std::optional<JSONValue>& previous)
{
    return !previous || !(value == *previous);
}

} // namespace Sources
} // namespace merrowby
