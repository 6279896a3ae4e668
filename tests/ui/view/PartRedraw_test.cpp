// A card redrawn in place after a change of its values: the parts that read a changed value show
// it, inside lists and conditions too, and the parts that read none of them are kept as they
// were drawn (no item made, nothing built again), while what they do when pressed reads the
// values of now.

#include "core/cards/CardContext.h"
#include "core/cards/CardView.h"
#include "core/expr/AppScope.h"
#include "core/view/Inspect.h"
#include "tests/ui/view/TestCard.h"
#include "tests/ui/view/TestHost.h"
#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestHost::click;
using TestHost::findText;

// The texts of the subtrees the last pass kept whole, in drawing order.
void keptTexts(const view::Element& e, QStringList& out)
{
    if (e.kept) {
        out += view::texts(e);
        return;
    }
    for (const view::Element& child : e.children)
        keptTexts(child, out);
    for (const view::Element& child : e.attachments)
        keptTexts(child, out);
}

QStringList keptTexts(ui::OffscreenView& view)
{
    QStringList out;
    keptTexts(view.host().element(), out);
    return out;
}

QStringList shown(ui::OffscreenView& view)
{
    return view::texts(view.host().element());
}

const char* counterApp = R"({
  "state": { "count": { "type": "number", "default": 1 }, "name": { "type": "text", "default": "Ada" } },
  "actions": { "add": { "steps": [] } },
  "cards": [ { "id": "main", "layout": { "column": [
    { "text": "{$count} done" },
    { "row": [ { "text": "Hello {$name}" }, { "badge": "live" } ] },
    { "button": "Add", "on": "add", "args": { "n": "$count" } }
  ] } } ]
})";

TEST(PartRedraw, AChangeRedrawsOnlyThePartsThatReadItAndPressesReadTheValuesOfNow)
{
    TestCard card(counterApp);
    ui::OffscreenView view({.width = 420});
    view.setView(card.body());
    view.grab();
    EXPECT_EQ(shown(view), QStringList({"1 done", "Hello Ada", "live"}));
    const int items = view.host().itemsCreated();

    view.setView(card.body({{"count", 2}}));
    view.grab();
    EXPECT_EQ(shown(view), QStringList({"2 done", "Hello Ada", "live"}));
    // The row (and the button, whose label the host draws apart) read nothing that changed:
    // kept whole, no item made.
    EXPECT_EQ(keptTexts(view), QStringList({"Hello Ada", "live"}));
    EXPECT_EQ(view.host().itemsCreated(), items);

    // The button, kept since the card was first drawn, sends the count of now.
    QQuickItem* add = findText(view.host().rootItem(), QStringLiteral("Add"));
    ASSERT_NE(add, nullptr);
    click(view.window(), add);
    ASSERT_EQ(card.ran.size(), 1u);
    EXPECT_EQ(card.ran[0].first, "add");
    EXPECT_EQ(card.ran[0].second.value(QStringLiteral("n")), JSONValue(2));

    // Once pressed, the button reads the count too: a new count draws it again.
    view.setView(card.body({{"count", 3}, {"name", "Bo"}}));
    view.grab();
    EXPECT_EQ(shown(view), QStringList({"3 done", "Hello Bo", "live"}));
    click(view.window(), findText(view.host().rootItem(), QStringLiteral("Add")));
    ASSERT_EQ(card.ran.size(), 2u);
    EXPECT_EQ(card.ran[1].second.value(QStringLiteral("n")), JSONValue(3));

    // Nothing changed: everything is kept.
    view.setView(card.body({{"count", 3}, {"name", "Bo"}}));
    EXPECT_EQ(keptTexts(view), QStringList({"3 done", "Hello Bo", "live"}));

    // A host whose handlers changed builds every part anew.
    view.host().redrawAll();
    view.setView(card.body({{"count", 3}, {"name", "Bo"}}));
    EXPECT_EQ(keptTexts(view), QStringList());
    EXPECT_EQ(shown(view), QStringList({"3 done", "Hello Bo", "live"}));
    EXPECT_EQ(view.host().itemsCreated(), items);
}

