/*
 * Compares the seconds since 1970 that Formatters::readDate and TimeMath::date get from JSON
 * texts. The first test fixes which numbers and strings count as a moment and which give an empty
 * result. The second reads similar texts against Tokyo, where a bare day becomes its local start
 * while numbers and ISO texts with an offset keep their moment.
 */
#include "core/time/Instant.h"
#include "core/time/TimeMath.h"
#include "tests/core/TestJson.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

TEST(DatesTest, ReadDate)
{
    const double may1 = 1714521600; // 2024-05-01T00:00:00Z
    struct Case {
        const char* value;
        std::optional<double> seconds;
    };
    // Each value is JSON, so a string carries its own escaped quotes. 1714521600000 lies above
    // 1e11 and is read as milliseconds, giving 1714521600. 11:30 at +02:00 is 09:30 UTC, the same
    // 34200 seconds past midnight as the Z form.
    const Case cases[] = {
        {"1714521600", may1},
        {"\" 1714521600 \"", may1},
        {"1714521600000", may1},
        {"100000000000", 1e11}, // exactly 1e11 is still seconds
        {"-5.5", -5.5},
        {"\"0x10\"", 16},
        {"\"2024-05-01\"", may1},
        {"\"2024-05-01T09:30:00Z\"", may1 + 9.5 * 3600},
        {"\"2024-05-01 09:30:00\"", may1 + 9.5 * 3600},
        {"\"2024-05-01T09:30:00.250Z\"", may1 + 9.5 * 3600 + 0.25},
        {"\"2024-05-01T11:30:00+02:00\"", may1 + 9.5 * 3600},
        {"\"2024-05-01 09:30\"", std::nullopt},
        {"\"2024-05-01T09:30:00\"", std::nullopt},
        {"\"2024-05-01x09:30:00\"", std::nullopt},
        {"\"2024-05-01\\n\"", std::nullopt},
        {"\"2024-02-30\"", std::nullopt},
        {"\"tomorrow\"", std::nullopt},
        {"\"nan\"", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
        {"[1]", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Formatters::readDate(json(c.value)), c.seconds) << c.value;
}

TEST(DatesTest, CalendarDaysInTheZone)
{
    const QTimeZone tokyo("Asia/Tokyo");
    // A day is its start in the zone; other forms read as moments.
    EXPECT_EQ(TimeMath::date(json("\" 2024-05-01 \""), tokyo).value_or(-1), 1714521600 - 9 * 3600);
    EXPECT_EQ(TimeMath::date(json("\"2024-5-1-x\""), tokyo), std::nullopt);
    // A month past December carries into the next year.
    EXPECT_EQ(TimeMath::date(json("\"2024-13-01\""), tokyo).value_or(-1), 1735657200); // 2025-01-01 in Tokyo
    EXPECT_EQ(TimeMath::date(json("1714521600"), tokyo).value_or(-1), 1714521600);
    // The Z already fixes the moment, so Tokyo shifts nothing: 1714521600 + 34200 = 1714555800.
    EXPECT_EQ(TimeMath::date(json("\"2024-05-01T09:30:00Z\""), tokyo).value_or(-1), 1714555800);
    EXPECT_EQ(TimeMath::date(json("{}"), tokyo), std::nullopt);
}

} // namespace
} // namespace merrowby
