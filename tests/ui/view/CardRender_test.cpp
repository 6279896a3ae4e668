// Whole cards drawn offscreen: the renderer draws what the card renderer builds, redraws a state
// change in place, and a press reaches the card's context.

#include "core/cards/CardContext.h"
#include "core/cards/CardView.h"
#include "core/cards/Design.h"
#include "core/cards/PosterLook.h"
#include "core/cards/Toasts.h"
#include "core/expr/AppScope.h"
#include "core/view/Symbols.h"
#include "ui/view/Fonts.h"
#include "ui/view/MenuWindow.h"
#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <QCoreApplication>
#include <QFontInfo>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

// The texts here are what the tests look up in the drawn tree. The action "lap" has no steps, so a
// press shows only in the list of actions the fixture records.
const char* appDocument = R"({
  "state": { "count": { "type": "number" } },
  "actions": { "lap": { "steps": [] } },
  "cards": [ { "id": "main", "layout": { "column": [
    { "text": "Laps so far" },
    { "stat": "$count", "label": "Laps" },
    { "button": "Lap", "on": "lap" }
  ] } } ]
})";

// Holds the parsed app and the names of the actions run. The views from body() call back through
// `this`, so a Card must stay in place and outlive every view made from it.
struct Card {
    JSONValue app = *JSONValue::parse(QByteArray(appDocument));
    QStringList ran;

    // Builds the whole card anew for a count. A test passes a second body to the same view to see
    // how a change of state is drawn.
    view::View body(int count)
    {
        // The defaults come first and the count is put over them, so the state has whatever else
        // the app declares.
        JSONObject state = AppScope::defaults(app);
        state.insert(QStringLiteral("count"), count);
        const Scope scope(AppScope::roots(app, state, {}, {}, {}, std::nullopt), QLocale::c(), QTimeZone::utc(),
                          QDateTime::currentDateTimeUtc());
        CardContext context(
            scope, CardWidth::Default, std::nullopt, false, {},
            [this](const QString& action, const JSONObject&) { ran << action; }, [](const QString&) {},
            [](const QUrl&) {}, [](const QString&, const QStringList&, const JSONValue&) {});
        const JSONValue layout = (*app["cards"].arrayValue())[0]["layout"];
        return CardView(layout, std::nullopt, std::nullopt, context, {}).body();
    }
};

// Matches the whole text, so "Lap" finds the button's label and neither "Laps" nor "Laps so far".
// The first match wins, and nullptr means none. An item without a text property reads as an empty
// string, so an empty text is no use as a search.
QQuickItem* findText(QQuickItem* root, const QString& text)
{
    for (QQuickItem* item : root->findChildren<QQuickItem*>())
        if (item->property("text").toString() == text)
            return item;
    return nullptr;
}

// Counts the darker pixels in an item's rectangle, for items on a light ground. White has a
// lightness of 255 and is left out; pure blue has 127 and counts. The rectangle is rounded
// outwards and cut to the image, so an item wholly outside it gives 0. Scene points are taken as
// image pixels, one to one.
int inked(const QImage& image, QQuickItem* item)
{
    const QRect r = QRectF(item->mapToScene(QPointF()), item->size()).toAlignedRect().intersected(image.rect());
    int n = 0;
    // QRect's bottom() and right() are the last row and column inside it, hence <=. An empty
    // rectangle has them before top() and left(), so nothing is counted.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (QColor(image.pixel(x, y)).lightness() < 200)
                ++n;
    return n;
}

} // namespace

TEST(CardRender, FontsAreInstalled)
{
    EXPECT_TRUE(ui::installFonts());
    EXPECT_TRUE(Design::fontRegistered());
    QFont card(Design::fontFamily());
    // QFontInfo names the face Qt really chose, so a substitute for a missing font shows here;
    // QFont::family() would only repeat the name asked for.
    EXPECT_EQ(QFontInfo(card).family(), "Inter") << "the design's name finds the packaged face";
    EXPECT_EQ(QFontInfo(QFont(QString::fromLatin1(view::Symbols::fontFamily))).family(), "Material Icons");
}

