#pragma once

// Time arithmetic over document values.

#include "core/json/JSONValue.h"

#include <QDateTime>
#include <QTimeZone>

#include <optional>

namespace merrowby {

namespace TimeMath {

// A value read as a moment: a trimmed text of exactly ten characters in three "-"-separated
// pieces is the start of that calendar day in the zone (an impossible day gives none);
// anything else is read by Formatters::readDate.
std::optional<QDateTime> date(const JSONValue& value, const QTimeZone& timeZone);

} // namespace TimeMath
} // namespace merrowby
