#pragma once

// The date and calendar arithmetic of the time parts, which the pipes, the alarms, the action
// engine and the validator use as well. Plain functions of their arguments; the only thing read
// from the system is the current time zone in `started`.

#include "core/json/JSONValue.h"
#include "core/time/Instant.h"

#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace merrowby {

namespace TimeMath {

// A value read as a moment: a trimmed text of exactly 10 characters cut by "-" into exactly three
// pieces is a calendar day in `timeZone` (dayDate, and nothing else is tried); anything else goes
// to Formatters::readDate, with `far`.
std::optional<Instant> date(const JSONValue& value, const QTimeZone& timeZone,
                            Formatters::FarMoments far = Formatters::FarMoments::None);

// The first moment of the day a yyyy-MM-dd text names, in the proleptic Gregorian calendar (as
// ISO 8601 counts days, before 1582 too) in `timeZone`.
// The year piece has 4 characters; pieces are base-10 integers with an optional "+". A month
// outside 1-12 carries into a neighbouring year; a day past the end of its month gives none.
// On a day whose midnight is skipped, the first moment that exists.
std::optional<Instant> dayDate(const QString& text, const QTimeZone& timeZone);

// The start of a timer or progress value: `date` in the system's time zone, kept only when it
// lies after 1970-01-01T00:00:00Z.
std::optional<Instant> started(const JSONValue& value, Formatters::FarMoments far = Formatters::FarMoments::None);
// The same, in a given zone (what `started` calls with the system's zone).
std::optional<Instant> started(const JSONValue& value, const QTimeZone& timeZone,
                               Formatters::FarMoments far = Formatters::FarMoments::None);

// The calendar of a part: the locale's own calendar system, in a zone, with a first weekday
// (1 Sunday ... 7 Saturday).
struct Calendar {
    QString identifier; // the calendar system, such as "gregorian"
    QTimeZone timeZone;
    QLocale locale;
    int firstWeekday = 1;
    friend bool operator==(const Calendar&, const Calendar&) = default;
};
// "monday" gives weeks from Monday and "sunday" from Sunday (exact lower case); any other word
// or none keeps the locale's first weekday.
Calendar calendar(const std::optional<QString>& start, const QTimeZone& timeZone, const QLocale& locale);

// How far `now` lies from `from` to `to`, 0...1. An empty or reversed span gives 1 once `now`
// has reached `from`, else 0.
double fraction(Instant from, Instant to, Instant now);

// ---- timers ---------------------------------------------------------------------------------

// The whole seconds a timer shows: mode "until" counts down to `instant` (rounded up), any other
// mode counts up from it (rounded down); never negative.
double timerSeconds(Instant instant, Instant now, const QString& mode);

// A count of seconds as a timer text: "short" (2d 3h, 4h 5m, 3m, 20s) or any other format the
// clock form (1d 02:03:04, 01:02:05, 5:07). Negative and non-finite counts are 0; counts are
// floored and capped at 1e12.
QString timerText(double seconds, const QString& format);
inline constexpr double maxTimerSeconds = 1e12;

// The redraw dates of a live timer: the start cut to a whole second, then one a second, the last
// being the first at or after `end`; without an end they never stop. Produced one at a time.
struct Ticks {
    std::optional<Instant> end;

    class Entries {
    public:
        Entries(Instant from, std::optional<Instant> end);
        // The next date, or none once the schedule has ended.
        std::optional<Instant> next();

    private:
        std::optional<Instant> m_next;
        std::optional<Instant> m_end;
    };
    Entries entries(Instant from) const { return Entries(from, end); }
};

} // namespace TimeMath
} // namespace merrowby
