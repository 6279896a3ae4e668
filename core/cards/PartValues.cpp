#include "core/cards/PartValues_p.h"

#include "core/expr/Bindings.h"

namespace merrowby {

namespace PartValues {

JSONValue evaluated(const JSONObject& part, const QString& key, const Scope& scope)
{
    const JSONValue* value = part.find(key);
    if (!value)
        return JSONValue();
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

} // namespace PartValues
} // namespace merrowby
