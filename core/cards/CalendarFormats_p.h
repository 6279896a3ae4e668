#pragma once

// The date formats the calendar part's texts are written with, kept per thread: a year page
// writes hundreds of dates on every draw and every event row a few, and a format costs far more
// to make than to use.

#include "core/time/TimeMath.h"

#include <QString>
#include <unicode/datefmt.h>
#include <unicode/unistr.h>

namespace merrowby {

namespace CalendarTexts {

// The format of a date template (such as "MMMMy") in the calendar's locale, system and zone;
// the empty template is the locale's short time. Null when ICU can't make one.
icu::DateFormat* keptFormat(const QString& skeleton, const TimeMath::Calendar& calendar);

QString fromIcu(const icu::UnicodeString& text);
icu::UnicodeString toIcu(const QString& text);

} // namespace CalendarTexts
} // namespace merrowby
