#include "core/cards/CardEnvironment_p.h"
#include "core/cards/ListPart_p.h"
#include "core/cards/RowKeys_p.h"
#include "tests/core/cards/PartDrawing.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using PartDrawing::modifiers;
using namespace view;

JSONArray letters(int count)
{
    JSONArray items;
    for (int i = 0; i < count; ++i)
        items.push_back(JSONValue{{"name", QString(QChar('a' + i % 26))}, {"n", i}});
    return items;
}

// A card holding lists, drawn like a host would: the state the lists write is kept and the
// card drawn again, the row keys are the card's, appearing views are told so.
struct Card {
    explicit Card(const char* layout, int count = 5, JSONObject extra = {}) : layout(TestJson::json(layout))
    {
        state.insert(QStringLiteral("items"), JSONValue(letters(count)));
        for (auto it = extra.begin(); it != extra.end(); ++it)
            state.insert(it->key, it->value);
        env.custom.insert(CardEnvironment::rowKeys, keys);
        env.custom.insert(CardEnvironment::cardPicked, std::function<void()>([this] { ++cardPicks; }));
        env.custom.insert(CardEnvironment::keyModifiers, CardEnvironment::KeyModifiers([this] { return held; }));
        keys->changed = [this] { dirty = true; };
        inspector.setEnvironment(env);
        draw();
        appear();
    }

    View view()
    {
        CardContext context = CardTesting::context(calls, CardTesting::scopeWith(state));
        context.inWidget = inWidget;
        context.unavailable = unavailable;
        context.onWrite = [this](const QString& key, const QStringList& path, const JSONValue& value) {
            EXPECT_TRUE(path.isEmpty());
            state.insert(key, value);
            writes.push_back(value);
            dirty = true;
        };
        std::vector<View> lists;
        if (const JSONArray* many = layout.arrayValue()) {
            for (const JSONValue& one : *many)
                lists.push_back(ListPart{*one.objectValue(), context}.body());
        } else {
            lists.push_back(ListPart{*layout.objectValue(), context}.body());
        }
        return vstack(std::move(lists));
    }
    void draw()
    {
        dirty = false;
        inspector.update(view());
    }
    void settle()
    {
        for (int i = 0; dirty && i < 4; ++i)
            draw();
    }
    void appear()
    {
        for (const mod::OnAppear* appeared : modifiers<mod::OnAppear>(inspector.root()))
            appeared->action();
        settle();
    }
    // Sends a key to the first list that answers the keyboard; false when none takes it.
    bool key(const QString& name, unsigned modifiers = 0)
    {
        bool taken = false;
        for (const mod::KeyPress* press : PartDrawing::modifiers<mod::KeyPress>(inspector.root()))
            if (!taken && press->handler(name, modifiers))
                taken = true;
        settle();
        return taken;
    }
    bool click(const QString& row, unsigned modifiers = 0)
    {
        held = modifiers;
        const bool pressed = inspector.press(row);
        held = 0;
        settle();
        return pressed;
    }
    // The labels of the rows drawn with a tinted background of this opacity.
    QStringList tinted(double opacity) const
    {
        QStringList rows;
        for (const ButtonInfo& button : inspector.buttons()) {
            const auto shapes = findAll(*button.element, [&](const Element& e) {
                const Shape* shape = e.as<Shape>();
                return shape && shape->fill && *shape->fill == Color::tint().opacity(opacity);
            });
            if (!shapes.empty())
                rows << button.label;
        }
        return rows;
    }
    std::vector<qint64> pickedIndexes() const
    {
        std::vector<qint64> out;
        for (const auto& [name, args] : calls->actions)
            out.push_back(*args.value("index").intValue());
        return out;
    }

    JSONValue layout;
    JSONObject state;
    bool inWidget = false;
    QHash<QString, QString> unavailable;
    std::shared_ptr<CardTesting::Calls> calls = std::make_shared<CardTesting::Calls>();
    std::shared_ptr<RowKeys> keys = std::make_shared<RowKeys>();
    Environment env;
    unsigned held = 0;
    int cardPicks = 0;
    bool dirty = false;
    std::vector<JSONValue> writes;
    Inspector inspector{empty()};
};

