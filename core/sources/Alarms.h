#pragma once

// An app's named alarms (the document's "alarms" object): each names a time or a list of
// timed items, how long before it to fire, and the action to run. Turned here into timer ends
// with a ten-minute catch-up; the running app waits for them and keeps the done set.

#include "core/expr/Scope.h"
#include "core/json/JSONValue.h"
#include "core/sources/Timers.h"
#include "core/time/Instant.h"

#include <QStringList>

#include <vector>

namespace merrowby {

namespace Alarms {

// The keys an alarm object may have.
const QStringList& keys();
// The longest lead time ("before"), in seconds: one week.
inline constexpr double maxBefore = 604800;
// How many ends are armed at once, and how long after its time an end is still run.
inline constexpr int maxArmed = 64;
inline constexpr double catchUp = 600;

// Every alarm's ends in the scope, earliest first. An alarm whose time reads as no date gives
// nothing; its name goes into `undated` when given.
std::vector<Timers::End> ends(const JSONValue& document, const Scope& scope, QStringList* undated = nullptr);

struct Armed {
    std::vector<Timers::End> ends; // the first maxArmed of the live ends, in the given order
    int live = 0;                  // how many ends lie after now - catchUp
};
Armed armed(const std::vector<Timers::End>& ends, Instant now);

} // namespace Alarms
} // namespace merrowby
