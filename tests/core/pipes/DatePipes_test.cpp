/*
 * Checks the date and time pipes by giving them fixed moments and comparing each JSONValue that
 * comes back with an exact expected one. Most tests are tables whose rows go through check and run
 * into Formatters::apply, while the calendar period tests call periodStart and through directly
 * and then touch the pipe form briefly. The current time is passed in as a constant, so relative
 * texts do not depend on the machine's clock. One test repeats its rows in shuffled orders and on
 * two threads, and the last takes its expectations from the system's zdump program instead of from
 * a table.
 */
#include "core/pipes/Formatters.h"

#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace merrowby {

namespace {

// The locales differ in more than language. In the rows below a US week starts on Sunday and US
// times use AM and PM, while German and Turkish weeks start on Monday and their times use 24
// hours.
const QLocale us(QLocale::English, QLocale::UnitedStates);
const QLocale de(QLocale::German, QLocale::Germany);
const QLocale tr(QLocale::Turkish, QLocale::Turkey);

// Friday 2026-12-18 09:25:00 UTC.
const JSONValue moment("2026-12-18T09:25:00Z");
// The same second as moment above. "ago" and "until" count from here, so 09:20 reads as five
// minutes ago and 09:26:05 as 1:05 to go. Changing it changes the expected texts of those rows.
const QDateTime now = QDateTime::fromSecsSinceEpoch(1797585900, QTimeZone::utc());

// The zone given here is the scope zone, which a pipe uses when its arguments name none. A zone
// inside args is a separate thing and takes precedence over it in the pipes that read one.
JSONValue run(const JSONValue& value, const char* name, std::vector<PipeArg> args = {}, const QLocale& locale = us,
              const QTimeZone& zone = QTimeZone::utc())
{
    return Formatters::apply(value, Pipe(QString::fromLatin1(name), std::move(args)), locale, zone, now);
}

// Goes through UTF-8, so an argument may hold characters outside ASCII, unlike the pipe names,
// which run reads as Latin-1.
PipeArg text(const char* t)
{
    return PipeArg::string(QString::fromUtf8(t));
}

// Gives seconds since 1970 as a double, the unit that "start" returns. The result of readDate is
// dereferenced directly, so the text has to be a date that readDate can read.
double at(const char* iso)
{
    return *Formatters::readDate(JSONValue(iso));
}

// One table row. It has no zone of its own: check applies one scope zone to the whole table, so a
// row that needs another names it in args. A default JSONValue() as out means that the pipe must
// give null, which is not the same as an empty string.
struct Case {
    JSONValue value;
    const char* name;
    std::vector<PipeArg> args;
    QLocale locale;
    JSONValue out;
};

// Uses expectations and not assertions, so a failing row does not stop the rows after it.
void check(const std::vector<Case>& cases, const QTimeZone& zone = QTimeZone::utc())
{
    for (const Case& c : cases) {
        // The trace holds only the pipe and its input. Rows that share both, such as the many on
        // moment, are told apart by the expected and actual values in the failure.
        SCOPED_TRACE(std::string(c.name) + " " + c.value.plainText().toStdString());
        const JSONValue result = run(c.value, c.name, c.args, c.locale, zone);
        EXPECT_EQ(result, c.out) << result.plainText().toStdString();
    }
}

} // namespace

