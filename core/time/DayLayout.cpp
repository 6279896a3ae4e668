/*
 * Moves instants by calendar units, works out which days a view shows, and places a day's events
 * as blocks on an hour grid. The small helpers at the top set an ICU calendar to a moment, change
 * or read fields, and turn failures into empty results; the public functions build on them and on
 * dayStart. For a view, step finds the page's anchor and columns lists the days from it. For one
 * day, hour turns clock hours into instants, and position, slot and dayLayout convert between
 * those and fractions of the shown range, 0 at its top and 1 at its bottom.
 */
#include "core/time/DayLayout.h"

#include "core/text/Unicode.h"
#include "core/time/IcuTime.h"

#include <unicode/calendar.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace merrowby {

namespace TimeMath {

namespace {

bool usable(Instant instant)
{
    return std::isfinite(instant) && std::abs(instant) <= Instants::limit;
}

// Fields changed by set() are resolved by this call, so the range check also covers dates that
// setting a field pushed too far.
std::optional<Instant> read(icu::Calendar& cal)
{
    UErrorCode status = U_ZERO_ERROR;
    const UDate millis = cal.getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    const Instant result = millis / 1000;
    if (!usable(result))
        return std::nullopt;
    return result;
}

// After a false result the calendar may still hold an earlier moment, so callers give up instead
// of reading it.
bool setInstant(icu::Calendar& cal, Instant instant)
{
    if (!usable(instant))
        return false;
    UErrorCode status = U_ZERO_ERROR;
    cal.setTime(instant * 1000, status);
    return U_SUCCESS(status);
}

// Sets the clock fields to midnight and reads the day's first moment.
std::optional<Instant> midnight(icu::Calendar& cal)
{
    cal.set(UCAL_HOUR_OF_DAY, 0);
    cal.set(UCAL_MINUTE, 0);
    cal.set(UCAL_SECOND, 0);
    cal.set(UCAL_MILLISECOND, 0);
    return read(cal);
}

std::optional<Instant> add(Instant instant, UCalendarDateFields field, long long amount, const Calendar& calendar)
{
    // ICU adds 32-bit amounts; no calendar date lies that far from another anyway.
    if (amount > std::numeric_limits<int32_t>::max() || amount < std::numeric_limits<int32_t>::min())
        return std::nullopt;
    icu::Calendar* cal = IcuTime::calendar(calendar);
    if (!cal || !setInstant(*cal, instant))
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    cal->add(field, int32_t(amount), status);
    if (U_FAILURE(status))
        return std::nullopt;
    return read(*cal);
}

// Returns 0 on failure, which is no valid weekday or day of the month.
int field(Instant instant, UCalendarDateFields which, const Calendar& calendar)
{
    icu::Calendar* cal = IcuTime::calendar(calendar);
    if (!cal || !setInstant(*cal, instant))
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    const int value = cal->get(which, status);
    return U_SUCCESS(status) ? value : 0;
}

// Whole-number times a count of steps, or none past the offsets any page can take.
std::optional<long long> times(long long offset, long long factor)
{
    // The offset is checked before the product is formed. Callers answer none by not moving.
    if (offset > maxOffset || offset < -maxOffset)
        return std::nullopt;
    return offset * factor;
}

// Titles compare by code points after NFC, so case matters.
bool titleBefore(const Event& one, const Event& other)
{
    return Unicode::compareCodePoints(Unicode::nfc(one.title), Unicode::nfc(other.title)) < 0;
}

} // namespace

// ICU pins the day to the length of the target month: 31 January plus one month is the last day of
// February. Code that pages by months therefore starts from the first of the month.
std::optional<Instant> addMonths(Instant instant, long long months, const Calendar& calendar)
{
    return add(instant, UCAL_MONTH, months, calendar);
}

std::optional<Instant> addYears(Instant instant, long long years, const Calendar& calendar)
{
    // The extended year is one running count across eras, while the plain year field starts anew
    // in each era.
    return add(instant, UCAL_EXTENDED_YEAR, years, calendar);
}

std::optional<Instant> startOfWeek(Instant instant, const Calendar& calendar)
{
    const std::optional<Instant> day = dayStart(instant, calendar);
    if (!day)
        return std::nullopt;
    const int weekday = field(*day, UCAL_DAY_OF_WEEK, calendar);
    // Also catches the 0 that field() returns on failure.
    if (weekday < 1 || weekday > 7)
        return std::nullopt;
    // With weeks from Monday (2), a Sunday (1) goes back (1 - 2 + 7) % 7 = 6 days and a Wednesday
    // (4) goes back 2. Adding 7 keeps the remainder from turning negative.
    const int back = (weekday - calendar.firstWeekday + 7) % 7;
    if (back == 0)
        return day;
    const std::optional<Instant> moved = addingDays(*day, -back, calendar);
    // If today's midnight is skipped, the moved moment keeps that later time of day, so the start
    // is taken anew.
    return moved ? dayStart(*moved, calendar) : std::nullopt;
}

std::optional<Instant> startOfMonth(Instant instant, const Calendar& calendar)
{
    icu::Calendar* cal = IcuTime::calendar(calendar);
    if (!cal || !setInstant(*cal, instant))
        return std::nullopt;
    cal->set(UCAL_DATE, 1);
    return midnight(*cal);
}

std::optional<Instant> startOfYear(Instant instant, const Calendar& calendar)
{
    icu::Calendar* cal = IcuTime::calendar(calendar);
    if (!cal || !setInstant(*cal, instant))
        return std::nullopt;
    // ICU lets the most recently set date fields decide, so the day of the year overrules the
    // month and day left from the instant.
    cal->set(UCAL_DAY_OF_YEAR, 1);
    return midnight(*cal);
}

bool sameDay(Instant one, Instant other, const Calendar& calendar)
{
    const std::optional<Instant> first = dayStart(one, calendar);
    // The check on `first` matters: two empty optionals compare equal, so two moments that both
    // fail would otherwise count as the same day.
    return first && first == dayStart(other, calendar);
}

bool sameMonth(Instant one, Instant other, const Calendar& calendar)
{
    const std::optional<Instant> first = startOfMonth(one, calendar);
    return first && first == startOfMonth(other, calendar);
}

// The ICU calendar decides which days are weekend. A failure reads as a workday, so callers keep
// such a day rather than drop it.
bool isWeekend(Instant instant, const Calendar& calendar)
{
    icu::Calendar* cal = IcuTime::calendar(calendar);
    if (!cal || !usable(instant))
        return false;
    UErrorCode status = U_ZERO_ERROR;
    const bool weekend = cal->isWeekend(instant * 1000, status);
    return U_SUCCESS(status) && weekend;
}

int dayOfMonth(Instant instant, const Calendar& calendar)
{
    return field(instant, UCAL_DATE, calendar);
}

int yearNumber(Instant instant, const Calendar& calendar)
{
    return field(instant, UCAL_YEAR, calendar);
}

// Counts calendar months, not elapsed ones: from 31 January to 1 February is 1. The result is
// negative when `to` lies in an earlier month.
std::optional<long long> monthsBetween(Instant from, Instant to, const Calendar& calendar)
{
    const std::optional<Instant> start = startOfMonth(from, calendar);
    const std::optional<Instant> end = startOfMonth(to, calendar);
    icu::Calendar* cal = IcuTime::calendar(calendar);
    // The start is set after both startOfMonth calls, because those also set times on the calendar
    // that IcuTime::calendar returns for the same argument.
    if (!start || !end || !cal || !setInstant(*cal, *start))
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t months = cal->fieldDifference(*end * 1000, UCAL_MONTH, status);
    if (U_FAILURE(status))
        return std::nullopt;
    return months;
}

// Returns the instant that anchors the page `offset` pages away; a view not named here is treated
// as a month. When the day, week, agenda or year target can't be computed, the anchor comes back
// unchanged.
Instant step(Instant anchor, const QString& view, long long offset, long long days, bool narrow, bool workWeek,
             const Calendar& calendar)
{
    const std::optional<Instant> start = dayStart(anchor, calendar);
    const auto moved = [&](std::optional<Instant> result) { return result.value_or(anchor); };
    if (view == QStringLiteral("agenda")) {
        const std::optional<long long> amount = times(offset, std::clamp(days, 1LL, 60LL));
        return start && amount ? moved(addingDays(*start, int(*amount), calendar)) : anchor;
    }
    if (view == QStringLiteral("day")) {
        const std::optional<long long> amount = times(offset, 1);
        return start && amount ? moved(addingDays(*start, int(*amount), calendar)) : anchor;
    }
    if (view == QStringLiteral("week")) {
        if (!start)
            return anchor;
        // A narrow work week shows three workdays, so a page can't be a fixed number of days. The
        // walk counts workdays from the anchor, itself included, and stops on the one that opens
        // the wanted page: with a Saturday and Sunday weekend, one page on from Monday needs 3 * 1
        // + 1 = 4 workdays and ends on Thursday. One page back from Monday ends on Wednesday.
        if (narrow && workWeek) {
            if (!times(offset, 9))
                return anchor;
            const long long steps = offset < 0 ? -offset : offset;
            const long long wanted = 3 * steps + 1;
            const long long visits = 9 * steps + 10;
            const int direction = offset < 0 ? -1 : 1;
            Instant day = *start;
            std::optional<Instant> last;
            long long collected = 0;
            long long visited = 0;
            // Every seven days hold the same workdays, so a far page skips the whole weeks before
            // the last one it needs instead of visiting each of millions of days. At least one week
            // of visits and more than one week of workdays remain, so the walk still ends on a day
            // it collected.
            int perWeek = 0;
            for (int i = 0; i < 7; ++i)
                if (const std::optional<Instant> next = addingDays(*start, direction * i, calendar))
                    if (const std::optional<Instant> first = dayStart(*next, calendar);
                        first && !isWeekend(*first, calendar))
                        ++perWeek;
            if (perWeek == 0)
                return *start; // a week without workdays: nothing is ever collected
            // For 100 pages of five-day weeks, 301 workdays are wanted, so 300 / 5 - 1 = 59 weeks
            // are skipped. That counts as 413 visits and 295 workdays, leaving 6 to walk.
            if (const long long skipped = std::min((wanted - 1) / perWeek - 1, visits / 7 - 1); skipped > 0)
                if (const std::optional<Instant> next = addingDays(*start, int(direction * 7 * skipped), calendar))
                    if (const std::optional<Instant> first = dayStart(*next, calendar)) {
                        // The three values change together or not at all: if the far day can't be
                        // computed, the walk starts from the anchor with nothing counted.
                        day = *first;
                        collected = skipped * perWeek;
                        visited = 7 * skipped;
                    }
            // The cap on visits ends the walk even if too few workdays turn up; the last one
            // collected is then the answer.
            for (; visited < visits && collected < wanted; ++visited) {
                if (!isWeekend(day, calendar)) {
                    last = day;
                    ++collected;
                }
                if (const std::optional<Instant> next = addingDays(day, direction, calendar))
                    if (const std::optional<Instant> first = dayStart(*next, calendar))
                        day = *first;
            }
            return last.value_or(*start);
        }
        const std::optional<long long> amount = times(offset, narrow ? 3 : 7);
        return amount ? moved(addingDays(*start, int(*amount), calendar)) : anchor;
    }
    if (view == QStringLiteral("year")) {
        const Instant first = start ? startOfYear(*start, calendar).value_or(*start) : anchor;
        const std::optional<long long> amount = times(offset, 1);
        return start && amount ? moved(addYears(first, *amount, calendar)) : anchor;
    }
    return month(anchor, offset, calendar);
}

// Lists the day starts to show as columns. Narrow pages begin on the anchor's own day, while a
// wide week begins on the calendar's first weekday. A day that can't be computed is left out, so
// callers can't count on a fixed number.
std::vector<Instant> columns(Instant anchor, const QString& view, bool narrow, bool workWeek, const Calendar& calendar)
{
    std::vector<Instant> out;
    const std::optional<Instant> start = dayStart(anchor, calendar);
    if (!start)
        return out;
    const auto dayAfter = [&](Instant first, int count) -> std::optional<Instant> {
        const std::optional<Instant> moved = addingDays(first, count, calendar);
        return moved ? dayStart(*moved, calendar) : std::nullopt;
    };
    if (view == QStringLiteral("day")) {
        out.push_back(*start);
    } else if (narrow && workWeek) {
        // From a Friday with a Saturday and Sunday weekend this takes Friday, Monday and Tuesday.
        // The bound of 16 days ends the search when there are hardly any workdays, with fewer than
        // three columns.
        for (int i = 0; i < 16 && out.size() < 3; ++i)
            if (const std::optional<Instant> day = dayAfter(*start, i); day && !isWeekend(*day, calendar))
                out.push_back(*day);
    } else if (narrow) {
        for (int i = 0; i < 3; ++i)
            if (const std::optional<Instant> day = dayAfter(*start, i))
                out.push_back(*day);
    } else {
        const Instant week = startOfWeek(*start, calendar).value_or(*start);
        for (int i = 0; i < 7; ++i)
            if (const std::optional<Instant> day = dayAfter(week, i); day && !(workWeek && isWeekend(*day, calendar)))
                out.push_back(*day);
    }
    return out;
}

Instant month(Instant instant, long long offset, const Calendar& calendar)
{
    // Going to the first of the month before adding keeps a 29th to 31st from being pinned to a
    // shorter month's end.
    const Instant first = startOfMonth(instant, calendar).value_or(instant);
    const std::optional<long long> amount = times(offset, 1);
    if (!amount)
        return first;
    return addMonths(first, *amount, calendar).value_or(first);
}

std::vector<Instant> monthsOfYear(Instant instant, const Calendar& calendar)
{
    std::vector<Instant> out;
    const std::optional<Instant> first = startOfYear(instant, calendar);
    if (!first)
        return out;
    // The months are walked up to the next year's start instead of counting twelve, since a year
    // of some calendars, such as the Hebrew one, can have 13.
    const std::optional<Instant> end = addYears(*first, 1, calendar);
    if (!end)
        return out;
    Instant current = *first;
    while (current < *end && out.size() < std::size_t(maxMonthsInYear)) {
        out.push_back(current);
        const std::optional<Instant> next = addMonths(current, 1, calendar);
        if (!next || !(*next > current))
            break;
        current = *next;
    }
    return out;
}

// The grid begins with the week that holds the first of the month. If that is a Wednesday and
// weeks start on Monday, two days of the month before come first.
std::vector<Instant> monthGrid(Instant instant, const Calendar& calendar)
{
    std::vector<Instant> out;
    const std::optional<Instant> first = startOfMonth(instant, calendar);
    const std::optional<Instant> week = first ? startOfWeek(*first, calendar) : std::nullopt;
    if (!week)
        return out;
    out.reserve(monthGridDays);
    for (int i = 0; i < monthGridDays; ++i) {
        const std::optional<Instant> day = addingDays(*week, i, calendar);
        if (const std::optional<Instant> start = day ? dayStart(*day, calendar) : std::nullopt)
            out.push_back(*start);
    }
    return out;
}

QStringList weekdaySymbols(const Calendar& calendar)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::DateFormatSymbols symbols(IcuTime::locale(calendar.locale), status);
    QStringList names;
    if (U_FAILURE(status))
        return names;
    int32_t count = 0;
    const icu::UnicodeString* list =
        symbols.getWeekdays(count, icu::DateFormatSymbols::STANDALONE, icu::DateFormatSymbols::NARROW);
    // ICU's list starts with an empty entry so that Sunday is 1.
    for (int32_t i = 1; i < count; ++i)
        names.append(QString::fromUtf16(list[i].getBuffer(), list[i].length()));
    if (names.size() != 7)
        return names;
    QStringList rotated;
    // With Monday (2) first, i = 0 takes names[1] and i = 6 wraps to names[0], Sunday. The double
    // remainder keeps the index in 0...6 even for a firstWeekday outside 1...7.
    for (int i = 0; i < 7; ++i)
        rotated.append(names[((i + calendar.firstWeekday - 1) % 7 + 7) % 7]);
    return rotated;
}