const char* const keyed = R"({"list": "$items", "item": {"cell": "$item.name"}, "keys": true, "on_pick": "open"})";

TEST(ListKeysTest, VisibleRowsByPlatformsAndWhen)
{
    const JSONArray items{JSONValue{{"done", true}}, JSONValue{{"done", false}}, JSONValue{{"done", true}}};
    const CardContext context = CardTesting::context(std::make_shared<CardTesting::Calls>());
    struct Case {
        const char* itemTemplate;
        std::vector<qsizetype> visible;
    } cases[] = {
        {R"({"text": "x", "platforms": ["ios"]})", {}},
        {R"({"text": "x", "platforms": []})", {}},
        {R"({"text": "x", "platforms": "ios"})", {0, 1, 2}},
        {R"({"text": "x", "platforms": ["macos"], "when": "$item.done"})", {0, 2}},
        {R"({"text": "x", "when": "{$item"})", {}},
        {R"({"text": "x", "when": false})", {}},
        {R"({"text": "x", "when": 1})", {0, 1, 2}},
        {R"({"text": "x", "when": "$index"})", {1, 2}},
        {R"("x")", {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.itemTemplate);
        EXPECT_EQ(ListPart::visibleIndices(items, TestJson::json(c.itemTemplate), context), c.visible);
    }
}

TEST(ListKeysTest, AClickPicksWithThePositionInTheWholeList)
{
    Card card(R"({"list": "$items", "limit": 5, "scroll": "end", "item": {"cell": "$item.name"}, "on_pick": "open"})",
              12);
    ASSERT_TRUE(card.click("h"));
    ASSERT_EQ(card.calls->actions.size(), 1u);
    EXPECT_EQ(card.calls->actions[0].first, "open");
    EXPECT_EQ(card.calls->actions[0].second.value("index"), JSONValue(7));
    EXPECT_EQ(card.calls->actions[0].second.value("item"), letters(12)[7]);
    EXPECT_EQ(card.cardPicks, 1);
}

TEST(ListKeysTest, ArrowsMoveTheHighlightAndReturnPicks)
{
    Card card(keyed, 3);
    EXPECT_EQ(card.keys->highlighted(), 0);
    EXPECT_EQ(card.tinted(ListPicker::highlightOpacity), QStringList{"a"});
    EXPECT_TRUE(card.key("Up")); // the first row holds: no wrapping
    EXPECT_EQ(card.keys->highlighted(), 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(card.key("Down"));
    EXPECT_EQ(card.keys->highlighted(), 2);
    EXPECT_EQ(card.tinted(ListPicker::highlightOpacity), QStringList{"c"});
    EXPECT_TRUE(card.key("Return"));
    EXPECT_EQ(card.pickedIndexes(), std::vector<qint64>{2});
    EXPECT_EQ(card.cardPicks, 1);
    // Return in the card's search field picks the same way.
    card.keys->move(-1, false);
    card.keys->pick();
    EXPECT_EQ(card.pickedIndexes(), (std::vector<qint64>{2, 1}));
    // Held modifiers do not keep Return from picking.
    for (const unsigned held : {unsigned(KeyCtrl), unsigned(KeyAlt), unsigned(KeyShift | KeyMeta)})
        EXPECT_TRUE(card.key("Return", held)) << held;
    EXPECT_EQ(card.pickedIndexes(), (std::vector<qint64>{2, 1, 1, 1, 1}));
    // Keys the list does not answer go on.
    EXPECT_FALSE(card.key("x"));
}

TEST(ListKeysTest, TheHighlightedRowIsKeptInView)
{
    Card card(keyed, 40);
    for (int i = 0; i < 30; ++i)
        card.key("Down");
    const auto areas = findAll(card.inspector.root(), [](const Element& e) { return e.kind() == Kind::Scroll; });
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(areas[0]->as<Scroll>()->revealed, QStringLiteral("30"));
    // A row past those built so far is built to be shown.
    EXPECT_TRUE(card.inspector.texts().contains("e")); // item 30 is "e"
    EXPECT_EQ(card.tinted(ListPicker::highlightOpacity).size(), 1);
}

TEST(ListKeysTest, ShiftArrowsExtendTheSelection)
{
    Card card(R"({"list": "$items", "item": {"cell": "$item.name"}, "keys": true, "on_pick": "open",
                  "select": "$picked"})",
              6);
    for (int i = 0; i < 3; ++i)
        card.key("Down", KeyShift);
    const JSONArray all = letters(6);
    EXPECT_EQ(card.state.value("picked"), JSONValue(JSONArray(all.begin(), all.begin() + 4)));
    EXPECT_EQ(card.tinted(ListPicker::selectedOpacity), (QStringList{"a", "b", "c"}));
    EXPECT_TRUE(card.calls->actions.empty());

    // Without "select" Shift only moves the highlight.
    Card plain(keyed, 6);
    plain.key("Down", KeyShift);
    EXPECT_EQ(plain.keys->highlighted(), 1);
    EXPECT_TRUE(plain.writes.empty());
}

TEST(ListKeysTest, ClicksWithModifiersChangeTheSelection)
{
    const char* both = R"({"list": "$items", "item": {"cell": "$item.name"}, "keys": true, "on_pick": "open",
                           "select": "$picked"})";
    const auto names = [](const Card& card) {
        QStringList out;
        if (const JSONArray* picked = card.state.value("picked").arrayValue())
            for (const JSONValue& item : *picked)
                out << *item["name"].stringValue();
        return out;
    };
    Card card(both, 8);
    ASSERT_TRUE(card.click("c"));
    EXPECT_EQ(card.pickedIndexes(), std::vector<qint64>{2}); // a plain click picks
    EXPECT_TRUE(card.writes.empty());
    EXPECT_EQ(card.keys->highlighted(), 2); // and moves the highlight there
    card.click("e", KeyCtrl);
    card.click("e", KeyCtrl | KeyShift);
    EXPECT_TRUE(names(card).isEmpty()); // Ctrl toggles, also with Shift
    EXPECT_EQ(card.writes.size(), 2u);

    // A first Shift-click starts from the highlighted row; the next from the first Shift-clicked.
    Card range(both, 8);
    range.key("Down");
    range.click("d", KeyShift);
    EXPECT_EQ(names(range), (QStringList{"b", "c", "d"}));
    range.click("f", KeyShift);
    EXPECT_EQ(names(range), (QStringList{"b", "c", "d", "e", "f"}));

    // Without "on_pick" a plain click toggles, and the keys stay off.
    Card toggles(R"({"list": "$items", "item": {"cell": "$item.name"}, "keys": true, "select": "$picked"})", 4);
    toggles.click("b");
    toggles.click("c");
    toggles.click("b");
    EXPECT_EQ(names(toggles), QStringList{"c"});
    EXPECT_FALSE(toggles.key("Down"));
    EXPECT_FALSE(toggles.keys->owner().has_value());
}

