#pragma once

// The bodies every door of an inbox takes the same way, and the value the inbox's state key
// then holds: JSON as the JSON reader reads it, anything else (no JSON, no UTF-8, nothing) as
// its text with bad UTF-8 replaced, trimmed. Each is accepted: an inbox takes any event.

#include "core/json/JSONValue.h"
#include "tests/core/json/TextCases.h"

#include <string>
#include <vector>

namespace merrowby {

namespace InboxBodies {

struct Body {
    std::string name;
    QByteArray bytes;
    JSONValue held;
};

inline std::vector<Body> bodies()
{
    std::vector<Body> all{
        {"an empty body", {}, JSONValue(QString())},
        {"text that is no JSON", "not json \n", JSONValue(QStringLiteral("not json"))},
        {"text that is no UTF-8",
         QByteArray("\xff\xfe"
                    "abc \n"),
         JSONValue(QStringLiteral("\uFFFD\uFFFDabc"))},
        {"a bare number", "  42 ", JSONValue(42)},
    };
    for (const TextCases::Case& text : TextCases::cases()) {
        const QByteArray bytes = "{\"t\":" + text.literal + "}";
        all.push_back({std::string("JSON with ") + text.name, bytes,
                       text.kept ? JSONValue({{QStringLiteral("t"), *text.kept}})
                                 : JSONValue(QString::fromUtf8(bytes).trimmed())});
    }
    return all;
}

} // namespace InboxBodies
} // namespace merrowby
