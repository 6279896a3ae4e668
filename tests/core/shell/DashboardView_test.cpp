/*
 * Checks the dashboard from its pure parts up to a drag: which tiles are shown, what an empty
 * dashboard says, what the menus offer, and how tiles are placed, lifted and scrolled. Tiles pass
 * from the workspace through shownTiles to the view and the grid, whose frames the mover needs for
 * a press. The mover's move holds the gesture, and mover.sync() must follow a change to it before
 * app(), preview() or landing() reflect it. Auto-scroll is tested apart, as a run of ticks on one
 * object.
 */
#include "core/shell/DashboardView.h"
#include "core/view/Inspect.h"

#include <gtest/gtest.h>

namespace merrowby {
namespace {

// Tiles keep the order of the list, and an id need not belong to an installed app, which lets
// tests include leftovers.
Workspace homeWith(const QStringList& apps)
{
    Workspace home;
    home.id = QStringLiteral("home");
    for (const QString& app : apps) {
        Workspace::Tile tile;
        tile.app = app;
        home.tiles.push_back(tile);
    }
    return home;
}

// The same id goes into the stored tile and its face; everything else keeps its default.
DashboardView::Tile tileOf(const QString& app)
{
    DashboardView::Tile tile;
    tile.tile.app = app;
    tile.face.id = app;
    return tile;
}

// Dividers become a dash, so one list comparison covers the order, the titles and the place of the
// dividers.
QStringList titles(const std::vector<AppMenuItem>& items)
{
    QStringList out;
    for (const AppMenuItem& item : items)
        out.append(item.kind == AppMenuItem::Kind::Divider ? QStringLiteral("—") : item.title);
    return out;
}

TEST(DashboardViewTest, EmptyStatesComeInTheirOrder)
{
    struct Case {
        const char* name;
        std::vector<DashboardView::App> installed;
        QStringList tiles;
        std::optional<QString> title;
    };
    // The last field of an app is true when it is turned off. The first two cases still have a
    // tile in the workspace, which shows that missing or turned-off apps decide the title before
    // the tiles are looked at.
    const Case cases[] = {
        {"nothing installed, tiles left over", {}, {"tea"}, QStringLiteral("No widgets yet")},
        {"every app off", {{"tea", {}, true}, {"notes", {}, true}}, {"tea"}, QStringLiteral("All apps are turned off")},
        {"no tile shown", {{"tea", {}, false}}, {}, QStringLiteral("Nothing here yet")},
        {"a tile", {{"tea", {}, false}}, {"tea"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DashboardView view;
        view.installed = c.installed;
        view.home = homeWith(c.tiles);
        // The view does not fill shown by itself, so the test passes the workspace through the
        // same filter first.
        for (const Workspace::Tile& tile : DashboardView::shownTiles(view.home, view.installed))
            view.shown.push_back(tileOf(tile.app));
        EXPECT_EQ(view.emptyTitle(), c.title);
        if (c.title) {
            EXPECT_TRUE(view::Inspector(view.body()).texts().contains(*c.title));
        }
    }
}

TEST(DashboardViewTest, ShownTilesKeepOnlyInstalledAppsThatAreOn)
{
    const std::vector<DashboardView::App> installed{{"tea", {}, false}, {"notes", {}, true}, {"clock", {}, false}};
    // The result follows the workspace, so clock precedes tea although tea is installed first;
    // gone is not installed and notes is off.
    const std::vector<Workspace::Tile> shown =
        DashboardView::shownTiles(homeWith({"clock", "gone", "notes", "tea"}), installed);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].app, "clock");
    EXPECT_EQ(shown[1].app, "tea");
    EXPECT_TRUE(DashboardView::shownTiles(std::nullopt, installed).empty());
}

// A workspace listing more tiles than the Dashboard draws: the first tileLimit shown ones, in
// order; the grid places all of them in their columns without overlap, and a drag over them
// lifts the pressed tile and previews every tile.
TEST(DashboardViewTest, ManyTilesAreBoundedAndStillLaidOutAndDragged)
{
    // A leftover follows each real tile, so the list holds twice this many. The limit must count
    // only shown tiles: cutting the raw list first would leave about half of tileLimit.
    const int many = DashboardView::tileLimit + 100;
    std::vector<DashboardView::App> installed;
    QStringList apps;
    for (int i = 0; i < many; ++i) {
        // Four padded digits give ids such as app0007, whose text order equals their number order.
        const QString id = QStringLiteral("app%1").arg(i, 4, 10, QLatin1Char('0'));
        installed.push_back({id, {}, false});
        apps.append(id);
        apps.append(id + QStringLiteral("-gone")); // a tile whose app is not installed
    }
    const std::vector<Workspace::Tile> shown = DashboardView::shownTiles(homeWith(apps), installed);
    ASSERT_EQ(shown.size(), std::size_t(DashboardView::tileLimit));
    for (std::size_t i = 0; i < shown.size(); ++i)
        ASSERT_EQ(shown[i].app, installed[i].id);

    // Stands in for stored placements: the grid reads and writes this variable through the two
    // callbacks, so it must outlive their use.
    QVariant saved;
    TileGrid grid;
    grid.settled = true;
    grid.placements = {[&] { return saved; }, [&](const QVariant& value) { saved = value; }};
    // Child 0 is not a tile and gets height 0. Tile i is therefore child i + 1, an offset that the
    // frames and sizes below have to keep.
    grid.children.push_back({});
    // Every seventh tile is two columns wide, so the overlap check also meets tiles that belong to
    // two columns.
    for (std::size_t i = 0; i < shown.size(); ++i)
        grid.children.push_back({shown[i].app, i % 7 == 0 ? QStringLiteral("m") : QStringLiteral("s")});
    const double width = 1128; // three columns
    // Heights cycle through 60, 90, 120, 150 and 180, so the columns do not grow in step.
    const auto heightOf = [](std::size_t child, double) { return child == 0 ? 0.0 : 60.0 + double(child % 5) * 30; };
    const TileGrid::Arrangement arranged = grid.arrangement(width, heightOf, true);
    ASSERT_EQ(arranged.frames.size(), qsizetype(shown.size()));
    // Per column, the tiles that cover it never overlap.
    for (int column = 0; column < 3; ++column) {
        // Columns start 380 apart, 368 plus a gap of 12, and the test allows a point of slack at
        // either side. Column 1 is covered by a frame that starts at 381 or less and ends at 747
        // or more, so a wide tile is counted in both of its columns.
        std::vector<Rect> covering;
        for (const Rect& frame : arranged.frames)
            if (frame.x <= column * 380 + 1 && frame.x + frame.width >= column * 380 + 367)
                covering.push_back(frame);
        // Once sorted by top, it is enough to compare each tile with the one before it.
        std::sort(covering.begin(), covering.end(), [](const Rect& a, const Rect& b) { return a.y < b.y; });
        for (std::size_t i = 1; i < covering.size(); ++i)
            ASSERT_GE(covering[i].y, covering[i - 1].y + covering[i - 1].height) << column << " " << i;
    }
    EXPECT_EQ(saved.toList().size(), 1);

    TileMover mover;
    std::vector<std::pair<QString, QString>> tiles;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        mover.frames.insert(shown[i].app, arranged.frames.value(int(i + 1)));
        mover.headers.insert(shown[i].app, 40);
        tiles.emplace_back(shown[i].app, grid.children[i + 1].size);
    }
    const Rect last = mover.frames.value(shown.back().app);
    // The press lands 10 points below the tile's top, within its 40-point header.
    mover.move.press(Point{last.x + 20, last.y + 10}, mover.frames, mover.headers, tiles, width);
    ASSERT_TRUE(mover.move.drag(Point{last.x + 20, 30}, true));
    // The drag changes only mover.move; sync() carries it over to app() and preview().
    mover.sync();
    EXPECT_EQ(mover.app(), shown.back().app);
    ASSERT_TRUE(mover.preview());
    EXPECT_EQ(mover.preview()->order.size(), qsizetype(shown.size()));
}

TEST(DashboardViewTest, AddMenuListsAddableAppsByNameAndOffersTheAppsWindow)
{
    QStringList added;
    DashboardView view;
    // tea is already on the dashboard and off is turned off, which leaves raw. It has no name, so
    // its id serves as the title.
    view.installed = {{"tea", QStringLiteral("Tea Timer"), false}, {"raw", std::nullopt, false}, {"off", {}, true}};
    view.home = homeWith({"tea"});
    view.actions.add = [&](const QString& id) { added.append(id); };
    const std::vector<AppMenuItem> items = view.addMenu();
    EXPECT_EQ(titles(items), (QStringList{"raw", "—", "Apps… (Ctrl+0)"}));
    items[0].action();
    EXPECT_EQ(added, QStringList{"raw"});

    view.home = homeWith({"tea", "raw"});
    EXPECT_EQ(titles(view.addMenu()), (QStringList{"Every app is here", "—", "Apps… (Ctrl+0)"}));
    // Without a workspace there is nothing to add to, and the menu says the same as when all apps
    // are placed.
    view.home.reset();
    EXPECT_EQ(titles(view.addMenu()).first(), "Every app is here");
}

TEST(DashboardViewTest, TileActionsMoveOnlyWhereThereIsANeighbour)
{
    QStringList done;
    DashboardView view;
    view.actions.move = [&](const QString& id, int by) { done.append(id + QString::number(by)); };
    for (const QString& app : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
        view.shown.push_back(tileOf(app));
    // An empty callback means that the move is not offered, so the tests below read the callbacks
    // as booleans before calling them.
    const AppHeader::TileActions first = view.tileActions(0), middle = view.tileActions(1), last = view.tileActions(2);
    EXPECT_FALSE(first.moveEarlier);
    ASSERT_TRUE(first.moveLater);
    EXPECT_TRUE(middle.moveEarlier && middle.moveLater);
    EXPECT_FALSE(last.moveLater);
    first.moveLater();
    last.moveEarlier();
    // The number is the step passed to move: 1 for later, -1 for earlier.
    EXPECT_EQ(done, (QStringList{"a1", "c-1"}));

    // A lone tile is first and last at once, so neither move is offered.
    view.shown.resize(1);
    EXPECT_FALSE(view.tileActions(0).moveEarlier || view.tileActions(0).moveLater);
}

TEST(DashboardViewTest, TheGridShowsOnlyWhileTheWindowIsShown)
{
    TileMover mover;
    DashboardView view;
    view.installed = {{"tea", {}, false}};
    view.home = homeWith({"tea"});
    view.shown.push_back(tileOf("tea"));
    view.mover = &mover;
    // A new mover counts the window as not shown, so the grid is left out even though there is a
    // tile to draw.
    EXPECT_FALSE(view::Inspector(view.body()).find(QStringLiteral("scroll")));
    mover.setWindowShown(true);
    EXPECT_TRUE(view::Inspector(view.body()).find(QStringLiteral("scroll")));
}

TEST(TileMoverTest, WindowShownAndKeepOnlyForgetFrames)
{
    TileMover mover;
    int told = 0;
    // The subscription is kept in a variable so that it lasts for the whole test while told counts
    // the calls.
    const Subscription watch = mover.subscribe([&] { ++told; });
    mover.frames = {{"a", Rect{0, 0, 1, 1}}, {"b", Rect{}}};
    mover.headers = {{"a", 40}, {"b", 40}};
    // What stays is decided by id alone: b is kept although its frame is empty, and both maps are
    // trimmed.
    mover.keepOnly({"b"});
    EXPECT_EQ(mover.frames.keys(), QStringList{"b"});
    EXPECT_EQ(mover.headers.keys(), QStringList{"b"});
    mover.setWindowShown(false); // unchanged: nobody told, frames still forgotten
    EXPECT_EQ(told, 0);
    EXPECT_TRUE(mover.frames.isEmpty() && mover.headers.isEmpty());
    mover.setWindowShown(true);
    // The second call changes nothing, so the count stays at one.
    mover.setWindowShown(true);
    EXPECT_EQ(told, 1);
    mover.sync(); // nothing moved
    EXPECT_EQ(told, 1);
}

TEST(TileMoverTest, ADropLandsTheTile)
{
    TileMover mover;
    mover.frames = {{"a", Rect{0, 0, 368, 100}}, {"b", Rect{380, 0, 368, 100}}};
    mover.headers = {{"a", 40}, {"b", 40}};
    // A press alone lifts nothing. The frames fill a width of 748, as 368 + 12 + 368.
    mover.move.press(Point{20, 10}, mover.frames, mover.headers, {{"a", "s"}, {"b", "s"}}, 748);
    mover.sync();
    EXPECT_FALSE(mover.app());
    ASSERT_TRUE(mover.move.drag(Point{420, 10}, true));
    mover.sync();
    EXPECT_EQ(mover.app(), std::optional<QString>("a"));
    // The pointer went from x 20 to x 420.
    EXPECT_EQ(mover.translation().width, 400);
    // A fresh TileMove has no drag in it. The next sync() therefore sees that the drag has ended:
    // a stops being the lifted tile, becomes the landing one, and its translation returns to zero.
    mover.move = TileMove();
    mover.sync();
    EXPECT_FALSE(mover.app());
    EXPECT_FALSE(mover.preview());
    EXPECT_EQ(mover.landing(), std::optional<QString>("a"));
    EXPECT_EQ(mover.translation(), Size{});
}

// Each case is a run of ticks over a 600-point scroll view on 2000 points of content: what
// the view shows at the tick and the offset it scrolls to (none: no scroll).
TEST(TileAutoScrollTest, ScrollsNearTheEdgesOnceArmed)
{
    using View = TileAutoScroll::View;
    const auto at = [](double pointer, double offset, double content = 2000) {
        return std::optional<View>(View{pointer, 600, offset, content});
    };
    const std::optional<View> noScroller;
    const std::optional<double> none;
    struct Tick {
        std::optional<View> view;
        std::optional<double> to;
    };
    struct Case {
        const char* name;
        std::vector<Tick> ticks;
    };
    // The edge zones are 56 points deep and the top speed is 14 a tick: at 572 the pointer is 28
    // deep, so it moves 7. Offsets end at 2000 - 600 = 1400, which cuts 1394 + 14 down to 1400.
    // Scrolling starts only after a tick with the pointer outside both zones, and that tick itself
    // never scrolls.
    const Case cases[] = {
        {"the first tick only arms", {{at(300, 0), none}, {at(600, 0), 14.0}}},
        {"a drag begun in the bottom zone waits until the pointer has left it",
         {{at(590, 0), none}, {at(600, 0), none}, {at(300, 0), none}, {at(600, 0), 14.0}}},
        {"a drag begun in the top zone waits too",
         {{at(10, 100), none}, {at(0, 100), none}, {at(300, 100), none}, {at(0, 100), 86.0}}},
        {"28 points into the bottom zone moves 7 a tick", {{at(300, 0), none}, {at(572, 0), 7.0}, {at(572, 7), 14.0}}},
        {"at the very bottom edge 14 a tick, stopping at the end of the document",
         {{at(300, 0), none}, {at(600, 1380), 1394.0}, {at(600, 1394), 1400.0}, {at(600, 1400), none}}},
        {"past the bottom edge still 14", {{at(300, 0), none}, {at(900, 0), 14.0}}},
        {"near the top it scrolls up and stops at 0", {{at(300, 0), none}, {at(0, 5), 0.0}, {at(0, 0), none}}},
        {"content shorter than the view never scrolls", {{at(300, 0, 300), none}, {at(600, 0, 300), none}}},
        {"outside both zones nothing moves", {{at(300, 0), none}, {at(56, 0), none}, {at(544, 0), none}}},
        {"no scroll view at first leaves it unarmed",
         {{noScroller, none}, {at(600, 0), none}, {at(300, 0), none}, {at(600, 0), 14.0}}},
        {"a later tick without a scroll view changes nothing",
         {{at(300, 0), none}, {noScroller, none}, {at(600, 0), 14.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Whether scrolling is armed is remembered between ticks, so each case needs its own
        // object.
        TileAutoScroll scroll;
        for (std::size_t i = 0; i < c.ticks.size(); ++i) {
            SCOPED_TRACE(i);
            // The table supplies the offset for each tick; the offset returned by the tick before
            // is not fed back in.
            EXPECT_EQ(scroll.tick(c.ticks[i].view), c.ticks[i].to);
        }
    }
}

} // namespace
} // namespace merrowby
