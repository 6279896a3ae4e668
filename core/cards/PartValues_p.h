#pragma once

// Reading a part's options the way every part view of a card does: texts that may be
// expressions are resolved in the card's scope; anything unusable counts as absent.

#include "core/expr/Scope.h"
#include "core/json/JSONValue.h"

#include <QString>

#include <optional>

namespace merrowby {

namespace PartValues {

// A member's value with a text resolved in the scope (a text that does not parse is null);
// any other value as written; null when the member is absent.
JSONValue evaluated(const JSONObject& part, const QString& key, const Scope& scope);

// An evaluated text option: only a text written in the part that resolves to a text counts.
std::optional<QString> text(const JSONObject& part, const QString& key, const Scope& scope);

// A member as written when it is a text; no evaluation.
std::optional<QString> literal(const JSONObject& part, const QString& key);

// True only when the member is the JSON value true.
bool isTrue(const JSONObject& part, const QString& key);

// A member as written when it is a whole number (no evaluation), held to the range of int;
// none for anything else.
std::optional<int> wholeNumber(const JSONObject& part, const QString& key);

} // namespace PartValues
} // namespace merrowby
