// Calendar periods of a moment: where its year, quarter, month, week or day starts, and how far
// through it the moment lies.

#include "core/pipes/Formatters.h"
#include "core/pipes/Icu_p.h"

#include <unicode/gregocal.h>

#include <cmath>

namespace merrowby {

namespace Formatters {

namespace {

using detail::icuDate;

// Finds the calendar period around a moment and answers either its start or the moment's place in
// it. A Period runs from its first moment up to, but not including, the first moment of the next,
// in ICU milliseconds, while Instant values are seconds and are scaled by 1000. periodStart and
// through both fetch the kept calendar and let periodOf move it. The calendar is shared working
// state, so each use sets its time first and reads results out before the next use.
struct Period {
    UDate start;
    UDate end;
};

// The calendar set to the first moment of its day. On a day whose midnight is skipped, ICU's
// lenient calendar gives the first moment that exists.
void toDayStart(icu::Calendar& calendar)
{
    calendar.set(UCAL_HOUR_OF_DAY, 0);
    calendar.set(UCAL_MINUTE, 0);
    calendar.set(UCAL_SECOND, 0);
    calendar.set(UCAL_MILLISECOND, 0);
}

std::optional<Period> periodOf(Instant date, const QString& unit, icu::Calendar& calendar)
{
    if (!Instants::inRange(date))
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // ICU calls do nothing once status holds a failure, so one check after the last step covers
    // the whole chain.
    calendar.setTime(date * 1000, status);
    UCalendarDateFields step;
    int amount = 1;
    if (unit == QStringLiteral("day")) {
        step = UCAL_DATE;
    } else if (unit == QStringLiteral("week")) {
        // Days back to the locale's first weekday; adding 7 keeps the remainder from going
        // negative. With weeks starting on Monday (2), a Sunday (1) gives (1 - 2 + 7) % 7 = 6.
        const int back = (calendar.get(UCAL_DAY_OF_WEEK, status) - calendar.getFirstDayOfWeek(status) + 7) % 7;
        calendar.add(UCAL_DATE, -back, status);
        step = UCAL_DATE;
        amount = 7;
    } else if (unit == QStringLiteral("month")) {
        calendar.set(UCAL_DATE, 1);
        step = UCAL_MONTH;
    } else if (unit == QStringLiteral("quarter")) {
        // ICU months count from 0, so August (7) gives 7 / 3 * 3 = 6, July.
        calendar.set(UCAL_MONTH, calendar.get(UCAL_MONTH, status) / 3 * 3);
        // Set before the calendar computes a time again; otherwise 31 May moved to April would
        // spill over into 1 May.
        calendar.set(UCAL_DATE, 1);
        step = UCAL_MONTH;
        amount = 3;
    } else if (unit == QStringLiteral("year")) {
        calendar.set(UCAL_DAY_OF_YEAR, 1);
        step = UCAL_YEAR;
    } else {
        return std::nullopt;
    }
    toDayStart(calendar);
    const UDate start = calendar.getTime(status);
    calendar.add(step, amount, status);
    // Adding keeps the hour. If the first day began at 01:00 because midnight was skipped, the end
    // would otherwise be 01:00 too.
    toDayStart(calendar);
    const UDate end = calendar.getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return Period{start, end};
}

// The calendar day a moment falls on, as a day count.
std::optional<int> dayNumber(icu::Calendar& calendar, UDate at)
{
    UErrorCode status = U_ZERO_ERROR;
    calendar.setTime(at, status);
    // Differences of Julian days count calendar days, so days of 23 or 25 hours do not distort
    // them.
    const int day = calendar.get(UCAL_JULIAN_DAY, status);
    return U_SUCCESS(status) ? std::optional<int>(day) : std::nullopt;
}

} // namespace

JSONValue periodStart(Instant date, const QString& unit, const QLocale& locale, const QTimeZone& timeZone)
{
    icu::Calendar* calendar = detail::keptCalendar(locale, timeZone);
    if (!calendar)
        return JSONValue();
    const std::optional<Period> period = periodOf(date, unit, *calendar);
    return period ? JSONValue(period->start / 1000) : JSONValue();
}

JSONValue through(Instant date, const QString& unit, const std::optional<QString>& form, const QLocale& locale,
                  const QTimeZone& timeZone)
{
    icu::Calendar* calendar = detail::keptCalendar(locale, timeZone);
    if (!calendar)
        return JSONValue();
    const std::optional<Period> period = periodOf(date, unit, *calendar);
    // Written as a negation so that NaN is refused too; it also keeps the division below from
    // dividing by zero.
    if (!period || !(period->end > period->start))
        return JSONValue();
    if (!form) {
        // Measured in elapsed time: six hours into a 24-hour day gives 0.25.
        const double fraction = (date * 1000 - period->start) / (period->end - period->start);
        if (!(fraction > 0))
            return 0.0;
        return std::min(fraction, 1.0);
    }
    // Must agree with throughProblem, which reports the same combination to the author.
    if (unit == QStringLiteral("day") || !throughForms().contains(*form))
        return JSONValue();
    UErrorCode status = U_ZERO_ERROR;
    // The end belongs to the next period, so the last day is one day earlier. It is read out
    // before dayNumber moves the calendar.
    calendar->setTime(period->end, status);
    calendar->add(UCAL_DATE, -1, status);
    const UDate lastDay = U_SUCCESS(status) ? calendar->getTime(status) : period->end;
    const std::optional<int> first = dayNumber(*calendar, period->start);
    const std::optional<int> last = dayNumber(*calendar, U_SUCCESS(status) ? lastDay : period->end);
    const std::optional<int> today = dayNumber(*calendar, icuDate(date));
    if (!first || !last || !today)
        return JSONValue();
    // For 10 April in its month, span is 29 and offset 9: 'day' gives 10, 'days' gives 30 and the
    // remaining form gives 20 days left.
    const int span = *last - *first;
    const int offset = *today - *first;
    if (*form == QStringLiteral("day"))
        return offset + 1;
    if (*form == QStringLiteral("days"))
        return span + 1;
    return span - offset;
}

} // namespace Formatters
} // namespace merrowby
