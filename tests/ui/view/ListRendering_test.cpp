// Lists, cells and menus of a card drawn offscreen: what they draw, and that clicks on a check
// mark, a row and a menu entry reach the card's context.

#include "core/cards/CardContext.h"
#include "core/cards/CardView.h"
#include "core/expr/AppScope.h"
#include "tests/ui/view/TestCard.h"
#include "tests/ui/view/TestHost.h"
#include "ui/view/MenuWindow.h"
#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestHost::click;
using TestHost::findText;

// One task is open and one done, so a check that is clicked has a known state to flip. The actions
// have no steps; the tests look only at which action was run and with what arguments.
const char* tasksApp = R"({
  "state": { "tasks": { "type": "list", "default": [
    { "id": "a", "title": "Milk", "done": false }, { "id": "b", "title": "Bread", "done": true } ] } },
  "actions": { "toggle": { "steps": [] }, "open": { "steps": [] }, "sort": { "steps": [] } },
  "cards": [ { "id": "main", "layout": { "column": [
    { "menu": "Sort", "items": [{ "label": "By name", "on": "sort", "args": { "by": "name" } }] },
    { "list": "$tasks", "item": { "cell": "$item.title", "check": "$item.done", "on_check": "toggle",
                                  "on": "open", "args": { "id": "$item.id" } } }
  ] } } ]
})";

// Sends a press and a release straight to the window. sendEvent() delivers at once, so the event
// can live on the stack and the handlers have run by the time this returns. The events carry no
// text, only the key.
void key(QQuickWindow* w, Qt::Key which, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    for (auto type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent e(type, which, modifiers);
        QCoreApplication::sendEvent(w, &e);
    }
}

} // namespace

// Forty rows are more than the list shows at once, so reaching row 25 needs the list both to
// scroll and to have built that row.
TEST(ListRendering, TheKeysMoveTheHighlightIntoViewAndPickTheRow)
{
    JSONArray items;
    for (int i = 0; i < 40; ++i)
        items.push_back(JSONValue{{"title", QStringLiteral("Row %1").arg(i)}});
    TestCard card(R"({ "state": { "rows": { "type": "list" } }, "actions": { "open": { "steps": [] } },
                   "cards": [ { "id": "main", "layout": { "list": "$rows", "item": { "cell": "$item.title" },
                                                          "keys": true, "on_pick": "open" } } ] })");
    ui::OffscreenView v({.width = 420, .background = QColor(Qt::white)});
    v.setView(card.body({{QStringLiteral("rows"), items}}));
    // The card is drawn once before any key is sent, so that the rows and the window exist to
    // receive them.
    v.grab();
    v.host().flush();
    // Flushed after each key, so that every step is applied to the view before the next one starts
    // from it.
    for (int i = 0; i < 25; ++i) {
        key(v.window(), Qt::Key_Down);
        v.host().flush();
    }
    v.grab();
    // The row the highlight reached was built and scrolled into the list's area.
    QQuickItem* row = findText(v.host().rootItem(), "Row 25");
    // Stops the test here if the row is missing, as its geometry is read below.
    ASSERT_TRUE(row);
    QQuickItem* flick = row;
    // The scrolling item is recognised by having a contentY property, so the test does not depend
    // on its class. The loop ends with null if no ancestor has one.
    while (flick && !flick->property("contentY").isValid())
        flick = flick->parentItem();
    ASSERT_TRUE(flick);
    // Mapped into the scrolling item itself and not into its content, so the result already
    // includes the scroll position and the visible area runs from 0 to its height.
    const QRectF shown = row->mapRectToItem(flick, QRectF(QPointF(), row->size()));
    EXPECT_GE(shown.top(), 0);
    EXPECT_LE(shown.bottom(), flick->height());
    // Shows that the row is visible because the list scrolled, not because the area was tall
    // enough all along.
    EXPECT_GT(flick->property("contentY").toDouble(), 0);

    key(v.window(), Qt::Key_Return);
    v.host().flush();
    // Also shows that moving the highlight runs nothing: after 25 steps down, the return key is
    // the first thing to reach the card.
    ASSERT_EQ(card.ran.size(), 1u);
    EXPECT_EQ(card.ran[0].first, "open");
    // Indexes count from 0 and the highlight starts on the first row, so 25 steps down end at 25.
    // The action receives the item of that row too.
    EXPECT_EQ(card.ran[0].second.value("index"), JSONValue(25));
    EXPECT_EQ(card.ran[0].second.value("item"), items[25]);

    // A click on a row picks it too.
    QQuickItem* other = findText(v.host().rootItem(), "Row 24");
    ASSERT_TRUE(other);
    // Row 24 is not the highlighted one, so the pick has to follow the click and not the
    // highlight.
    click(v.window(), other->mapToScene(QPointF(other->width() / 2, other->height() / 2)));
    v.host().flush();
    ASSERT_EQ(card.ran.size(), 2u);
    EXPECT_EQ(card.ran[1].second.value("index"), JSONValue(24));
}

