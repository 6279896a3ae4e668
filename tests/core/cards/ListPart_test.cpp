/*
 * Checks how a list part turns a JSON description and a scope of data into rows. Tests either draw
 * the part through makeList and read the resulting tree, its texts in order, its modifiers and the
 * actions recorded in the drawing's calls, or call ListPart's static helpers where a rule shows
 * without a tree. Hovering and scrolling act on a drawing that is kept, and the tree is then
 * searched again to see what changed.
 */
#include "core/cards/CardEnvironment_p.h"
#include "core/cards/ListPart_p.h"
#include "tests/core/cards/PartDrawing.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using PartDrawing::Drawn;
using PartDrawing::modifiers;
using namespace view;

View makeList(const JSONObject& part, const CardContext& context)
{
    return ListPart{part, context}.body();
}

// Names start over after z, so item 26 is called a again, like item 0. The number n is the item's
// position and never repeats, which makes it the one to check in long lists.
JSONArray letters(int count)
{
    JSONArray items;
    for (int i = 0; i < count; ++i)
        items.push_back(JSONValue{{"name", QString(QChar('a' + i % 26))}, {"n", i}});
    return items;
}

JSONObject roots(int count)
{
    return {{QStringLiteral("items"), letters(count)},
            {QStringLiteral("thing"), JSONValue{{"a", 1}}},
            {QStringLiteral("nothing"), JSONValue()}};
}

