/*
 * Exercises the calendar arithmetic and day layout in TimeMath, with expected moments written out
 * as dates or epoch seconds. The helpers build a Calendar from a locale and zone, moments from
 * civil dates, and Events, and dayText turns moments back into text so that a failure reads as a
 * date. Paging comes first (step, then columns), followed by month grids and year lists, then hour
 * ranges and the fractions they map to. dayLayout comes last, since its blocks are placed in those
 * same fractions of an hour range. Apart from the constants at the top the tests share no state,
 * so they can run in any order.
 */
#include "core/time/DayLayout.h"
#include "tests/core/TestJson.h"

#include <QDateTime>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace merrowby {

namespace {

// Both zones are built during static initialisation, before any test runs. Berlin's rules come
// from the time zone data Qt finds on the machine, so the clock change tests depend on that data
// being there.
const QTimeZone utc = QTimeZone::utc();
const QTimeZone berlin("Europe/Berlin");

// A firstWeekday of 0 keeps the locale's own week start, and another number replaces it. The
// numbering has 1 for Sunday and 2 for Monday, which is not Qt's, where Monday is 1.
TimeMath::Calendar calendarOf(const char* locale, const QTimeZone& zone = utc, int firstWeekday = 0)
{
    TimeMath::Calendar calendar = TimeMath::calendar(std::nullopt, zone, QLocale(QString::fromLatin1(locale)));
    if (firstWeekday)
        calendar.firstWeekday = firstWeekday;
    return calendar;
}

// Seconds since 1970 as a double. A local time that the zone skips or repeats is resolved by Qt,
// so tests that depend on such a moment write it another way.
Instant at(int year, int month, int day, int hour = 0, int minute = 0, const QTimeZone& zone = utc)
{
    return double(QDateTime(QDate(year, month, day), QTime(hour, minute), zone).toSecsSinceEpoch());
}

// The text stops at minutes and the cast drops fractions of a second, so two moments within the
// same minute compare equal here. Tests that need the exact moment compare the Instants
// themselves.
QString dayText(Instant instant, const QTimeZone& zone = utc)
{
    return QDateTime::fromSecsSinceEpoch(qint64(instant), zone).toString(QStringLiteral("ddd yyyy-MM-dd HH:mm"));
}

// An end of nullopt makes an event without an end, which dayLayout treats differently from one
// whose end is known.
TimeMath::Event event(const QString& title, Instant start, std::optional<Instant> end, bool allDay = false)
{
    TimeMath::Event made;
    made.title = title;
    made.start = start;
    made.end = end;
    made.allDay = allDay;
    return made;
}

// Twelve hours long, so on an ordinary day each hour is 1/12 of the grid's height and a minimum of
// 0.05 stands for 36 minutes. The fractions expected below rest on this.
const TimeMath::HourRange eightToTwenty{8, 20};

} // namespace

// Each result is the first moment of a day, so the anchor's time of day is dropped even where the
// offset is 0.
TEST(CalendarSteps, PagesMoveByTheirView)
{
    const TimeMath::Calendar gregorian = calendarOf("en_US");
    // The days column matters to the agenda rows: 100 is cut to 60, and 60 days after 15 June is
    // 14 August. A narrow week moves by three days instead of seven, so one page back from 12 June
    // is the 9th rather than the 5th. View names that are not recognised, such as "Week" and
    // "timeline", step by months.
    const struct {
        const char* view;
        Instant anchor;
        long long offset;
        long long days;
        bool narrow;
        Instant expected;
    } cases[] = {
        {"month", at(2024, 1, 31, 15), 1, 7, false, at(2024, 2, 1)}, // the first, never a clamped day
        {"month", at(2024, 3, 15), -1, 7, false, at(2024, 2, 1)},
        {"year", at(2024, 6, 15, 9), -1, 7, false, at(2023, 1, 1)},
        {"agenda", at(2024, 6, 15, 9), 2, 0, false, at(2024, 6, 17)},   // no days counts as one
        {"agenda", at(2024, 6, 15, 9), 1, 100, false, at(2024, 8, 14)}, // sixty at most
        {"agenda", at(2024, 6, 15), -1, 3, false, at(2024, 6, 12)},
        {"day", at(2024, 6, 15, 23, 59), 1, 7, false, at(2024, 6, 16)},
        {"Week", at(2024, 6, 15), 1, 7, false, at(2024, 7, 1)},      // case matters: a month step
        {"week", at(2024, 6, 12, 10), -1, 7, false, at(2024, 6, 5)}, // a Wednesday, a week back
        {"week", at(2024, 6, 12, 10), -1, 7, true, at(2024, 6, 9)},  // narrow: the Sunday before
        {"timeline", at(2024, 6, 12), 0, 7, false, at(2024, 6, 1)},
    };
    for (const auto& c : cases) {
        // The wide and narrow week rows share this label, and the expected date in the message
        // tells them apart.
        SCOPED_TRACE(std::string(c.view) + " " + dayText(c.anchor).toStdString());
        EXPECT_EQ(dayText(TimeMath::step(c.anchor, QString::fromLatin1(c.view), c.offset, c.days, c.narrow, false,
                                         gregorian)),
                  dayText(c.expected));
    }
}

