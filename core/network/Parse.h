#pragma once

// Bytes from outside (a fetched body, a program's output, a payload posted to an inbox) read
// into one value by the output mode an app's document names. Never fails: whatever the bytes
// are, a value comes back.

#include "core/json/JSONValue.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace merrowby {

namespace Parse {

// Modes, compared exactly: "feed" (the items of a news feed, or null), "text" (the text trimmed),
// "lines" (the non-empty lines, trimmed); anything else or none: JSON, falling back to the
// trimmed text when the bytes are not JSON. Ill-formed UTF-8 reads as U+FFFD.
JSONValue output(const QByteArray& bytes, const std::optional<QString>& mode);

} // namespace Parse
} // namespace merrowby