TEST(ListKeysTest, AnAnchorWhoseItemIsGoneIsForgotten)
{
    Card card(R"({"list": "$items", "item": {"cell": "$item.name"}, "select": "$picked"})", 6);
    card.click("b", KeyCtrl); // the anchor is "b"
    JSONArray fewer = letters(6);
    fewer.erase(fewer.begin() + 1);
    card.state.insert(QStringLiteral("items"), JSONValue(fewer));
    card.state.insert(QStringLiteral("picked"), JSONValue(JSONArray()));
    card.draw();
    card.click("d", KeyShift); // starts from the clicked row itself
    EXPECT_EQ(card.state.value("picked"), JSONValue(JSONArray{letters(6)[3]}));

    // Forgotten for good: the item coming back does not bring the anchor back.
    card.click("a", KeyCtrl); // the anchor is "a"
    card.state.insert(QStringLiteral("items"), JSONValue(JSONArray(fewer.begin() + 1, fewer.end())));
    card.draw();
    card.state.insert(QStringLiteral("items"), JSONValue(letters(6)));
    card.state.insert(QStringLiteral("picked"), JSONValue(JSONArray()));
    card.draw();
    card.click("c", KeyShift);
    EXPECT_EQ(card.state.value("picked"), JSONValue(JSONArray{letters(6)[2]}));
}