// A narrow work week page is three workdays, so a step counts workdays and jumps over the weekend.
// From Friday the 14th one page on counts Monday 17, Tuesday 18 and Wednesday 19. From Monday the
// 17th one page back counts Friday 14, Thursday 13 and Wednesday 12.
TEST(CalendarSteps, NarrowWorkWeeksWalkWorkdays)
{
    const TimeMath::Calendar gregorian = calendarOf("en_US");
    // The two true arguments are narrow and work week, in that order. The 7 is the days argument,
    // which the agenda view uses for its length.
    const auto step = [&](Instant anchor, long long offset) {
        return dayText(TimeMath::step(anchor, QStringLiteral("week"), offset, 7, true, true, gregorian));
    };
    const Instant friday = at(2024, 6, 14);
    EXPECT_EQ(step(friday, 1), dayText(at(2024, 6, 19)));
    EXPECT_EQ(step(at(2024, 6, 15), 0), dayText(at(2024, 6, 17))); // a Saturday gives the Monday
    EXPECT_EQ(step(at(2024, 6, 17), -1), dayText(at(2024, 6, 12)));
    // columns starts at the day it is given when the view is narrow, so the day that step returned
    // becomes the first column of the new page.
    const std::vector<Instant> shown =
        TimeMath::columns(at(2024, 6, 19), QStringLiteral("week"), true, true, gregorian);
    EXPECT_EQ(shown, (std::vector<Instant>{at(2024, 6, 19), at(2024, 6, 20), at(2024, 6, 21)}));
    // Where the weekend is Friday and Saturday, Sunday is a workday.
    const TimeMath::Calendar riyadh = calendarOf("ar_SA");
    // Starting from a day off, columns moves forward to the next workday: Friday the 14th and
    // Saturday are skipped, and the page opens on Sunday the 16th.
    EXPECT_EQ(TimeMath::columns(friday, QStringLiteral("week"), true, true, riyadh),
              (std::vector<Instant>{at(2024, 6, 16), at(2024, 6, 17), at(2024, 6, 18)}));
}

// Starting on the first workday keeps the sum simple: the remainder r is smaller than the number
// of workdays, so r days on from there never runs into the weekend. Counting back from the last
// workday mirrors this.
TEST(CalendarSteps, FarNarrowWorkWeeksLandOnTheirWorkday)
{
    // Every 3 x offset workdays from the week's first workday (or back from its last) are whole
    // weeks of the locale's workdays and a remainder: 3n = q x workdays + r lands 7q + r days on.
    const struct {
        const char* locale;
        int workdays;
        Instant firstWorkday, lastWorkday;
    } weeks[] = {{"en_US", 5, at(2024, 6, 10), at(2024, 6, 14)},  // Monday...Friday
                 {"ar_SA", 5, at(2024, 6, 9), at(2024, 6, 13)},   // Sunday...Thursday
                 {"hi_IN", 6, at(2024, 6, 10), at(2024, 6, 15)}}; // Monday...Saturday
    for (const auto& week : weeks) {
        const TimeMath::Calendar calendar = calendarOf(week.locale);
        // The offsets run from none through small ones, with and without a remainder, up to
        // maxOffset, the largest that still moves the page. The next test shows that one more
        // leaves the anchor as it was.
        for (long long offset : {0LL, 1LL, 2LL, 3LL, 7LL, 100LL, 12346LL, TimeMath::maxOffset}) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(QString::fromLatin1(week.locale)).arg(offset).toStdString());
            // The remainder is taken of 3 x offset, since * and % bind equally and group from the
            // left. For offset 2 and five workdays, 6 = 1 x 5 + 1 gives 7 + 1 = 8 days, from
            // Monday 10 June to Tuesday the 18th. With six workdays the remainder is 0 and the
            // page lands on Monday the 17th.
            const long long days = 7 * (3 * offset / week.workdays) + 3 * offset % week.workdays;
            // Multiplying days by 86400 is exact here because the calendar is in UTC, where no day
            // is shorter or longer.
            EXPECT_EQ(
                dayText(TimeMath::step(week.firstWorkday, QStringLiteral("week"), offset, 7, true, true, calendar)),
                dayText(week.firstWorkday + double(days) * 86400));
            EXPECT_EQ(
                dayText(TimeMath::step(week.lastWorkday, QStringLiteral("week"), -offset, 7, true, true, calendar)),
                dayText(week.lastWorkday - double(days) * 86400));
        }
    }
}