TEST(CardRender, CardDrawsUpdatesInPlaceAndRunsItsAction)
{
    Card card;
    ui::OffscreenView v({.width = 420, .background = QColor(Qt::white)});
    v.setView(card.body(0));
    QImage image = v.grab();
    QQuickItem* title = findText(v.host().rootItem(), "Laps so far");
    QQuickItem* count = findText(v.host().rootItem(), "0");
    QQuickItem* lap = findText(v.host().rootItem(), "Lap");
    // The items found here are used to the end of the test, so a missing one has to stop it.
    ASSERT_TRUE(title && count && lap);
    EXPECT_GT(inked(image, title), 30);
    EXPECT_GT(inked(image, count), 10);
    EXPECT_GT(inked(image, lap), 5);
    EXPECT_GT(image.height(), 60);

    // Taken after the first drawing, so the comparison below counts only what the second body
    // adds.
    const int made = v.host().itemsCreated();
    v.setView(card.body(7));
    image = v.grab();
    // `count` is still the item that showed "0". Reading "7" from it shows that the item was
    // updated and not replaced.
    EXPECT_EQ(count->property("text").toString(), "7");
    EXPECT_EQ(v.host().itemsCreated(), made);
    EXPECT_GT(inked(image, count), 10);

    const QPointF at = lap->mapToScene(QPointF(lap->width() / 2, lap->height() / 2));
    // One press and one release at the same point make the click; the list below must then hold
    // the action once, not once for each event.
    for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, at, v.window()->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(v.window(), &e);
    }
    EXPECT_EQ(card.ran, QStringList({"lap"}));
}

// An app's toast is painted as a capsule over the bottom of its card, and its Undo button, pressed,
// takes the toast away and runs the undo action.
TEST(CardRender, AToastIsPaintedOverTheBottomOfTheCardAndItsUndoRuns)
{
    Card card;
    ToastNote note = ToastNote::from(JSONValue(QStringLiteral("Lap removed")));
    note.undo = QStringLiteral("lap");
    // The toasts are shared by the whole process and kept under a key. The card shows this one
    // because its viewStateKey below is the same "laps"; the other toast test uses a key of its
    // own, so the two stay apart.
    Toasts::shared().show(note, QStringLiteral("laps"));
    // A function and not a value, because the card is built again after the undo and must then
    // find no toast under its key.
    const auto body = [&card] {
        JSONObject state = AppScope::defaults(card.app);
        const Scope scope(AppScope::roots(card.app, state, {}, {}, {}, std::nullopt), QLocale::c(), QTimeZone::utc(),
                          QDateTime::currentDateTimeUtc());
        CardContext context(
            scope, CardWidth::Default, std::nullopt, false, {},
            [&card](const QString& action, const JSONObject&) { card.ran << action; }, [](const QString&) {},
            [](const QUrl&) {}, [](const QString&, const QStringList&, const JSONValue&) {});
        context.viewStateKey = QStringLiteral("laps");
        const JSONValue layout = (*card.app["cards"].arrayValue())[0]["layout"];
        return CardView(layout, std::nullopt, std::nullopt, context, {}).body();
    };
    ui::OffscreenView v({.width = 420, .background = QColor(Qt::white)});
    v.setView(body());
    const QImage image = v.grab();
    // The picture is saved for a person to look at only where this variable names a folder; the
    // checks do not depend on it.
    if (const QByteArray dir = qgetenv("MERROWBY_PNG_DIR"); !dir.isEmpty())
        image.save(QString::fromLocal8Bit(dir) + QStringLiteral("/toast-offscreen.png"));
    QQuickItem* text = findText(v.host().rootItem(), "Lap removed");
    QQuickItem* undo = findText(v.host().rootItem(), "Undo");
    QQuickItem* title = findText(v.host().rootItem(), "Laps so far");
    ASSERT_TRUE(text && undo && title);
    EXPECT_GT(inked(image, text), 30);
    // The accent-coloured label: blue over the capsule, not grey.
    const QRect label = QRectF(undo->mapToScene(QPointF()), undo->size()).toAlignedRect().intersected(image.rect());
    // Blue must lead red by more than 60. A grey such as (90, 90, 90) has no lead and is not
    // counted, while (10, 130, 255) leads by 245.
    int blue = 0;
    for (int y = label.top(); y <= label.bottom(); ++y)
        for (int x = label.left(); x <= label.right(); ++x)
            if (const QColor pixel(image.pixel(x, y)); pixel.blue() > pixel.red() + 60)
                ++blue;
    EXPECT_GT(blue, 10);
    // The top of the toast's text must lie below the bottom edge of the card's title.
    EXPECT_GT(text->mapToScene(QPointF()).y(), title->mapToScene(QPointF()).y() + title->height());
    // Centred across the card.
    const double middle = (text->mapToScene(QPointF()).x() + undo->mapToScene(QPointF(undo->width(), 0)).x()) / 2;
    // The middle is taken from the left edge of the note to the right edge of Undo, so text from
    // 120 to an Undo ending at 300 gives 210, half of the 420 wide card.
    EXPECT_NEAR(middle, 210, 20);

    const QPointF at = undo->mapToScene(QPointF(undo->width() / 2, undo->height() / 2));
    for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, at, v.window()->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(v.window(), &e);
    }
    EXPECT_EQ(card.ran, QStringList({"lap"}));
    // The toast must leave the shared store on the press itself, before the card is built again.
    EXPECT_FALSE(Toasts::shared().shown().contains(QStringLiteral("laps")));
    v.setView(body());
    v.grab();
    // Items given to deleteLater() normally go when control returns to the event loop, which this
    // test does not run. Sending the deferred deletions here keeps such an item from being found
    // as if it were still shown.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(findText(v.host().rootItem(), "Lap removed"));
}