TEST(ListRendering, CheckRowAndMenuClicksReachTheCard)
{
    TestCard card(tasksApp);
    ui::OffscreenView v({.width = 420, .height = 400, .background = QColor(Qt::white)});
    v.setView(card.body());
    v.grab();
    QQuickItem* milk = findText(v.host().rootItem(), "Milk");
    // Both titles are required up front: the first is dereferenced below.
    ASSERT_TRUE(milk && findText(v.host().rootItem(), "Bread"));

    // The check mark sits at the row's leading edge, left of the title.
    const QPointF title = milk->mapToScene(QPointF(2, milk->height() / 2));
    // The starting point is 2 inside the title, so this lands 18 to the left of its edge.
    click(v.window(), QPointF(title.x() - 20, title.y()));
    v.host().flush();
    // A single run means that the click on the mark did not open the row as well.
    ASSERT_EQ(card.ran.size(), 1u);
    EXPECT_EQ(card.ran[0].first, "toggle");
    // The value is the state asked for, not the present one: Milk is not done, so true is sent.
    // The id comes from the arguments of the row.
    EXPECT_EQ(card.ran[0].second, (JSONObject{{"id", "a"}, {"value", true}}));

    // Anywhere else on the row opens it.
    click(v.window(), milk->mapToScene(QPointF(milk->width() / 2, milk->height() / 2)));
    v.host().flush();
    ASSERT_EQ(card.ran.size(), 2u);
    EXPECT_EQ(card.ran[1].first, "open");

    // The menu opens in a window of its own and its entry runs with its arguments.
    QQuickItem* sort = findText(v.host().rootItem(), "Sort");
    ASSERT_TRUE(sort);
    // The coordinates are those of the scene, which is what a click on the window takes.
    click(v.window(), sort->mapToScene(QPointF(sort->width() / 2, sort->height() / 2)));
    v.host().flush();
    ui::MenuWindow* menu = ui::MenuWindow::current();
    ASSERT_TRUE(menu);
    // The entry is looked for in the menu's own window, as the tree of the card does not contain
    // it. The click below is likewise sent to that window, in its coordinates.
    QQuickItem* entry = findText(menu->window()->contentItem(), "By name");
    ASSERT_TRUE(entry);
    click(menu->window(), entry->mapToScene(QPointF(entry->width() / 2, entry->height() / 2)));
    // Several passes, so that events posted by the click are delivered, and those that their
    // handlers post in turn.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    v.host().flush();
    ASSERT_EQ(card.ran.size(), 3u);
    // Compared as a whole, so an extra argument would fail as well.
    EXPECT_EQ(card.ran[2], (std::pair<QString, JSONObject>{"sort", {{"by", "name"}}}));
}

