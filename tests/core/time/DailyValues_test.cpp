#include "core/time/DailyValues.h"
#include "tests/core/TestJson.h"

#include <QDateTime>
#include <gtest/gtest.h>

#include <limits>

namespace merrowby {

namespace {

const QTimeZone utc = QTimeZone::utc();
const QTimeZone berlin("Europe/Berlin");

TimeMath::Calendar calendarOf(const char* locale, const QTimeZone& zone = utc,
                              std::optional<QString> start = std::nullopt)
{
    return TimeMath::calendar(start, zone, QLocale(QString::fromLatin1(locale)));
}

Instant at(int year, int month, int day, int hour = 0, int minute = 0, const QTimeZone& zone = utc)
{
    return double(QDateTime(QDate(year, month, day), QTime(hour, minute), zone).toSecsSinceEpoch());
}

QString dayText(Instant instant, const QTimeZone& zone = utc)
{
    return QDateTime::fromSecsSinceEpoch(qint64(instant), zone).toString(QStringLiteral("ddd yyyy-MM-dd HH:mm"));
}

JSONArray list(const char* json)
{
    return *TestJson::json(json).arrayValue();
}

TimeMath::Event event(Instant start, std::optional<Instant> end)
{
    TimeMath::Event made;
    made.start = start;
    made.end = end;
    return made;
}

} // namespace

TEST(DailyValuesTest, ItemsAddToTheirDays)
{
    const TimeMath::Calendar calendar = calendarOf("en_GB");
    // Objects add their value; bare dates 1; an object without a date or with an unreadable
    // one is skipped, while a text value adds 0 and still makes its day.
    const TimeMath::DayValues sums = TimeMath::dailyValues(list(R"([
        {"date": "2024-03-04", "value": 2}, {"date": "2024-03-04T18:00:00Z", "value": 3}, "2024-03-04",
        {"value": 9}, {"date": "never", "value": 9}, "someday", 17,
        {"date": "2024-03-05", "value": "7"}, {"date": "2024-03-06", "value": null}, {"date": "2024-03-06"},
        {"date": "2024-03-07", "value": true}, {"date": "2024-03-07", "value": false},
        {"date": "2024-03-08", "value": 2.5}, {"date": "2024-03-08", "value": [1]},
        {"date": 1710028800, "value": -4}, 1710028800000
    ])"),
                                                           calendar);
    // 17 is a moment too: 17 seconds into 1970.
    const TimeMath::DayValues expected{{at(1970, 1, 1), 1},  {at(2024, 3, 4), 6}, {at(2024, 3, 5), 0},
                                       {at(2024, 3, 6), 2},  {at(2024, 3, 7), 1}, {at(2024, 3, 8), 2.5},
                                       {at(2024, 3, 10), -3}};
    EXPECT_EQ(sums, expected);

    // Two instants on one Berlin day that fall on two UTC days add to that one day.
    const TimeMath::DayValues local =
        TimeMath::dailyValues(list(R"(["2024-03-04T23:30:00Z", "2024-03-05T12:00:00Z"])"), calendarOf("de_DE", berlin));
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(dayText(local.begin()->first, berlin), "Tue 2024-03-05 00:00");
    EXPECT_EQ(local.begin()->second, 2);
}

TEST(DailyValuesTest, HeatmapWeeksEndWithTodaysWeek)
{
    const TimeMath::Calendar monday = calendarOf("en_GB", utc, QString("monday"));
    // Wednesday 6 March 2024, one day asked: this week alone, Thursday on in the future.
    {
        const auto weeks =
            TimeMath::heatmap({{at(2024, 3, 4), 1}, {at(2024, 3, 8), 9}}, 1, std::nullopt, at(2024, 3, 6, 15), monday);
        ASSERT_EQ(weeks.size(), 1u);
        ASSERT_EQ(weeks[0].size(), 7u);
        EXPECT_EQ(dayText(weeks[0].front().date), "Mon 2024-03-04 00:00");
        EXPECT_EQ(dayText(weeks[0].back().date), "Sun 2024-03-10 00:00");
        for (int d = 0; d < 7; ++d)
            EXPECT_EQ(weeks[0][size_t(d)].future, d > 2) << d;
        // The future Friday's 9 neither shows nor raises the scale.
        EXPECT_EQ(weeks[0][0].level, 1);
        EXPECT_EQ(weeks[0][4].value, 9);
        EXPECT_EQ(weeks[0][4].level, 0);
    }
    // 91 days on the week's first day: 13 whole weeks before this one.
    {
        const auto weeks = TimeMath::heatmap({}, 91, std::nullopt, at(2024, 3, 4, 9), monday);
        ASSERT_EQ(weeks.size(), 14u);
        EXPECT_EQ(dayText(weeks.front().front().date), "Mon 2023-12-04 00:00");
        EXPECT_EQ(dayText(weeks.back().front().date), "Mon 2024-03-04 00:00");
    }
    // Sunday first in a US calendar: the week of Wednesday 6 March starts on Sunday the 3rd.
    {
        const auto weeks = TimeMath::heatmap({}, 91, std::nullopt, at(2024, 3, 6), calendarOf("en_US"));
        ASSERT_EQ(weeks.size(), 14u);
        EXPECT_EQ(dayText(weeks.back().front().date), "Sun 2024-03-03 00:00");
    }
    // Across the spring change in Berlin every day is keyed by its midnight there.
    {
        const TimeMath::Calendar local = calendarOf("de_DE", berlin);
        const auto weeks = TimeMath::heatmap({}, 14, std::nullopt, at(2024, 4, 2, 12, 0, berlin), local);
        ASSERT_EQ(weeks.size(), 3u);
        for (const auto& week : weeks)
            for (const TimeMath::Day& day : week)
                EXPECT_TRUE(dayText(day.date, berlin).endsWith("00:00")) << dayText(day.date, berlin).toStdString();
    }
}