// The toast's capsule floats over the card and what lies beneath it: a click or right-click on its
// text, or the pointer resting on it, reaches nothing under it; only its Undo runs anything.
TEST(CardRender, TheToastTakesThePointerOverItAndOnlyItsUndoRuns)
{
    Card card;
    ToastNote note = ToastNote::from(JSONValue(QStringLiteral("Lap removed")));
    note.undo = QStringLiteral("lap");
    Toasts::shared().show(note, QStringLiteral("toast-over"));
    // Whatever reaches the view under the card is written here in order, so the checks can compare
    // the exact sequence.
    QStringList beneath;
    const auto body = [&] {
        const Scope scope(AppScope::roots(card.app, AppScope::defaults(card.app), {}, {}, {}, std::nullopt),
                          QLocale::c(), QTimeZone::utc(), QDateTime::currentDateTimeUtc());
        CardContext context(
            scope, CardWidth::Default, std::nullopt, false, {},
            [&card](const QString& action, const JSONObject&) { card.ran << action; }, [](const QString&) {},
            [](const QUrl&) {}, [](const QString&, const QStringList&, const JSONValue&) {});
        context.viewStateKey = QStringLiteral("toast-over");
        const view::View toastCard =
            CardView(*JSONValue::parse(QByteArray(R"({"text": "Laps"})")), std::nullopt, std::nullopt, context, {})
                .body();
        // A pressable, hoverable view with a menu under the whole card.
        const view::View under =
            view::button(view::rectangle().fill(view::Color::rgb8(240, 240, 240)).frame(view::Frame{.height = 160}),
                         [&beneath] { beneath << "pressed"; })
                .buttonStyle(view::ButtonStyle::plain())
                .onHover([&beneath](bool in) { beneath << (in ? "hovered" : "left"); })
                .contextMenu({view::MenuItem{"Rename", "", [&beneath] { beneath << "renamed"; }}});
        // The card, toast included, is the upper layer and the pressable view the lower one, so an
        // event the toast lets through would land in `beneath`.
        return under.overlay(toastCard);
    };
    // The window is as high as the frame of the view beneath, 160, so that view lies under the
    // toast too.
    ui::OffscreenView v({.width = 420, .height = 160, .background = QColor(Qt::white)});
    v.setView(body());
    v.grab();
    QQuickItem* text = findText(v.host().rootItem(), "Lap removed");
    QQuickItem* undo = findText(v.host().rootItem(), "Undo");
    QQuickItem* title = findText(v.host().rootItem(), "Laps");
    ASSERT_TRUE(text && undo && title);
    // A press reports its button as held. A move is sent with NoButton and a release leaves none
    // held, so both carry an empty set.
    const auto send = [&v](QEvent::Type type, QPointF at, Qt::MouseButton button) {
        QMouseEvent e(type, at, v.window()->mapToGlobal(at), button,
                      type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::MouseButtons(), Qt::NoModifier);
        QCoreApplication::sendEvent(v.window(), &e);
    };
    const auto centre = [](QQuickItem* item) {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    };

    // Away from the toast and the card's texts the view beneath takes the pointer, as the fixture means.
    const QPointF away(400, 10);
    send(QEvent::MouseMove, away, Qt::NoButton);
    send(QEvent::MouseButtonPress, away, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, away, Qt::LeftButton);
    // Shows that the view beneath does react when nothing covers it; without this, its silence
    // under the toast would mean nothing.
    EXPECT_EQ(beneath, QStringList({"hovered", "pressed"}));
    // Only the record is emptied. The pointer still counts as being over the view beneath, which
    // is why "left" can follow.
    beneath.clear();

    // Over the note's text: no press, no menu; the pointer moving onto it leaves the view beneath.
    send(QEvent::MouseMove, centre(text), Qt::NoButton);
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        send(QEvent::MouseButtonPress, centre(text), button);
        send(QEvent::MouseButtonRelease, centre(text), button);
    }
    v.host().flush();
    EXPECT_FALSE(ui::MenuWindow::current()) << "the menu of the view beneath opened";
    // Exactly one entry: the pointer left when it moved onto the toast, and neither button
    // pressed, renamed or hovered anything below.
    EXPECT_EQ(beneath, QStringList({"left"}));
    EXPECT_TRUE(card.ran.isEmpty());
    // A click on the note's text must not dismiss the toast either.
    EXPECT_TRUE(Toasts::shared().shown().contains(QStringLiteral("toast-over")));

    // Its Undo runs the undo, and only that.
    send(QEvent::MouseButtonPress, centre(undo), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, centre(undo), Qt::LeftButton);
    EXPECT_EQ(card.ran, QStringList({"lap"}));
    // The record was not cleared since the last check, so the same single "left" means that the
    // click on Undo added nothing.
    EXPECT_EQ(beneath, QStringList({"left"}));
    EXPECT_FALSE(Toasts::shared().shown().contains(QStringLiteral("toast-over")));
}