// An offset that is out of range is ignored altogether: the anchor comes back unchanged, not moved
// to the start of its day or stopped at the furthest page.
TEST(CalendarSteps, OffsetsPastAnyCalendarKeepTheAnchor)
{
    const TimeMath::Calendar gregorian = calendarOf("en_US");
    // The 10:00 is what makes the check sharp. A step that was carried out would return a
    // midnight, so equality with this moment shows that nothing was moved.
    const Instant anchor = at(2024, 6, 12, 10);
    for (const char* view : {"day", "week", "agenda", "year"})
        for (long long offset :
             {std::numeric_limits<long long>::max(), std::numeric_limits<long long>::min(), TimeMath::maxOffset + 1}) {
            SCOPED_TRACE(view);
            EXPECT_EQ(TimeMath::step(anchor, QString::fromLatin1(view), offset, 60, false, false, gregorian), anchor);
        }
    // Narrow work weeks count workdays instead of plain days, so they need their own check. The
    // smallest long long is the awkward value, because its negation does not fit the type.
    EXPECT_EQ(
        TimeMath::step(anchor, QStringLiteral("week"), std::numeric_limits<long long>::min(), 7, true, true, gregorian),
        anchor);
    // month differs from step here: with an offset it can't follow it still returns the first of
    // the anchor's month, not the anchor itself.
    EXPECT_EQ(TimeMath::month(anchor, std::numeric_limits<long long>::max(), gregorian), at(2024, 6, 1));
    // A page that would lie past the moments any calendar holds keeps its anchor too.
    EXPECT_EQ(TimeMath::step(anchor, QStringLiteral("year"), 900000, 7, false, false, gregorian), anchor);
}

// A wide week is found from the anchor's place in it, so the same Wednesday gives 10 to 16 June
// where weeks start on Monday and 9 to 15 June where they start on Sunday.
TEST(CalendarColumns, WeeksStartOnTheCalendarsFirstWeekday)
{
    const Instant wednesday = at(2024, 6, 12, 15);
    // Narrow is fixed to false. A narrow page begins at the anchor's own day and would not show
    // where the week starts.
    const auto week = [&](const TimeMath::Calendar& calendar, bool workWeek) {
        QStringList days;
        for (Instant day : TimeMath::columns(wednesday, QStringLiteral("week"), false, workWeek, calendar))
            days.append(dayText(day));
        return days;
    };
    const QStringList mondayFirst = week(calendarOf("de_DE"), false);
    // Asserted rather than expected, because front and back below must not be called on an empty
    // list.
    ASSERT_EQ(mondayFirst.size(), 7);
    EXPECT_EQ(mondayFirst.front(), dayText(at(2024, 6, 10)));
    EXPECT_EQ(mondayFirst.back(), dayText(at(2024, 6, 16)));
    // A work week keeps the week's start and drops the weekend, which leaves five columns here.
    EXPECT_EQ(week(calendarOf("de_DE"), true),
              (QStringList{dayText(at(2024, 6, 10)), dayText(at(2024, 6, 11)), dayText(at(2024, 6, 12)),
                           dayText(at(2024, 6, 13)), dayText(at(2024, 6, 14))}));
    const QStringList sundayFirst = week(calendarOf("en_US"), false);
    EXPECT_EQ(sundayFirst.front(), dayText(at(2024, 6, 9)));
    EXPECT_EQ(sundayFirst.back(), dayText(at(2024, 6, 15)));
    // The work week flag adds no columns to the day view, which shows the anchor's day from its
    // first moment.
    EXPECT_EQ(TimeMath::columns(wednesday, QStringLiteral("day"), false, true, calendarOf("en_US")),
              std::vector<Instant>{at(2024, 6, 12)});
    // Three days from the anchor's own day, even though this locale's week began on Sunday the
    // 9th.
    EXPECT_EQ(TimeMath::columns(wednesday, QStringLiteral("week"), true, false, calendarOf("en_US")),
              (std::vector<Instant>{at(2024, 6, 12), at(2024, 6, 13), at(2024, 6, 14)}));
}