TEST(ListPartTest, ItemsAndLimit)
{
    const CardContext context =
        CardTesting::context(std::make_shared<CardTesting::Calls>(), CardTesting::scopeWith(roots(10)));
    // Both list and limit are JSON source, so a limit of "3" is the number three and R"("3")" a
    // text. Negative, fractional, text and enormous limits leave all ten items, while 0 is a real
    // limit and leaves none. With atEnd the limit counts from the back: 3 of 10 starts at item 7.
    struct Case {
        const char* list;
        const char* limit;
        bool atEnd;
        int count;
        int first; // "n" of the first item
    } cases[] = {
        {R"("$items")", nullptr, false, 10, 0},
        {R"("$thing")", nullptr, false, 0, 0},
        {R"("$missing")", nullptr, false, 0, 0},
        {R"("{$items")", nullptr, false, 0, 0},
        {R"(5)", nullptr, false, 0, 0},
        {R"([1, 2])", nullptr, false, 2, 0},
        {R"("$items")", "0", false, 0, 0},
        {R"("$items")", "3", false, 3, 0},
        {R"("$items")", "3", true, 3, 7},
        {R"("$items")", "2.5", false, 10, 0},
        {R"("$items")", R"("3")", false, 10, 0},
        {R"("$items")", "-1", true, 10, 0},
        {R"("$items")", "-9e18", false, 10, 0},
        {R"("$items")", "1e300", false, 10, 0},
        {R"("$items")", "8999999999999999", true, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.list << " limit " << (c.limit ? c.limit : "none"));
        const JSONValue list = TestJson::json(c.list);
        const std::optional<JSONValue> limit = c.limit ? std::optional(TestJson::json(c.limit)) : std::nullopt;
        const JSONArray items = ListPart::items(&list, limit ? &*limit : nullptr, c.atEnd, context);
        EXPECT_EQ(int(items.size()), c.count);
        if (!items.empty() && items.front().isObject()) {
            EXPECT_EQ(items.front()["n"], JSONValue(c.first));
        }
    }
}

TEST(ListPartTest, EmptyStates)
{
    // Without an empty key a standard text appears; the key replaces it, and a key that resolves
    // to null gives a dash. The second case has items but a limit of 0, which counts as empty too.
    struct Case {
        const char* part;
        QStringList texts;
    } cases[] = {
        {R"({"list": "$thing", "item": {"text": "$item.name"}})", {"Nothing here yet"}},
        {R"({"list": "$items", "limit": 0, "item": {"text": "x"}, "empty": "All done"})", {"All done"}},
        {R"({"list": [], "empty": "$nothing"})", {"—"}},
        // Rows hidden by "when" leave no empty text: it shows only for no items.
        {R"({"list": "$items", "item": {"text": "$item.name", "when": false}})", {}},
        {R"({"list": "$items", "style": "timeline", "item": {"text": "$item.name", "when": "{$x"}})", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        EXPECT_EQ(Drawn(c.part, makeList, roots(3)).texts(), c.texts);
    }
}

// The arguments the row menus hand to their actions, in row order.
std::vector<JSONObject> menuArguments(const Drawn& drawn)
{
    // Running an action adds a record to drawn.calls, so the arguments are collected after the
    // menus have run. Records made earlier on the same drawing would be returned as well, so use a
    // fresh one.
    std::vector<JSONObject> out;
    for (const mod::ContextMenu* menu : modifiers<mod::ContextMenu>(drawn.inspector.root())) {
        for (const MenuItem& item : menu->items)
            item.action();
    }
    for (const auto& call : drawn.calls->actions)
        out.push_back(call.second);
    return out;
}

TEST(ListPartTest, LastItemsKeepTheirPlaceInTheWholeList)
{
    // Two numberings are at work for the last 3 of 10 items. The $index in a row's text counts the
    // rows shown, 0 to 2, while the index handed to the action is the place in the whole list, 7
    // to 9. An action on the first row shown must therefore name item 7, not item 0.
    const Drawn drawn(R"({"list": "$items", "limit": 3, "scroll": "end",
                          "item": {"text": "{$index}:{$item.n}"},
                          "swipe": {"trailing": [{"on": "remove", "label": "Remove"}]}})",
                      makeList, roots(10));
    EXPECT_EQ(drawn.texts(), (QStringList{"0:7", "1:8", "2:9"}));
    const std::vector<JSONObject> args = menuArguments(drawn);
    ASSERT_EQ(args.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(args[size_t(i)].value("index"), JSONValue(7 + i));
    }
}

TEST(ListPartTest, ScrollAreaAndWidgetCap)
{
    const auto scrolls = [](const Drawn& drawn) {
        return view::findAll(drawn.inspector.root(), [](const Element& e) { return e.kind() == Kind::Scroll; }).size();
    };
    const char* part = R"({"list": "$items", "item": {"text": "$item.n"}})";
    // Eight rows still stand without a scroll area and the ninth brings one, so these two drawings
    // sit on either side of the threshold.
    EXPECT_EQ(scrolls(Drawn(part, makeList, roots(8))), 0u);
    const Drawn nine(part, makeList, roots(9));
    EXPECT_EQ(scrolls(nine), 1u);
    bool fixed320 = false;
    for (const Frame* frame : modifiers<Frame>(nine.inspector.root()))
        fixed320 = fixed320 || frame->height == ListPart::scrollHeight;
    EXPECT_TRUE(fixed320);

    const auto inWidget = [](CardContext& c) { c.inWidget = true; };
    // A widget doesn't scroll: of 20 items it draws the first 12 and leaves out the rest. A row
    // has one text here, so texts count rows.
    const Drawn widget(part, makeList, roots(20), inWidget);
    EXPECT_EQ(scrolls(widget), 0u);
    EXPECT_EQ(widget.texts().size(), 12);
    EXPECT_EQ(widget.texts().front(), "0");

    // At the end of a widget list: the last four, numbered in the whole list; a widget's rows
    // carry no menu.
    const Drawn end(R"({"list": "$items", "scroll": "end", "item": {"text": "$item.n"},
                        "swipe": {"leading": [{"on": "pin"}]}})",
                    makeList, roots(20), inWidget);
    EXPECT_EQ(end.texts(), (QStringList{"16", "17", "18", "19"}));
    EXPECT_TRUE(modifiers<mod::ContextMenu>(end.inspector.root()).empty());
}

TEST(ListPartTest, GroupHeaders)
{
    // A header appears where the label differs from the item before, not once per label. The A
    // after B gets a second header, and equal labels are not gathered into one group.
    JSONArray items;
    for (const char* label : {"A", "A", "B", "A"})
        items.push_back(JSONValue{{"g", label}});
    const Drawn drawn(R"({"list": "$items", "group": "$item.g", "item": {"text": "row"}})", makeList,
                      {{QStringLiteral("items"), items}});
    EXPECT_EQ(drawn.texts(), (QStringList{"A", "row", "row", "B", "row", "A", "row"}));
}