TEST(CardRender, PosterCardIsPaintedInItsFillAndClippedToItsCorners)
{
    const JSONValue style = *JSONValue::parse(QByteArray(R"({"look": "poster", "fill": "indigo"})"));
    const std::optional<PosterLook> look = PosterLook::of(&style, Scope(), std::nullopt);
    ASSERT_TRUE(look);
    // The endless maximum width lets the poster fill all 300 points of the view, so its right edge
    // is the image's right edge.
    const view::View body = PosterSurface{look, Design::Radius::card, true}.body(
        view::text("1234").padding(24).frame({.maxWidth = view::infinity}));

    ui::OffscreenView v({.width = 300, .background = QColor(Qt::white)});
    v.setView(body);
    const QImage image = v.grab();
    // The padding alone takes 24 above and 24 below, 48 in all, so a lower image means that the
    // poster was not laid out.
    ASSERT_GT(image.height(), 40);
    const QColor indigo = QColor::fromRgbF(88 / 255.0, 86 / 255.0, 214 / 255.0);
    // Allows each channel to be off by 2 for rounding: for (88, 86, 214), (90, 86, 212) is near
    // and (91, 86, 214) is not.
    auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2
               && std::abs(a.blue() - b.blue()) <= 2;
    };
    // The fill inside, the window's white beyond the rounded corner.
    EXPECT_TRUE(near(image.pixelColor(image.width() - 6, image.height() / 2), indigo));
    // A pixel this close to the corner lies outside the arc: for a radius of 16, say, it is about
    // 20 from the arc's centre.
    EXPECT_TRUE(near(image.pixelColor(1, 1), Qt::white));
    // The text is drawn light on the dark fill.
    QQuickItem* digits = findText(v.host().rootItem(), "1234");
    ASSERT_TRUE(digits);
    const QRect r = QRectF(digits->mapToScene(QPointF()), digits->size()).toAlignedRect().intersected(image.rect());
    // Counts the opposite of inked(). The fill's lightness is (214 + 86) / 2 = 150, under the
    // limit of 200, so only the light digits can be counted.
    int light = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (QColor(image.pixel(x, y)).lightness() > 200)
                ++light;
    EXPECT_GT(light, 10);
}
} // namespace merrowby
