// The tabs part: which tabs show and how they are titled, which one is selected as tabs come
// and go, and the pick kept for the view and, with a view-state key, remembered under a key no
// label can bend into another.

#include "core/cards/PartView.h"
#include "core/cards/TabsPart_p.h"
#include "core/cards/ViewMemory.h"
#include "tests/core/cards/PartDrawing.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using PartDrawing::Drawn;

const auto drawPart = [](const JSONObject& object, const CardContext& context) {
    return PartView{object, context}.body();
};

class TabsMemory : public ::testing::Test {
protected:
    void SetUp() override { ViewMemory::useFile(path()); }
    void TearDown() override { ViewMemory::useFile(QString()); }
    QString path() const { return dir.path() + QStringLiteral("/settings.ini"); }
    static Drawn draw(const QString& part, JSONObject roots = {}, std::optional<QString> key = std::nullopt,
                      bool widget = false)
    {
        return Drawn(part.toUtf8().constData(), drawPart, std::move(roots), [key, widget](CardContext& context) {
            context.viewStateKey = key;
            context.inWidget = widget;
        });
    }
    QTemporaryDir dir;
};

const QString twoTabs = QStringLiteral(R"({"tabs": [
    {"label": "Open", "children": [{"text": "first"}]},
    {"label": "Done", "children": [{"text": "second"}]}]})");