// Expected locale texts are ICU's own (checked against PyICU with the same styles and templates).
TEST(DatePipes, TimesAndDaysInTheLocale)
{
    check({
        {moment, "time", {}, us, "9:25\u202fAM"},
        {moment, "time", {text("local"), text("seconds")}, us, "9:25:00\u202fAM"},
        {moment, "time", {text("Asia/Tokyo")}, us, "6:25\u202fPM"},
        {moment, "time", {text("Asia/Tokyo")}, de, "18:25"},
        {moment, "time", {text("LOCAL"), text("seconds")}, tr, "09:25:00"},
        {moment, "time", {text("")}, de, "09:25"},
        {moment, "time", {text("Nowhere/City")}, us, JSONValue()},
        {"noon", "time", {}, us, "noon"},
        {moment, "date", {}, us, "Dec 18, 2026"},
        {moment, "date", {text("medium")}, us, "Dec 18, 2026"},
        {moment, "date", {text("bogus")}, us, "Dec 18, 2026"},
        {moment, "date", {text("short")}, us, "12/18/2026"},
        {moment, "date", {text("long")}, us, "December 18, 2026"},
        {moment, "date", {text("day")}, us, "Fri, Dec 18"},
        {moment, "date", {text("year")}, us, "2026"},
        {moment, "date", {}, de, "18. Dez. 2026"},
        {moment, "date", {text("short")}, de, "18.12.2026"},
        {moment, "date", {text("long")}, tr, "18 Aral\u0131k 2026"},
        {moment, "date", {text("day")}, de, "Fr., 18. Dez."},
        {moment, "date", {text("day")}, tr, "18 Aral\u0131k Cum"},
        {moment, "date", {text("iso")}, us, "2026-12-18"},
        {"2026-12-18T23:30:00Z", "date", {text("iso"), text("Asia/Tokyo")}, us, "2026-12-19"},
        {moment, "date", {text("iso"), text("Mars/Base")}, us, JSONValue()},
        {"soon", "date", {}, us, "soon"},
    });
}

