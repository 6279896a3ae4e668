#pragma once

// An app's named alarms (the document's "alarms" object): each names a time or a list of
// timed items, how long before it to fire, and the action to run.

#include <QStringList>

namespace merrowby {

namespace Alarms {

// The keys an alarm object may have.
const QStringList& keys();
// The longest lead time ("before"), in seconds: one week.
inline constexpr double maxBefore = 604800;

} // namespace Alarms
} // namespace merrowby