HourRange hours(const JSONValue& value)
{
    const JSONObject* object = value.objectValue();
    if (!object)
        return {};
    const std::optional<double> from = object->value(QStringLiteral("from")).numberValue();
    const std::optional<double> to = object->value(QStringLiteral("to")).numberValue();
    // NaN has to be turned away here, since clamp lets it through and converting it to int is
    // undefined.
    if (!from || !to || !std::isfinite(*from) || !std::isfinite(*to))
        return {};
    // The fraction is cut off, so 8.9 to 17.5 becomes 8 to 17. The two clamps differ by one so
    // that an hour remains possible at either edge; 9 to 9 falls back to the default range.
    const int lower = int(std::trunc(std::clamp(*from, 0.0, 23.0)));
    const int upper = int(std::trunc(std::clamp(*to, 1.0, 24.0)));
    if (lower >= upper)
        return {};
    return {lower, upper};
}

Instant hour(int hour, Instant day, const Calendar& calendar)
{
    const std::optional<Instant> start = dayStart(day, calendar);
    if (!start)
        return day;
    // Hour 24 is the next day's own start, which is right for days of 23 and 25 hours too.
    if (hour >= 24)
        return nextDayStart(*start, calendar).value_or(*start);
    icu::Calendar* cal = IcuTime::calendar(calendar);
    if (!cal || !setInstant(*cal, *start))
        return *start;
    // The hour is set on the clock instead of adding hour * 3600 seconds, so 9 still means 9:00 on
    // a day whose clocks changed during the night.
    cal->set(UCAL_HOUR_OF_DAY, std::max(hour, 0));
    cal->set(UCAL_MINUTE, 0);
    cal->set(UCAL_SECOND, 0);
    cal->set(UCAL_MILLISECOND, 0);
    return read(*cal).value_or(*start);
}

