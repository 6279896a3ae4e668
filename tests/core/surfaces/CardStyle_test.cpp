#include "core/expr/Scope.h"
#include "core/surfaces/CardStyle.h"
#include "tests/core/TestJson.h"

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

TEST(CardStyleTest, ReadableAndTileText)
{
    using Text = std::optional<QString>;
    EXPECT_EQ(CardStyle::readableText("teal", Text("teal")), "white"); // neither light nor dark
    EXPECT_EQ(CardStyle::readableText("yellow", Text("white")), "black");
    EXPECT_EQ(CardStyle::readableText("blue", Text("black")), "white");
    EXPECT_EQ(CardStyle::readableText("gray", Text("black")), "black");
    EXPECT_EQ(CardStyle::readableText("mint", Text("auto")), "black");
    EXPECT_EQ(CardStyle::readableText("red", std::nullopt), "white");

    struct Case {
        Text fill, text;
        bool inPoster;
        const char* expected;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, false, "white"},   {Text("white"), std::nullopt, false, "black"},
        {Text("yellow"), std::nullopt, false, "white"}, {Text("yellow"), std::nullopt, true, "black"},
        {Text("yellow"), Text("auto"), false, "black"}, {std::nullopt, Text("black"), false, "white"},
        {Text("green"), Text("pink"), false, "pink"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fill.value_or("-").toStdString() + " " + c.text.value_or("-").toStdString());
        EXPECT_EQ(CardStyle::tileText(c.fill, c.text, c.inPoster), c.expected);
    }
}

TEST(CardStyleTest, PosterLookOfCards)
{
    const JSONValue notPosters[] = {
        TestJson::json(R"({})"),
        TestJson::json(R"({"style": "poster"})"),
        TestJson::json(R"({"style": {"look": "Poster"}})"),
        TestJson::json(R"({"style": {}})"),
    };
    for (const JSONValue& card : notPosters) {
        EXPECT_FALSE(CardStyle::isPoster(&card)) << card.encoded().constData();
        EXPECT_EQ(CardStyle::poster(&card, Scope()), std::nullopt);
    }

    struct Case {
        const char* card;
        CardStyle expected;
    };
    const Case cases[] = {
        {R"({"style": {"look": "poster", "fill": "grey"}})", {"black", "white"}},
        {R"({"style": {"look": "poster", "fill": "yellow", "text_color": "white"}})", {"yellow", "black"}},
        {R"({"style": {"look": "poster", "fill": "blue", "text_color": "black"}})", {"blue", "white"}},
        {R"({"style": {"look": "poster", "fill": "gray", "text_color": "black"}})", {"gray", "black"}},
        // Read through bindings and trimmed; a text colour outside the list counts as none.
        {R"({"style": {"look": "poster", "fill": " {$hue} ", "text_color": "accent"}})", {"mint", "black"}},
    };
    const Scope scope({{"hue", "mint"}}, QLocale::c(), QTimeZone::utc(), QDateTime::fromSecsSinceEpoch(0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.card);
        const JSONValue card = TestJson::json(c.card);
        EXPECT_TRUE(CardStyle::isPoster(&card));
        EXPECT_EQ(CardStyle::poster(&card, scope), c.expected);
    }
}

} // namespace
} // namespace merrowby