TEST(ListKeysTest, NumberKeysPickTheFirstNineRows)
{
    Card card(keyed, 11);
    card.env.custom.insert(CardEnvironment::rowNumberKeys, true);
    card.inspector.setEnvironment(card.env);
    card.draw();
    for (int n = 1; n <= 9; ++n)
        EXPECT_TRUE(card.inspector.button(QStringLiteral("Pick row %1").arg(n)).has_value()) << n;
    EXPECT_FALSE(card.inspector.button(QStringLiteral("Pick row 10")).has_value());
    const auto shortcuts = modifiers<mod::KeyboardShortcut>(card.inspector.root());
    ASSERT_EQ(shortcuts.size(), 9u);
    EXPECT_EQ(shortcuts[2]->key, "3");
    EXPECT_EQ(shortcuts[2]->modifiers, unsigned(KeyCtrl));
    ASSERT_TRUE(card.inspector.press(QStringLiteral("Pick row 3")));
    EXPECT_EQ(card.pickedIndexes(), std::vector<qint64>{2});

    // Without the host's say-so there are none.
    Card off(keyed, 11);
    EXPECT_FALSE(off.inspector.button(QStringLiteral("Pick row 1")).has_value());
}

TEST(ListKeysTest, OnlyTheFirstListShownTakesTheKeys)
{
    Card card((QByteArray("[") + keyed + "," + keyed + "]").constData(), 2);
    EXPECT_EQ(card.tinted(ListPicker::highlightOpacity), QStringList{"a"}); // the second list's "a" is plain
    card.key("Down");
    EXPECT_EQ(card.tinted(ListPicker::highlightOpacity), QStringList{"b"});
    EXPECT_EQ(card.keys->count(), 2);
}

TEST(ListKeysTest, NothingIsPickedWhereTheActionCannotRunOrInAWidget)
{
    Card unavailable(keyed, 3);
    unavailable.unavailable.insert(QStringLiteral("open"), QStringLiteral("Needs iPhone"));
    unavailable.draw();
    unavailable.click("b");
    unavailable.key("Return");
    EXPECT_TRUE(unavailable.calls->actions.empty());
    EXPECT_EQ(unavailable.cardPicks, 0);

    Card widget(R"({"list": "$items", "item": {"cell": "$item.name"}, "keys": true, "on_pick": "open",
                    "select": "$picked"})",
                3);
    widget.inWidget = true;
    widget.draw();
    EXPECT_TRUE(widget.inspector.buttons().empty()); // rows take no click
    EXPECT_TRUE(modifiers<mod::KeyPress>(widget.inspector.root()).empty());
    EXPECT_TRUE(widget.tinted(ListPicker::highlightOpacity).isEmpty());
}

TEST(ListKeysTest, AChangeOfRowsPutsTheHighlightBackOnTheFirst)
{
    Card card(keyed, 5);
    card.key("Down");
    card.key("Down");
    EXPECT_EQ(card.keys->highlighted(), 2);
    card.state.insert(QStringLiteral("items"), JSONValue(letters(4)));
    card.draw();
    card.settle();
    EXPECT_EQ(card.keys->highlighted(), 0);
    EXPECT_EQ(card.keys->count(), 4);
}

TEST(ListKeysTest, SelectMustBeOneWholeBinding)
{
    const CardContext context = CardTesting::context(std::make_shared<CardTesting::Calls>());
    for (const char* select : {R"("picked")", R"("{$picked} x")", R"("{$picked")", "5"}) {
        SCOPED_TRACE(select);
        const JSONValue part = TestJson::json((QByteArray(R"({"list": [], "select": )") + select + "}").constData());
        const ListPart list{*part.objectValue(), context};
        EXPECT_FALSE(list.selectBinding().has_value());
    }
    const JSONValue part = TestJson::json(R"({"list": [], "select": "$picked.ids | count", "on_pick": 3})");
    const ListPart list{*part.objectValue(), context};
    const std::optional<merrowby::Binding> binding = list.selectBinding();
    ASSERT_TRUE(binding.has_value());
    EXPECT_EQ(binding->root, "picked");
    EXPECT_EQ(binding->path, QStringList{"ids"});
    EXPECT_FALSE(list.pickAction().has_value());
}

} // namespace
} // namespace merrowby
