/*
 * Checks how a menu part reads its entries from JSON and what happens when its buttons are
 * pressed. The first test calls MenuPart::entries and Entry::read directly with a scope; the
 * others draw the part and drive it through the inspector. Entries are listed only while the menu
 * is open, so a test presses the menu's button first, then the entry, and then answers the dialog
 * if the entry asks. Actions that run are recorded in drawn.calls, which is where the tests look
 * for their names and arguments.
 */
#include "core/cards/CardEnvironment_p.h"
#include "core/cards/MenuPart_p.h"
#include "tests/core/cards/PartDrawing.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using PartDrawing::Drawn;
using namespace view;

View makeMenu(const JSONObject& part, const CardContext& context)
{
    return MenuPart{part, context}.body();
}

// "count" serves as an action argument, as a truthy flag and as an "items" value that is not a
// list. "word" shows whether a string was evaluated: it then reads "hi" instead of "$word".
JSONObject roots()
{
    return {{QStringLiteral("people"), TestJson::json(R"([{"name": "Ada"}, {"name": "Bo"}, {"name": "Cy"}])")},
            {QStringLiteral("count"), 3},
            {QStringLiteral("word"), "hi"}};
}

TEST(MenuPartTest, Entries)
{
    const CardContext context =
        CardTesting::context(std::make_shared<CardTesting::Calls>(), CardTesting::scopeWith(roots()));
    // Items may be written out or come from a bound list, where "item" is a template filled once
    // per element with $index and $item. A number or a missing list gives no entries. A label that
    // is missing, null or does not parse shows the dash, while the number 3 shows as "3".
    struct Case {
        const char* part;
        // An id is the position in the source list, not among the kept entries. The second of
        // three items has no "on" and is dropped, so the ids are 0 and 2.
        std::vector<qint64> ids;
        QStringList labels;
    } cases[] = {
        {R"({"items": [{"on": "a", "label": "A"}, {"label": "B"}, {"on": "c"}]})", {0, 2}, {"A", "—"}},
        {R"({"items": "$people", "item": {"on": "greet", "label": "{$index}: {$item.name}"}})",
         {0, 1, 2},
         {"0: Ada", "1: Bo", "2: Cy"}},
        {R"({"items": "$count", "item": {"on": "greet"}})", {}, {}},
        {R"({"item": {"on": "greet"}})", {}, {}},
        {R"({"items": [{"on": "a", "label": 3}, {"on": "b", "label": null}, {"on": "c", "label": "{$x"}]})",
         {0, 1, 2},
         {"3", "—", "—"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        const std::vector<MenuPart::Entry> entries = MenuPart::entries(*TestJson::json(c.part).objectValue(), context);
        std::vector<qint64> ids;
        QStringList labels;
        for (const MenuPart::Entry& e : entries) {
            ids.push_back(e.id);
            labels << e.label;
        }
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(labels, c.labels);
    }

    const Scope scope = context.scope;
    // The entries read below all have an "on", the key an entry is dropped without, so the result
    // can be dereferenced.
    const auto read = [&](const char* entry) { return MenuPart::Entry::read(TestJson::json(entry), 0, scope); };
    EXPECT_EQ(read(R"({"on": "$word"})")->action, "$word"); // never evaluated
    // Arguments must be an object. A string or a number gives none, even if it looks like a
    // binding, while bindings inside the object are evaluated, so "$word" arrives as "hi".
    EXPECT_TRUE(read(R"({"on": "a", "args": "$word"})")->args.isEmpty());
    EXPECT_TRUE(read(R"({"on": "a", "args": 5})")->args.isEmpty());
    EXPECT_EQ(read(R"({"on": "a", "args": {"w": "$word"}})")->args, (JSONObject{{"w", "hi"}}));
    // The style is compared with case, so the capital D leaves the entry an ordinary one.
    EXPECT_FALSE(read(R"({"on": "a", "style": "Destructive"})")->destructive);
    EXPECT_TRUE(read(R"({"on": "a", "style": "destructive"})")->destructive);
    // An empty confirm text is still a value, unlike a missing key, which gives none. A null shows
    // the dash.
    EXPECT_EQ(read(R"({"on": "a", "confirm": ""})")->confirm, QString());
    EXPECT_EQ(read(R"({"on": "a", "confirm": null})")->confirm, QStringLiteral("—"));
    EXPECT_FALSE(read(R"({"on": "a"})")->confirm);
}

TEST(MenuPartTest, ChoosingAnEntryRunsItOrAsksFirst)
{
    Drawn drawn(R"({"menu": "More", "items": [{"on": "refresh", "label": "Refresh", "args": {"n": "$count"}},
                                               {"on": "clear", "label": "Clear", "confirm": "Clear all?",
                                                "style": "destructive"}]})",
                makeMenu, roots());
    EXPECT_TRUE(drawn.inspector.menuItems().empty()); // closed
    ASSERT_TRUE(drawn.inspector.press("More"));
    EXPECT_EQ(drawn.inspector.menuLabels(), (QStringList{"Refresh", "Clear"}));
    ASSERT_TRUE(drawn.inspector.press("Refresh"));
    ASSERT_EQ(drawn.calls->actions.size(), 1u);
    // The binding in the arguments is resolved before the action is recorded: "$count" arrives as
    // 3.
    EXPECT_EQ(drawn.calls->actions[0], (std::pair<QString, JSONObject>{"refresh", {{"n", 3}}}));

    ASSERT_TRUE(drawn.inspector.press("More"));
    const std::vector<MenuItem> entries = drawn.inspector.menuItems();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].role, ButtonRole::Destructive);
    ASSERT_TRUE(drawn.inspector.press("Clear"));
    // The count stays at the one earlier "refresh", so choosing "Clear" has only raised the
    // dialog.
    EXPECT_EQ(drawn.calls->actions.size(), 1u);
    EXPECT_EQ(drawn.inspector.dialogs(), QStringList{"Clear all?"});
    // Cancelling runs nothing and leaves nothing pending.
    ASSERT_TRUE(drawn.inspector.confirm("Cancel"));
    EXPECT_TRUE(drawn.inspector.dialogs().isEmpty());
    EXPECT_EQ(drawn.calls->actions.size(), 1u);

    ASSERT_TRUE(drawn.inspector.press("More"));
    ASSERT_TRUE(drawn.inspector.press("Clear"));
    // The dialog's confirming button carries the entry's label, and pressing it takes the recorded
    // actions from one to two.
    ASSERT_TRUE(drawn.inspector.confirm("Clear"));
    ASSERT_EQ(drawn.calls->actions.size(), 2u);
    EXPECT_EQ(drawn.calls->actions[1].first, "clear");
}

