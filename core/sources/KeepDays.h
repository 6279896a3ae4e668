#pragma once

// Pruning dated state entries: a list state key that declares "keep_days" loses the entries
// whose time ("at", else "start"; seconds or milliseconds since 1970) is older than that many
// days. The running app prunes when it starts and every six hours.

#include "core/expr/Scope.h"
#include "core/json/JSONValue.h"
#include "core/time/Instant.h"

#include <optional>

namespace merrowby {

namespace KeepDays {

// The most days honoured; more count as this many.
inline constexpr double maxDays = 3650;
// The least days that prune at all.
inline constexpr double minDays = 0.1;
// Seconds between two prunings of a running app.
inline constexpr double interval = 21600;

// Whether some state declaration of the document has "keep_days", whatever its value.
bool declared(const JSONValue& document);
// The days a declaration keeps: a number, or a binding resolved in the scope; none when it
// doesn't make sense or is under minDays.
std::optional<double> days(const JSONValue* declaration, const Scope& scope);
// The list without its entries older than `days` before now; none when nothing goes.
std::optional<JSONValue> pruned(const JSONValue& value, double days, Instant now);
// The keys of the state whose lists lost entries, with their new lists.
JSONObject prune(const JSONValue& document, const JSONObject& state, const Scope& scope, Instant now);

} // namespace KeepDays
} // namespace merrowby
