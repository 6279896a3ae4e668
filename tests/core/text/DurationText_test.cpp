/*
 * Feeds short typed texts to DurationText::read and checks the seconds it adds up and the words it
 * leaves over. Both results are compared in each row, so a length that is missed also shows up in
 * the rest. The seconds are optional, which keeps "no length here" apart from a length of zero.
 */
#include "core/text/DurationText.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

struct Case {
    const char* text;
    std::optional<double> seconds;
    const char* rest;
};

} // namespace

TEST(DurationText, ReadsLengthsAndKeepsTheOtherWords)
{
    // A bare number counts as minutes, but joined after a unit it takes the next smaller one:
    // "1h30" is 3600 + 1800 = 5400 and "10m30" is 600 + 30 = 630. Fractions end as whole seconds
    // (0.01 min is 0.6 s, read as 1), and 2500 hours is held to 8640000.
    const Case cases[] = {
        {"", std::nullopt, ""},
        {"   ", std::nullopt, ""},
        {"hello", std::nullopt, "hello"},
        {"25", 1500, ""},
        {"0", 0, ""},
        {"25 min", 1500, ""},
        {"25 MIN,", 1500, ""},
        {"1.5 hours", 5400, ""},
        {"2 h 30 m", 9000, ""},
        {"5 5", 600, ""},
        {"tea 3 min", 180, "tea"},
        {"min", std::nullopt, "min"},
        {"Pasta 10m, sauce 5m", 900, "Pasta sauce"},
        {"1:30", 90, ""},
        {"25:00", 1500, ""},
        {"1:30:00", 5400, ""},
        {"1:30.", 90, ""},
        {"1:5", std::nullopt, "1:5"},
        {"1:60 1::30 1:2:3:4", std::nullopt, "1:60 1::30 1:2:3:4"},
        {".5 h", 18000, ""},
        {"0.01 min", 1, ""},
        {"2.5 s", 3, ""},
        {"2500 hours", 8640000, ""},
        {"a   b\t\n5m", 300, "a b"},
        {"90s", 90, ""},
        {"1h30m", 5400, ""},
        {"1.5h", 5400, ""},
        {"2hrs30mins", 9000, ""},
        {"1h30", 5400, ""},
        {"10m30", 630, ""},
        {"1m30s", 90, ""},
        {"30s5 5x h5 1h-2m", std::nullopt, "30s5 5x h5 1h-2m"},
        {"1234567890", std::nullopt, "1234567890"}, // ten digits is no number
        {"1.2.3 min", std::nullopt, "1.2.3 min"},
        {"5 min 5", 600, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const DurationText::Read read = DurationText::read(QString::fromUtf8(c.text));
        EXPECT_EQ(read.seconds, c.seconds);
        EXPECT_EQ(read.rest, QString::fromUtf8(c.text).isEmpty() ? QString() : QString::fromUtf8(c.rest));
    }
}

} // namespace merrowby