std::optional<double> position(Instant instant, Instant day, const HourRange& range, const Calendar& calendar)
{
    if (!sameDay(instant, day, calendar))
        return std::nullopt;
    const Instant first = hour(range.lower, day, calendar);
    const Instant last = hour(range.upper, day, calendar);
    const double offset = instant - first;
    const double span = last - first;
    // On a range from 8 to 18, 13:00 is 18000 / 36000 = 0.5. The span can come to 0 when a clock
    // change skips the range's one hour, so it isn't divided by then.
    const double place = span >= 1 ? offset / span : offset;
    // Written as a negation so that NaN is turned away as well.
    if (!(place >= 0 && place <= 1))
        return std::nullopt;
    return place;
}

Instant slot(Instant day, double fraction, const HourRange& range, const Calendar& calendar)
{
    // Stopping at 0.999 keeps the bottom edge in the last hour: ten hours from 8 give floor(9.99)
    // = 9, so 17:00, where 1.0 would give 18:00. A fraction of 0.55 gives 13:00.
    const double place = std::isnan(fraction) ? 0.999 : std::clamp(fraction, 0.0, 0.999);
    const int hourUnder = range.lower + int(std::floor(double(range.length()) * place));
    return hour(hourUnder, day, calendar);
}

// Works in three passes: it splits events into all-day ones and blocks clipped to the range, sorts
// both, then hands out columns to blocks that overlap. The last pass needs the blocks ordered by
// top.
DayLayout dayLayout(const std::vector<Event>& events, Instant day, const HourRange& range, double minimum,
                    const Calendar& calendar)
{
    DayLayout layout;
    const std::optional<Instant> first = dayStart(day, calendar);
    const std::optional<Instant> next = first ? nextDayStart(*first, calendar) : std::nullopt;
    if (!next)
        return layout;
    const Instant rangeStart = hour(range.lower, *first, calendar);
    const Instant rangeEnd = hour(range.upper, *first, calendar);
    const double span = std::max(rangeEnd - rangeStart, 1.0);
    // A minimum that is no fraction (an empty grid) would make every block the whole range.
    const double least = std::isfinite(minimum) ? std::clamp(minimum, 0.0, 1.0) : 0.0;

    std::vector<Block> blocks;
    for (const Event& event : TimeMath::events(events, *first, calendar)) {
        // Without an end, an event is drawn as half an hour; the stored event itself stays without
        // one.
        const Instant end = event.end.value_or(event.start + 1800);
        if (event.allDay || (event.start <= *first && end >= *next)) {
            layout.allDay.push_back(event);
            continue;
        }
        Block block;
        block.event = event;
        // Clipping to the day comes first, then the fraction: on 8 to 18, an event from 9:00 to
        // 10:30 gets 0.1 and 0.25.
        double top = (std::max(event.start, *first) - rangeStart) / span;
        double bottom = (std::min(end, *next) - rangeStart) / span;
        // Events wholly outside the shown hours aren't dropped: they sit at the nearer edge with
        // the minimum height, marked as above or below.
        if (bottom <= 0) {
            top = 0;
            bottom = least;
            block.above = true;
        } else if (top >= 1) {
            top = 1 - least;
            bottom = 1;
            block.below = true;
        } else {
            // The flags are read before top and bottom are held to 0...1, as the overrun can't be
            // seen afterwards.
            block.above = top < 0;
            block.below = bottom > 1;
            top = std::max(top, 0.0);
            bottom = std::min(1.0, std::max(bottom, top + least));
            // Near the lower edge there is no room to grow downward, so the block grows upward:
            // 17:50 to 18:00 on 8 to 18 with a minimum of 0.05 moves its top from about 0.983 to
            // 0.95.
            if (bottom - top < least)
                top = std::max(0.0, bottom - least);
        }
        block.top = top;
        block.bottom = bottom;
        block.carried = event.start < *first;
        blocks.push_back(std::move(block));
    }

    std::stable_sort(layout.allDay.begin(), layout.allDay.end(), titleBefore);
    std::stable_sort(blocks.begin(), blocks.end(), [](const Block& one, const Block& other) {
        if (one.top != other.top)
            return one.top < other.top;
        if (one.bottom != other.bottom)
            return one.bottom < other.bottom;
        return titleBefore(one.event, other.event);
    });

    std::vector<Block> group;
    std::vector<double> columnEnds; // per column of the group: the largest bottom of its blocks
    double groupEnd = -std::numeric_limits<double>::infinity();
    // The number of columns is known only once a group is complete, so its blocks wait here and
    // then all get the same count.
    const auto close = [&] {
        for (Block& block : group) {
            block.columns = int(columnEnds.size());
            layout.blocks.push_back(std::move(block));
        }
        group.clear();
        columnEnds.clear();
    };
    for (Block& block : blocks) {
        // A block that starts at or below the lowest bottom so far overlaps nothing in the group.
        // Take A 0 to 0.3, B 0.1 to 0.2, C 0.2 to 0.5 and D 0.5 to 0.6: A gets column 0, B column
        // 1, C reuses column 1, and D closes the group with two columns and starts its own.
        if (block.top >= groupEnd) {
            close();
            groupEnd = -std::numeric_limits<double>::infinity();
        }
        const auto free =
            std::find_if(columnEnds.begin(), columnEnds.end(), [top = block.top](double end) { return end <= top; });
        // With no free column this is the current count, which is the index of the column added
        // next; it must be taken before push_back invalidates the iterator.
        block.column = int(free - columnEnds.begin());
        if (free == columnEnds.end())
            columnEnds.push_back(block.bottom);
        else
            *free = std::max(*free, block.bottom);
        groupEnd = std::max(groupEnd, block.bottom);
        group.push_back(std::move(block));
    }
    // The last group has no later block to close it, so without this call its blocks would be
    // missing.
    close();
    return layout;
}

} // namespace TimeMath
} // namespace merrowby
