#pragma once

// Small builders for the tool definitions agents see in tools/list, shared by both tool tables.

#include "core/json/JSONValue.h"

#include <initializer_list>
#include <optional>

namespace merrowby {

namespace ToolSchema {

inline JSONValue text(const char* utf8)
{
    return JSONValue(QString::fromUtf8(utf8));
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

// One definition; `required` is left out when none is given.
inline JSONValue tool(const char* name, const char* description, JSONObject properties,
                      std::optional<JSONValue> required, bool readOnly)
{
    JSONObject schema{{QStringLiteral("type"), text("object")},
                      {QStringLiteral("properties"), JSONValue(std::move(properties))}};
    if (required)
        schema.insert(QStringLiteral("required"), *required);
    JSONObject definition{{QStringLiteral("name"), text(name)},
                          {QStringLiteral("description"), text(description)},
                          {QStringLiteral("inputSchema"), JSONValue(std::move(schema))}};
    if (readOnly)
        definition.insert(QStringLiteral("annotations"), JSONValue({{QStringLiteral("readOnlyHint"), true}}));
    return JSONValue(std::move(definition));
}

} // namespace ToolSchema
} // namespace merrowby