// The pipes keep their ICU formatters and calendars per thread, by locale, zone and pattern:
// whatever ran before on the thread, and whatever runs beside it on another, each call gets the
// text of its own locale, zone and pattern. 23:30 UTC is already Saturday in Tokyo and still
// Friday in New York.
TEST(DatePipes, KeptFormattersAnswerForTheirOwnLocaleZoneAndPattern)
{
    // Both moments are on different days in the two zones: 23:30 UTC is 08:30 on the 19th in Tokyo
    // and 18:30 on the 18th in New York. The earlier one is there for the "ago" rows, five minutes
    // before lateNow.
    const JSONValue late("2026-12-18T23:30:00Z");
    const JSONValue earlier("2026-12-18T23:25:00Z");
    const QTimeZone tokyo("Asia/Tokyo");
    const QTimeZone newYork("America/New_York");
    // Here the scope zone belongs to the row, and many rows name the opposite zone in args, so a
    // formatter kept under too small a key would give a visibly different text. For example,
    // "start" of the day is 15:00 UTC for midnight on the 19th in Tokyo, but 05:00 UTC for
    // midnight on the 18th in New York.
    const struct {
        JSONValue value;
        const char* name;
        std::vector<PipeArg> args;
        QLocale locale;
        QTimeZone zone;
        JSONValue out;
    } cases[] = {
        {late, "date", {text("day"), text("Asia/Tokyo")}, us, newYork, "Sat, Dec 19"},
        {late, "date", {text("day"), text("America/New_York")}, us, tokyo, "Fri, Dec 18"},
        {late, "date", {text("day"), text("Asia/Tokyo")}, de, newYork, "Sa., 19. Dez."},
        {late, "date", {text("day"), text(" America/New_York ")}, de, tokyo, "Fr., 18. Dez."},
        {late, "date", {text("day")}, us, tokyo, "Sat, Dec 19"},
        {late, "date", {text("day"), text("local")}, us, newYork, "Fri, Dec 18"},
        {late, "date", {text("short"), text("Asia/Tokyo")}, us, newYork, "12/19/2026"},
        {late, "date", {text("short")}, de, newYork, "18.12.2026"},
        {late, "date", {text("year"), text("Asia/Tokyo")}, de, newYork, "2026"},
        {late, "date", {text("iso")}, us, tokyo, "2026-12-19"},
        {late, "date", {text("iso")}, us, newYork, "2026-12-18"},
        {late, "time", {text("Asia/Tokyo")}, us, newYork, "8:30\u202fAM"},
        {late, "time", {text("America/New_York")}, us, tokyo, "6:30\u202fPM"},
        {late, "time", {}, de, tokyo, "08:30"},
        {late, "time", {text("local"), text("seconds")}, de, newYork, "18:30:00"},
        {late, "hour", {}, us, tokyo, 8.5},
        {late, "hour", {}, us, newYork, 18.5},
        {late, "start", {text("day")}, us, tokyo, at("2026-12-18T15:00:00Z")},
        {late, "start", {text("day")}, us, newYork, at("2026-12-18T05:00:00Z")},
        {late, "start", {text("week")}, us, newYork, at("2026-12-13T05:00:00Z")},
        {late, "start", {text("week")}, de, newYork, at("2026-12-14T05:00:00Z")},
        {late, "zone", {}, us, newYork, "EST"},
        {late, "zone", {text("local"), text("name")}, de, tokyo, "Japanische Normalzeit"},
        {late, "zone", {text("local"), text("name")}, us, tokyo, "Japan Standard Time"},
        {late, "zone", {text("US/Pacific"), text("name")}, us, tokyo, "Pacific Standard Time"},
        {late, "zone", {text("America/New_York"), text("name")}, us, tokyo, "Eastern Standard Time"},
        {earlier, "ago", {}, us, tokyo, "5 min. ago"},
        {earlier, "ago", {}, de, tokyo, "vor 5 Min."},
        {5400, "duration", {}, de, tokyo, "1 Std., 30 Min."},
        {5400, "duration", {}, us, tokyo, "1h 30m"},
        {late, "offset", {text("Asia/Tokyo"), text("America/New_York")}, de, tokyo, "+14 Std."},
    };
    // The shared now is 09:25 that day, which would put these moments in the future. With 23:30 as
    // the current time, 23:25 is five minutes ago.
    const QDateTime lateNow = QDateTime::fromSecsSinceEpoch(qint64(at("2026-12-18T23:30:00Z")), QTimeZone::utc());
    // Returns an empty string on a match and a description otherwise. It makes no expectation
    // itself, so the threads below can collect failures and leave the reporting to the main
    // thread.
    const auto wrong = [&](size_t i) -> std::string {
        const auto& c = cases[i];
        const JSONValue result =
            Formatters::apply(c.value, Pipe(QString::fromLatin1(c.name), c.args), c.locale, c.zone, lateNow);
        if (result == c.out)
            return {};
        return std::string(c.name) + " case " + std::to_string(i) + ": " + result.plainText().toStdString();
    };
    constexpr size_t count = std::size(cases);
    // One thread, each round in another order, so that every case follows others of another
    // locale, zone or pattern.
    for (size_t round = 0; round < 4; ++round) {
        for (size_t k = 0; k < count; ++k) {
            // Odd rounds walk backwards from a shifted start. Even rounds step forward by round +
            // 1, so round 0 takes 0, 1, 2 and round 2 takes 2, 5, 8. A step of 3 reaches every row
            // only while count is not a multiple of 3: with the present 31 rows it does, but with
            // 33 it would visit 11 of them three times each.
            const size_t i = round % 2 ? count - 1 - (k + round) % count : (k * (round + 1) + round) % count;
            const std::string failure = wrong(i);
            EXPECT_TRUE(failure.empty()) << failure;
        }
    }
    // Two threads at once, in opposite orders.
    std::vector<std::string> failures[2];
    // Each thread appends only to its own list, chosen by side, so the lists need no lock. The
    // cases and lateNow are shared but only read.
    const auto runs = [&](int side) {
        for (int round = 0; round < 50; ++round) {
            for (size_t k = 0; k < count; ++k) {
                std::string failure = wrong(side == 0 ? k : count - 1 - k);
                if (!failure.empty())
                    failures[side].push_back(std::move(failure));
            }
        }
    };
    std::thread first(runs, 0);
    std::thread second(runs, 1);
    // Both joins have to come before the lists are read below, as the threads may still be
    // appending until then.
    first.join();
    second.join();
    // The message is built only when the expectation fails, so front() is not reached for an empty
    // list.
    for (const std::vector<std::string>& side : failures)
        EXPECT_TRUE(side.empty()) << side.size() << " wrong, first " << side.front();
}

