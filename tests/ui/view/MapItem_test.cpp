#include "core/cards/MapMath.h"
#include "tests/core/pictures/TestPictures.h"
#include "ui/view/MapItem_p.h"
#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

// One map in an offscreen window, 300 by 200 points, with what it told the tree.
struct ShownMap {
    ui::OffscreenView view{{.width = 300, .height = 200, .background = QColor(Qt::white), .scale = 1}};
    std::vector<int> selected;
    std::vector<view::MapRegion> moves;
    std::vector<QString> asked;
    // Each tile asked for with its token; `holding` keeps the answers back.
    std::vector<std::pair<QString, CancelToken>> tokens;
    bool holding = false;
    // What the loader answers: a green tile unless set.
    std::function<QByteArray(const QString& key)> answer;

    view::Map map(std::optional<view::MapRegion> camera, bool tiles)
    {
        view::Map map;
        map.markers = {{{52.2, 21.0}, "A", "mappin", view::Color::hue(view::Hue::Red)},
                       {{52.4, 21.1}, "B", "star.fill", view::Color::hue(view::Hue::Blue)}};
        map.route = {{52.2, 21.0}, {52.4, 21.1}};
        map.routeColor = view::Color::hue(view::Hue::Orange);
        map.camera = camera;
        map.onSelect = [this](int index) { selected.push_back(index); };
        map.onMove = [this](const view::MapRegion& region) { moves.push_back(region); };
        if (tiles)
            map.tile = [this](int z, int x, int y, CancelToken unwanted, std::function<void(const QByteArray&)> done) {
                asked.push_back(QStringLiteral("%1/%2/%3").arg(z).arg(x).arg(y));
                tokens.emplace_back(asked.back(), unwanted);
                if (holding)
                    return;
                static const QByteArray green = TestPictures::png(256, 256, QColor(0, 200, 0));
                done(answer ? answer(asked.back()) : green);
            };
        return map;
    }
    void show(const view::Map& drawn)
    {
        view::Frame frame;
        frame.width = 300;
        frame.height = 200;
        view.setView(view::map(drawn).frame(frame));
        view.grab();
    }
    ui::MapItem* item()
    {
        for (QQuickItem* found : view.host().rootItem()->findChildren<QQuickItem*>())
            if (auto* map = qobject_cast<ui::MapItem*>(found))
                return map;
        return nullptr;
    }
    QPointF scenePoint(const view::MapPlace& place)
    {
        ui::MapItem* map = item();
        const MapMath::ScreenPoint at = MapMath::toScreen(
            {place.lat, place.lng}, {map->center().lat, map->center().lng}, map->zoom(), map->width(), map->height());
        return map->mapToScene(QPointF(at.x, at.y));
    }
    void send(QEvent::Type type, QPointF point, Qt::MouseButtons held)
    {
        QMouseEvent e(type, point, view.window()->mapToGlobal(point), Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(view.window(), &e);
        QCoreApplication::processEvents();
    }
};

const view::MapRegion region{{52.3, 21.05}, 0.28, 0.14};

TEST(MapItem, FramesTheCameraAndDrawsTilesOnlyFromItsLoader)
{
    ShownMap plain;
    plain.show(plain.map(region, false));
    ASSERT_TRUE(plain.item());
    EXPECT_NEAR(plain.item()->zoom(), MapMath::zoomFor({{52.3, 21.05}, 0.28, 0.14}, 300, 200), 1e-9);
    EXPECT_EQ(plain.item()->center(), region.center);
    const QImage bare = plain.view.grab();
    // A corner far from the markers: the plain ground, not a tile.
    EXPECT_NE(bare.pixelColor(5, 5), QColor(0, 200, 0));

    ShownMap tiled;
    tiled.show(tiled.map(region, true));
    const QImage withTiles = tiled.view.grab();
    EXPECT_EQ(withTiles.pixelColor(5, 5), QColor(0, 200, 0));
    if (!qEnvironmentVariableIsEmpty("MERROWBY_PNG_DIR")) // to look at
        withTiles.save(qEnvironmentVariable("MERROWBY_PNG_DIR") + QStringLiteral("/map-tiles.png"));
    // Only the tiles of the view, each once, at the zoom drawn.
    const std::vector<MapMath::Tile> expected = MapMath::tilesFor({52.3, 21.05}, tiled.item()->zoom(), 300, 200);
    ASSERT_EQ(tiled.asked.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(tiled.asked[i], QStringLiteral("%1/%2/%3").arg(expected[i].z).arg(expected[i].x).arg(expected[i].y));
    tiled.show(tiled.map(region, true));
    EXPECT_EQ(tiled.asked.size(), expected.size());

    // Without a camera the whole world shows.
    ShownMap world;
    world.show(world.map(std::nullopt, false));
    EXPECT_EQ(world.item()->center(), (view::MapPlace{0, 0}));
    EXPECT_LT(world.item()->zoom(), 1);
}

TEST(MapItem, APictureLargerThanATileIsNotDrawn)
{
    for (const int side : {513, 4096}) {
        SCOPED_TRACE(side);
        ShownMap shown;
        const QByteArray large = TestPictures::png(side, side, QColor(0, 200, 0));
        shown.answer = [&](const QString&) { return large; };
        shown.show(shown.map(region, true));
        EXPECT_FALSE(shown.asked.empty());
        EXPECT_NE(shown.view.grab().pixelColor(5, 5), QColor(0, 200, 0));
    }
    ShownMap fine;
    const QByteArray large = TestPictures::png(512, 512, QColor(0, 200, 0));
    fine.answer = [&](const QString&) { return large; };
    fine.show(fine.map(region, true));
    EXPECT_EQ(fine.view.grab().pixelColor(5, 5), QColor(0, 200, 0));
}

TEST(MapItem, ATileThatFailedIsAskedAgainAfterAWhile)
{
    ShownMap shown;
    bool failing = true;
    shown.answer = [&](const QString&) {
        return failing ? QByteArray() : TestPictures::png(256, 256, QColor(0, 200, 0));
    };
    shown.show(shown.map(region, true));
    const size_t once = shown.asked.size();
    ASSERT_GT(once, 0u);
    EXPECT_NE(shown.view.grab().pixelColor(5, 5), QColor(0, 200, 0));
    // Redrawn at once, a failed tile isn't asked again in a rush...
    shown.show(shown.map(region, true));
    EXPECT_EQ(shown.asked.size(), once);
    // ...but after a short wait, with nothing else happening, it is.
    failing = false;
    QElapsedTimer waited;
    waited.start();
    while (shown.asked.size() < 2 * once && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(shown.asked.size(), 2 * once);
    EXPECT_EQ(shown.view.grab().pixelColor(5, 5), QColor(0, 200, 0));
}

// A tile server that keeps refusing is asked ever less often: the wait doubles with each failure.
TEST(MapItem, ATileThatKeepsFailingIsAskedLessOften)
{
    ShownMap shown;
    shown.answer = [&](const QString&) { return QByteArray(); };
    shown.show(shown.map(region, true));
    const size_t once = shown.asked.size();
    ASSERT_GT(once, 0u);
    const auto waitFor = [&](size_t count, int ms) {
        QElapsedTimer waited;
        waited.start();
        while (shown.asked.size() < count && waited.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    };
    // Asked again after the first short wait...
    waitFor(2 * once, 30000);
    ASSERT_EQ(shown.asked.size(), 2 * once);
    // ...then not for twice as long.
    waitFor(3 * once, 3000);
    EXPECT_EQ(shown.asked.size(), 2 * once);
}

TEST(MapItem, OnlyShownTilesAreAskedForAndOnesMovedAwayAreGivenUp)
{
    ShownMap shown;
    shown.holding = true;
    view::Map drawn = shown.map(region, true);
    drawn.attribution = QStringLiteral("© OpenStreetMap contributors");
    shown.show(drawn);
    ASSERT_FALSE(shown.tokens.empty());
    const size_t first = shown.tokens.size();
    for (const auto& [key, token] : shown.tokens)
        EXPECT_FALSE(token.isCancelled()) << key.toStdString();

    // Half a world away, every tile asked for before is out of sight and given up; the new ones
    // are the view's own.
    shown.show(shown.map(view::MapRegion{{-33.9, 151.2}, 0.28, 0.14}, true));
    ASSERT_GT(shown.tokens.size(), first);
    for (size_t i = 0; i < first; ++i)
        EXPECT_TRUE(shown.tokens[i].second.isCancelled()) << shown.tokens[i].first.toStdString();
    const std::vector<MapMath::Tile> now = MapMath::tilesFor({-33.9, 151.2}, shown.item()->zoom(), 300, 200);
    EXPECT_EQ(shown.tokens.size() - first, now.size());
    for (size_t i = first; i < shown.tokens.size(); ++i)
        EXPECT_FALSE(shown.tokens[i].second.isCancelled());
}

TEST(MapItem, TheTilesCreditSitsInTheBottomRightCorner)
{
    ShownMap shown;
    view::Map drawn = shown.map(region, true);
    drawn.attribution = QStringLiteral("© OpenStreetMap contributors");
    shown.show(drawn);
    const QImage image = shown.view.grab();
    if (!qEnvironmentVariableIsEmpty("MERROWBY_PNG_DIR")) // to look at
        image.save(qEnvironmentVariable("MERROWBY_PNG_DIR") + QStringLiteral("/map-credit.png"));
    // The strip is pale over the green tiles, with dark type in it; the other corners are tiles.
    EXPECT_GT(image.pixelColor(297, 197).red(), 150);
    int dark = 0;
    for (int x = 150; x < 300; ++x)
        for (int y = 185; y < 200; ++y)
            dark += image.pixelColor(x, y).lightness() < 110 ? 1 : 0;
    EXPECT_GT(dark, 20);
    EXPECT_EQ(image.pixelColor(3, 197), QColor(0, 200, 0));
    EXPECT_EQ(image.pixelColor(297, 3), QColor(0, 200, 0));
    // Without tiles there is nothing to credit: the map draws as one without a credit.
    ShownMap plain;
    view::Map bare = plain.map(region, false);
    plain.show(bare);
    const QImage without = plain.view.grab();
    bare.attribution = QStringLiteral("© OpenStreetMap contributors");
    plain.show(bare);
    EXPECT_EQ(plain.view.grab(), without);
}

TEST(MapItem, AClickSelectsAMarkerAndADragMovesTheCamera)
{
    ShownMap shown;
    shown.show(shown.map(region, false));
    const QPointF b = shown.scenePoint({52.4, 21.1});
    shown.send(QEvent::MouseButtonPress, b, Qt::LeftButton);
    shown.send(QEvent::MouseButtonRelease, b, Qt::NoButton);
    EXPECT_EQ(shown.selected, std::vector<int>{1});
    EXPECT_TRUE(shown.moves.empty());

    // A click on no marker selects nothing.
    const QPointF empty = shown.item()->mapToScene(QPointF(5, 195));
    shown.send(QEvent::MouseButtonPress, empty, Qt::LeftButton);
    shown.send(QEvent::MouseButtonRelease, empty, Qt::NoButton);
    EXPECT_EQ(shown.selected.size(), 1u);

    // Dragging right shows what lies west; the release tells the region, and no marker is picked.
    const view::MapPlace before = shown.item()->center();
    shown.send(QEvent::MouseButtonPress, b, Qt::LeftButton);
    shown.send(QEvent::MouseMove, b + QPointF(30, 0), Qt::LeftButton);
    shown.send(QEvent::MouseMove, b + QPointF(60, 0), Qt::LeftButton);
    shown.send(QEvent::MouseButtonRelease, b + QPointF(60, 0), Qt::NoButton);
    EXPECT_EQ(shown.selected.size(), 1u);
    ASSERT_EQ(shown.moves.size(), 1u);
    EXPECT_LT(shown.item()->center().lng, before.lng);
    EXPECT_NEAR(shown.item()->center().lat, before.lat, 1e-9);
    EXPECT_EQ(shown.moves[0].center, shown.item()->center());

    // The tree handing the moved region back keeps the map where the person left it; a new
    // camera frames it again.
    const view::MapPlace left = shown.item()->center();
    shown.show(shown.map(shown.moves[0], false));
    EXPECT_EQ(shown.item()->center(), left);
    shown.show(shown.map(view::MapRegion{{48.1, 11.6}, 1, 1}, false));
    EXPECT_EQ(shown.item()->center(), (view::MapPlace{48.1, 11.6}));
}

} // namespace
} // namespace merrowby