TEST(ListPartTest, RowStyleRules)
{
    // Dividers: visible positions 0, 2, 5 with a header starting at 3.
    const std::vector<qsizetype> visible{0, 2, 5};
    // A divider belongs above a row. Position 0 is the first visible row and has none; 2 follows 0
    // with no header between them and gets one. For 5 the previous visible row is 2, and the
    // header at 3 already separates them, even though position 3 itself is hidden.
    const std::vector<bool> headers{true, false, false, true, false, false};
    EXPECT_FALSE(ListPart::isDivided(0, visible, headers));
    EXPECT_TRUE(ListPart::isDivided(2, visible, headers));
    EXPECT_FALSE(ListPart::isDivided(5, visible, headers));

    // The longest number is the widest: 10 beats 9 and 7. Among equals the first is taken, so 12
    // and 34 give 12. One text that is absent, empty or not a number is enough to leave the whole
    // column without a widest number.
    struct Numbers {
        std::vector<std::optional<QString>> texts;
        std::optional<QString> widest;
    } numbers[] = {
        {{"9", "10", "7"}, QStringLiteral("10")},
        {{"1", "2", "x"}, std::nullopt},
        {{"12", "34"}, QStringLiteral("12")},
        {{"1", std::nullopt}, std::nullopt},
        {{"", "1"}, std::nullopt},
        {{"١٢", "1"}, std::nullopt}, // digits of other scripts don't line up as ASCII digits do
    };
    for (const Numbers& n : numbers) {
        SCOPED_TRACE(testing::Message() << n.texts.size() << " texts");
        EXPECT_EQ(ListPart::widestNumber(n.texts), n.widest);
    }

    EXPECT_TRUE(ListPart::hasQuietButton(TestJson::json(R"({"row": [{"button": "x", "style": 3}]})")));
    EXPECT_FALSE(ListPart::hasQuietButton(TestJson::json(R"({"row": [{"button": "x", "style": "primary"}]})")));
    // The template is reduced to what this platform draws before it is searched, so a button meant
    // for ios alone doesn't count.
    EXPECT_FALSE(ListPart::hasQuietButton(
        ListPart::rowTemplate(TestJson::json(R"({"row": [{"button": "x", "platforms": ["ios"]}]})"))));
    const JSONValue kept =
        ListPart::rowTemplate(TestJson::json(R"({"row": [{"text": "a", "platforms": "ios"}, 3, {"text": "b"}]})"));
    EXPECT_EQ(kept["row"].arrayValue()->size(), 3u);

    const CardContext context = CardTesting::context(std::make_shared<CardTesting::Calls>());
    const JSONValue first = TestJson::json(R"({"row": [{"text": "$item"}, {"text": "x"}]})");
    EXPECT_EQ(ListPart::leadingText(first, ListPart::rowContext(context, "12", 0)), QStringLiteral("12"));
    // A leading text counts only if it is plain: a when or grow key rules it out, even a when that
    // is true, and so does a row that is empty or starts with another kind of part.
    for (const char* hidden : {R"({"row": [{"text": "1", "when": true}]})", R"({"row": [{"text": "1", "grow": true}]})",
                               R"({"row": []})", R"({"row": [{"badge": "1"}]})"}) {
        SCOPED_TRACE(hidden);
        EXPECT_FALSE(ListPart::leadingText(TestJson::json(hidden), context));
    }
}

TEST(ListPartTest, RowStyleListDrawsNumberedRowsWithMenus)
{
    JSONArray items;
    for (int n : {9, 10, 7})
        items.push_back(JSONValue{{"n", n}, {"title", QStringLiteral("Task %1").arg(n)}});
    const Drawn drawn(R"({"list": "$items", "item": {"row": [{"text": "$item.n"}, {"text": "$item.title"}],
                          "context_menu": [{"on": "open", "label": "Open {$item.title}", "args": {"n": "$item.n"}}]}})",
                      makeList, {{QStringLiteral("items"), items}});
    // The widest number is drawn hidden in every row so the numbers line up.
    EXPECT_EQ(drawn.texts(), (QStringList{"9", "Task 9", "10", "Task 10", "7", "Task 7"}));
    const auto menus = modifiers<mod::ContextMenu>(drawn.inspector.root());
    ASSERT_EQ(menus.size(), 3u); // one per row, none on the row's part itself
    EXPECT_EQ(menus[1]->items.front().label, "Open Task 10");
    menus[2]->items.front().action();
    ASSERT_EQ(drawn.calls->actions.size(), 1u);
    EXPECT_EQ(drawn.calls->actions[0].second, (JSONObject{{"n", 7}})); // menu entries get no item or index
}

