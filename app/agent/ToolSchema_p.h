#pragma once

// Small builders for the input schemas and words of the tool table (ToolTable.cpp).

#include "core/json/JSONValue.h"

#include <initializer_list>
#include <optional>

namespace merrowby {

namespace ToolSchema {

// A text of the source as UTF-8, as every description is written.
inline QString words(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

inline JSONValue text(const char* utf8)
{
    return JSONValue(words(utf8));
}

inline JSONValue typed(const char* type)
{
    return JSONValue({{QStringLiteral("type"), text(type)}});
}

inline JSONValue typed(const char* type, const char* description)
{
    return JSONValue({{QStringLiteral("type"), text(type)}, {QStringLiteral("description"), text(description)}});
}

inline JSONValue names(std::initializer_list<const char*> list)
{
    JSONArray out;
    for (const char* name : list)
        out.push_back(text(name));
    return JSONValue(std::move(out));
}

// The input schema of a tool that takes an object of these properties; `required` is left out
// when none is given.
inline JSONValue inputSchema(JSONObject properties, std::optional<JSONValue> required)
{
    JSONObject schema{{QStringLiteral("type"), text("object")},
                      {QStringLiteral("properties"), JSONValue(std::move(properties))}};
    if (required)
        schema.insert(QStringLiteral("required"), *required);
    return JSONValue(std::move(schema));
}

} // namespace ToolSchema
} // namespace merrowby
