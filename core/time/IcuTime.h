#pragma once

// The bridges from Qt's time zones and locales to ICU's, shared by the calendar arithmetic here
// and the date and number pipes above, and the thread's ICU calendar of a part calendar.

#include "core/time/TimeMath.h"

#include <QLocale>
#include <QTimeZone>
#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <memory>

namespace merrowby {

namespace IcuTime {

// The ICU zone of a Qt zone: UTC for an invalid zone; a fixed offset that ICU has no name for
// (such as "UTC+05:30") keeps its offset.
std::unique_ptr<icu::TimeZone> zone(const QTimeZone& zone);

// The ICU locale of a Qt locale; the root locale when ICU can't read its tag.
icu::Locale locale(const QLocale& locale);
// The ICU locale of a part calendar: its locale with its calendar system.
icu::Locale locale(const TimeMath::Calendar& calendar);

// Makes a Gregorian calendar (or one built on it) proleptic: Gregorian leap years back to the
// earliest date, as ISO 8601 and the day readers count, rather than Julian ones before 1582, so
// a day read and written again stays the day it was. Other calendars are left as they are.
void proleptic(icu::Calendar& calendar);

// The thread's ICU calendar of a part calendar, lenient, with its first weekday; a skipped wall
// time moves to the next valid one and a repeated one takes the first, so a day starts at its
// first moment. Making one reads locale data and the calendar's pages ask for thousands of
// dates, so each thread keeps the last one it made; callers set its time before each use. Null
// when ICU can't make one.
icu::Calendar* calendar(const TimeMath::Calendar& calendar);

} // namespace IcuTime
} // namespace merrowby
