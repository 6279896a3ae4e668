/*
 * Shows cards with image parts in a QQuickWindow and judges them by the visible picture items in
 * its item tree: how many there are, how large, and whether they play. The pictures come from
 * files written into a temporary folder or from a loader set on the CardContext. From there a
 * CardView's body goes to a ViewHost, and flush() is called after each change of view or
 * environment. Pictures can arrive after the first flush, so the tests turn the event loop under a
 * deadline until the expected state appears. Clicks are mouse events sent straight to the window,
 * with no real pointer involved.
 */
#include "core/cards/CardContext.h"
#include "core/cards/CardEnvironment.h"
#include "core/cards/CardView.h"
#include "core/expr/AppScope.h"
#include "core/network/RemotePicture.h"
#include "tests/core/pictures/TestPictures.h"
#include "ui/view/PictureItem_p.h"
#include "ui/view/ViewHost.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

// The search starts at the window's content item, so a popover inside the same window is found
// along with the card. A picture item that exists but is hidden does not count. The pointers
// belong to the item tree, so the tests ask again after a change and do not keep an old list.
std::vector<ui::PictureItem*> pictures(QQuickWindow& window)
{
    std::vector<ui::PictureItem*> found;
    for (QQuickItem* item : window.contentItem()->findChildren<QQuickItem*>())
        if (auto* picture = qobject_cast<ui::PictureItem*>(item); picture && picture->isVisible())
            found.push_back(picture);
    return found;
}

// Clicks the middle of the item. buttons() describes the state after the event, so the press
// carries the left button and the release carries none. sendEvent() delivers at once: when this
// returns, the window has handled both halves.
void click(QQuickWindow& window, QQuickItem* item)
{
    const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QMouseEvent press(QEvent::MouseButtonPress, at, window.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, window.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &release);
}