TEST(DatePipes, HoursOffsetsAndZones)
{
    const QTimeZone kolkata("Asia/Kolkata");
    // "hour" is rounded to two decimals and leaves the seconds out: 14:20 gives 14 + 20/60 =
    // 14.33, and 23:59:59 gives 23.98, where counting the seconds would round to 24. "offset" is
    // the first zone minus the second, and the scope zone stands in for a missing second one.
    check({
        {"2026-12-18T14:30:00Z", "hour", {}, us, 14.5},
        {"2026-12-18T14:20:00Z", "hour", {}, us, 14.33},
        {"2026-12-18T09:45:00Z", "hour", {}, us, 9.75},
        {"2026-12-18T23:59:59Z", "hour", {}, us, 23.98},
        {"2026-12-18T00:00:00Z", "hour", {}, us, 0},
        {"2026-12-18T00:00:00Z", "hour", {text("Asia/Kolkata")}, us, 5.5},
        {moment, "hour", {text("Nowhere")}, us, JSONValue()},
        {moment, "offset", {text("Asia/Kolkata"), text("UTC")}, us, "+5h 30m"},
        {moment, "offset", {text("UTC"), text("Asia/Kolkata")}, us, "-5h 30m"},
        {moment, "offset", {}, us, "0h"},
        {moment, "offset", {text("Nowhere")}, us, JSONValue()},
        // Summer time in New York counts at the moment it is asked about.
        {"2026-07-01T12:00:00Z", "offset", {text("America/New_York")}, us, "-4h"},
        {moment, "offset", {text("America/New_York")}, us, "-5h"},
        {moment, "zone", {text("Asia/Tokyo"), text("city")}, us, "Tokyo"},
        {moment, "zone", {text("Nowhere")}, us, JSONValue()},
        // Zones of the system's database that its list of countries' zones leaves out: the Etc
        // zones (whose sign is the opposite of the offset), old names kept as links, rule zones.
        {moment, "offset", {text("Etc/GMT+5")}, us, "-5h"},
        {moment, "offset", {text("Etc/UTC")}, us, "0h"},
        {moment, "offset", {text("GMT")}, us, "0h"},
        {moment, "offset", {text("US/Pacific")}, us, "-8h"},
        {"2026-07-01T12:00:00Z", "offset", {text("EST5EDT")}, us, "-4h"},
        {"2026-12-18T00:00:00Z", "hour", {text("Etc/GMT-14")}, us, 14},
        {moment, "zone", {text("US/Pacific"), text("city")}, us, "Pacific"},
    });
    // offset:'UTC' in a zone ahead of UTC.
    EXPECT_EQ(run(moment, "offset", {text("UTC")}, us, QTimeZone("Europe/Athens")), JSONValue("-2h"));
    EXPECT_EQ(run(moment, "offset", {text("UTC")}, us, kolkata), JSONValue("-5h 30m"));
    // A scope zone that is only an offset from UTC, which ICU has no name for.
    const QTimeZone ahead(19800);
    // 19800 seconds are 5 hours 30 minutes, so 09:25 UTC becomes 14:55, and as an hour 14 + 55/60
    // = 14.92.
    EXPECT_EQ(run(moment, "time", {}, us, ahead), JSONValue("2:55\u202fPM"));
    EXPECT_EQ(run(moment, "hour", {}, us, ahead), JSONValue(14.92));
    EXPECT_EQ(run("2026-12-18T20:00:00Z", "date", {text("iso")}, us, ahead), JSONValue("2026-12-19"));
    // Local midnight on the 18th lies 5 hours 30 minutes before UTC midnight, at 18:30 on the
    // 17th.
    EXPECT_EQ(run(moment, "start", {text("day")}, us, ahead), JSONValue(at("2026-12-17T18:30:00Z")));
}