TEST(ListRendering, ALongListScrollsInItsOwnArea)
{
    JSONArray items;
    for (int i = 0; i < 2000; ++i)
        items.push_back(JSONValue{{"title", QStringLiteral("Row %1").arg(i)}});
    TestCard card(R"({ "state": { "rows": { "type": "list" } },
                   "cards": [ { "id": "main", "layout": { "list": "$rows", "item": { "cell": "$item.title" } } } ] })");
    ui::OffscreenView v({.width = 420, .background = QColor(Qt::white)});
    v.setView(card.body({{QStringLiteral("rows"), items}}));
    const QImage image = v.grab();
    // The card is as tall as the list's scroll area, not as its two thousand rows, and only
    // the first rows (sixteen) have items.
    EXPECT_LT(image.height(), 400);
    EXPECT_TRUE(findText(v.host().rootItem(), "Row 0"));
    EXPECT_TRUE(findText(v.host().rootItem(), "Row 15"));
    EXPECT_FALSE(findText(v.host().rootItem(), "Row 16"));
    // Far below one item for each of the 2000 rows, so a list that built them all could not pass.
    EXPECT_LT(v.host().itemsCreated(), 600);

    // Scrolling near the end of the rows built builds the next ones.
    QQuickItem* row = findText(v.host().rootItem(), "Row 12");
    // Row 12 is built but has only three built rows after it, so bringing it to the top comes near
    // the end of what exists.
    QQuickItem* flick = row;
    while (flick && !flick->property("contentY").isValid())
        flick = flick->parentItem();
    ASSERT_TRUE(flick);
    // Mapping the row's origin into the content item gives its distance from the top of the
    // content. Setting contentY to that puts the row at the upper edge, with no drag to simulate.
    flick->setProperty("contentY", row->mapToItem(flick->property("contentItem").value<QQuickItem*>(), QPointF()).y());
    v.host().flush();
    v.grab();
    EXPECT_TRUE(findText(v.host().rootItem(), "Row 16"));
    // Only some further rows are added: the last of the 2000 still has no item.
    EXPECT_FALSE(findText(v.host().rootItem(), "Row 1999"));
}

TEST(ListRendering, AListThatKeepsItsEndStartsAtTheBottom)
{
    JSONArray items;
    for (int i = 0; i < 30; ++i)
        items.push_back(JSONValue{{"title", QStringLiteral("Line %1").arg(i)}});
    TestCard card(R"({ "state": { "rows": { "type": "list" } },
                   "cards": [ { "id": "main", "layout": { "list": "$rows", "scroll": "end",
                                                          "item": { "text": "$item.title" } } } ] })");
    ui::OffscreenView v({.width = 420, .background = QColor(Qt::white)});
    v.setView(card.body({{QStringLiteral("rows"), items}}));
    v.grab();
    QQuickItem* last = findText(v.host().rootItem(), "Line 29");
    ASSERT_TRUE(last);
    // The lower edge of the last line in the window. It has to lie inside for the list to have
    // started at its end.
    const double bottom = last->mapToScene(QPointF(0, last->height())).y();
    EXPECT_GT(bottom, 0);
    EXPECT_LE(bottom, v.window()->height());
    QQuickItem* first = findText(v.host().rootItem(), "Line 0");
    // The first line has an item although it is out of sight, so its position can be read.
    ASSERT_TRUE(first);
    EXPECT_LT(first->mapToScene(QPointF()).y(), 0); // scrolled out above
}
TEST(ListRendering, ATableTooWideForTheCardCutsItsLongColumnAndKeepsTheShortOnes)
{
    JSONArray items;
    for (int i = 0; i < 3; ++i)
        items.push_back(JSONValue{
            {"name", QStringLiteral("A very long file name that cannot fit in a narrow card at all %1.txt").arg(i)},
            {"size", QStringLiteral("%1 KB").arg(i * 120)}});
    TestCard card(R"({ "state": { "files": { "type": "list" } },
                   "cards": [ { "id": "main", "layout": { "table": "$files", "columns": [
                     { "label": "#", "value": "{$index}" }, { "label": "Name", "value": "$item.name" },
                     { "label": "Size", "value": "$item.size" } ] } } ] })");
    ui::OffscreenView v({.width = 260, .background = QColor(Qt::white)});
    v.setView(card.body({{QStringLiteral("files"), items}}));
    v.grab();
    // Headings and values of the two short columns, among them the widest size, "240 KB".
    for (const char* whole : {"#", "Size", "240 KB", "2"}) {
        SCOPED_TRACE(whole);
        QQuickItem* cell = findText(v.host().rootItem(), whole);
        ASSERT_TRUE(cell);
        // The implicit width is what the text needs uncut; half a point is allowed for rounding.
        EXPECT_GE(cell->width() + 0.5, cell->implicitWidth()); // not cut
    }
    QQuickItem* name = findText(v.host().rootItem(), items[2]["name"].stringValue().value());
    ASSERT_TRUE(name);
    // A margin of 100 makes sure that the name is really cut and not merely rounded down.
    EXPECT_LT(name->width(), name->implicitWidth() - 100); // cut at its column's width
    // The right edge stays within the 260 of the card, so the long column gave way and the table
    // did not run over.
    EXPECT_LE(name->mapToScene(QPointF(name->width(), 0)).x(), 260);
}
} // namespace merrowby
