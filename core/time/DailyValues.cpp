/*
 * Sums dated items by calendar day, lays the sums out as heatmap weeks, and counts the events of a
 * year per day. Everything meets on the exact instant dayStart returns: dailyValues stores under
 * it, and heatmap looks it up again, so a map built with another time zone would mostly miss. The
 * heatmap first fills its columns with values and then sets the levels, because the scale may
 * depend on the largest value shown. Moments that can't be computed are skipped, not reported.
 */
#include "core/time/DailyValues.h"

#include "core/time/DayLayout.h"

#include <algorithm>
#include <cmath>

namespace merrowby {

namespace TimeMath {

namespace {

double amountOf(const JSONObject& item)
{
    const JSONValue* value = item.find(QStringLiteral("value"));
    if (!value || value->isNull())
        return 1;
    if (const std::optional<double> number = value->numberValue())
        return *number;
    if (const std::optional<bool> flag = value->boolValue())
        return *flag ? 1 : 0;
    return 0;
}

} // namespace

DayValues dailyValues(const JSONArray& items, const Calendar& calendar)
{
    DayValues sums;
    for (const JSONValue& item : items) {
        const JSONValue* when = &item;
        double amount = 1;
        if (const JSONObject* object = item.objectValue()) {
            when = object->find(QStringLiteral("date"));
            if (!when)
                continue;
            amount = amountOf(*object);
        }
        const std::optional<Instant> moment = date(*when, calendar.timeZone);
        if (!moment)
            continue;
        const std::optional<Instant> day = dayStart(*moment, calendar);
        if (!day)
            continue;
        // A new day starts from 0. An item worth 0 still creates its day, so a day in the map need
        // not have a positive sum.
        sums[*day] += amount;
    }
    return sums;
}

long long heatmapWeeks(long long days, int daysIntoWeek)
{
    const long long asked = std::clamp(days, 0LL, maxHeatmapDays);
    // For 30 days on day 3 of the week, 27 lie before this week; (27 + 6) / 7 gives 4 earlier
    // weeks, so 5 in all.
    const long long rest = asked - std::clamp(daysIntoWeek, 1, 7);
    // Whole weeks before this one, rounded up; none when this week holds them all.
    const long long before = rest > 0 ? (rest + 6) / 7 : 0;
    return before + 1;
}

std::vector<std::vector<Day>> heatmap(const DayValues& values, long long days, std::optional<double> max, Instant today,
                                      const Calendar& calendar)
{
    const std::optional<Instant> todayStart = dayStart(today, calendar);
    const std::optional<Instant> weekStart = todayStart ? startOfWeek(*todayStart, calendar) : std::nullopt;
    if (!todayStart || !weekStart)
        return {};
    // Days of this week up to and including today, as the calendar counts them.
    int intoWeek = 1;
    // The position is found by comparing day starts, since dividing seconds by 86400 would go
    // wrong in a week with a clock change.
    for (int d = 0; d < 7; ++d) {
        const std::optional<Instant> moved = addingDays(*weekStart, d, calendar);
        const std::optional<Instant> day = moved ? dayStart(*moved, calendar) : std::nullopt;
        if (day && *day == *todayStart) {
            intoWeek = d + 1;
            break;
        }
    }
    const long long weeks = heatmapWeeks(days, intoWeek);

    const auto valueOf = [&](Instant day) {
        const auto found = values.find(day);
        return found == values.end() ? 0.0 : found->second;
    };
    std::vector<std::vector<Day>> columns;
    columns.reserve(size_t(weeks));
    // k is the number of weeks back, so five weeks start 28, 21, 14, 7 and 0 days before this
    // week's start. The cap on days keeps the product well inside an int.
    for (long long k = weeks - 1; k >= 0; --k) {
        const std::optional<Instant> moved = addingDays(*weekStart, int(-7 * k), calendar);
        const std::optional<Instant> start = moved ? dayStart(*moved, calendar) : std::nullopt;
        if (!start)
            continue;
        std::vector<Day> week;
        week.reserve(7);
        for (int d = 0; d < 7; ++d) {
            const std::optional<Instant> shifted = addingDays(*start, d, calendar);
            const std::optional<Instant> day = shifted ? dayStart(*shifted, calendar) : std::nullopt;
            if (!day)
                continue;
            week.push_back({*day, valueOf(*day), 0, *day > *todayStart});
        }
        columns.push_back(std::move(week));
    }

    double scale = 0;
    if (max) {
        scale = *max;
    } else {
        for (const std::vector<Day>& week : columns)
            for (const Day& day : week)
                if (!day.future)
                    scale = std::max(scale, day.value);
    }
    for (std::vector<Day>& week : columns) {
        for (Day& day : week) {
            // A scale of zero, below zero or NaN leaves all levels at 0 and avoids dividing by it.
            if (day.future || !(scale > 0))
                continue;
            const double ratio = day.value / scale;
            // With a scale of 8, a sum of 2 gives 0.25; sums above a given maximum stop at 1, and
            // negative ones at 0.
            day.level = std::isnan(ratio) || ratio < 0 ? 0 : std::min(ratio, 1.0);
        }
    }
    return columns;
}

std::map<Instant, int> yearCounts(const std::vector<Event>& events, Instant year, const Calendar& calendar)
{
    std::map<Instant, int> counts;
    const std::optional<Instant> first = startOfYear(year, calendar);
    const std::optional<Instant> movedYear = first ? addYears(*first, 1, calendar) : std::nullopt;
    const std::optional<Instant> end = movedYear ? startOfYear(*movedYear, calendar) : std::nullopt;
    if (!first || !end || !(*end > *first))
        return counts;
    for (const Event& event : events) {
        if (!(event.start < *end))
            continue;
        // An event from an earlier year starts its walk on this year's first day. From 30 December
        // to noon on 2 January it adds to 1 and 2 January of the new year.
        std::optional<Instant> day = dayStart(std::max(*first, event.start), calendar);
        // Each step moves a day on within the year, so a year of days bounds the walk.
        while (day && *day < *end) {
            const std::optional<Instant> next = nextDayStart(*day, calendar);
            if (!next || !(*next > *day) || !(event.start < *next))
                break;
            const bool touches = event.end ? *event.end > *day : event.start >= *day;
            // An event covers one unbroken stretch, so the first day it doesn't touch ends the
            // walk. An event without an end from an earlier year stops here at once.
            if (!touches)
                break;
            ++counts[*day];
            day = next;
        }
    }
    return counts;
}

} // namespace TimeMath
} // namespace merrowby