TEST(DatePipes, RelativeTimesTimersAndLengths)
{
    // A moment already past counts down to "0:00", while an input that is no moment gives an empty
    // text. The "short" form keeps the two largest parts, so 2 days, 3 hours and 5 minutes become
    // "2d 3h". For "seconds" a bare number means minutes, so 25 gives 1500, and "rest" returns the
    // words left after the time is taken out, with runs of spaces closed up, or null if nothing is
    // left.
    check({
        {"2026-12-18T09:20:00Z", "ago", {}, us, "5 min. ago"},
        {"later", "ago", {}, us, "later"},
        {"2026-12-18T09:26:05Z", "until", {}, us, "1:05"},
        {"2026-12-18T09:26:04.2Z", "until", {}, us, "1:05"}, // rounded up to a whole second
        {"2026-12-20T12:30:00Z", "until", {}, us, "2d 03:05:00"},
        {"2026-12-20T12:30:00Z", "until", {text("short")}, us, "2d 3h"},
        {"2026-12-01T00:00:00Z", "until", {}, us, "0:00"},
        {"whenever", "until", {}, us, ""},
        {0, "until", {}, us, ""},
        {90, "duration", {}, us, "1m 30s"},
        {90, "duration", {text("signed")}, us, "+1m 30s"},
        {-90, "duration", {text("signed")}, us, "-1m 30s"},
        {90, "duration", {text("clock")}, us, "1:30"},
        {"5400", "duration", {}, de, "1 Std., 30 Min."},
        {"long", "duration", {}, us, "long"},
        {"tea 3 min", "seconds", {}, us, 180},
        {"tea 3 min", "seconds", {text("rest")}, us, "tea"},
        {"25", "seconds", {}, us, 1500},
        {"just   words  here", "seconds", {}, us, JSONValue()},
        {"just   words  here", "seconds", {text("rest")}, us, "just words here"},
        {"5m", "seconds", {text("rest")}, us, JSONValue()},
        {25, "seconds", {}, us, 1500},
    });
    EXPECT_TRUE(run(JSONValue(), "until").isNull()); // the null rule comes first
}

// A moment past the range of calendars (8.64e15 milliseconds either side of 1970) shows as the
// nearest one the pipes can write; the timer text stops at 10^12 seconds.
TEST(DatePipes, FarMomentsShowAsTheNearestMomentWritten)
{
    // The timer's limit of 10^12 seconds is 11574074 days and 6400 seconds, hence 01:46:40. The
    // calendar's limit falls on midnight UTC, hence 12:00 AM. The "ago" texts count years of 365
    // days and drop the fraction: 8.64e12 seconds less the 1797585900 of now is 273915.6 such
    // years, and 274029.6 on the other side.
    const JSONValue far(1e300), farText("1e300"), past(-1e300);
    check({
        {far, "until", {}, us, "11574074d 01:46:40"},
        {far, "until", {text("short")}, us, "11574074d 1h"},
        {farText, "until", {}, us, "11574074d 01:46:40"},
        {9e15, "until", {}, us, "11574074d 01:46:40"}, // just past the range, in milliseconds
        {"inf", "until", {text("short")}, us, "11574074d 1h"},
        {far, "date", {text("iso")}, us, "275760-09-13"},
        {far, "date", {}, us, "Sep 13, 275760"},
        {farText, "date", {text("year")}, us, "275760"},
        {past, "date", {text("iso")}, us, "-271821-04-20"},
        {far, "ago", {}, us, "in 273,915 yr."},
        {past, "ago", {}, us, "274,029 yr. ago"},
        {far, "time", {}, us, "12:00\u202fAM"},
        // Not a number of any size: no moment.
        {"nan", "date", {}, us, "nan"},
        {"nan", "until", {}, us, ""},
    });
}

