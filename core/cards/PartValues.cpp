/*
 * Reads single members of a part and reports an unusable one as null, none or false instead of
 * failing. evaluated() and text() resolve expressions in the given scope; the others take the
 * member as written.
 */
#include "core/cards/PartValues_p.h"
#include "core/expr/Bindings.h"

#include <algorithm>
#include <limits>

namespace merrowby {

namespace PartValues {

JSONValue evaluated(const JSONObject& part, const QString& key, const Scope& scope)
{
    const JSONValue* value = part.find(key);
    if (!value)
        return JSONValue();
    // A text is always treated as a possible expression; numbers, arrays and objects skip the
    // evaluation, including texts nested inside them.
    if (const std::optional<QString> source = value->stringValue())
        return Bindings::evaluate(*source, scope);
    return *value;
}

std::optional<QString> text(const JSONObject& part, const QString& key, const Scope& scope)
{
    const JSONValue* value = part.find(key);
    if (!value || !value->isString())
        return std::nullopt;
    return Bindings::evaluate(*value->stringValue(), scope).stringValue();
}

std::optional<QString> literal(const JSONObject& part, const QString& key)
{
    const JSONValue* value = part.find(key);
    return value ? value->stringValue() : std::nullopt;
}

bool isTrue(const JSONObject& part, const QString& key)
{
    const JSONValue* value = part.find(key);
    return value && value->boolValue() == true;
}

std::optional<int> wholeNumber(const JSONObject& part, const QString& key)
{
    const JSONValue* value = part.find(key);
    const std::optional<int64_t> n = value ? value->intValue() : std::nullopt;
    if (!n)
        return std::nullopt;
    // Clamped while still 64 bits wide, before the conversion: 3000000000 becomes 2147483647
    // instead of wrapping.
    return int(std::clamp<int64_t>(*n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace PartValues
} // namespace merrowby
