#include "core/surfaces/Markup.h"

#include "tests/core/TestJson.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

TEST(MarkupTest, IDsAndBoundKeys)
{
    for (const char* id : {"markup", "sketch-2", "a", "a-"})
        EXPECT_TRUE(Markup::isID(id)) << id;
    for (const char* id : {"Markup", "2d", "", "my_sketch", "é"})
        EXPECT_FALSE(Markup::isID(id)) << id;
    EXPECT_TRUE(Markup::isID(QString(40, u'a')));
    EXPECT_FALSE(Markup::isID(QString(41, u'a')));

    struct Case {
        const char* part;
        std::optional<QString> key;
    };
    const Case cases[] = {
        {R"({"bind": "$sketch"})", "sketch"},
        {R"({"bind": "$sketch | upper"})", "sketch"}, // pipes don't change the key
        {R"({"bind": "$sketch.path"})", std::nullopt},
        {R"({"bind": "Drawn: $sketch"})", std::nullopt},
        {R"({"bind": "sketch"})", std::nullopt},
        {R"({"bind": 3})", std::nullopt},
        {R"({})", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Markup::bindKey(*json(c.part).objectValue()), c.key) << c.part;
}

} // namespace
} // namespace merrowby
