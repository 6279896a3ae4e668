/*
 * Pins down TimeMath's results for fixed inputs: reading dates in a zone, moments that count as
 * started, calendar settings, progress fractions, timer texts and the ticks of a running timer.
 * Moments are plain doubles in seconds since 1970, and a value that can't be read comes back as an
 * empty optional. Current time is passed in as an argument to the fraction and timer functions, so
 * these checks don't depend on the clock.
 */
#include "core/time/TimeMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace merrowby {

namespace {

const QTimeZone utc = QTimeZone::utc();
const QTimeZone tokyo("Asia/Tokyo");
const QTimeZone paris("Europe/Paris");
constexpr double may1 = 1714521600; // 2024-05-01T00:00:00Z

} // namespace

TEST(TimeMathDate, DayTextsAreDaysOfTheZone)
{
    EXPECT_EQ(TimeMath::date(JSONValue(" 2024-05-01 "), utc), may1);
    // The same day in Tokyo begins nine hours earlier, in Paris (summer time) two.
    EXPECT_EQ(TimeMath::date(JSONValue("2024-05-01"), tokyo), may1 - 9 * 3600);
    EXPECT_EQ(TimeMath::date(JSONValue("2024-05-01"), paris), may1 - 2 * 3600);
    // A fixed offset that ICU has no name for keeps its offset.
    EXPECT_EQ(TimeMath::date(JSONValue("2024-05-01"), QTimeZone("UTC+05:30")), may1 - 19800);
    // QTimeZone built from a number takes seconds east of UTC, so this zone is three hours behind
    // and its day begins three hours after the UTC one.
    EXPECT_EQ(TimeMath::date(JSONValue("2024-05-01"), QTimeZone(-3 * 3600)), may1 + 3 * 3600);

    // Month and sign are read loosely, day and length strictly. A month outside 1 to 12 carries
    // into the neighbouring year and "+5" passes as 5, but day 0, a day the month lacks or a
    // trailing letter gives nothing. 10:20:30 is 36000 + 1200 + 30 = 37230 seconds.
    const struct {
        const char* text;
        std::optional<double> expected; // in UTC
    } cases[] = {
        {"2024-02-29", 1709164800},
        {"2023-02-29", std::nullopt},
        {"2024-02-30", std::nullopt},
        {"2024-13-05", 1736035200}, // month 13 carries into 5 January 2025
        {"2024-00-10", 1702166400}, // month 0 is December of the year before
        {"2024-+5-01", may1},
        {"24-05-2024", std::nullopt}, // a day text whose year is not 4 characters: no ISO reading
        {"2024-5-1", std::nullopt},   // 8 characters: not a day text, and no ISO text either
        {"2024-05-0x", std::nullopt},
        {"2024--5-01", std::nullopt},
        {"2024-05-00", std::nullopt},
        {"2024-05-01T10:20:30Z", may1 + 37230},
        {"2024-05-01 10:20:30", may1 + 37230},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TimeMath::date(JSONValue(c.text), utc), c.expected);
    }
    // Numbers are moments already. 1.5e12 is above 1e11 and so counts as milliseconds, and a
    // number written as text reads like the number itself.
    EXPECT_EQ(TimeMath::date(JSONValue(1.5e9), utc), 1.5e9);
    EXPECT_EQ(TimeMath::date(JSONValue(1.5e12), utc), 1.5e9);
    EXPECT_EQ(TimeMath::date(JSONValue("1.5e9"), utc), 1.5e9);
    for (const JSONValue& none : {JSONValue(true), JSONValue(), JSONValue(JSONArray{}), JSONValue(JSONObject{})})
        EXPECT_FALSE(TimeMath::date(none, utc));
}

// Two separate readers have to agree here. A calendar that switches from Julian to Gregorian in
// October 1582 has no 10 October that year and puts earlier dates on other days, so the two would
// drift apart. Year 0 is a leap year in the proleptic count, which is why 0000-02-29 exists.
TEST(TimeMathDate, DaysBefore1582AreProlepticGregorian)
{
    // The day reader of the calendar parts counts days as the ISO reader does.
    for (const char* day : {"0987-06-01", "1582-10-10", "0001-01-01", "0000-02-29", "1600-02-29"}) {
        SCOPED_TRACE(day);
        EXPECT_EQ(TimeMath::dayDate(QString::fromLatin1(day), utc), Formatters::readDate(JSONValue(day)));
    }
    // A fixed offset makes the shift exactly nine hours even in the year 987, where a named zone
    // may apply local mean time.
    EXPECT_EQ(TimeMath::dayDate("0987-06-01", QTimeZone(9 * 3600)),
              *Formatters::readDate(JSONValue("0987-06-01")) - 9 * 3600);
}

