/*
 * Runs two Checker functions over small JSON layouts for a given platform. visitActions walks a
 * part and its nested parts and hands each action name with its place to a callback; isBlank tells
 * whether the platform filter leaves a layout with nothing to show.
 */
#include "core/validate/ActionUses.h"
#include "tests/core/TestJson.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

// Records each visit as "action@place" in the order of the calls, so one list comparison checks
// names, places and order together.
QStringList visits(const char* part, const QString& platform, const QString& path = QString())
{
    QStringList seen;
    Checker::visitActions(json(part), path, platform,
                          [&](const QString& action, const IssuePlace& at) { seen << action + u'@' + at.text(); });
    return seen;
}

TEST(ActionUsesTest, WalksEveryActionOnThePlatform)
{
    // Entries whose "on" is missing or not text are passed over, and so is a swipe side that isn't
    // a list. The part for ios is skipped on macos but keeps its index, so the tabs after it are
    // still column[3].
    const char* part = R"({"column": [
        {"button": "Add", "on": "add"},
        {"list": "$items", "on_select": "open", "item": {"button": "x", "on": "row"},
         "context_menu": [{"on": "menu"}, {"label": "no on"}, {"on": 3}],
         "swipe": {"trailing": [{"on": "del"}], "leading": "no list"}},
        {"text": "phone", "platforms": ["ios"], "on": "phone"},
        {"tabs": [{"children": [{"button": "t", "on": "tab"}]}, {"label": "empty"}]},
        {"menu": "m", "items": [{"on": "item"}, {}], "leading": {"on": "lead"}}
    ]})";
    EXPECT_EQ(visits(part, "macos", "cards[0].layout"),
              QStringList({"add@cards[0].layout.column[0]", "open@cards[0].layout.column[1]",
                           "row@cards[0].layout.column[1].item", "menu@cards[0].layout.column[1].context_menu[0]",
                           "del@cards[0].layout.column[1].swipe.trailing[0]",
                           "tab@cards[0].layout.column[3].tabs[0].children[0]",
                           "item@cards[0].layout.column[4].items[0]", "lead@cards[0].layout.column[4].leading"}));
    EXPECT_TRUE(visits(part, "ios").contains("phone@.column[2]"));
    // An empty platforms list matches no platform, whereas platforms given as plain text below
    // doesn't filter at all.
    EXPECT_TRUE(visits(R"({"platforms": [], "on": "x"})", "macos").isEmpty());
    EXPECT_EQ(visits(R"({"platforms": "ios", "on_submit": "s", "on_change": "c"})", "macos"),
              QStringList({"s@", "c@"}));
    // An array at the top is not a part, so nothing in it is visited.
    EXPECT_TRUE(visits(R"(["on"])", "macos").isEmpty());
}

TEST(ActionUsesTest, BlankOnAPlatform)
{
    struct Case {
        const char* part;
        bool blankOnMac;
        bool blankOnPhone;
    };
    // Blank means that the filter removed what was there. A column that was written empty is
    // therefore not blank, but one whose texts are all for ios is blank on macos. The rule reaches
    // through rows, grids and tabs, and an empty second tab doesn't make up for a first one that
    // was filtered away.
    const Case cases[] = {
        {R"({"column": [{"text": "a", "platforms": ["ios"]}, {"text": "b", "platforms": ["macos"]}]})", false, false},
        {R"({"column": [{"text": "a", "platforms": ["ios"]}, {"text": "b", "platforms": ["ios"]}]})", true, false},
        {R"({"column": []})", false, false},
        {R"({"column": [{"row": []}]})", false, false},
        {R"({"text": "a", "platforms": []})", true, true},
        {R"({"text": "a", "platforms": "ios"})", false, false},
        {R"({"row": [{"grid": [{"text": "a", "platforms": ["ios"]}]}]})", true, false},
        {R"({"tabs": [{"children": [{"text": "a", "platforms": ["ios"]}]}, {"children": []}]})", true, false},
        {R"({"tabs": []})", false, false},
        {R"({})", false, false},
        {R"("text")", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        EXPECT_EQ(Checker::isBlank(json(c.part), "macos"), c.blankOnMac);
        EXPECT_EQ(Checker::isBlank(json(c.part), "ios"), c.blankOnPhone);
    }
}

} // namespace
} // namespace merrowby