// Days are read and written in one calendar, the proleptic Gregorian one of ISO 8601, so a day
// before 1582 stays the day it was.
TEST(DatePipes, DaysKeepTheirDateBefore1582)
{
    // A calendar that switches to Julian days before 1582 would be five days off in 987: 1 June
    // would be written as 27 May. The rows on 2 January catch this in the year as well, since that
    // day would become 28 December 986.
    check({
        {"0987-06-01", "date", {text("iso"), text("UTC")}, us, "0987-06-01"},
        {"0987-06-01", "date", {text("iso")}, us, "0987-06-01"},
        {"0987-06-01T12:00:00Z", "date", {text("iso")}, us, "0987-06-01"},
        {"1582-10-10", "date", {text("iso")}, us, "1582-10-10"}, // a day the Julian change skipped
        {"0000-03-01", "date", {text("iso")}, us, "0000-03-01"},
        {"0987-06-01", "date", {}, us, "Jun 1, 987"},
        {"0987-06-01", "date", {text("day")}, us, "Fri, Jun 1"},
        {"0987-01-02", "date", {text("year")}, us, "987"},
        {"0987-01-02", "start", {text("year")}, us, at("0987-01-01T00:00:00Z")},
    });
}

TEST(CalendarPeriods, StartOfEachUnit)
{
    const QTimeZone berlin("Europe/Berlin");
    // Sunday 13 December opens a US week but closes a German one, so the German start goes back to
    // Monday the 7th. In Berlin 23:45 UTC is already 00:45 on the 19th, whose midnight is 23:00
    // UTC on the 18th. Units are matched by exact case, so "Month" gives null just as the unknown
    // unit "hour" does.
    const struct {
        const char* date;
        const char* unit;
        QLocale locale;
        QTimeZone zone;
        JSONValue out;
    } cases[] = {
        {"2026-12-18T15:45:00Z", "day", us, QTimeZone::utc(), at("2026-12-18T00:00:00Z")},
        {"2026-12-18T23:45:00Z", "day", us, berlin, at("2026-12-18T23:00:00Z")},
        {"2026-02-20T10:00:00Z", "month", us, QTimeZone::utc(), at("2026-02-01T00:00:00Z")},
        {"2026-05-20T10:00:00Z", "quarter", us, QTimeZone::utc(), at("2026-04-01T00:00:00Z")},
        {"2026-05-20T10:00:00Z", "year", us, QTimeZone::utc(), at("2026-01-01T00:00:00Z")},
        {"2026-05-20T10:00:00Z", "year", us, berlin, at("2025-12-31T23:00:00Z")},
        {"2026-12-16T10:00:00Z", "week", us, QTimeZone::utc(), at("2026-12-13T00:00:00Z")},
        {"2026-12-16T10:00:00Z", "week", de, QTimeZone::utc(), at("2026-12-14T00:00:00Z")},
        {"2026-12-13T10:00:00Z", "week", de, QTimeZone::utc(), at("2026-12-07T00:00:00Z")},
        {"2026-01-01T10:00:00Z", "week", tr, QTimeZone::utc(), at("2025-12-29T00:00:00Z")},
        {"2026-12-16T10:00:00Z", "Month", us, QTimeZone::utc(), JSONValue()},
        {"2026-12-16T10:00:00Z", "hour", us, QTimeZone::utc(), JSONValue()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.date) + " " + c.unit);
        EXPECT_EQ(Formatters::periodStart(at(c.date), QString::fromLatin1(c.unit), c.locale, c.zone), c.out);
    }
    // Through the pipe: the zone argument, and the value back without a unit.
    EXPECT_EQ(run(moment, "start", {text("day"), text("Asia/Tokyo")}), JSONValue(at("2026-12-18T15:00:00Z") - 86400));
    EXPECT_EQ(run(moment, "start", {}), moment);
    EXPECT_TRUE(run(moment, "start", {text("day"), text("Nowhere")}).isNull());
}

