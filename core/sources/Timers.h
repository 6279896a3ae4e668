#pragma once

// The ends of an app's countdown timers: timer parts counting down to a time ("mode" "until")
// that name an "on_end" action. Finds them in a document, names them, picks the next one to
// wait for and sorts past ones into those still worth running and those too old. The running
// app does the waiting and keeps the done set and the time it last looked.

#include "core/expr/Scope.h"
#include "core/json/JSONValue.h"
#include "core/time/Instant.h"

#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace merrowby {

namespace Timers {

// How long after its time a missed timer-part end is still run: one day.
inline constexpr double catchUp = 86400;
// The longest single sleep of a waiter.
inline constexpr double longestWait = 86400;

struct End {
    QString action;
    Instant at = 0;
    JSONObject args;
    std::optional<QString> alarm; // the alarm's identity; none for a timer part
    double catchUp = Timers::catchUp;

    // The alarm (else the action), "@", whole seconds since 1970 (fraction dropped towards 0).
    QString key() const;

    friend bool operator==(const End&, const End&) = default;
};

// The ends of the document's timer parts (cards' "layout" then "footer"), in document order.
std::vector<End> ends(const JSONValue& document, const Scope& scope);
// The earliest end after `after` not in `done`; the first in list order on equal times.
std::optional<End> next(const std::vector<End>& ends, Instant after, const QSet<QString>& done);
// Ends that fell since the last check, within their catch-up window, not done; earliest first.
std::vector<End> missed(const std::vector<End>& ends, std::optional<Instant> since, Instant now,
                        const QSet<QString>& done);
// Ends that fell since the last check but too long ago to run; in list order.
std::vector<End> skipped(const std::vector<End>& ends, std::optional<Instant> since, Instant now,
                         const QSet<QString>& done);
// Seconds to sleep before looking again: until - now, within 0...longestWait.
double wait(Instant until, Instant now);

} // namespace Timers
} // namespace merrowby
