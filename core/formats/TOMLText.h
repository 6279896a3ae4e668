#pragma once

// Reading a TOML document (version 1.0, plus line breaks and a trailing comma in inline tables,
// the escape \e and times without seconds) into one JSON object. Numbers become doubles, dates
// and times stay text as written, inf and nan become null. Nothing here writes TOML.

#include "core/base/Result.h"
#include "core/json/JSONValue.h"

#include <QStringView>

namespace merrowby {

namespace TOMLText {

// How many arrays and inline tables may be open at once; one more fails. The tables that
// headers and dotted keys lead through cost none, though the whole result nests no deeper than
// JSONValue::maxDepth.
inline constexpr int maxDepth = 100;

// The document as an object (empty for a text of only blank lines and comments), or why it
// isn't TOML as "Line <n>: <sentence>", n counted from the text's first line.
Result<JSONValue> parse(QStringView text);

} // namespace TOMLText
} // namespace merrowby