TEST(CalendarPeriods, HowFarThrough)
{
    const QTimeZone berlin("Europe/Berlin");
    // Without a form the result is the fraction of the period gone by. "day" counts from 1, "days"
    // is the length, and "left" leaves out the current day: 10 April gives 10, 30 and 20. These
    // forms count calendar days, while the fraction uses elapsed time, so 13:00 in Berlin on the
    // short day is 12 hours out of 23. The unit "day" has no "left" form and gives null.
    const struct {
        const char* date;
        const char* unit;
        std::optional<QString> form;
        QLocale locale;
        QTimeZone zone;
        JSONValue out;
    } cases[] = {
        {"2026-12-18T06:00:00Z", "day", std::nullopt, us, QTimeZone::utc(), 0.25},
        {"2026-03-01T00:00:00Z", "month", std::nullopt, us, QTimeZone::utc(), 0},
        {"2026-04-10T12:00:00Z", "month", "day", us, QTimeZone::utc(), 10},
        {"2026-04-10T12:00:00Z", "month", "days", us, QTimeZone::utc(), 30},
        {"2026-04-10T12:00:00Z", "month", "left", us, QTimeZone::utc(), 20},
        {"2026-04-30T23:00:00Z", "month", "left", us, QTimeZone::utc(), 0},
        {"2024-02-10T12:00:00Z", "month", "days", us, QTimeZone::utc(), 29},
        {"2024-02-10T12:00:00Z", "quarter", "days", us, QTimeZone::utc(), 91},
        {"2026-12-19T12:00:00Z", "week", "left", us, QTimeZone::utc(), 0}, // Saturday, a US week's last day
        {"2026-12-20T12:00:00Z", "week", "left", de, QTimeZone::utc(), 0}, // Sunday, a German week's last day
        {"2026-12-31T12:00:00Z", "year", "day", us, QTimeZone::utc(), 365},
        {"2026-12-18T06:00:00Z", "day", "left", us, QTimeZone::utc(), JSONValue()},
        {"2026-12-18T06:00:00Z", "month", "hours", us, QTimeZone::utc(), JSONValue()},
        {"2026-12-18T06:00:00Z", "hour", std::nullopt, us, QTimeZone::utc(), JSONValue()},
        // 29 March 2026 has 23 hours in Berlin: a day still, and real seconds for the fraction.
        {"2026-03-29T11:00:00Z", "day", std::nullopt, us, berlin, 12.0 / 23},
        {"2026-03-29T11:00:00Z", "month", "day", us, berlin, 29},
        {"2026-03-29T11:00:00Z", "month", "left", us, berlin, 2},
        {"2026-10-25T11:00:00Z", "month", "days", us, berlin, 31},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.date) + " " + c.unit + " " + c.form.value_or("-").toStdString());
        const JSONValue result = Formatters::through(at(c.date), QString::fromLatin1(c.unit), c.form, c.locale, c.zone);
        // An expected 0 is still a number and takes the first branch. There a result that is no
        // number is replaced by -1, which fails because no row expects a negative value. The
        // tolerance is for fractions such as 12/23.
        if (const auto expected = c.out.numberValue())
            EXPECT_NEAR(result.numberValue().value_or(-1), *expected, 1e-9);
        else
            EXPECT_TRUE(result.isNull()) << result.plainText().toStdString();
    }
    // The pipe reads no zone argument: a third argument is never a zone.
    EXPECT_EQ(run(moment, "through", {text("month"), text("day"), text("Asia/Tokyo")}), JSONValue(18));
    EXPECT_EQ(run(moment, "through", {}), moment);
}

} // namespace merrowby

