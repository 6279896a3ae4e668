/*
 * Holds the two answers CardLayout gives about a layout: wantsFill, which looks for a filling
 * list, and growsWithWindow, which also accepts other content that can use more room. One table
 * feeds the same parsed layout to both functions, so the cases where the answers differ stand next
 * to those where they agree. A null layout is checked apart from the table.
 */
#include "core/cards/CardLayout.h"
#include "tests/core/TestJson.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

TEST(CardLayoutTest, AnswersWhetherACardFillsAndGrowsWithItsWindow)
{
    struct Case {
        const char* name;
        const char* layout;
        // Only a list with height "fill" makes this true, at the root or inside a plain column or
        // row. An inset style around it, or a tab, stops the search from counting it.
        bool wantsFill;
        // True wherever wantsFill is, and also for a fill-sized text, a filling canvas or a
        // circular camera that is the only part. A list cancels the text and canvas rule even when
        // it sits inside a tab, as in the timer case.
        bool grows;
    } cases[] = {
        {"a list that fills", R"({"list": "$items", "height": "fill"})", true, true},
        {"a list of a fixed height", R"({"list": "$items", "height": "l"})", false, false},
        {"a filling list in an inset group", R"({"column": [{"list": [], "height": "fill"}], "style": "inset"})", false,
         false},
        {"a filling list in a plain column", R"({"column": [{"list": [], "height": "fill"}]})", true, true},
        {"a filling list in a row", R"({"row": [{"text": "a"}, {"list": [], "height": "fill"}]})", true, true},
        {"a filling list only inside a tab", R"({"tabs": [{"children": [{"list": [], "height": "fill"}]}]})", false,
         false},
        {"a big text without a list", R"({"column": [{"text": "12", "size": "fill"}]})", false, true},
        {"a big stat beside a list", R"({"column": [{"stat": "12", "size": "fill"}, {"list": []}]})", false, false},
        {"a big timer beside a list in a tab",
         R"({"column": [{"timer": "$t", "size": "fill"}, {"tabs": [{"children": [{"list": []}]}]}]})", false, false},
        {"a big text inside a list's template", R"({"list": [], "item": {"text": "x", "size": "fill"}})", false, false},
        {"a filling canvas in children", R"({"column": [{"children": [{"canvas": {}, "height": "fill"}]}]})", false,
         true},
        {"a filling canvas inside a list", R"({"list": [], "children": [{"canvas": {}, "height": "fill"}]})", false,
         false},
        {"a camera bubble", R"({"column": [{"player": "camera:Front", "shape": "circle"}]})", false, true},
        {"a square camera", R"({"player": "camera", "shape": "square"})", false, false},
        {"a camera beside another part", R"({"column": [{"player": "camera", "shape": "circle"}, {"text": "a"}]})",
         false, false},
        // The column's own rule is the live camera's: a "column" that is no list is passed over.
        {"a camera bubble beside a column that is no list",
         R"({"column": {"text": "a"}, "player": "camera", "shape": "circle"})", false, true},
        {"a string", R"("fill")", false, false},
        {"fill as a number is not fill", R"({"list": [], "height": 1})", false, false},
    };
    for (const Case& c : cases) {
        const JSONValue layout = json(c.layout);
        EXPECT_EQ(CardLayout::wantsFill(&layout), c.wantsFill) << c.name;
        EXPECT_EQ(CardLayout::growsWithWindow(&layout), c.grows) << c.name;
    }
    // Both functions take a pointer, and null means there is no layout, which answers no to both.
    EXPECT_FALSE(CardLayout::wantsFill(nullptr));
    EXPECT_FALSE(CardLayout::growsWithWindow(nullptr));
}

} // namespace
} // namespace merrowby