TEST_F(TabsMemory, TitlesCountsAndWhen)
{
    const JSONObject roots{{"open", JSONValue::array({JSONValue(1), JSONValue(2), JSONValue(3)})},
                           {"none", JSONValue::array({})},
                           {"off", JSONValue(false)},
                           {"name", JSONValue(QStringLiteral("Ada"))}};
    const struct {
        const char* part;
        QStringList texts; // the titles, then the selected tab's children
    } cases[] = {
        {R"({"tabs": [{"label": "Open", "count": "$open | count", "children": [{"text": "a"}]}]})", {"Open 3", "a"}},
        {R"({"tabs": [{"label": "Open", "count": "$none | count"}, {"label": "B", "count": false}]})",
         {"Open", "B false"}},
        {R"({"tabs": [{"label": "A", "count": -0.0}, {"label": "B", "count": ""}, {"label": "C", "count": "{$x"}]})",
         {"A", "B", "C"}},
        {R"({"tabs": [{"label": "{$name}'s"}, {}, 3, {"label": "{$oops"}]})", {"Ada's", "—", "—", "—"}},
        // JSON false hides; the text "false" is a non-empty text, so it shows; a binding to false hides.
        {R"({"tabs": [{"label": "A", "when": false}, {"label": "B", "when": "false"}, {"label": "C", "when": "$off"},
            {"label": "D", "when": "{$off", "children": [{"text": "d"}]}, {"label": "E", "children": [{"text": "e"}]}]})",
         {"B", "E"}},
        {R"({"tabs": "none"})", {}},
        {R"({"tabs": [{"label": "x\u202Ey\u0007", "count": "\u2067"}]})", {"x\uFFFDy\uFFFD \uFFFD"}},
        {R"({"tabs": [{"label": "A", "when": false, "children": [{"text": "a"}]}]})", {}},
        // The underline style draws the count as a text of its own.
        {R"({"style": "underline", "tabs": [{"label": "Open", "count": "$open | count", "children": [{"text": "a"}]}]})",
         {"Open", "3", "a"}},
        {R"({"style": "Underline", "tabs": [{"label": "Open", "count": 2}]})", {"Open 2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        EXPECT_EQ(draw(QString::fromUtf8(c.part), roots).texts(), c.texts);
    }
    // Icons show beside underlined titles; a segment shows its title alone.
    const QString withIcons = QStringLiteral(R"("tabs": [{"label": "A", "icon": "star"}, {"label": "B", "icon": 5}])");
    EXPECT_EQ(draw(QStringLiteral(R"({"style": "underline", %1})").arg(withIcons)).inspector.symbols(),
              QStringList{"star"});
    EXPECT_EQ(draw(QStringLiteral("{%1}").arg(withIcons)).inspector.symbols(), QStringList());
}

TEST_F(TabsMemory, APickLastsForTheViewAndIsRemembered)
{
    Drawn drawn = draw(twoTabs);
    EXPECT_EQ(drawn.texts(), (QStringList{"Open", "Done", "first"}));
    ASSERT_TRUE(drawn.inspector.press("Done"));
    EXPECT_EQ(drawn.texts(), (QStringList{"Open", "Done", "second"}));
    drawn.inspector.refresh();
    EXPECT_EQ(drawn.texts(), (QStringList{"Open", "Done", "second"}));
    // Without a view-state key a new view starts at the first tab.
    EXPECT_EQ(draw(twoTabs).texts().back(), "first");

    Drawn kept = draw(twoTabs, {}, QStringLiteral("k"));
    ASSERT_TRUE(kept.inspector.press("Done"));
    EXPECT_EQ(QSettings(path(), QSettings::IniFormat).value("views/tabs.k.Open,Done").toString(), "Done");
    EXPECT_EQ(draw(twoTabs, {}, QStringLiteral("k")).texts().back(), "second");
    EXPECT_EQ(draw(twoTabs, {}, QStringLiteral("other")).texts().back(), "first");
    // Renaming a written label forgets the pick.
    QString renamed = twoTabs;
    renamed.replace("\"Open\"", "\"Todo\"");
    EXPECT_EQ(draw(renamed, {}, QStringLiteral("k")).texts().back(), "first");
    // In a widget: only the selected tab's title, with its children, and nothing to press.
    const Drawn widget = draw(twoTabs, {}, QStringLiteral("k"), true);
    EXPECT_EQ(widget.texts(), (QStringList{"Done", "second"}));
    EXPECT_TRUE(widget.inspector.buttons().empty());
    EXPECT_EQ(draw(twoTabs, {}, std::nullopt, true).texts(), (QStringList{"Open", "first"}));
}

TEST_F(TabsMemory, TheSelectionFollowsTabsThatComeAndGo)
{
    const CardContext base = CardTesting::context(std::make_shared<CardTesting::Calls>());
    const auto tabsOf = [&](const char* json) {
        return TabsPart{*JSONValue::parse(QByteArray(json))->objectValue(), base};
    };
    // Two tabs named alike are told apart by index.
    const TabsPart alike = tabsOf(R"({"tabs": [{"label": "Today"}, {"label": "Today"}]})");
    EXPECT_EQ(alike.selected(alike.visibleTabs(), {"Today", 1}), 1u);
    EXPECT_EQ(alike.selected(alike.visibleTabs(), {}), 0u);
    // The picked tab hidden: a tab of the same label, else the first; shown again: back to it.
    const TabsPart hidden = tabsOf(R"({"tabs": [{"label": "A"}, {"label": "B", "when": false}, {"label": "C"}]})");
    EXPECT_EQ(hidden.visibleTabs()[hidden.selected(hidden.visibleTabs(), {"B", 1}).value()].label, "A");
    const TabsPart sameLabel = tabsOf(R"({"tabs": [{"label": "A"}, {"label": "B", "when": false}, {"label": "B"}]})");
    EXPECT_EQ(sameLabel.visibleTabs()[sameLabel.selected(sameLabel.visibleTabs(), {"B", 1}).value()].index, 2);
    const TabsPart back = tabsOf(R"({"tabs": [{"label": "X", "when": false}, {"label": "A"}, {"label": "B"}]})");
    EXPECT_EQ(back.visibleTabs()[back.selected(back.visibleTabs(), {"B", 2}).value()].index, 2);
    const TabsPart none = tabsOf(R"({"tabs": [{"label": "A", "when": false}]})");
    EXPECT_FALSE(none.selected(none.visibleTabs(), {"A", 0}));
}

// Labels holding the settings file's separators, escapes, the list's own comma and other
// scripts: each set of tabs keeps its own pick, in one plain key of the one group.
TEST_F(TabsMemory, LabelsCannotReachAnotherKey)
{
    const QList<QStringList> sets = {{"a/b", "c"},  {"a", "b/c"},      {"a,b", "c"}, {"a", "b,c"}, {"a=b", "c"},
                                     {"a\\b", "c"}, {"Grüße", "東京"}, {"a.b", "c"}, {"a", "b.c"}};
    for (const QStringList& labels : sets) {
        SCOPED_TRACE(labels.join('|').toStdString());
        JSONArray tabs;
        for (const QString& label : labels)
            tabs.push_back(JSONValue(JSONObject{{"label", JSONValue(label)}}));
        CardContext context = CardTesting::context(std::make_shared<CardTesting::Calls>());
        context.viewStateKey = QStringLiteral("k");
        const TabsPart part{JSONObject{{"tabs", JSONValue(tabs)}}, context};
        view::Inspector inspector{PartView{JSONValue(part.part), context}.body()};
        ASSERT_TRUE(inspector.press(labels.back()));
    }
    QSettings file(path(), QSettings::IniFormat);
    file.beginGroup("views");
    EXPECT_TRUE(file.childGroups().isEmpty());
    EXPECT_EQ(file.childKeys().size(), sets.size());
    for (const QString& key : file.childKeys())
        for (QChar c : key)
            EXPECT_TRUE(c.isLetterOrNumber() || QStringLiteral(".,%-_~").contains(c)) << key.toStdString();
}

} // namespace
} // namespace merrowby