TEST(TimeMathStarted, FarMomentsAreTheNearestWhenAsked)
{
    // Without Nearest a moment out of range is refused; with it, 1e300 and infinity become
    // Instants::limit. The rule that a start lies after 1970 still holds, so -1e300 stays empty,
    // and NaN has no nearest moment.
    EXPECT_FALSE(TimeMath::started(JSONValue(1e300), utc));
    EXPECT_EQ(TimeMath::started(JSONValue(1e300), utc, Formatters::FarMoments::Nearest), Instants::limit);
    EXPECT_EQ(TimeMath::started(JSONValue("inf"), utc, Formatters::FarMoments::Nearest), Instants::limit);
    EXPECT_FALSE(TimeMath::started(JSONValue(-1e300), utc, Formatters::FarMoments::Nearest)); // before 1970
    EXPECT_FALSE(TimeMath::started(JSONValue("nan"), utc, Formatters::FarMoments::Nearest));
}

TEST(TimeMathDate, AZoneThatDoesNotExistReadsDaysInUtc)
{
    const QTimeZone nowhere("Mars/Base");
    // If this name ever became a valid zone, the checks below would no longer test the fallback,
    // so the test stops here.
    ASSERT_FALSE(nowhere.isValid());
    EXPECT_EQ(TimeMath::date(JSONValue("2024-05-01"), nowhere), may1);
    EXPECT_EQ(TimeMath::calendar(std::nullopt, nowhere, QLocale(QLocale::German, QLocale::Germany)).firstWeekday, 2);
}

TEST(TimeMathDate, SkippedMidnightGivesTheFirstMomentOfTheDay)
{
    // zdump -v America/Santiago: on 2024-09-08 the clock went from 23:59:59 -04 to 01:00 -03, so
    // the day begins at 01:00 -03, 04:00 UTC.
    EXPECT_EQ(TimeMath::dayDate("2024-09-08", QTimeZone("America/Santiago")), 1725768000);
    // The next midnight exists and is at -03, or 03:00 UTC. The day with the skipped hour is
    // therefore 23 hours long, hence the 3600 taken off.
    EXPECT_EQ(TimeMath::dayDate("2024-09-09", QTimeZone("America/Santiago")), 1725768000 + 86400 - 3600);
}

TEST(TimeMathStarted, OnlyMomentsAfter1970)
{
    // Zero itself is refused, and 1 is the smallest value accepted here. 1970-01-01 in Tokyo
    // starts at -32400, so the zone decides whether that text counts.
    EXPECT_FALSE(TimeMath::started(JSONValue(0)));
    EXPECT_FALSE(TimeMath::started(JSONValue(-5)));
    EXPECT_FALSE(TimeMath::started(JSONValue("soon")));
    EXPECT_FALSE(TimeMath::started(JSONValue("inf")));
    EXPECT_FALSE(TimeMath::started(JSONValue("1970-01-01"), tokyo)); // before the epoch in Tokyo
    EXPECT_EQ(TimeMath::started(JSONValue(1)), 1);
    EXPECT_EQ(TimeMath::started(JSONValue("1970-01-02"), utc), 86400);
}

TEST(TimeMathCalendar, FirstWeekdayWords)
{
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale germany(QLocale::German, QLocale::Germany);
    // Weekdays count from Sunday as 1, so Monday is 2. Only the exact lowercase words override the
    // locale: "Monday" and "mon" are ignored and the US locale's 1 stands.
    EXPECT_EQ(TimeMath::calendar(std::nullopt, utc, us).firstWeekday, 1);
    EXPECT_EQ(TimeMath::calendar(std::nullopt, utc, germany).firstWeekday, 2);
    EXPECT_EQ(TimeMath::calendar(QStringLiteral("sunday"), utc, germany).firstWeekday, 1);
    EXPECT_EQ(TimeMath::calendar(QStringLiteral("monday"), utc, us).firstWeekday, 2);
    EXPECT_EQ(TimeMath::calendar(QStringLiteral("Monday"), utc, us).firstWeekday, 1);
    EXPECT_EQ(TimeMath::calendar(QStringLiteral("mon"), utc, us).firstWeekday, 1);
    const TimeMath::Calendar thai = TimeMath::calendar(std::nullopt, tokyo, QLocale(QLocale::Thai, QLocale::Thailand));
    EXPECT_EQ(thai.identifier, "buddhist");
    EXPECT_EQ(thai.timeZone, tokyo);
    EXPECT_EQ(TimeMath::calendar(std::nullopt, utc, us).identifier, "gregorian");
}