// The grid has 42 cells however the month falls, so its height stays the same from page to page.
// February 2026 opens on a Sunday. With Monday first, 6 days of January, 28 of February and 8 of
// March fill it; with Sunday first, 28 of February and 14 of March do.
TEST(CalendarMonths, GridsAreSixWholeWeeks)
{
    const struct {
        int firstWeekday;
        Instant first;
        Instant last;
    } cases[] = {
        {2, at(2026, 1, 26), at(2026, 3, 8)},
        {1, at(2026, 2, 1), at(2026, 3, 14)}, // a February opening a week still gets six rows
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firstWeekday);
        const std::vector<Instant> grid =
            TimeMath::monthGrid(at(2026, 2, 17, 13), calendarOf("en_US", utc, c.firstWeekday));
        ASSERT_EQ(grid.size(), 42u);
        EXPECT_EQ(dayText(grid.front()), dayText(c.first));
        EXPECT_EQ(dayText(grid.back()), dayText(c.last));
    }
    // Across a clock change every cell is still its day's first moment.
    const std::vector<Instant> march = TimeMath::monthGrid(at(2024, 3, 10, 12, 0, berlin), calendarOf("de_DE", berlin));
    ASSERT_EQ(march.size(), 42u);
    // This grid runs from 26 February to 7 April and the clocks go forward on 31 March. Cells made
    // by adding 86400 seconds would stand at 01:00 from 1 April on.
    for (std::size_t i = 0; i < march.size(); ++i)
        EXPECT_EQ(QDateTime::fromSecsSinceEpoch(qint64(march[i]), berlin).time(), QTime(0, 0)) << i;
    EXPECT_EQ(dayText(march.front(), berlin), dayText(at(2024, 2, 26, 0, 0, berlin), berlin));
}

TEST(CalendarMonths, DaysBefore1582KeepTheirDateInAPartCalendar)
{
    // The day a document names (read as ISO 8601 counts days) is the same day in the grid.
    const TimeMath::Calendar calendar = calendarOf("en_US");
    // Dereferencing needs dayDate to accept the text, so the date must stay a readable one. A
    // calendar that switched to Julian dates before October 1582 would call this day 27 May 987,
    // five days earlier, and would fail both the day and the month check below.
    const Instant june1 = *TimeMath::dayDate("0987-06-01", utc);
    EXPECT_EQ(TimeMath::dayOfMonth(june1, calendar), 1);
    EXPECT_EQ(TimeMath::startOfMonth(june1, calendar), june1);
    EXPECT_EQ(TimeMath::yearNumber(june1, calendar), 987);
}

// The list covers the year of the given calendar that contains the moment, so its length and its
// first entry depend on that calendar and not on the Gregorian year.
TEST(CalendarMonths, YearsListTheirMonths)
{
    const std::vector<Instant> gregorian = TimeMath::monthsOfYear(at(2024, 6, 15), calendarOf("en_US"));
    ASSERT_EQ(gregorian.size(), 12u);
    EXPECT_EQ(gregorian.front(), at(2024, 1, 1));
    EXPECT_EQ(gregorian[1], at(2024, 2, 1));
    EXPECT_EQ(gregorian.back(), at(2024, 12, 1));
    // The Hebrew year 5784 (from autumn 2023) has a leap month; 5785 has none.
    TimeMath::Calendar hebrew = calendarOf("he_IL");
    // Set after the calendar is built, so the locale's week and language stay while the months are
    // counted the Hebrew way.
    hebrew.identifier = QStringLiteral("hebrew");
    EXPECT_EQ(TimeMath::monthsOfYear(at(2024, 1, 15), hebrew).size(), 13u);
    EXPECT_EQ(TimeMath::monthsOfYear(at(2025, 1, 15), hebrew).size(), 12u);
    // Hebrew years begin in autumn, so the year holding January 2024 starts in the September
    // before it.
    EXPECT_EQ(TimeMath::monthsOfYear(at(2024, 1, 15), hebrew).front(), at(2023, 9, 16));
    // The result is negative when the second moment is the earlier one: from January back to
    // November is two months.
    EXPECT_EQ(TimeMath::monthsBetween(at(2024, 1, 31), at(2023, 11, 2), calendarOf("en_US")), -2);
}

