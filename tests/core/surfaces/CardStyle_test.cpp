#include "core/surfaces/CardStyle.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

TEST(CardStyleTest, HardToReadAndAutoText)
{
    struct Case {
        const char* fill;
        const char* text;
        bool hard;
    };
    const Case cases[] = {
        {"red", "red", true},     {"yellow", "white", true},  {"white", "white", true},  {"accent", "black", true},
        {"bad", "black", true},   {"green", "white", false},  {"green", "black", false}, {"yellow", "black", false},
        {"blue", "white", false}, {"Yellow", "white", false}, // names are compared exactly
        {"teal", "auto", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CardStyle::hardToRead(c.fill, c.text), c.hard) << c.fill << " " << c.text;

    EXPECT_EQ(CardStyle::autoText("mint"), "black");
    EXPECT_EQ(CardStyle::autoText("cyan"), "black");
    EXPECT_EQ(CardStyle::autoText("blue"), "white");
    EXPECT_EQ(CardStyle::autoText("teal"), "white");
}

} // namespace
} // namespace merrowby
