#pragma once

// Reading one YAML document into a JSON value: block mappings and sequences nested by spaces,
// flow collections, literal and folded block scalars, quoted and plain scalars, comments,
// directives and the document markers. Plain scalars are typed by the core schema (null,
// booleans, numbers, else text; infinities and not-a-number become null). Refused, each with a
// sentence of its own: tabs as indentation, a second document, anchors, aliases and tags after
// a key, merge keys, a key repeated in a block mapping, and nesting past the depth limits.
// Since aliases are never expanded, a document can't grow past its own text.

#include "core/base/Result.h"
#include "core/json/JSONValue.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <utility>

namespace merrowby {

namespace YAMLText {

// Block nodes open at once; the next one fails.
inline constexpr int maxDepth = 99;
// Flow collections open at once around a value; a value inside one more is not read.
inline constexpr int maxFlowDepth = 100;

// The document's value (null for a text without content), or why it isn't read as
// "Line <n>: <sentence>", n counted from the text's first line.
Result<JSONValue> parse(QStringView text);

// The routines on one piece of text, which the line reader is built on. None fails: what can't
// be read is absent.

// The text without a trailing comment (trimmed when one was cut; unchanged otherwise).
QString stripComment(const QString& text);

// A `key: value` line as its key as written (a quoted key keeps its quotes) and its value text.
std::optional<std::pair<QString, QString>> splitKey(const QString& text);

// The quoted scalar that opens the text, and the text after its closing quote.
std::optional<std::pair<QString, QString>> readQuoted(QStringView text);

// A plain scalar typed: null, a boolean, a number or the trimmed text.
JSONValue scalar(QStringView text);

// Whether every [ and { outside quotes has been closed.
bool isBalanced(QStringView text);

// One flow value (a [ ] or { } collection or a scalar) read from the text's start, with what
// follows it; absent when none can be read there.
std::optional<std::pair<JSONValue, QString>> readFlow(QStringView text);

} // namespace YAMLText
} // namespace merrowby