// In a window: a card's image part shows its picture, a click opens the same picture larger
// in a popover over the card, and a click outside closes it.
TEST(CardPictures, AClickOnAPictureOpensItLargerInAPopover)
{
    QTemporaryDir dir;
    // canonicalPath() resolves symbolic links on the way to the temporary folder. It gives an
    // empty string for a path that does not exist, so the folder has to be there first.
    const QString folder = QDir(dir.path()).canonicalPath();
    QDir().mkpath(folder + "/assets");
    QFile file(folder + "/assets/photo.png");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The picture is 8 to 5: at the 100 points of height checked below it is about 160 wide if it
    // keeps its shape, and at a width of 640 it would be 400 high.
    file.write(TestPictures::png(1600, 1000, QColor(40, 120, 180)));
    // Closing writes out what is still buffered, so the card finds the whole picture when it reads
    // the file.
    file.close();

    const JSONValue app = *JSONValue::parse(QByteArray(R"({"cards": [{"id": "main", "layout": {"column": [
        {"text": "Tap the picture"},
        {"image": "assets/photo.png", "height": "m", "preview": true, "alt": "Harbour"}]}}]})"));
    const Scope scope(AppScope::roots(app, {}, {}, {}, {}, std::nullopt), QLocale::c(), QTimeZone::utc(),
                      QDateTime::currentDateTimeUtc());
    CardContext context(
        scope, CardWidth::Default, std::nullopt, false, {}, [](const QString&, const JSONObject&) {},
        [](const QString&) {}, [](const QUrl&) {}, [](const QString&, const QStringList&, const JSONValue&) {});
    // The layout names its picture by the relative path assets/photo.png, and this folder is where
    // that path starts. It is set before the CardView is built from the context.
    context.appFolder = folder;
    const JSONValue layout = (*app["cards"].arrayValue())[0]["layout"];

    QQuickWindow window;
    window.resize(700, 640);
    window.setColor(Qt::white);
    // Declared after the window, the host is destroyed before it and so never outlives the content
    // item it was given.
    ui::ViewHost host(window.contentItem());
    host.setWidth(420);
    host.setView(CardView(layout, std::nullopt, std::nullopt, context, {}).body());
    window.show();
    host.flush();

    std::vector<ui::PictureItem*> shown = pictures(window);
    // No event loop has been turned yet: the card's picture item has to be there after the flush
    // alone.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NEAR(shown[0]->height(), 100, 0.5);
    click(window, shown[0]);
    host.flush();
    // Up to 10 s for the popover and its picture, decoded for 640 points.
    const QDeadlineTimer deadline(10000);
    while (pictures(window).size() < 2 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    shown = pictures(window);
    ASSERT_EQ(shown.size(), 2u);
    // The two pictures are told apart by width, so the order in which the tree lists the card's
    // and the popover's does not matter.
    ui::PictureItem* larger = shown[0]->width() > shown[1]->width() ? shown[0] : shown[1];
    EXPECT_GT(larger->width(), 300);
    EXPECT_LE(larger->width(), 640);
    // Let the window show it before it goes.
    const QDeadlineTimer painted(200);
    while (!painted.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    // The window is 700 by 640, so this point is 10 in from its right and bottom edges and well to
    // the right of the 420 wide card.
    const QPointF outside(690, 630);
    QMouseEvent press(QEvent::MouseButtonPress, outside, window.mapToGlobal(outside), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, outside, window.mapToGlobal(outside), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &release);
    host.flush();
    EXPECT_EQ(pictures(window).size(), 1u);
}

// A remote picture shows its placeholder until the card's loader answers, then the picture it
// gave, decoded for twice its points; a loader that gives nothing leaves the placeholder, and
// with no loader nothing is asked at all.
TEST(CardPictures, ARemotePictureComesThroughTheCardsLoader)
{
    // The scheme is in capitals on purpose of the check below: the loader must receive the address
    // exactly as the card wrote it.
    const JSONValue part = *JSONValue::parse(QByteArray(R"({"image": "HTTPS://pictures.example.com/a.png"})"));
    // `gives` matters only where `loader` is set; `pictures` is the number of visible pictures
    // expected at the end.
    struct Case {
        const char* name;
        bool loader;
        bool gives;
        size_t pictures;
    } cases[] = {{"the loader gives a picture", true, true, 1},
                 {"the loader gives nothing", true, false, 0},
                 {"no loader", false, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Scope scope(JSONObject{}, QLocale::c(), QTimeZone::utc(), QDateTime::currentDateTimeUtc());
        CardContext context(
            scope, CardWidth::Default, std::nullopt, false, {}, [](const QString&, const JSONObject&) {},
            [](const QString&) {}, [](const QUrl&) {}, [](const QString&, const QStringList&, const JSONValue&) {});
        // The loader's closure shares ownership of this list, so the list lives as long as either
        // the test or a copy of the closure needs it.
        auto asked = std::make_shared<QStringList>();
        if (c.loader) {
            const bool gives = c.gives;
            context.remoteImage = [asked, gives](QString address,
                                                 int pixels) -> QCoro::Task<std::optional<RemoteImages::Picture>> {
                // Noted before the answer is chosen, so a loader that gives nothing still leaves a
                // trace of having been asked.
                asked->append(address + ' ' + QString::number(pixels));
                if (!gives)
                    co_return std::nullopt;
                QImage image(80, 40, QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::green);
                co_return RemoteImages::Picture(image);
            };
        }
        QQuickWindow window;
        window.resize(460, 300);
        ui::ViewHost host(window.contentItem());
        host.setWidth(420);
        host.setView(CardView(JSONValue{{"column", JSONArray{part}}}, std::nullopt, std::nullopt, context, {}).body());
        window.show();
        host.flush();
        EXPECT_TRUE(pictures(window).empty()); // the placeholder first
        // A picture that should come ends the wait early and may take 10 seconds. Where none
        // should come, the whole 300 ms are waited out, since only time can show that nothing
        // arrives.
        const QDeadlineTimer deadline(c.pictures ? 10000 : 300);
        // With one picture expected this loops while there are fewer than 1. With none expected
        // the bound is 0 + 1, so the loop ends early only if a picture does turn up, and the count
        // below then fails.
        while (pictures(window).size() < c.pictures + (c.pictures ? 0 : 1) && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            host.flush();
        }
        EXPECT_EQ(pictures(window).size(), c.pictures);
        // The list must hold exactly one entry, so the many flushes above may not ask for the same
        // picture again. 640 is the number of pixels asked for, twice 320 points.
        EXPECT_EQ(*asked, c.loader ? QStringList{"HTTPS://pictures.example.com/a.png 640"} : QStringList{});
    }
}

// The power saver pauses an animated picture on its first frame at once, and turned off lets
// the same loaded frames play again: a turn is no new load.
TEST(CardPictures, ThePowerSaverHoldsAnAnimatedPictureOnItsFirstFrame)
{
    QTemporaryDir dir;
    const QString folder = QDir(dir.path()).canonicalPath();
    QDir().mkpath(folder + "/assets");
    QFile file(folder + "/assets/moving.gif");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(TestPictures::gif(40, 20, {5, 5, 5, 5}));
    file.close();

    const JSONValue part = *JSONValue::parse(QByteArray(R"({"image": "assets/moving.gif"})"));
    const Scope scope(JSONObject{}, QLocale::c(), QTimeZone::utc(), QDateTime::currentDateTimeUtc());
    CardContext context(
        scope, CardWidth::Default, std::nullopt, false, {}, [](const QString&, const JSONObject&) {},
        [](const QString&) {}, [](const QUrl&) {}, [](const QString&, const QStringList&, const JSONValue&) {});
    context.appFolder = folder;
    const auto lowPower = [](bool on) {
        view::Environment environment;
        environment.custom.insert(CardEnvironment::lowPower, on);
        return environment;
    };

    QQuickWindow window;
    window.resize(460, 300);
    ui::ViewHost host(window.contentItem());
    host.setWidth(420);
    // Set before the view, so the first load already happens with the power saver off and the
    // picture is free to play.
    host.setEnvironment(lowPower(false));
    host.setView(CardView(JSONValue{{"column", JSONArray{part}}}, std::nullopt, std::nullopt, context, {}).body());
    window.show();
    host.flush();
    // Up to 10 s for the load that brings every frame, which then plays.
    const auto playing = [&] { return pictures(window).size() == 1 && pictures(window)[0]->playing(); };
    const QDeadlineTimer deadline(10000);
    while (!playing() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        host.flush();
    }
    // The picture must really be playing first; otherwise finding it still under the power saver
    // would prove nothing.
    ASSERT_TRUE(playing());

    // The second turn to on starts from a picture that has been allowed to play again, and it must
    // go back to the first frame just as the first turn did.
    for (const bool on : {true, false, true}) {
        SCOPED_TRACE(on ? "power saver on" : "power saver off");
        host.setEnvironment(lowPower(on));
        // Only a flush lies between the change and the checks, with no turn of the event loop in
        // the test, so the new state has to hold at once.
        host.flush();
        const std::vector<ui::PictureItem*> shown = pictures(window);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0]->playing(), !on);
        // The frame is checked only while the picture is held; while it plays, the frame depends
        // on the time that has passed.
        if (on) {
            EXPECT_EQ(shown[0]->frame(), 0);
        }
    }
}

} // namespace
} // namespace merrowby