// The symbols are rotated so that the first weekday leads: with 2 the row opens on Monday, with 1
// on Sunday. Joining them checks the letters and their order at once.
TEST(CalendarMonths, WeekdayLettersFollowTheFirstWeekday)
{
    EXPECT_EQ(TimeMath::weekdaySymbols(calendarOf("en_US", utc, 2)).join(QString()), QStringLiteral("MTWTFSS"));
    EXPECT_EQ(TimeMath::weekdaySymbols(calendarOf("en_US", utc, 1)).join(QString()), QStringLiteral("SMTWTFS"));
    // German starts on Monday by itself.
    EXPECT_EQ(TimeMath::weekdaySymbols(calendarOf("de_DE")).join(QString()), QStringLiteral("MDMDFSS"));
    EXPECT_EQ(TimeMath::weekdaySymbols(calendarOf("fr_FR")).join(QString()), QStringLiteral("LMMJVSD"));
    // As ICU's own tables give them: Arabic from Sunday, Hebrew letters with their geresh.
    EXPECT_EQ(TimeMath::weekdaySymbols(calendarOf("ar_SA")),
              QStringLiteral(u"\u062d \u0646 \u062b \u0631 \u062e \u062c \u0633").split(u' '));
    // Alef stands for Sunday at the front and shin for Saturday at the back. Each symbol is two
    // characters long, the letter and its geresh U+05F3.
    EXPECT_EQ(TimeMath::weekdaySymbols(calendarOf("he_IL")).front(), QStringLiteral(u"\u05d0\u05f3"));
    EXPECT_EQ(TimeMath::weekdaySymbols(calendarOf("he_IL")).back(), QStringLiteral(u"\u05e9\u05f3"));
}