TEST(TimeMathFraction, SpansAndEmptySpans)
{
    // The result stays within 0 to 1. A span that is empty or runs backwards has no length to
    // divide by and acts as a step: from 20 to 10 gives 0 at 15 and 1 at 25. A NaN clock gives 0
    // instead of spreading into the result.
    const double nan = std::nan("");
    const struct {
        double from, to, now, expected;
    } cases[] = {
        {10, 20, 15, 0.5}, {10, 20, 25, 1}, {10, 20, 5, 0},  {10, 10, 10, 1},
        {10, 10, 9, 0},    {20, 10, 15, 0}, {20, 10, 25, 1}, {10, 20, nan, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " " << c.to << " " << c.now);
        EXPECT_EQ(TimeMath::fraction(c.from, c.to, c.now), c.expected);
    }
}

TEST(TimeMathTimer, SecondsCountUpAndDown)
{
    // Counting down rounds up, so 0.2 seconds left still shows 1 and 0 appears only at the end.
    // Counting up rounds down, so 2.7 seconds show as 2. On the wrong side of the moment both stay
    // at 0.
    EXPECT_EQ(TimeMath::timerSeconds(100.2, 100, "until"), 1);
    EXPECT_EQ(TimeMath::timerSeconds(100, 100, "until"), 0);
    EXPECT_EQ(TimeMath::timerSeconds(90, 100, "until"), 0);
    EXPECT_EQ(TimeMath::timerSeconds(97.3, 100, "since"), 2);
    EXPECT_EQ(TimeMath::timerSeconds(103, 100, "since"), 0);
    // The word is case-sensitive: "Until" counts up like "since".
    EXPECT_EQ(TimeMath::timerSeconds(97.3, 100, "Until"), 2);
    EXPECT_EQ(TimeMath::timerSeconds(std::nan(""), 100, "until"), 0);
}

// 93784 is 86400 + 2 * 3600 + 3 * 60 + 4, so the clock reads 1d 02:03:04, while the short form
// keeps only days and hours and leaves out parts that are zero. Finite values are capped at 1e12,
// which is 11574074 days and 6400 seconds. Infinity isn't capped but shown as zero, like NaN and
// negatives.
TEST(TimeMathTimer, ClockAndShortTexts)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double seconds;
        const char* clock;
        const char* shortText;
    } cases[] = {
        {0, "0:00", "0s"},
        {59, "0:59", "59s"},
        {59.9, "0:59", "59s"},
        {61, "1:01", "1m"},
        {3599, "59:59", "59m"},
        {3600, "01:00:00", "1h"},
        {3660, "01:01:00", "1h 1m"},
        {86399, "23:59:59", "23h 59m"},
        {86400, "1d 00:00:00", "1d"},
        {93784, "1d 02:03:04", "1d 2h"},
        {1e12, "11574074d 01:46:40", "11574074d 1h"},
        {1e15, "11574074d 01:46:40", "11574074d 1h"},
        {1e300, "11574074d 01:46:40", "11574074d 1h"},
        {-5, "0:00", "0s"},
        {inf, "0:00", "0s"},
        {-inf, "0:00", "0s"},
        {std::nan(""), "0:00", "0s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(TimeMath::timerText(c.seconds, "clock"), c.clock);
        EXPECT_EQ(TimeMath::timerText(c.seconds, "short"), c.shortText);
    }
    // A style that isn't matched exactly falls back to the clock form; the short form would be
    // "1m".
    EXPECT_EQ(TimeMath::timerText(61, "Short"), "1:01");
}

TEST(TimeMathTicks, WholeSecondsUntilTheEnd)
{
    // Without an end the entries never run out, so the loop needs its own limit.
    const auto dates = [](std::optional<double> end, double from, int most) {
        std::vector<double> out;
        TimeMath::Ticks::Entries entries = TimeMath::Ticks{end}.entries(from);
        while (int(out.size()) < most) {
            const std::optional<double> next = entries.next();
            if (!next)
                break;
            out.push_back(*next);
        }
        return out;
    };
    // Ticks start at the whole second at or before the given time and run to the first whole
    // second not before the end, so 12.5 still gets a tick at 13. An end already past yields one
    // tick, and an infinite start yields none.
    EXPECT_EQ(dates(12.5, 10.0, 100), (std::vector<double>{10, 11, 12, 13}));
    EXPECT_EQ(dates(12.0, 10.0, 100), (std::vector<double>{10, 11, 12}));
    EXPECT_EQ(dates(12.0, 10.7, 100), (std::vector<double>{10, 11, 12}));
    EXPECT_EQ(dates(5.0, 10.0, 100), (std::vector<double>{10}));
    EXPECT_EQ(dates(std::nullopt, 10.2, 5), (std::vector<double>{10, 11, 12, 13, 14}));
    EXPECT_EQ(dates(std::nullopt, std::numeric_limits<double>::infinity(), 5), std::vector<double>{});
}

} // namespace merrowby