namespace merrowby {

// Each side of every clock change of 2026 in a few zones, as the system's zdump reports it:
// the offset and the hour of day the pipes give must be the ones in force at that second.
TEST(DatePipes, ClockChangesAsZdumpReportsThem)
{
    // Lord Howe Island moves its clocks by half an hour and not a whole one, which tests the
    // minutes of the offset. Kolkata keeps one offset all year.
    const QStringList zones{"America/New_York", "Europe/Berlin", "Australia/Lord_Howe", "America/Santiago",
                            "Asia/Kolkata"};
    QProcess zdump;
    zdump.start(QStringLiteral("zdump"), QStringList{"-v", "-c", "2026,2027"} + zones);
    // False both when zdump cannot be started and when it takes longer than ten seconds. Either
    // way the test stops here, as there would be nothing to compare with.
    ASSERT_TRUE(zdump.waitForFinished(10000));
    const QStringList lines = QString::fromUtf8(zdump.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // "Zone  Sun Mar  8 06:59:59 2026 UT = Sun Mar  8 01:59:59 2026 EST isdst=0 gmtoff=-18000"
    static const QRegularExpression line(QStringLiteral(
        R"(^(\S+)\s+\w+ (\w+)\s+(\d+) (\d\d:\d\d:\d\d) (\d+) UT = \w+ \w+\s+\d+ (\d\d):(\d\d):\d\d \d+ .* gmtoff=(-?\d+)$)"));
    int seen = 0;
    for (const QString& entry : lines) {
        const QRegularExpressionMatch match = line.match(entry);
        // Lines of another shape are passed over without a failure, which is why the matches are
        // counted and checked at the end.
        if (!match.hasMatch())
            continue;
        ++seen;
        // Puts the captured parts in the order of the format, for example "Mar 8 2026 06:59:59".
        const QDateTime utc = QDateTime::fromString(match.captured(2) + u' ' + match.captured(3) + u' '
                                                        + match.captured(5) + u' ' + match.captured(4),
                                                    QStringLiteral("MMM d yyyy HH:mm:ss"));
        // The parsed value carries the zone of the machine running the test, so its date and time
        // are taken out and set again as UTC. Converting it directly would shift the moment by
        // that machine's own offset.
        const JSONValue at(double(QDateTime(utc.date(), utc.time(), QTimeZone::utc()).toSecsSinceEpoch()));
        const QByteArray zone = match.captured(1).toUtf8();
        const int offset = match.captured(8).toInt();
        SCOPED_TRACE(entry.toStdString());
        // durationText gets the size without the sign, so the sign is put in front here: -18000
        // becomes "-5h". Zero has no sign and is handled apart as "0h".
        const QString sign = offset > 0 ? QStringLiteral("+") : QStringLiteral("-");
        const JSONValue expected =
            offset == 0 ? JSONValue("0h") : JSONValue(sign + Formatters::durationText(std::abs(offset), us));
        EXPECT_EQ(run(at, "offset", {PipeArg::string(QString::fromUtf8(zone)), text("UTC")}), expected);
        const int hour = match.captured(6).toInt();
        const int minute = match.captured(7).toInt();
        // Follows the pipe's own rounding from the local clock zdump printed: 01:59:59 gives 1 +
        // round(98.33) / 100 = 1.98, with the seconds left out.
        EXPECT_EQ(run(at, "hour", {PipeArg::string(QString::fromUtf8(zone))}),
                  JSONValue(hour + std::round(minute / 60.0 * 100) / 100));
    }
    // Four of the zones change their clocks twice in the year, and zdump prints the second before
    // and the second of each change: 4 * 2 * 2 = 16. Without this a change in zdump's output
    // format would let the test pass with nothing compared.
    EXPECT_GE(seen, 16);
}

} // namespace merrowby
