#include "core/pipes/Formatters.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

const QLocale us(QLocale::English, QLocale::UnitedStates);
constexpr double july = 1720000000;    // 2024-07-03
constexpr double january = 1704100000; // 2024-01-01

QString flagOf(const char* code)
{
    return Formatters::flag(QString::fromUtf8(code)).value_or(QStringLiteral("none"));
}

} // namespace

// Expected names are ICU 72's en-US data (checked with PyICU).
TEST(ZoneText, Forms)
{
    const struct {
        const char* zone;
        double at;
        const char* form;
        const char* expected;
    } cases[] = {
        {"America/Indiana/Indianapolis", july, "city", "Indianapolis"},
        {"Europe/Isle_of_Man", july, "city", "Isle of Man"},
        {"America/Argentina/Buenos_Aires", july, "city", "Buenos Aires"},
        {"UTC", july, "city", "UTC"},
        {"Etc/GMT+5", july, "city", "GMT-5"},
        {"Europe/Paris", july, "name", "Central European Summer Time"},
        {"Europe/Paris", january, "name", "Central European Standard Time"},
        {"Etc/GMT+5", july, "name", "Etc/GMT+5"}, // no long name: the identifier
        {"America/Los_Angeles", july, "short", "PDT"},
        {"America/Los_Angeles", january, "short", "PST"},
        {"Europe/Paris", july, "short", "GMT+2"},
        {"Asia/Kolkata", july, "short", "GMT+5:30"},
        {"America/Los_Angeles", july, "long", "PDT"}, // not a form: the short one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.zone << " " << c.form);
        EXPECT_EQ(Formatters::zoneText(QTimeZone(c.zone), c.at, c.form, us), c.expected);
    }
}

TEST(Flag, TwoLettersOnly)
{
    EXPECT_EQ(flagOf("us"), "🇺🇸");
    EXPECT_EQ(flagOf(" US "), "🇺🇸");
    EXPECT_EQ(flagOf("gb"), "🇬🇧");
    EXPECT_EQ(flagOf("ß"), "🇸🇸"); // upper-cases to SS
    for (const char* none : {"USA", "U", "U1", "", "é", "\tu\ns"})
        EXPECT_EQ(flagOf(none), "none") << none;
}

TEST(Ago, ShortNumericTexts)
{
    const double now = 1700000000;
    const struct {
        double offset;
        const char* expected;
    } cases[] = {
        {-5, "now"},
        {9.9, "now"},
        {-10, "10 sec. ago"},
        {-90, "1 min. ago"},
        {86400, "in 1 day"},
        {-86400 * 2, "2 days ago"},
        {3 * 3600, "in 3 hr."},
        {-86400 * 14, "2 wk. ago"},
        {86400 * 400, "in 1 yr."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(Formatters::ago(now + c.offset, now, us), c.expected);
    }
}

TEST(DayText, CalendarDayOfTheZone)
{
    // 2023-12-31T23:30:00Z is already 1 January in Tokyo.
    EXPECT_EQ(Formatters::dayText(1704065400, QTimeZone("Asia/Tokyo")), "2024-01-01");
    EXPECT_EQ(Formatters::dayText(1704065400, QTimeZone::utc()), "2023-12-31");
    EXPECT_EQ(Formatters::dayText(-31006195200, QTimeZone::utc()).left(5), "0987-");
    EXPECT_EQ(Formatters::dayText(-31610000000, QTimeZone::utc()).left(5), "0968-");
    EXPECT_EQ(Formatters::dayText(1704065400, QTimeZone("Mars/Base")), "2023-12-31"); // read in UTC
    // A moment no calendar holds falls back to 1970-01-01.
    EXPECT_EQ(Formatters::dayText(1e300, QTimeZone::utc()), "1970-01-01");
}

} // namespace merrowby