TEST(MenuPartTest, EnabledStatesAndMessages)
{
    // No entries and no main action: disabled.
    const Drawn lone(R"({"menu": "Empty", "items": []})", makeMenu);
    EXPECT_FALSE(lone.inspector.button("Empty")->enabled);

    // A split button without entries keeps its main half.
    const Drawn split(R"({"menu": "Sync", "on": "sync", "items": []})", makeMenu);
    // With an "on" the menu is drawn as two buttons, the main half under its title and the arrow
    // as "More options for" that title. Having no entries turns off only the arrow.
    EXPECT_TRUE(split.inspector.button("Sync")->enabled);
    EXPECT_FALSE(split.inspector.button("More options for Sync")->enabled);

    // The main action can't run here: its half is off, the arrow still opens, the reason shows.
    Drawn away(R"({"menu": "Call", "on": "call", "items": [{"on": "text", "label": "Text"}]})", makeMenu, {},
               [](CardContext& c) {
                   c.unavailable.insert("call", "Needs iPhone");
                   // "text" goes in before "call", yet "No line" is expected ahead of "Couldn't
                   // send", so the order of insertion does not count.
                   c.errors.insert("text", "Couldn't send");
                   c.errors.insert("call", "No line");
               });
    EXPECT_FALSE(away.inspector.button("Call")->enabled);
    // Errors come in order of action name, each once.
    EXPECT_EQ(away.texts(), (QStringList{"Call", "Needs iPhone", "No line", "Couldn't send"}));
    EXPECT_TRUE(away.inspector.press("More options for Call"));
    EXPECT_EQ(away.inspector.menuLabels(), QStringList{"Text"});

    // A truthy "disabled" turns off both halves; one that does not parse counts as false.
    const Drawn off(R"({"menu": "Sync", "on": "sync", "disabled": "$count", "items": [{"on": "a"}]})", makeMenu,
                    roots());
    // "$count" is 3, which counts as true.
    EXPECT_FALSE(off.inspector.button("Sync")->enabled);
    EXPECT_FALSE(off.inspector.button("More options for Sync")->enabled);
    const Drawn on(R"({"menu": "Sync", "on": "sync", "disabled": "{$count", "items": [{"on": "a"}]})", makeMenu,
                   roots());
    // "{$count" lacks its closing brace, so the condition cannot be read and the button stays on.
    EXPECT_TRUE(on.inspector.button("Sync")->enabled);

    // The main half runs "on" with its arguments and never asks.
    Drawn run(R"({"menu": "Sync", "on": "sync", "args": {"n": "$count"}, "items": []})", makeMenu, roots());
    ASSERT_TRUE(run.inspector.press("Sync"));
    ASSERT_EQ(run.calls->actions.size(), 1u);
    EXPECT_EQ(run.calls->actions[0].second, (JSONObject{{"n", 3}}));
}

TEST(MenuPartTest, IconOnlyAndQuietInACell)
{
    // Icon-only without an icon: the title, no chevron.
    const Drawn plain(R"({"menu": "More", "icon_only": true, "items": [{"on": "a"}]})", makeMenu);
    EXPECT_EQ(plain.inspector.button("More")->symbols, QStringList());

    Environment inCell;
    // The cell is announced through the environment and not the card context, hence the two empty
    // arguments before it below.
    inCell.custom.insert(CardEnvironment::cellTrailing, true);
    const Drawn quiet(R"({"menu": "More", "icon": "ellipsis", "icon_only": true, "items": [{"on": "a"}]})", makeMenu,
                      {}, {}, inCell);
    const std::optional<ButtonInfo> button = quiet.inspector.button("More");
    ASSERT_TRUE(button);
    // Only the icon is visible, so the title has to remain available as the help text; the button
    // is still found by it.
    EXPECT_EQ(button->help, "More");
    // One frame with both minimum sides at quietSide is enough; other frames in the tree may have
    // other sizes.
    bool least24 = false;
    for (const Frame* frame : PartDrawing::modifiers<Frame>(quiet.inspector.root()))
        least24 = least24 || (frame->minWidth == MenuPart::quietSide && frame->minHeight == MenuPart::quietSide);
    EXPECT_TRUE(least24);
}
} // namespace
} // namespace merrowby
