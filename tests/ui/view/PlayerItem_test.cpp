// Clips made at test time by GStreamer's test sources play in the player item: nothing plays
// before the press, a press plays (frames come and the time moves), another pauses, and taking
// the player off the tree pauses it. The sound needs no device: without one the item plays the
// clip silently (the suite runs with no sound server, so QtMultimedia lists no output).

#include "core/view/View.h"
#include "tests/ui/view/TestClips.h"
#include "ui/view/Offscreen.h"
#include "ui/view/PlayerItem_p.h"
#include "ui/view/ViewHost.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

bool waitFor(const std::function<bool()>& done, int ms = 10'000)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// A two-second clip of moving test bars and a tone.
QString makeClip(const QTemporaryDir& dir)
{
    return TestClips::webm(dir, 60, 90, QStringLiteral("ball"));
}

ui::PlayerItem* playerIn(QQuickItem* root)
{
    const QList<ui::PlayerItem*> found = root->findChildren<ui::PlayerItem*>();
    return found.isEmpty() ? nullptr : found.front();
}

} // namespace

// The video and its controls keep inside the player's outline: its corners show what lies behind.
TEST(PlayerItem, DrawsInsideItsOutline)
{
    QTemporaryDir dir;
    const QString clip = makeClip(dir);
    ASSERT_FALSE(clip.isEmpty()) << "gst-launch-1.0 made no clip";
    const struct {
        std::optional<view::ShapeGeometry> outline;
        bool cornerShows;
    } cases[] = {{std::nullopt, false}, {view::ShapeGeometry::rounded(10), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cornerShows);
        ui::OffscreenView v({.width = 300});
        v.setView(
            view::vstack({view::player({clip, c.outline}).frame({.height = 160})}).background(view::Color::white()));
        const QImage drawn = v.grab();
        const double scale = double(drawn.width()) / 300;
        ui::PlayerItem* item = playerIn(v.host().rootItem());
        ASSERT_TRUE(item);
        const QPointF origin = item->mapToScene(QPointF(0, 0)) * scale;
        const auto at = [&](double x, double y) {
            const QPointF p = origin + QPointF(x, y) * scale;
            return drawn.pixelColor(int(p.x()), int(p.y()));
        };
        // Top and bottom corners (the bottom one under the controls), and a point well inside.
        for (const QPointF corner : {QPointF(0.5, 0.5), QPointF(0.5, item->height() - 0.5)})
            EXPECT_EQ(at(corner.x(), corner.y()).lightness() > 200, c.cornerShows) << corner.x() << "," << corner.y();
        EXPECT_LT(at(20, 20).lightness(), 60) << "the video's black shows inside";
    }
}

TEST(PlayerItem, PlaysAClipOnlyWhenPressedAndPausesOffTheTree)
{
    QTemporaryDir dir;
    const QString clip = makeClip(dir);
    ASSERT_FALSE(clip.isEmpty()) << "gst-launch-1.0 made no clip";

    ui::OffscreenView v({.width = 300});
    v.setView(view::vstack({view::player({clip}).frame({.height = 160})}));
    v.grab();
    ui::PlayerItem* item = playerIn(v.host().rootItem());
    ASSERT_TRUE(item);
    EXPECT_EQ(item->size(), QSizeF(300, 160));
    {
        // Offered no size at all, a player takes 320 by 180 points.
        ui::OffscreenView ideal({.width = 500});
        ideal.setView(view::hstack({view::player({clip}).fixedSize(), view::spacer()}));
        ideal.grab();
        ui::PlayerItem* alone = playerIn(ideal.host().rootItem());
        ASSERT_TRUE(alone);
        EXPECT_EQ(alone->size(), QSizeF(320, 180));
    }
    ASSERT_TRUE(waitFor([&] { return item->duration() > 0 || !item->error().isEmpty(); })) << "the clip loads";
    EXPECT_TRUE(item->error().isEmpty()) << item->error().toStdString();
    EXPECT_NEAR(item->duration(), 2000, 200);
    EXPECT_FALSE(item->playing()) << "nothing starts by itself";
    EXPECT_EQ(item->position(), 0);

    // A press on the picture plays; frames arrive and the time moves.
    const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 3));
    for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, at, v.window()->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(v.window(), &e);
    }
    EXPECT_TRUE(waitFor([&] { return item->playing() && item->position() > 200 && item->hasFrame(); }));
    item->toggle();
    EXPECT_TRUE(waitFor([&] { return !item->playing(); }));

    // A new file gives a new player that is not playing; off the tree it pauses.
    item->toggle();
    ASSERT_TRUE(waitFor([&] { return item->playing(); }));
    const QString copy = dir.filePath("copy.webm");
    ASSERT_TRUE(QFile::copy(clip, copy));
    v.setView(view::vstack({view::player({copy}).frame({.height = 160})}));
    v.grab();
    ASSERT_EQ(playerIn(v.host().rootItem()), item) << "the same item takes the new clip";
    EXPECT_EQ(item->file(), copy);
    EXPECT_FALSE(item->playing());
    EXPECT_EQ(item->position(), 0);
    item->toggle();
    ASSERT_TRUE(waitFor([&] { return item->playing(); }));
    const QPointer<ui::PlayerItem> held(item);
    v.setView(view::text("gone"));
    v.grab();
    // The item is either kept, paused, or gone with its player.
    EXPECT_TRUE(waitFor([&] { return !held || !held->playing(); }));
}

} // namespace merrowby