// Reading a range never fails. Reversed ends are swapped, fractions are dropped, and ends a little
// outside the day are held to 0 and 24. A missing or non-numeric end, a value that is no object,
// or a range of no length gives 8 to 20.
TEST(DayHours, RangesReadFromHours)
{
    // Two rows look alike but end differently: -3 to 30 is held to the whole day, while ends as
    // large as 1e300 give the default. In the row from 23.5 to 24 one full hour remains once the
    // fraction is gone.
    const struct {
        const char* value;
        TimeMath::HourRange expected;
    } cases[] = {
        {R"({"from": 9, "to": 17})", {9, 17}},
        {R"({"from": 20, "to": 8})", {8, 20}},
        {R"({"from": 12, "to": 12})", {8, 20}},
        {R"({"from": -3, "to": 30})", {0, 24}},
        {R"({"from": 7.9, "to": 18.5})", {7, 18}},
        {R"("9-17")", {8, 20}},
        {R"([9, 17])", {8, 20}},
        {R"({"from": "9", "to": 17})", {8, 20}},
        {R"({"from": 9})", {8, 20}},
        {R"(null)", {8, 20}},
        {R"({"from": 23.5, "to": 24})", {23, 24}},
        {R"({"from": 1e300, "to": -1e300})", {8, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(TimeMath::hours(TestJson::json(c.value)), c.expected);
    }
}

TEST(DayHours, HoursPlacesAndSlots)
{
    const TimeMath::Calendar gregorian = calendarOf("en_US");
    // Three in the afternoon, to show that any moment of the day may stand for it: the results
    // count from its midnight, not from here.
    const Instant day = at(2024, 6, 12, 15);
    // Hour 24 is a valid argument and means the next day's first moment, so a range can end there.
    // Hours below 0 are held to 0.
    EXPECT_EQ(TimeMath::hour(24, day, gregorian), at(2024, 6, 13));
    EXPECT_EQ(TimeMath::hour(-2, day, gregorian), at(2024, 6, 12));
    EXPECT_EQ(TimeMath::hour(9, day, gregorian), at(2024, 6, 12, 9));

    // Both ends of the range count as inside, so 20:00 gives 1.0 and a minute later gives nothing.
    // 14:00 is (14 - 8) / 12 = 0.5. On the 13th the same time has no place, because the day is
    // checked as well as the hour.
    const struct {
        Instant instant;
        std::optional<double> place;
    } places[] = {
        {at(2024, 6, 12, 14), 0.5},
        {at(2024, 6, 12, 8), 0.0},
        {at(2024, 6, 12, 20), 1.0},
        {at(2024, 6, 12, 7, 59), std::nullopt},
        {at(2024, 6, 12, 20, 1), std::nullopt},
        {at(2024, 6, 13, 14), std::nullopt},
    };
    for (const auto& c : places) {
        SCOPED_TRACE(dayText(c.instant).toStdString());
        EXPECT_EQ(TimeMath::position(c.instant, day, eightToTwenty, gregorian), c.place);
    }
    // slot turns a fraction back into the start of an hour: 0.95 x 12 is 11.4, so the hour is 8 +
    // 11 = 19. Fraction 1 also gives 19 and not 20, because the last slot must start inside the
    // range. Fractions below 0 give the first slot, and NaN gives the last.
    const struct {
        double fraction;
        int hour;
    } slots[] = {{0, 8}, {-1, 8}, {0.5, 14}, {0.95, 19}, {1, 19}, {std::numeric_limits<double>::quiet_NaN(), 19}};
    for (const auto& c : slots) {
        SCOPED_TRACE(c.fraction);
        EXPECT_EQ(TimeMath::slot(day, c.fraction, eightToTwenty, gregorian), at(2024, 6, 12, c.hour));
    }
    const TimeMath::HourRange allDay{0, 24};
    // With the range open to midnight, the bottom edge still belongs to this day and does not
    // become 00:00 on the next one.
    EXPECT_EQ(TimeMath::slot(day, 1, allDay, gregorian), at(2024, 6, 12, 23));
}

TEST(DayHours, ClockChangesFollowRealSeconds)
{
    // 31 March 2024 in Berlin skips 02:00 to 03:00.
    const TimeMath::Calendar german = calendarOf("de_DE", berlin);
    const Instant day = at(2024, 3, 31, 12, 0, berlin);
    // 02:00 does not exist on this day, so the hour is the first moment after the gap.
    EXPECT_EQ(TimeMath::hour(2, day, german), at(2024, 3, 31, 3, 0, berlin));
    const TimeMath::HourRange night{0, 4};
    // Three real hours from midnight to four: 01:00 lies a third of the way.
    EXPECT_DOUBLE_EQ(*TimeMath::position(at(2024, 3, 31, 1, 0, berlin), day, night, german), 1.0 / 3);
    // 27 October 2024 repeats 02:00 to 03:00: five real hours; 02:00 is the first of the two.
    const Instant autumn = at(2024, 10, 27, 12, 0, berlin);
    // Written as midnight plus two hours, because 02:00 as a local time names two moments on this
    // day and at would leave the choice to Qt.
    EXPECT_EQ(TimeMath::hour(2, autumn, german), at(2024, 10, 27, 0, 0, berlin) + 2 * 3600);
    // 03:00 comes after both passes through the repeated hour, so it is four real hours from
    // midnight out of five.
    EXPECT_DOUBLE_EQ(*TimeMath::position(at(2024, 10, 27, 3, 0, berlin), autumn, night, german), 4.0 / 5);
}

TEST(DayHours, DaysEndAtTheNextDaysFirstMoment)
{
    // Santiago skips 00:00 to 01:00 on 8 September 2024, so that day starts at 01:00 and the 9th
    // at 00:00; Havana falls back from 01:00 to 00:00 on 3 November 2024, so that day starts at
    // the first of its two midnights.
    const struct {
        // The moments are plain epoch seconds because a local midnight may be missing or doubled
        // in these zones.
        const char* zone;
        Instant noon;
        Instant start;
        Instant next;
    } days[] = {
        {"America/Santiago", 1725807600, 1725768000, 1725850800}, // 8 Sep: 01:00 -03 to 00:00 -03
        {"America/Santiago", 1725721200, 1725681600, 1725768000}, // 7 Sep: 00:00 -04 to 01:00 -03
        {"America/Havana", 1730563200, 1730520000, 1730606400},   // 2 Nov: 00:00 -04 to 00:00 -04
        {"America/Havana", 1730653200, 1730606400, 1730696400},   // 3 Nov: 00:00 -04 to 00:00 -05
    };
    const TimeMath::HourRange wholeDay{0, 24};
    for (const auto& day : days) {
        const QTimeZone zone(day.zone);
        SCOPED_TRACE(dayText(day.noon, zone).toStdString());
        const TimeMath::Calendar calendar = calendarOf("es_CL", zone);
        EXPECT_EQ(TimeMath::hour(24, day.noon, calendar), day.next);
        // 82800 seconds on the day that loses an hour, 90000 on the day that gains one and 86400
        // on the other two. Dividing by a fixed 24 hours would misplace events on the changed
        // days: 12:00 on 8 September is 11/23 of the way down, not 1/2.
        const double length = day.next - day.start;
        EXPECT_DOUBLE_EQ(*TimeMath::position(day.noon, day.noon, wholeDay, calendar), (day.noon - day.start) / length);
        // An event over the whole day is an all-day one; one that runs past the day's end stops
        // at the grid's bottom.
        const TimeMath::DayLayout layout =
            TimeMath::dayLayout({event("Whole", day.start, day.next), event("Late", day.noon, day.next + 1800)},
                                day.noon, wholeDay, 0.05, calendar);
        ASSERT_EQ(layout.allDay.size(), 1u);
        EXPECT_EQ(layout.allDay[0].title, QStringLiteral("Whole"));
        ASSERT_EQ(layout.blocks.size(), 1u);
        EXPECT_DOUBLE_EQ(layout.blocks[0].top, (day.noon - day.start) / length);
        EXPECT_DOUBLE_EQ(layout.blocks[0].bottom, 1.0);
        // Running past the end of the day does not set below. In the 8 to 20 range an event from
        // 19:55 does set it, as the test of pinned blocks shows.
        EXPECT_FALSE(layout.blocks[0].below);
    }
}

// Events that merely touch do not overlap. C starts as A ends and takes over column 0 beside B,
// while D starts as B ends and so opens a new group with the full width. A, B and C share a count
// of two columns although A and C never meet, because B links them.
TEST(DayLayouts, OverlapsShareColumns)
{
    const TimeMath::Calendar gregorian = calendarOf("en_US");
    const Instant day = at(2024, 6, 12);
    const auto h = [](int hour, int minute = 0) { return at(2024, 6, 12, hour, minute); };
    const TimeMath::DayLayout layout = TimeMath::dayLayout(
        {event("A", h(9), h(10)), event("B", h(9, 30), h(11)), event("C", h(10), h(10, 30)), event("D", h(11), h(12))},
        day, eightToTwenty, 0.05, gregorian);
    ASSERT_EQ(layout.blocks.size(), 4u);
    const struct {
        const char* title;
        int column;
        int columns;
    } expected[] = {{"A", 0, 2}, {"B", 1, 2}, {"C", 0, 2}, {"D", 0, 1}};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(expected[i].title);
        EXPECT_EQ(layout.blocks[i].event.title, QString::fromLatin1(expected[i].title));
        EXPECT_EQ(layout.blocks[i].column, expected[i].column);
        EXPECT_EQ(layout.blocks[i].columns, expected[i].columns);
    }
    // 9:00 is one hour into the twelve of the range and 10:00 is two.
    EXPECT_DOUBLE_EQ(layout.blocks[0].top, 1.0 / 12);
    EXPECT_DOUBLE_EQ(layout.blocks[0].bottom, 2.0 / 12);

    // Equal times order by title, by code point: "Z" before "a".
    const TimeMath::DayLayout same =
        TimeMath::dayLayout({event("a", h(9), h(10)), event("Z", h(9), h(10))}, day, eightToTwenty, 0.05, gregorian);
    ASSERT_EQ(same.blocks.size(), 2u);
    EXPECT_EQ(same.blocks[0].event.title, QStringLiteral("Z"));
    EXPECT_EQ(same.blocks[0].column, 0);
    EXPECT_EQ(same.blocks[1].column, 1);

    // Code points, not UTF-16 units: U+FF21 comes before U+1F600 (whose surrogates sort lower),
    // and a decomposed "é" equals the composed one, so the two keep their order.
    const QString fullwidth = QStringLiteral("\uFF21");
    const QString face = QString::fromUcs4(U"\U0001F600");
    const QString composed = QStringLiteral("\u00E9");
    const QString decomposed = QStringLiteral("e\u0301");
    // The title is fetched by a passed function because a Block holds its event inside it, while
    // the all-day list holds the events directly.
    const auto titlesOf = [](const auto& list, auto title) {
        QStringList out;
        for (const auto& entry : list)
            out.append(title(entry));
        return out;
    };
    // The input is deliberately out of order, with the face ahead of the fullwidth letter and the
    // decomposed text ahead of the composed one. The first pair must swap and the second must not.
    const TimeMath::DayLayout wide = TimeMath::dayLayout(
        {event(face, h(9), h(10)), event(fullwidth, h(9), h(10)), event(decomposed, h(9), h(10)),
         event(composed, h(9), h(10)), event(face, day, std::nullopt, true), event(fullwidth, day, std::nullopt, true)},
        day, eightToTwenty, 0.05, gregorian);
    // By code point U+00E9 comes first, then U+FF21, then U+1F600. QString equality compares the
    // stored units, so this also tells the two spellings of é apart.
    EXPECT_EQ(titlesOf(wide.blocks, [](const TimeMath::Block& block) { return block.event.title; }),
              (QStringList{decomposed, composed, fullwidth, face}));
    EXPECT_EQ(titlesOf(wide.allDay, [](const TimeMath::Event& whole) { return whole.title; }),
              (QStringList{fullwidth, face}));
}

// A block outside the hours is not dropped but held at the nearest edge at the minimum height,
// with above or below saying which way the event lies. The flags also mark events that are partly
// inside, such as 7:00 to 9:00. carried is set for an event that began on an earlier day.
TEST(DayLayouts, BlocksPastTheRangeArePinned)
{
    const TimeMath::Calendar gregorian = calendarOf("en_US");
    const Instant day = at(2024, 6, 12);
    const auto h = [](int hour, int minute = 0) { return at(2024, 6, 12, hour, minute); };
    // The short row lasts 15 minutes, about 0.02 of the range, and grows downwards to 0.05. The
    // late one has no end and counts as half an hour from 19:55, so it has no room to grow down
    // and its top moves up to 0.95.
    const struct {
        const char* title;
        Instant start;
        std::optional<Instant> end;
        double top, bottom;
        bool above, below, carried;
    } cases[] = {
        {"before", h(6), h(7), 0, 0.05, true, false, false},
        {"after", h(21), h(22), 0.95, 1, false, true, false},
        {"into", h(7), h(9), 0, 1.0 / 12, true, false, false},
        {"late", h(19, 55), std::nullopt, 0.95, 1, false, true, false},
        {"overnight", at(2024, 6, 11, 22), h(9), 0, 1.0 / 12, true, false, true},
        {"short", h(12), h(12, 15), 4.0 / 12, 4.0 / 12 + 0.05, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const TimeMath::DayLayout layout = TimeMath::dayLayout({event(QString::fromLatin1(c.title), c.start, c.end)},
                                                               day, eightToTwenty, 0.05, gregorian);
        ASSERT_EQ(layout.blocks.size(), 1u);
        // The overnight event began the day before but ends at 9:00, so it does not cover the day
        // and stays a block.
        EXPECT_TRUE(layout.allDay.empty());
        const TimeMath::Block& block = layout.blocks.front();
        // A tolerance is used because sums such as 4/12 + 0.05 need not round the same way as the
        // layout's own arithmetic.
        EXPECT_NEAR(block.top, c.top, 1e-12);
        EXPECT_NEAR(block.bottom, c.bottom, 1e-12);
        EXPECT_EQ(block.above, c.above);
        EXPECT_EQ(block.below, c.below);
        EXPECT_EQ(block.carried, c.carried);
    }
}

// An event reaches the all-day list by covering the whole day, as span does, or by its allDay
// mark, whatever its hours. A marked event on another day is left out.
TEST(DayLayouts, WholeDaysGoToTheAllDayList)
{
    const TimeMath::Calendar gregorian = calendarOf("en_US");
    const Instant day = at(2024, 6, 12);
    const TimeMath::DayLayout layout = TimeMath::dayLayout(
        {event("span", at(2024, 6, 11, 8), at(2024, 6, 13, 8)),
         event("marked", at(2024, 6, 12, 10), at(2024, 6, 12, 11), true),
         event("Bday", at(2024, 6, 12), std::nullopt, true), event("open", at(2024, 6, 12), std::nullopt),
         event("elsewhere", at(2024, 6, 14), std::nullopt, true)},
        day, eightToTwenty, 0.05, gregorian);
    QStringList titles;
    for (const TimeMath::Event& whole : layout.allDay)
        titles.append(whole.title);
    // Sorted by title and not by start: span begins first but comes last, and the capital B sorts
    // before the small letters.
    EXPECT_EQ(titles, (QStringList{"Bday", "marked", "span"}));
    // An event without an end can never cover a whole day: it is a block of half an hour.
    ASSERT_EQ(layout.blocks.size(), 1u);
    EXPECT_EQ(layout.blocks.front().event.title, QStringLiteral("open"));
    // Its half hour from midnight ends long before 8:00, so it is pinned to the top edge.
    EXPECT_TRUE(layout.blocks.front().above);
}

TEST(DayLayouts, EmptyDaysAndRangesLayOutNothingOrSafely)
{
    const TimeMath::Calendar gregorian = calendarOf("en_US");
    const Instant day = at(2024, 6, 12);
    const TimeMath::DayLayout none =
        TimeMath::dayLayout({event("other", at(2024, 6, 13, 9), std::nullopt)}, day, eightToTwenty, 0.05, gregorian);
    EXPECT_TRUE(none.allDay.empty());
    EXPECT_TRUE(none.blocks.empty());
    // A grid with no height asks for an unbounded minimum: blocks stay within the range.
    const std::vector<TimeMath::Event> one{event("a", at(2024, 6, 12, 9), at(2024, 6, 12, 10))};
    // Even a minimum of 5, five times the height of the grid, must not push a block outside it.
    for (double minimum : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(), 5.0}) {
        SCOPED_TRACE(minimum);
        const TimeMath::DayLayout layout = TimeMath::dayLayout(one, day, eightToTwenty, minimum, gregorian);
        ASSERT_EQ(layout.blocks.size(), 1u);
        // These comparisons also fail on NaN, so a NaN minimum that leaked into a position would
        // be caught here.
        EXPECT_GE(layout.blocks[0].top, 0);
        EXPECT_LE(layout.blocks[0].bottom, 1);
        EXPECT_LE(layout.blocks[0].top, layout.blocks[0].bottom);
    }
    // A day no calendar can hold.
    EXPECT_TRUE(TimeMath::dayLayout(one, 1e300, eightToTwenty, 0.05, gregorian).blocks.empty());
}

} // namespace merrowby