const char* listApp = R"({
  "state": {
    "tasks": { "type": "list", "default": [ { "title": "Milk" }, { "title": "Bread" } ] },
    "show": { "type": "boolean", "default": false },
    "value": { "type": "text", "default": "one" },
    "total": { "type": "number", "default": 5 }
  },
  "cards": [ { "id": "main", "layout": { "column": [
    { "text": "Tasks" },
    { "list": "$tasks", "item": { "cell": "$item.title" } },
    { "text": "Value {$value}", "when": "$show" },
    { "stat": "$total", "label": "{$tasks | count} of {$total}" }
  ] } } ]
})";

TEST(PartRedraw, PartsInListsTemplatesAndConditionsFollowTheirValues)
{
    TestCard card(listApp);
    const JSONValue milkAndBread = JSONArray{JSONValue{{"title", "Milk"}}, JSONValue{{"title", "Bread"}}};
    const JSONValue eggsAndBread = JSONArray{JSONValue{{"title", "Eggs"}}, JSONValue{{"title", "Bread"}}};
    ui::OffscreenView view({.width = 420});
    view.setView(card.body());
    view.grab();
    const QStringList first = shown(view);
    EXPECT_TRUE(first.contains("Milk"));
    EXPECT_FALSE(first.contains("Value one"));

    // A row's item changes: the row shows it; the heading is kept.
    view.setView(card.body({{"tasks", eggsAndBread}}));
    view.grab();
    QStringList now = shown(view);
    EXPECT_TRUE(now.contains("Eggs"));
    EXPECT_FALSE(now.contains("Milk"));
    EXPECT_TRUE(keptTexts(view).contains("Tasks"));

    // Hidden, the conditional part reads only its condition: a new value shows nothing ...
    view.setView(card.body({{"tasks", eggsAndBread}, {"value", "two"}}));
    now = shown(view);
    EXPECT_FALSE(now.contains("Value one"));
    EXPECT_FALSE(now.contains("Value two"));
    // ... until it is shown, with the value of now; then it follows the value ...
    view.setView(card.body({{"tasks", eggsAndBread}, {"value", "two"}, {"show", true}}));
    EXPECT_TRUE(shown(view).contains("Value two"));
    view.setView(card.body({{"tasks", eggsAndBread}, {"value", "three"}, {"show", true}}));
    EXPECT_TRUE(shown(view).contains("Value three"));
    EXPECT_FALSE(shown(view).contains("Value two"));
    // ... and, hidden again, stops reading it, and shows the latest when it comes back.
    view.setView(card.body({{"tasks", eggsAndBread}, {"value", "four"}}));
    EXPECT_FALSE(shown(view).contains("Value three"));
    EXPECT_FALSE(shown(view).contains("Value four"));
    view.setView(card.body({{"tasks", eggsAndBread}, {"value", "five"}, {"show", true}}));
    EXPECT_TRUE(shown(view).contains("Value five"));

    // A template reading two keys follows each.
    view.setView(card.body({{"tasks", milkAndBread}, {"value", "five"}, {"show", true}, {"total", 7}}));
    view.grab();
    now = shown(view);
    EXPECT_TRUE(now.contains("2 of 7")) << now.join(", ").toStdString();
    EXPECT_TRUE(now.contains("Milk"));
    view.setView(card.body({{"tasks", JSONArray{JSONValue{{"title", "Tea"}}}}, {"total", 7}}));
    view.grab();
    now = shown(view);
    EXPECT_TRUE(now.contains("1 of 7")) << now.join(", ").toStdString();
    EXPECT_TRUE(now.contains("Tea"));
    EXPECT_FALSE(now.contains("Bread"));
    EXPECT_EQ(now, [&] {
        ui::OffscreenView fresh({.width = 420});
        fresh.setView(card.body({{"tasks", JSONArray{JSONValue{{"title", "Tea"}}}}, {"total", 7}}));
        return shown(fresh);
    }());
}

} // namespace
} // namespace merrowby