TEST(DailyValuesTest, WeeksAreCountedWithChecks)
{
    const struct {
        long long days;
        int intoWeek;
        long long weeks;
    } cases[] = {
        {1, 3, 1},
        {3, 3, 1},
        {4, 3, 2},
        {91, 1, 14},
        {91, 3, 14},
        {91, 7, 13},
        {0, 1, 1},
        {-5, 4, 1},
        {3660, 1, 524},
        {3660, 7, 523},
        {1'000'000, 1, 524},
        {std::numeric_limits<long long>::max(), 1, 524},
        {std::numeric_limits<long long>::min(), 1, 1},
        {10, 0, 3},
        {10, 99, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TimeMath::heatmapWeeks(c.days, c.intoWeek), c.weeks) << c.days << " " << c.intoWeek;

    // A document asking for a billion days gets ten years of weeks, not a frozen program.
    const auto weeks =
        TimeMath::heatmap({}, 1'000'000'000, std::nullopt, at(2024, 3, 4), calendarOf("en_GB", utc, QString("monday")));
    EXPECT_EQ(weeks.size(), 524u);
}

TEST(DailyValuesTest, LevelsAgainstTheScale)
{
    const TimeMath::Calendar monday = calendarOf("en_GB", utc, QString("monday"));
    const Instant friday = at(2024, 3, 8);
    const TimeMath::DayValues values{
        {at(2024, 3, 4), 0}, {at(2024, 3, 5), 5}, {at(2024, 3, 6), 10}, {at(2024, 3, 7), -2}, {at(2024, 3, 9), 50}};
    const auto levels = [&](std::optional<double> max) {
        std::vector<double> out;
        for (const TimeMath::Day& day : TimeMath::heatmap(values, 7, max, friday, monday).back())
            out.push_back(day.level);
        return out;
    };
    EXPECT_EQ(levels(std::nullopt), (std::vector<double>{0, 0.5, 1, 0, 0, 0, 0}));
    EXPECT_EQ(levels(20), (std::vector<double>{0, 0.25, 0.5, 0, 0, 0, 0}));
    EXPECT_EQ(levels(4), (std::vector<double>{0, 1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(levels(0), (std::vector<double>(7, 0)));
    EXPECT_EQ(levels(-3), (std::vector<double>(7, 0)));
}

TEST(DailyValuesTest, YearCounts)
{
    const TimeMath::Calendar calendar = calendarOf("en_GB");
    const std::vector<TimeMath::Event> events{
        event(at(2024, 5, 1, 22), at(2024, 5, 2, 2)),   // over midnight: both days
        event(at(2024, 5, 3, 9), at(2024, 5, 4)),       // ends at midnight: not the 4th
        event(at(2024, 5, 3, 12), std::nullopt),        // no end: once, on its day
        event(at(2024, 12, 31, 20), at(2025, 1, 2, 8)), // over New Year's Eve: 31 December only
        event(at(2023, 12, 30, 10), at(2024, 1, 1, 9)), // from last year: 1 January only
        event(at(2023, 6, 1), std::nullopt),            // an earlier year, no end: nowhere
        event(at(2025, 1, 1), at(2025, 1, 3)),          // next year: nowhere
    };
    const std::map<Instant, int> counts = TimeMath::yearCounts(events, at(2024, 7, 15), calendar);
    const std::map<Instant, int> expected{
        {at(2024, 1, 1), 1}, {at(2024, 5, 1), 1}, {at(2024, 5, 2), 1}, {at(2024, 5, 3), 2}, {at(2024, 12, 31), 1}};
    EXPECT_EQ(counts, expected);

    // A year-long event counts on every day of a leap year, and nothing more.
    const std::map<Instant, int> long_ =
        TimeMath::yearCounts({event(at(2000, 1, 1), at(3000, 1, 1))}, at(2024, 2, 1), calendar);
    EXPECT_EQ(long_.size(), 366u);
}

} // namespace merrowby
