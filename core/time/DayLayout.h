#pragma once

// The calendar part's arithmetic: moving its page, the days of day and week pages, months and
// month grids, the weekday letters, and the hour grid of a day (its hour range, where an instant
// lies in it, the hour under a point, and the day's events laid out as blocks side by side).
// Every operation works in a part's `Calendar` and reports nothing: what the calendar cannot
// compute falls back as each says.

#include "core/json/JSONValue.h"
#include "core/time/CalendarEvents.h"
#include "core/time/Instant.h"
#include "core/time/TimeMath.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace merrowby {

namespace TimeMath {

// ---- calendar steps ------------------------------------------------------------------------

// Days are CalendarEvents.h's `dayStart` and `addingDays`.
// `instant` moved by whole months or years, keeping its clock time where it exists.
std::optional<Instant> addMonths(Instant instant, long long months, const Calendar& calendar);
std::optional<Instant> addYears(Instant instant, long long years, const Calendar& calendar);
// The first moments of the week (from the calendar's first weekday), month and year holding it.
std::optional<Instant> startOfWeek(Instant instant, const Calendar& calendar);
std::optional<Instant> startOfMonth(Instant instant, const Calendar& calendar);
std::optional<Instant> startOfYear(Instant instant, const Calendar& calendar);
bool sameDay(Instant one, Instant other, const Calendar& calendar);
bool sameMonth(Instant one, Instant other, const Calendar& calendar);
bool isWeekend(Instant instant, const Calendar& calendar);
// The day of the month; 0 when the calendar can't tell.
int dayOfMonth(Instant instant, const Calendar& calendar);
// The year number (within its era, as the calendar counts it); 0 when the calendar can't tell.
int yearNumber(Instant instant, const Calendar& calendar);
// Whole months from the month holding `from` to the month holding `to`.
std::optional<long long> monthsBetween(Instant from, Instant to, const Calendar& calendar);

// Steps larger than this many pages are no page any calendar can show; they keep the anchor.
inline constexpr long long maxOffset = 1'000'000;

// The anchor moved by `offset` pages of `view` ("agenda", "day", "week", "year"; any other name
// is the month view). An agenda page is `days` days (1...60).
Instant step(Instant anchor, const QString& view, long long offset, long long days, bool narrow, bool workWeek,
             const Calendar& calendar);
// The days a day or week page shows, in order.
std::vector<Instant> columns(Instant anchor, const QString& view, bool narrow, bool workWeek, const Calendar& calendar);
// The first moment of the month holding `instant`, moved by `offset` months.
Instant month(Instant instant, long long offset, const Calendar& calendar);
// The first moments of the months of the year holding `instant` (12 Gregorian, 13 with a leap
// month, never more than 14).
std::vector<Instant> monthsOfYear(Instant instant, const Calendar& calendar);
inline constexpr int maxMonthsInYear = 14;
// The 42 days of a month grid, from the first day of the week holding the month's first day;
// empty when the calendar gives no month or week.
std::vector<Instant> monthGrid(Instant instant, const Calendar& calendar);
inline constexpr int monthGridDays = 42;
// The very short standalone weekday symbols, from the calendar's first weekday.
QStringList weekdaySymbols(const Calendar& calendar);

// ---- the hour grid of a day ----------------------------------------------------------------

// Whole hours lower...upper of a day, hour 24 being the next day's first moment.
struct HourRange {
    int lower = 8;
    int upper = 20;
    int length() const { return upper - lower; }
    friend bool operator==(const HourRange&, const HourRange&) = default;
};

// One timed event placed in a day's hour range: top and bottom are places of the range (0 its
// first hour, 1 its last); above/below: it runs past the range's top/bottom; carried: it began
// on an earlier day; column of columns: its lane within its group of overlapping blocks.
struct Block {
    Event event;
    double top = 0;
    double bottom = 0;
    bool above = false;
    bool below = false;
    bool carried = false;
    int column = 0;
    int columns = 1;
    friend bool operator==(const Block&, const Block&) = default;
};

struct DayLayout {
    std::vector<Event> allDay;
    std::vector<Block> blocks;
};

// The range of a part's "hours" value: numbers "from" (0...23) and "to" (1...24), cut toward
// zero, from below to; anything else 8 to 20.
HourRange hours(const JSONValue& value);
// The instant of hour `hour` of the day holding `day`: below 0 counts as 0, 24 and more the next
// day's first moment; the day's start when the calendar gives none.
Instant hour(int hour, Instant day, const Calendar& calendar);
// Where `instant` lies in the range of the day holding `day` (0...1), or none off the day or
// the range.
std::optional<double> position(Instant instant, Instant day, const HourRange& range, const Calendar& calendar);
// The first moment of the hour under `fraction` of the range (clamped to 0...0.999).
Instant slot(Instant day, double fraction, const HourRange& range, const Calendar& calendar);
// The day's all-day events by title and its timed events as blocks no shorter than `minimum`.
DayLayout dayLayout(const std::vector<Event>& events, Instant day, const HourRange& range, double minimum,
                    const Calendar& calendar);

} // namespace TimeMath
} // namespace merrowby
