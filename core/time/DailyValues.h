#pragma once

// Values summed by calendar day, the heatmap's weeks of them, and the number of events on each
// day of a year. Days are keyed by their first instant in the calendar's zone, so whoever makes
// a map of days and whoever reads it use the same calendar.

#include "core/json/JSONValue.h"
#include "core/time/CalendarEvents.h"
#include "core/time/Instant.h"
#include "core/time/TimeMath.h"

#include <map>
#include <optional>
#include <vector>

namespace merrowby {

namespace TimeMath {

// Sums by day: each day's first instant to its sum, for every day some item reached.
using DayValues = std::map<Instant, double>;

// An object item adds its "value" (a number as is, true 1, false 0, null or none 1, anything
// else 0) to the day of its "date", and is skipped without one; any other item is a date and
// adds 1. Dates are read like `date` in the calendar's zone; unreadable ones are skipped.
DayValues dailyValues(const JSONArray& items, const Calendar& calendar);

// One square of a heatmap: its day's first instant, sum, share of the scale 0...1 and whether
// it lies after today.
struct Day {
    Instant date = 0;
    double value = 0;
    double level = 0;
    bool future = false;
    friend bool operator==(const Day&, const Day&) = default;
};

// A heatmap asks for at most this many days (ten years); more are shown as this many.
inline constexpr long long maxHeatmapDays = 3660;

// Whole weeks of days, oldest first, the last holding today: enough to show `days` days ending
// today, and never fewer than this week. Each week is its seven days from the calendar's first
// weekday. The scale is `max` when given, else the largest sum shown up to today; future days
// have level 0. Empty when the calendar gives no week for today.
std::vector<std::vector<Day>> heatmap(const DayValues& values, long long days, std::optional<double> max, Instant today,
                                      const Calendar& calendar);
// The number of weeks a heatmap of `days` has when today is day `daysIntoWeek` (1...7) of its
// week: ceil((days - daysIntoWeek) / 7) + 1, at least 1, with `days` held to 0...maxHeatmapDays.
long long heatmapWeeks(long long days, int daysIntoWeek);

// For each day of the year holding `year`, the number of events that touch it (days without
// events are absent): an event counts on every day from its start (or the year's first day)
// through the last day its end lies after; without an end, once on its start day.
std::map<Instant, int> yearCounts(const std::vector<Event>& events, Instant year, const Calendar& calendar);

} // namespace TimeMath
} // namespace merrowby
