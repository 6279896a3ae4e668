#pragma once

// The bridges between Qt's and ICU's types that the locale-aware pipes share, and the kept date
// formatters and calendars (`keptDateText`, `keptCalendar`, in DateTexts.cpp). Private to the
// pipe library.

#include "core/time/IcuTime.h"
#include "core/time/Instant.h"

#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>
#include <optional>

namespace merrowby {

namespace Formatters::detail {

// The zone and locale bridges are core/time's, which the calendar arithmetic shares.
inline icu::Locale icuLocale(const QLocale& locale)
{
    return IcuTime::locale(locale);
}

inline icu::UnicodeString icuText(const QString& text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

inline QString qtText(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// The zone's identifier; "UTC" for an invalid zone.
QString zoneId(const QTimeZone& zone);
inline std::unique_ptr<icu::TimeZone> icuZone(const QTimeZone& zone)
{
    return IcuTime::zone(zone);
}

// How a kept date formatter comes by its pattern: from a template of fields ("EEEMMMd") in the
// locale's own order and calendar or in the Gregorian calendar, as an ICU pattern ("zzz") itself,
// or as the locale's short or medium time.
enum class DateForm { Template, GregorianTemplate, Pattern, ShortTime, MediumTime };
// The moment as the thread's formatter of the pattern in the locale and zone writes it, the
// formatter made the first time it's asked for (see ThreadKept_p.h); none if ICU can't make it.
std::optional<QString> keptDateText(DateForm form, const QString& pattern, Instant at, const QLocale& locale,
                                    const QTimeZone& zone);
// The thread's proleptic Gregorian calendar in the zone, with the locale's first weekday and
// first-week rule; none if ICU can't make it. Whoever uses it sets its time first.
icu::Calendar* keptCalendar(const QLocale& locale, const QTimeZone& zone);

// A moment as ICU takes it (milliseconds); the range of moments is well inside ICU's calendar
// range, and a moment outside it is 1970.
inline UDate icuDate(Instant at)
{
    return Instants::inRange(at) ? at * 1000 : 0;
}

// A number as a formatter writes it; the number's plain text if ICU fails.
QString formatted(const icu::number::LocalizedNumberFormatter& formatter, double value);
// With exactly `places` fraction digits, past ICU's own limit of 999 too.
QString withFraction(const icu::number::LocalizedNumberFormatter& formatter, double value, int places);
inline constexpr int icuMaxFraction = 999;
// The locale's percent text of a number (0.25 is 25%) with exactly `places` fraction digits.
QString percentWith(double value, int places, const QLocale& locale);

} // namespace Formatters::detail
} // namespace merrowby
