/*
 * Checks how the swipe and context menu entries of a list become the actions of one row.
 * SwipeActions::forRow resolves the entries against the row's context and keeps them in three
 * groups, which joined() puts in one sequence and body() hangs on the row's view as a context
 * menu. The errors of those actions are gathered from the list itself, without a row. Pressed
 * buttons are recorded in the calls object that the test shares with the context.
 */
#include "core/cards/ListPart_p.h"
#include "core/cards/RowActions_p.h"
#include "tests/core/TestJson.h"
#include "tests/core/cards/CardTesting.h"
#include "tests/core/cards/PartDrawing.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

JSONObject listPart(const char* text)
{
    return *json(text).objectValue();
}

// Goes through ListPart's own row context, so that "$item" in an entry's args and label resolves
// to this row's item.
CardContext rowContext(const JSONValue& item, qint64 index, const std::shared_ptr<CardTesting::Calls>& calls)
{
    return ListPart::rowContext(CardTesting::context(calls), item, index);
}

TEST(RowActionsTest, SwipeEntriesGetTheRowAndMenuEntriesOnlyTheirOwnArgs)
{
    const auto calls = std::make_shared<CardTesting::Calls>();
    const JSONValue item{{"id", "t4"}, {"name", "Milk"}};
    const JSONObject list = listPart(R"({"list": "$items",
        "item": {"cell": "$item.name", "context_menu": [{"on": "open", "args": {"id": "$item.id"}}]},
        "swipe": {"leading": [{"on": "pin", "args": {"id": "$item.id"}}, 5, {"on": "star", "args": {"index": 0}}],
                  "trailing": [{"on": "drop", "args": "$item.name", "label": "Drop {$item.name}"}]}})");
    const SwipeActions actions = SwipeActions::forRow(list, item, 4, rowContext(item, 4, calls));

    ASSERT_EQ(actions.leading.size(), 2u);
    EXPECT_EQ(actions.leading[0].id, 0);
    EXPECT_EQ(actions.leading[1].id, 2); // the number in between keeps its place
    // The row's item and index go in first and the entry's own args over them. "pin" adds an id
    // and keeps index 4; "star" brings its own index, so 0 replaces 4.
    EXPECT_EQ(actions.leading[0].args, (JSONObject{{"item", item}, {"index", 4}, {"id", "t4"}}));
    EXPECT_EQ(actions.leading[1].args, (JSONObject{{"item", item}, {"index", 0}}));
    ASSERT_EQ(actions.trailing.size(), 1u);
    EXPECT_EQ(actions.trailing[0].id, 2); // offset by the leading items kept: 2 again
    EXPECT_EQ(actions.trailing[0].label, "Drop Milk");
    // The args of "drop" resolve to the text "Milk", which is no object, so only the item and
    // index remain.
    EXPECT_EQ(actions.trailing[0].args, (JSONObject{{"item", item}, {"index", 4}}));
    ASSERT_EQ(actions.menu.size(), 1u);
    EXPECT_EQ(actions.menu[0].args, (JSONObject{{"id", "t4"}}));

    // The joined menu tells its buttons apart by position, so the repeated id 2 is gone.
    const std::vector<ActionItem> joined = actions.joined();
    ASSERT_EQ(joined.size(), 4u);
    QStringList order;
    for (size_t i = 0; i < joined.size(); ++i) {
        EXPECT_EQ(joined[i].id, qint64(i));
        order << joined[i].action;
    }
    // Leading entries come first, then trailing ones, then the context menu.
    EXPECT_EQ(order, (QStringList{"pin", "star", "drop", "open"}));
}

TEST(RowActionsTest, RowMenuButtons)
{
    const auto calls = std::make_shared<CardTesting::Calls>();
    const JSONValue item{{"id", 1}};
    const JSONObject list = listPart(R"({"swipe": {"leading": [{"on": "call", "label": "Call"},
                                                             {"on": "erase", "label": "Erase", "style": "destructive",
                                                              "icon": "trash"}]}})");
    CardContext context = rowContext(item, 0, calls);
    // Must be set before forRow, which is given this context. The key is the action's name, so
    // only "call" is disabled.
    context.unavailable.insert("call", "Needs iPhone");
    const SwipeActions actions = SwipeActions::forRow(list, item, 0, context);
    view::Inspector inspector(actions.body(view::text("row")));
    const auto menus = PartDrawing::modifiers<view::mod::ContextMenu>(inspector.root());
    ASSERT_EQ(menus.size(), 1u);
    ASSERT_EQ(menus[0]->items.size(), 2u);
    EXPECT_TRUE(menus[0]->items[0].disabled);
    EXPECT_EQ(menus[0]->items[1].role, view::ButtonRole::Destructive);
    EXPECT_EQ(menus[0]->items[1].symbol, "trash");
    // Runs the button's action directly, as a press would.
    menus[0]->items[1].action();
    ASSERT_EQ(calls->actions.size(), 1u);
    EXPECT_EQ(calls->actions[0].first, "erase");

    // In a widget the row is drawn unchanged.
    context.inWidget = true;
    view::Inspector widget(SwipeActions::forRow(list, item, 0, context).body(view::text("row")));
    EXPECT_TRUE(PartDrawing::modifiers<view::mod::ContextMenu>(widget.root()).empty());
}

TEST(RowActionsTest, ErrorsOfTheListsActions)
{
    CardContext context = CardTesting::context(std::make_shared<CardTesting::Calls>());
    context.errors = {{"b", "B failed"}, {"a", "A failed"}, {"x", "X failed"}};
    const JSONObject list = listPart(R"({"swipe": {"leading": [{"on": "b"}], "trailing": [{"on": "b"}, {"on": 3}]},
                                         "item": {"text": "t", "context_menu": [{"on": "a"}, "x"]}})");
    // "b" stands on both sides but its message comes once. The bare text "x" in the menu is no
    // entry, so "X failed" is left out although the context has an error under that name.
    EXPECT_EQ(SwipeActions::errors(list, context), (QStringList{"A failed", "B failed"}));
}
} // namespace
} // namespace merrowby
