// The checklist part: its items and what each shows, which are ticked, what a tick writes to
// the bound list, the defaults written when the list appears, and a checklist without a binding.

#include "core/cards/ChecklistPart_p.h"
#include "core/cards/PartView.h"
#include "core/view/Inspect.h"
#include "tests/core/TestJson.h"
#include "tests/core/cards/CardTesting.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

struct Write {
    QString key;
    QStringList path;
    JSONValue value;
};

class ChecklistTest : public ::testing::Test {
protected:
    CardContext context()
    {
        CardContext c = CardTesting::context(calls, CardTesting::scopeWith(roots));
        c.onWrite = [this](const QString& key, const QStringList& path, const JSONValue& value) {
            writes.push_back({key, path, value});
            if (path.isEmpty())
                roots.insert(key, value);
        };
        return c;
    }
    // Draws the part with the state as it is now, as the host does after every write.
    void draw(const char* part)
    {
        drawn = *json(part).objectValue();
        inspector.update(ChecklistPart{drawn, context()}.body());
    }
    void redraw() { inspector.update(ChecklistPart{drawn, context()}.body()); }
    void appear()
    {
        for (const view::Element* element : view::findAll(inspector.root(), [](const view::Element& e) {
                 return e.modifier() && std::holds_alternative<view::mod::OnAppear>(*e.modifier());
             }))
            std::get<view::mod::OnAppear>(*element->modifier()).action();
    }
    // Whether each row shows its box ticked, in row order.
    std::vector<bool> ticks() const
    {
        std::vector<bool> out;
        for (int i = 0; const view::Element* row = inspector.find(QString::number(i)); ++i)
            out.push_back(view::symbols(*row).contains(QStringLiteral("checkmark")));
        return out;
    }
    JSONValue state(const QString& key) const { return roots.value(key); }

    std::shared_ptr<CardTesting::Calls> calls = std::make_shared<CardTesting::Calls>();
    JSONObject roots;
    JSONObject drawn;
    std::vector<Write> writes;
    view::Inspector inspector{view::empty()};
};

} // namespace

TEST_F(ChecklistTest, DevicesFromASourceTickIntoTheBoundList)
{
    roots = *json(R"({"devices": [{"label": "Lamp", "value": "l1"}, {"label": "Fan", "value": "f2"},
                                  {"label": "Radio", "value": 3}]})")
                 .objectValue();
    draw(R"({"checklist": "$devices", "label": "$item.label", "value": "$item.value", "bind": "$picked"})");
    EXPECT_EQ(inspector.texts(), (QStringList{"Lamp", "Fan", "Radio"}));
    // The missing key becomes the empty list when the checklist appears.
    appear();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].key, "picked");
    EXPECT_EQ(writes[0].value, json("[]"));
    redraw();
    EXPECT_EQ(ticks(), (std::vector<bool>{false, false, false}));

    ASSERT_TRUE(inspector.press("Fan"));
    EXPECT_EQ(state("picked"), json(R"(["f2"])"));
    redraw();
    EXPECT_EQ(ticks(), (std::vector<bool>{false, true, false}));
    ASSERT_TRUE(inspector.press("Radio"));
    EXPECT_EQ(state("picked"), json(R"(["f2", 3])"));
    redraw();
    ASSERT_TRUE(inspector.press("Fan"));
    EXPECT_EQ(state("picked"), json("[3]"));
    // Appearing again leaves a list that is there alone.
    writes.clear();
    redraw();
    appear();
    EXPECT_TRUE(writes.empty());
}

TEST_F(ChecklistTest, ATickMovesTheValueToTheEndOnceAndValuesCompareAsJSON)
{
    struct Case {
        const char* ticked;
        const char* value;
        bool on;
        const char* result;
    };
    const Case cases[] = {
        {R"(["a", "b", "a"])", R"("a")", true, R"(["b", "a"])"},
        {R"(["a", "b", "a"])", R"("a")", false, R"(["b"])"},
        {R"(["b"])", R"("a")", false, R"(["b"])"},
        {"[1]", R"("1")", true, R"([1, "1"])"},
        {R"([{"id": 1}])", R"({"id": 1})", false, "[]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ticked) + " " + c.value);
        EXPECT_EQ(JSONValue(ChecklistPart::toggled(*json(c.ticked).arrayValue(), json(c.value), c.on)), json(c.result));
    }
    // Drawn: the text "1" isn't ticked by the number 1.
    roots = *json(R"({"picked": [1]})").objectValue();
    draw(R"({"checklist": ["1", 1], "bind": "$picked"})");
    EXPECT_EQ(ticks(), (std::vector<bool>{false, true}));
}

TEST_F(ChecklistTest, DefaultsTickUntilTheKeyHoldsAList)
{
    const char* part = R"({"checklist": "$tasks", "label": "$item.name", "value": "$item.id",
                           "default_checked": "$item.done", "bind": "$picked"})";
    const char* tasks = R"([{"name": "Milk", "id": 1, "done": true}, {"name": "Eggs", "id": 2},
                            {"name": "Tea", "id": 3, "done": "yes"}])";
    struct Case {
        const char* picked; // nullptr: the key is missing
        std::vector<bool> ticks;
        std::optional<const char*> written; // what appearing writes
    };
    const Case cases[] = {
        {nullptr, {true, false, true}, "[1, 3]"},
        {"null", {true, false, true}, "[1, 3]"},
        {"[]", {false, false, false}, std::nullopt},
        {"[2]", {false, true, false}, std::nullopt},
        // Something else than a list shows the defaults and is left alone until a tick.
        {R"("junk")", {true, false, true}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picked ? c.picked : "missing");
        roots = JSONObject{{"tasks", json(tasks)}};
        if (c.picked)
            roots.insert("picked", json(c.picked));
        writes.clear();
        draw(part);
        EXPECT_EQ(ticks(), c.ticks);
        appear();
        ASSERT_EQ(writes.size(), c.written ? 1u : 0u);
        if (c.written) {
            EXPECT_EQ(writes[0].value, json(*c.written));
        }
    }
    // The first tick over a key that holds no list writes the defaults with the change.
    ASSERT_TRUE(inspector.press("Eggs"));
    EXPECT_EQ(state("picked"), json("[1, 3, 2]"));
}

