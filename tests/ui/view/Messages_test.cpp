// Messages drawn offscreen on real Qt Quick items: bubbles sit on their sender's side, a
// clicked address reaches the card's opener (and one the card may not open stays text), and a
// clicked note runs its action.

#include "core/cards/CardContext.h"
#include "core/cards/CardView.h"
#include "core/expr/Scope.h"
#include "core/json/JSONValue.h"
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

// What the card asked of its surroundings, in order. The card's callbacks hold a pointer to it, so
// it has to outlive the view.
struct Calls {
    QList<QUrl> opened;
    QStringList actions;
};

view::View card(const char* layout, Calls* calls)
{
    // A fixed locale and time zone keep the machine's own settings out of the drawn text.
    const Scope scope(JSONObject{}, QLocale::c(), QTimeZone::utc(), QDateTime::currentDateTimeUtc());
    // Only actions and opened addresses are recorded; the other two callbacks do nothing.
    CardContext context(
        scope, CardWidth::Default, std::nullopt, false, {},
        [calls](const QString& name, const JSONObject&) { calls->actions.push_back(name); }, [](const QString&) {},
        [calls](const QUrl& url) { calls->opened.append(url); },
        [](const QString&, const QStringList&, const JSONValue&) {});
    // Without this the addresses in the messages would be plain words, and a click on them would
    // prove nothing.
    context.detectsLinks = true;
    // The parse result is used unchecked, so `layout` has to be valid JSON.
    return CardView(*JSONValue::parse(QByteArray(layout)), std::nullopt, std::nullopt, context, {}).body();
}

// The first item whose text starts with `start`, or null. Having a `contentHeight` tells text
// items from others that merely have a `text`. The start has to be unlike that of the card's other
// texts.
QQuickItem* textItem(QQuickItem* root, const QString& start)
{
    for (QQuickItem* item : root->findChildren<QQuickItem*>())
        if (item->property("contentHeight").isValid() && item->property("text").toString().startsWith(start))
            return item;
    return nullptr;
}

void click(ui::OffscreenView& v, QPointF at)
{
    for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // As Qt reports it, the held buttons are those after the event, so the release has none.
        QMouseEvent e(type, at, v.window()->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(v.window(), &e);
    }
    // Draws the view once more, so the next step finds it up to date.
    v.grab();
}

// A point near the end of a text item's words, where a trailing address stands.
QPointF nearEnd(QQuickItem* item)
{
    // Measured by `contentWidth`, since the item can be wider than its words. Six points in from
    // their end is still on the last letters; this holds for a single line that starts at the
    // left.
    return item->mapToScene(QPointF(item->property("contentWidth").toDouble() - 6, item->height() / 2));
}

} // namespace

// Compares places with the card's width rather than exact positions. At 420 wide, their text
// starts before 105, mine ends after 315, and the system line's middle is within 20 of 210.
TEST(MessageRender, BubblesSitOnTheirSendersSide)
{
    Calls calls;
    ui::OffscreenView v({.width = 420});
    v.setView(card(R"J({"column": [{"message": "from them", "from": "them"}, {"message": "from me", "from": "me"},
                                   {"message": "joined", "from": "system"}]})J",
                   &calls));
    // Drawn once first, so the items exist and are laid out before they are looked up.
    v.grab();
    QQuickItem* root = v.host().rootItem();
    QQuickItem* them = textItem(root, "from them");
    QQuickItem* me = textItem(root, "from me");
    QQuickItem* system = textItem(root, "joined");
    ASSERT_TRUE(them && me && system);
    const double width = root->width();
    EXPECT_LT(them->mapToScene(QPointF()).x(), width / 4);
    EXPECT_GT(me->mapToScene(QPointF(me->width(), 0)).x(), width * 3 / 4);
    const double middle = system->mapToScene(QPointF(system->width() / 2, 0)).x();
    EXPECT_NEAR(middle, width / 2, 20);
}

TEST(MessageRender, ClickedLinksReachTheOpenerAndNotesRunTheirAction)
{
    Calls calls;
    ui::OffscreenView v({.width = 420});
    v.setView(card(R"J({"column": [{"message": "read https://example.org/a"},
                                   {"message": "old ftp://example.org/a"},
                                   {"message": "Tea at four", "style": "note", "title": "Reminder", "on": "open"}]})J",
                   &calls));
    v.grab();
    QQuickItem* root = v.host().rootItem();

    QQuickItem* link = textItem(root, "read ");
    ASSERT_TRUE(link);
    click(v, nearEnd(link));
    // Compares the whole list, so an address opened twice fails too.
    EXPECT_EQ(calls.opened, QList<QUrl>({QUrl(QStringLiteral("https://example.org/a"))}));
    EXPECT_TRUE(calls.actions.isEmpty()) << "a link in a bubble runs no action";

    QQuickItem* other = textItem(root, "old ");
    ASSERT_TRUE(other);
    click(v, nearEnd(other));
    // Still the one address from the first click: the ftp click added nothing.
    EXPECT_EQ(calls.opened.size(), 1) << "a scheme the card may not open is no link";

    QQuickItem* note = textItem(root, "Reminder");
    ASSERT_TRUE(note);
    // Near the left edge of the title, which holds no address: the note itself takes the click and
    // runs the action named in `on`.
    click(v, note->mapToScene(QPointF(4, note->height() / 2)));
    EXPECT_EQ(calls.actions, QStringList{"open"});
}

} // namespace merrowby