TEST(ListPartTest, HoveringARowWithAQuietButton)
{
    Drawn drawn(R"({"list": "$items", "item": {"row": [{"text": "$item.name"}, {"button": "Go", "on": "go"}]}})",
                makeList, roots(2));
    // The flag comes from the environment the text was drawn in. Null means the text or the flag
    // is missing, which the assertion below keeps apart from a flag that is false. The tree is
    // searched on each call, so a call after hover sees the new state.
    const auto hovered = [&drawn](const char* text) {
        const Element* e = PartDrawing::findText(drawn.inspector.root(), text);
        return e ? e->env->value<bool>(CardEnvironment::listRowHovered) : nullptr;
    };
    ASSERT_TRUE(hovered("a") && hovered("b"));
    EXPECT_FALSE(*hovered("a"));
    ASSERT_TRUE(drawn.inspector.hover("0", true));
    EXPECT_TRUE(*hovered("a"));
    EXPECT_FALSE(*hovered("b"));
    // The highlight lies behind the hovered row only.
    const auto highlights = [&drawn] {
        int n = 0;
        // The corner radius of 10 is what tells the highlight from other backgrounds, so changing
        // it in the part means changing it here.
        for (const mod::Background* b : modifiers<mod::Background>(drawn.inspector.root()))
            if (const Shape* shape = b->content.node().as<Shape>(); shape && shape->geometry.cornerRadius == 10)
                ++n;
        return n;
    };
    EXPECT_EQ(highlights(), 1);

    // Rows holding only primary buttons never highlight.
    Drawn primary(R"({"list": "$items", "item": {"row": [{"text": "$item.name"},
                                                         {"button": "Go", "on": "go", "style": "primary"}]}})",
                  makeList, roots(2));
    ASSERT_TRUE(primary.inspector.hover("0", true));
    int shapes = 0;
    for (const mod::Background* b : modifiers<mod::Background>(primary.inspector.root()))
        if (const Shape* shape = b->content.node().as<Shape>(); shape && shape->geometry.cornerRadius == 10)
            ++shapes;
    EXPECT_EQ(shapes, 0);
}

TEST(ListPartTest, TimelineAndRowActionErrors)
{
    // Action b sits on both sides but its error is drawn once, and A comes before B although b is
    // declared first. The errors follow the rows, and an entry whose on is a number adds none.
    const Drawn drawn(R"({"list": "$items", "style": "timeline", "item": {"text": "$item.name"},
                          "swipe": {"leading": [{"on": "b"}, {"on": "a"}], "trailing": [{"on": "b"}, {"on": 3}]}})",
                      makeList, roots(3), [](CardContext& c) {
                          c.errors.insert("a", "A failed");
                          c.errors.insert("b", "B failed");
                      });
    EXPECT_EQ(drawn.texts(), (QStringList{"a", "b", "c", "A failed", "B failed"}));
}

TEST(ListPartTest, ALongListBuildsRowsAsScrollingNearsThem)
{
    Drawn drawn(R"({"list": "$items", "item": {"cell": "$item.name", "subtitle": "{$item.n}"}})", makeList,
                roots(10000));
    const auto builtRows = [&drawn] { return drawn.texts().size() / 2; };
    EXPECT_EQ(builtRows(), ListPart::firstRowsBuilt);
    EXPECT_EQ(drawn.texts().last(), QString::number(ListPart::firstRowsBuilt - 1));

    const auto area = [&drawn]() -> const Scroll* {
        const auto found =
            view::findAll(drawn.inspector.root(), [](const Element& e) { return e.kind() == Kind::Scroll; });
        return found.size() == 1 ? found.front()->as<Scroll>() : nullptr;
    };
    ASSERT_TRUE(area() && area()->onScroll);
    // Rows not built yet still take up room, heldRowHeight for each, so the scroll range covers
    // the whole list. Taking held off the content height gives the height of the rows that are
    // built, here 44 each.
    const double held = double(10000 - ListPart::firstRowsBuilt) * ListPart::heldRowHeight;
    const double builtHeight = double(ListPart::firstRowsBuilt) * 44;
    const double content = held + builtHeight; // the rows built, as a renderer measured them

    // Far from the end of the built rows nothing changes; near it a page more is built.
    area()->onScroll(0, ListPart::scrollHeight, content);
    drawn.inspector.refresh();
    EXPECT_EQ(builtRows(), ListPart::firstRowsBuilt);
    // The offset is 300 short of the end of the built rows, near enough for one page more; the
    // refresh then draws the added rows.
    area()->onScroll(builtHeight - 300, ListPart::scrollHeight, content);
    drawn.inspector.refresh();
    EXPECT_EQ(builtRows(), ListPart::firstRowsBuilt + ListPart::rowsPerPage);
    EXPECT_EQ(drawn.texts().last(), QString::number(ListPart::firstRowsBuilt + ListPart::rowsPerPage - 1));

    // A list that keeps its end in view, or a short one, builds every row.
    EXPECT_EQ(Drawn(R"({"list": "$items", "scroll": "end", "item": {"text": "$item.n"}})", makeList, roots(500))
                  .texts()
                  .size(),
              500);
}
} // namespace
} // namespace merrowby
