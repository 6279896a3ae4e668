#pragma once

// Reading a TOML document (version 1.0, plus line breaks and a trailing comma in inline tables,
// the escape \e and times without seconds) into one JSON object. Numbers become doubles, dates
// and times stay text as written, inf and nan become null. Nothing here writes TOML.

#include "core/base/Result.h"
#include "core/json/JSONValue.h"

#include <QStringView>

namespace merrowby {

namespace TOMLText {

// How deep arrays and tables may nest, counting open arrays and inline tables and the tables
// headers and dotted keys lead through (an array of tables and its table are two levels); one
// more fails.
inline constexpr int maxDepth = 100;

// The document as an object (empty for a text of only blank lines and comments), or why it
// isn't TOML as "Line <n>: <sentence>", n counted from the text's first line.
Result<JSONValue> parse(QStringView text);

} // namespace TOMLText
} // namespace merrowby
