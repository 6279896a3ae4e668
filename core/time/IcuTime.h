#pragma once

// The bridges from Qt's time zones and locales to ICU's, shared by the calendar arithmetic here
// and the date and number pipes above.

#include <QLocale>
#include <QTimeZone>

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

} // namespace IcuTime
} // namespace merrowby
