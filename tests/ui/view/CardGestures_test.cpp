// A person's clicks on a real window of a display (the card_gestures_x11 test runs this suite
// under Xvfb with PulseAudio's null sink): pressed with xdotool, a clip plays with its sound
// going to the null sink, pauses, and seeks along its bar; an address in a message opens
// through the card's opener.

#include "core/cards/CardView.h"
#include "core/json/JSONValue.h"
#include "tests/ui/view/TestClips.h"
#include "ui/view/Offscreen.h"
#include "ui/view/PlayerItem_p.h"
#include "ui/view/ViewHost.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMediaDevices>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

// Blocks until the program exits or 20 seconds have passed. Neither the exit code nor the output
// comes back, so the test judges a click by its effect on the window. If the program still runs at
// the limit, QProcess's destructor kills it as the function returns.
void run(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    process.waitForFinished(20'000);
}

// Turns the event loop between looks at the condition, so playback, timers and window events go on
// while the test waits. The condition is asked once more after the loop, so one that comes true in
// the very last round still counts.
bool waitFor(const std::function<bool()>& done, int ms = 10'000)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

void shown(QQuickWindow* window)
{
    window->show();
    waitFor([window] { return window->isExposed(); }, 3000);
    // The window must be exposed before it is activated, since the window manager can only
    // activate a window that is on the display; --sync then holds xdotool until the window is the
    // active one.
    run(QStringLiteral("xdotool"), {"windowactivate", "--sync", QString::number(window->winId())});
}

// A click of the pointer at a point of an item, as a person makes it.
void clickAt(const QQuickItem* item, QPointF local)
{
    // xdotool moves the pointer in whole screen coordinates, so the item's local point is mapped
    // to the screen and its fraction cut off.
    const QPointF at = item->mapToGlobal(local);
    run(QStringLiteral("xdotool"),
        {"mousemove", "--sync", QString::number(int(at.x())), QString::number(int(at.y())), "click", "1"});
}

QString makeClip(const QTemporaryDir& dir)
{
    return TestClips::webm(dir, 150, 200);
}

// The opener keeps the bare pointer `opened`, so the list must outlive the view. The layout must
// be valid JSON, since the parsed value is used without a check.
view::View card(const QString& layout, QList<QUrl>* opened, const QString& folder)
{
    const Scope scope(JSONObject{}, QLocale::c(), QTimeZone::utc(), QDateTime::currentDateTimeUtc());
    CardContext context(
        scope, CardWidth::Default, std::nullopt, false, {}, [](const QString&, const JSONObject&) {},
        [](const QString&) {}, [opened](const QUrl& url) { opened->append(url); },
        [](const QString&, const QStringList&, const JSONValue&) {});
    // The message in the layout holds a bare address, not a marked-up link; this is what gives it
    // something to click.
    context.detectsLinks = true;
    context.receivedFolder = folder;
    return CardView(*JSONValue::parse(layout.toUtf8()), std::nullopt, std::nullopt, context, {}).body();
}

} // namespace

TEST(CardGesturesX11, ClicksPlayPauseAndSeekAClipAndOpenAnAddress)
{
    // The offscreen platform has no window on a display for xdotool to reach, so the test is
    // skipped there and not failed.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        GTEST_SKIP() << "needs a display (the card_gestures_x11 test gives it one)";
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        << "scripts/deps installs xdotool";
    EXPECT_FALSE(QMediaDevices::audioOutputs().isEmpty()) << "the harness's null sink is an output";
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath("received")));
    const QString clip = makeClip(dir);
    ASSERT_FALSE(clip.isEmpty()) << "gst-launch-1.0 made no clip";
    ASSERT_TRUE(QFile::rename(clip, dir.filePath("received/clip.webm")));

    QList<QUrl> opened;
    ui::OffscreenView v({.width = 420});
    v.setView(card(QStringLiteral(R"({"column": [{"player": "received/clip.webm", "height": "l"},
                                                 {"message": "see https://example.org/a"}]})"),
                   &opened, dir.filePath("received")));
    v.grab();
    shown(v.window());
    QQuickItem* root = v.window()->contentItem();
    const QList<ui::PlayerItem*> players = root->findChildren<ui::PlayerItem*>();
    ASSERT_EQ(players.size(), 1);
    ui::PlayerItem* player = players.front();
    // A duration above zero tells that the clip has been loaded; the seek below also needs it to
    // work out its target.
    ASSERT_TRUE(waitFor([&] { return player->duration() > 0; })) << player->error().toStdString();
    EXPECT_FALSE(player->playing());

    // A third of the way down keeps the pointer on the picture, clear of the bar along the bottom
    // edge.
    clickAt(player, QPointF(player->width() / 2, player->height() / 3));
    // The playing flag alone could be set with nothing moving, so the position must pass 300 as
    // well.
    EXPECT_TRUE(waitFor([&] { return player->playing() && player->position() > 300; }));
    clickAt(player, QPointF(player->width() / 2, player->height() / 3));
    EXPECT_TRUE(waitFor([&] { return !player->playing(); }));

    // Along the bar at three quarters: the clip jumps there.
    const double left = ui::PlayerItem::buttonWidth + 76, right = player->width() - 10;
    // With a bar from 100 to 400, for example, three quarters is x = 325; the click's height is
    // the middle of the bar.
    clickAt(player, QPointF(left + 0.75 * (right - left), player->height() - ui::PlayerItem::barHeight / 2));
    // The clip was paused before this click, so the position is not also running on by itself.
    EXPECT_TRUE(waitFor([&] { return std::abs(player->position() - 0.75 * player->duration()) < 400; }))
        << player->position() << " of " << player->duration();

    QQuickItem* message = nullptr;
    for (QQuickItem* item : root->findChildren<QQuickItem*>())
        if (item->property("contentHeight").isValid() && item->property("text").toString().startsWith("see "))
            message = item;
    ASSERT_TRUE(message);
    // The address ends the message, so 6 points left of the end of the drawn words falls on it.
    // The item may be wider than its words, hence contentWidth and not width.
    clickAt(message, QPointF(message->property("contentWidth").toDouble() - 6, message->height() / 2));
    EXPECT_TRUE(waitFor([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened, QList<QUrl>({QUrl(QStringLiteral("https://example.org/a"))}));
}

} // namespace merrowby
