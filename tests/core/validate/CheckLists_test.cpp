/*
 * Checks what a list accepts for "on_pick", "keys" and "select", in ordinary cards and in show_ui
 * cards, where picking is refused. The table goes through the shared run(), while the end of the
 * test uses walk() to look at the context itself, where a pick records the args it supplies to its
 * action.
 */
#include "core/validate/CheckGroupParts_p.h"
#include "tests/core/validate/PartCases.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using PartCases::run;
using PartCases::walk;

TEST(CheckListsTest, PicksKeysAndSelections)
{
    const QString noPick = QStringLiteral("\"keys\": true needs \"on_pick\": the action Return, Ctrl+1–Ctrl+9 and a "
                                          "click run with $args.item and $args.index");
    // An "on_pick" that names an unknown action still counts as present: the 'nosuch' row with
    // "keys": true gets unknown_action and no missing_key. In show_ui, "keys": true without a pick
    // is refused for being there, not for lacking "on_pick". A closing true in a row marks a
    // show_ui card.
    run({
        {R"({"list": "$l", "item": {"text": "x"}, "on_pick": "pick", "keys": true, "select": "$l"})", {}},
        {R"({"list": "$l", "item": {"text": "x"}, "on_pick": "go", "select": "$a"})", {}},
        {R"({"list": "$l", "item": {"text": "x"}, "keys": true})", {{"p.keys", "missing_key", noPick}}},
        {R"({"list": "$l", "item": {"text": "x"}, "keys": false})", {}},
        {R"({"list": "$l", "item": {"text": "x"}, "keys": "yes"})",
         {{"p.keys", "wrong_type", "Expected true or false, found string 'yes'"}}},
        // The pick gives item; the other declared arg can never come.
        {R"({"list": "$l", "item": {"text": "x"}, "on_pick": "pick3"})", {{"p.on_pick.args", "missing_args", {}}}},
        {R"({"list": "$l", "item": {"text": "x"}, "on_pick": "nosuch", "keys": true})",
         {{"p.on_pick", "unknown_action", {}}}},
        {R"({"list": "$l", "item": {"text": "x"}, "on_pick": ["go"]})",
         {{"p.on_pick", "wrong_type", "Expected text, found an array"}}},
        {R"({"list": "$l", "item": {"text": "x"}, "select": "$t"})",
         {{"p.select", "not_a_list",
           "select stores the picked rows as a list; state 't' is text. Declare it { \"type\": \"list\", \"default\": "
           "[] }"}}},
        {R"({"list": "$l", "item": {"text": "x"}, "select": "picked"})", {{"p.select", "invalid_bind", {}}}},
        {R"({"list": ["a"], "item": {"text": "x"}, "on_pick": "go", "select": "$ui.x"})",
         {{"p.on_pick", "not_in_show_ui", "show_ui cards have no actions"},
          {"p.select", "not_in_show_ui", "In show_ui, use a checklist bound to $ui.<name> to pick several"}},
         {},
         true},
        {R"({"list": ["a"], "item": {"text": "x"}, "keys": true})",
         {{"p.keys", "not_in_show_ui", "show_ui cards have no actions, so their lists can't pick. Remove keys"}},
         {},
         true},
    });

    // walk() hands its context back through this pointer, so it can be read only after a walk.
    CheckContext* context = nullptr;
    walk(R"({"list": "$l", "item": {"text": "x"}, "on_pick": "go"})", false, 0, &context);
    // A pick supplies both names to 'go', whether or not the list mentions them.
    EXPECT_EQ(context->implicitArgs.value("go"), (std::set<QString>{"index", "item"}));
    walk(R"({"list": "$l", "item": {"text": "x"}, "on_pick": "nosuch"})", false, 0, &context);
    // An unknown action records nothing. This also shows that the args noted for 'go' in the walk
    // before don't carry over.
    EXPECT_TRUE(context->implicitArgs.isEmpty());
}

} // namespace
} // namespace merrowby