TEST_F(ChecklistTest, WhatEachRowShows)
{
    roots = *json(R"({"files": [{"path": "/home/ada/notes/2024_summary.txt", "n": "2 new"},
                                {"path": "a/b.c", "n": ""}, {"path": "x", "n": null}]})")
                 .objectValue();
    draw(R"({"checklist": "$files", "label": "$item.path", "note": "$item.n", "bind": "$picked"})");
    // A long label may wrap after "_", "/" and "."; a short one is left as it is. A note shows in
    // a warn badge; an empty one or the dash of a null shows none.
    const QChar zws(0x200B);
    const QString wrapped = QStringLiteral("/home/ada/notes/2024_summary.txt")
                                .replace("/", QString("/") + zws)
                                .replace("_", QString("_") + zws)
                                .replace(".", QString(".") + zws);
    EXPECT_EQ(inspector.texts(), (QStringList{wrapped, "2 new", "a/b.c", "x"}));

    // Plain items show and store themselves; a label that fails or gives null shows the dash.
    draw(R"({"checklist": ["Oats", "Rye"], "bind": "$grains"})");
    EXPECT_EQ(inspector.texts(), (QStringList{"Oats", "Rye"}));
    ASSERT_TRUE(inspector.press("Rye"));
    EXPECT_EQ(state("grains"), json(R"(["Rye"])"));
    draw(R"({"checklist": ["Oats"], "label": "$nothing", "bind": "$grains"})");
    EXPECT_EQ(inspector.texts(), QStringList{"—"});
    draw(R"({"checklist": ["Oats"], "label": "$item | nosuchpipe(", "bind": "$grains"})");
    EXPECT_EQ(inspector.texts(), QStringList{"—"});
    draw(R"({"checklist": ["Oats"], "label": "No. {$index} {$item}", "bind": "$grains"})");
    EXPECT_EQ(inspector.texts(), QStringList{"No. 0 Oats"});

    // Items that aren't a list draw nothing.
    for (const char* items : {R"("$files.0")", R"("plain")", "3", R"({"a": 1})"}) {
        SCOPED_TRACE(items);
        draw((QByteArray(R"({"checklist": )") + items + R"(, "bind": "$picked"})").constData());
        EXPECT_TRUE(inspector.texts().isEmpty());
    }
}

TEST_F(ChecklistTest, WithoutOneWholeBindingNothingIsWritten)
{
    for (const char* bind : {R"(, "bind": "picked")", R"(, "bind": "all $picked")", R"(, "bind": 3)", ""}) {
        SCOPED_TRACE(bind);
        roots = JSONObject{{"picked", json(R"(["a"])")}};
        writes.clear();
        draw((QByteArray(R"({"checklist": ["a", "b"], "default_checked": "$index")") + bind + "}").constData());
        // Read-only: the defaults show, whatever the key holds.
        EXPECT_EQ(ticks(), (std::vector<bool>{false, true}));
        appear();
        ASSERT_TRUE(inspector.press("a"));
        redraw();
        EXPECT_EQ(ticks(), (std::vector<bool>{false, true}));
        EXPECT_TRUE(writes.empty());
    }
}

// A binding with a path or pipes is still one binding: the ticks are read from the key and path
// as they are, pipes not applied, and written back there.
TEST_F(ChecklistTest, APipedOrDeepBindingReadsAndWritesItsKey)
{
    struct Case {
        const char* bind;
        QString key;
        QStringList path;
    };
    const Case cases[] = {{"$picked | count", "picked", {}}, {"$trip.picked | upper", "trip", {"picked"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bind);
        roots = *json(R"({"picked": ["b"], "trip": {"picked": ["b"]}})").objectValue();
        writes.clear();
        draw((QByteArray(R"({"checklist": ["a", "b"], "bind": ")") + c.bind + R"("})").constData());
        EXPECT_EQ(ticks(), (std::vector<bool>{false, true}));
        ASSERT_TRUE(inspector.press("a"));
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].key, c.key);
        EXPECT_EQ(writes[0].path, c.path);
        EXPECT_EQ(writes[0].value, json(R"(["b", "a"])"));
    }
}

TEST_F(ChecklistTest, TheCardDrawsItAsAChecklist)
{
    view::Inspector drawnCard(PartView{json(R"({"checklist": ["a"], "bind": "$x"})"), context()}.body());
    EXPECT_TRUE(drawnCard.notBuilt().isEmpty());
    EXPECT_EQ(drawnCard.texts(), QStringList{"a"});
}

} // namespace merrowby
