#pragma once

// What reminders and where-am-I steps accept: a reminder's due time and the location accuracies.

#include "core/base/Result.h"
#include "core/json/JSONValue.h"
#include "core/time/Instant.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace merrowby {

namespace Calendars {

// A due time written as text: the number of unix seconds it reads as once spaces and tabs
// are trimmed from both ends, or none when it is no plain number.
std::optional<double> dueNumber(const QString& text);
// A reminder's due value: a number is unix seconds; null, and a text of only spaces and tabs,
// give none; another text, trimmed, is unix seconds or an ISO 8601 internet date-time with or
// without fractional seconds. Anything else fails with the sentence the step shows.
Result<std::optional<Instant>> due(const JSONValue& value);

} // namespace Calendars

namespace Location {
// best (the default) and city (about a kilometre), in message order.
const QStringList& accuracies();

// Location
// How long a fix is awaited from the moment the position is asked for, a question the
// location service puts to the person meanwhile included, so a question nobody answers can't
// hold the step forever.
inline constexpr int fixSeconds = 20;

// One position reading; a negative accuracy marks what isn't valid.
struct Fix {
    double lat = 0;
    double lng = 0;
    double horizontal = -1; // metres
    double vertical = -1;   // metres
    double altitude = 0;    // metres
    double at = 0;          // seconds since 1970

    friend bool operator==(const Fix&, const Fix&) = default;
};

// The accuracy a location.get value asks for: best without an "accuracy" member, else the
// member, which must be best or city (ActionFailure with the step's sentence otherwise).
QString accuracy(const JSONValue& value);
// The fix as the step gives it: {lat, lng, accuracy, altitude, at}, coarser for city.
JSONValue describe(const Fix& fix, const QString& accuracy);
// The step's sentences when no fix comes.
QString deniedText();
QString timeoutText();
QString failedText(const QString& reason);
} // namespace Location

} // namespace merrowby
