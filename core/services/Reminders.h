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
} // namespace Location

} // namespace merrowby
