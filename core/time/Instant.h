#pragma once

// Moments as the document language reads them: a count of seconds since 1970-01-01T00:00:00Z
// with its fraction (a double, as the values of documents are), and the one reader that turns a
// document value into a moment.

#include "core/json/JSONValue.h"

#include <QDateTime>
#include <QTimeZone>

#include <optional>

namespace merrowby {

// Seconds since 1970-01-01T00:00:00Z; negative before.
using Instant = double;

namespace Instants {

// Moments are kept within ±8.64e12 seconds of 1970 (about 275000 years either way), a range
// every calendar computation here handles; a value outside it, or not finite, is no moment.
inline constexpr double limit = 8.64e12;
bool inRange(double seconds);

// The moment as a date-time in UTC, to the millisecond; an invalid date-time when out of range.
QDateTime toDateTime(Instant instant);
Instant fromDateTime(const QDateTime& dateTime);

// Midnight UTC of a proleptic Gregorian day (month 1-12 and day 1-31 checked by the caller).
Instant civilDay(qint64 year, int month, int day);
// The number of days in a month of a year.
int daysInMonth(qint64 year, int month);

} // namespace Instants

namespace Formatters {

// What a number beyond the range of moments (an infinite one included) reads as.
enum class FarMoments {
    None,    // no moment: for what is kept, scheduled or counted on
    Nearest, // the nearest moment in range: for what is only written, so a far moment still shows
};

// The one reader of moments: a number counts seconds (milliseconds when its magnitude is above
// 1e11); a text that reads wholly as a C double counts the same way; otherwise, trimmed, an
// internet date and time (with or without fractional seconds, "Z" or "+hh:mm"), a 10-character
// full date at midnight UTC, or a 19-character date and time with a space at index 10, read as
// UTC (days in the proleptic Gregorian calendar of ISO 8601). Anything else and NaN give none;
// a number out of range reads as `far` says.
std::optional<Instant> readDate(const JSONValue& value, FarMoments far = FarMoments::None);

} // namespace Formatters
} // namespace merrowby
