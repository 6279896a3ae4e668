/*
 * Checks how CardTitle::strip removes a leading text that only repeats the app's name. Each case
 * gives a layout and the layout expected back, compared as whole JSON values, so an unwanted
 * change anywhere else in the document fails too. The app name is the same throughout the table;
 * an empty name has its own test.
 */
#include "core/cards/CardTitle.h"
#include "tests/core/TestJson.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

// Spaces and tabs at the ends and letter case are ignored, so "  Tea Timer\t" matches "tea timer",
// but a trailing line break prevents the match. A row with children is chosen before a column, and
// an empty row gives way to it. Only the first child is considered, or the first child of its own
// container one level down.
TEST(CardTitleTest, DropsTheFirstTextThatRepeatsTheAppName)
{
    struct Case {
        const char* name;
        const char* layout;
        const char* expected; // nullptr: unchanged
    } cases[] = {
        {"first text of the column, trimmed and case-folded",
         R"({"column": [{"text": "  Tea Timer\t"}, {"text": "b"}, {"stat": "1"}], "style": "inset"})",
         R"({"column": [{"text": "b"}, {"stat": "1"}], "style": "inset"})"},
        {"an empty row is no container; the column is used", R"({"row": [], "column": [{"text": "TEA TIMER"}]})",
         R"({"row": [], "column": []})"},
        {"with a row and a column only the row is looked at",
         R"({"row": [{"text": "x"}], "column": [{"text": "tea timer"}]})", nullptr},
        {"a grid counts", R"({"grid": [{"text": "tea timer"}, {"text": "y"}]})", R"({"grid": [{"text": "y"}]})"},
        {"a binding is never a title", R"({"column": [{"text": "$name"}]})", nullptr},
        {"nor a template", R"({"column": [{"text": "{$name}"}]})", nullptr},
        {"one level down: the first child's own container",
         R"({"column": [{"row": [{"text": "Tea timer"}, {"text": "z"}]}, {"text": "tea timer"}]})",
         R"({"column": [{"row": [{"text": "z"}]}, {"text": "tea timer"}]})"},
        {"two levels down: nothing", R"({"column": [{"row": [{"column": [{"text": "tea timer"}]}]}]})", nullptr},
        {"not the first child", R"({"column": [{"text": "a"}, {"text": "tea timer"}]})", nullptr},
        {"line breaks are not trimmed", R"({"column": [{"text": "tea timer\n"}]})", nullptr},
        {"a text that isn't a string", R"({"column": [{"text": 5}]})", nullptr},
        {"null", "null", nullptr},
        {"a list", R"([{"text": "tea timer"}])", nullptr},
    };
    for (const Case& c : cases) {
        const JSONValue layout = json(c.layout);
        // Where nothing is expected to go, the input itself is the expected value.
        EXPECT_EQ(CardTitle::strip(layout, QStringLiteral("tea timer")), c.expected ? json(c.expected) : layout)
            << c.name;
    }
}

TEST(CardTitleTest, AnEmptyAppNameRemovesNothing)
{
    // The text equals the empty app name, so a bare comparison would match and remove it.
    const JSONValue layout = json(R"({"column": [{"text": ""}]})");
    EXPECT_EQ(CardTitle::strip(layout, QString()), layout);
}

} // namespace
} // namespace merrowby
