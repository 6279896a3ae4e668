// The Dashboard as a real X window (Xvfb and openbox from tests/scripts/watch-session.sh
// --windows): opened from the status menu's "Dashboard…" entry, framed at 90 % of the screen's
// free area, a tile dragged by its header with xdotool's pointer into another column, and
// workspaces.json read back from disk as the drop left it, also for a release off every screen.
// Esc closes it. Screenshots go to MERROWBY_PNG_DIR. Skips outside that session (the ctest entry
// fails then).

#include "app/library/Library.h"
#include "app/library/LibraryChoices.h"
#include "app/tray/MenuBarPopover.h"
#include "app/tray/StatusMenu.h"
#include "app/windows/DashboardWindow.h"
#include "app/windows/WindowContext.h"
#include "core/review/AppDiff.h"
#include "core/shell/DashboardGrid.h"
#include "core/shell/TileMover.h"
#include "core/view/Inspect.h"
#include "tests/app/TestGui.h"
#include "tests/app/windows/WindowsDesktop.h"
#include "ui/view/ViewHost.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

using TestGui::run;
using TestGui::wait;
using TestGui::waitFor;

// An app whose card says hello, then `lines` more lines of text (a tall card).
QByteArray app(const QString& id, const QString& name, int lines = 0)
{
    QString more;
    for (int i = 0; i < lines; ++i)
        more += QStringLiteral(R"(, {"text": "line %1"})").arg(i);
    return QStringLiteral(R"({"schema": "merrowby/v0", "app": "%1", "name": "%2", "permissions": [],
        "cards": [{"id": "main", "layout": {"column": [{"text": "hello from %2"}%3]}}]})")
        .arg(id, name, more)
        .toUtf8();
}

class DashboardDesktop : public WindowsDesktop::Suite<DashboardDesktop> {
protected:
    void SetUp() override
    {
        TestGui::Suite<DashboardDesktop>::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(temp.isValid());
        ASSERT_TRUE(integrity.makeKey());
        for (const auto& [id, name] : {std::pair{"tea", "Tea Timer"}, {"notes", "Notes"}, {"weather", "Weather"}})
            install(QString::fromUtf8(id), QString::fromUtf8(name));
        openLibrary();
        ASSERT_NE(library->app("tea"), nullptr);
    }
    void TearDown() override
    {
        DashboardWindow::close();
        wait(100);
    }

    void install(const QString& id, const QString& name, int lines = 0) { installApproved(id, app(id, name, lines)); }

    // Whether tile `over` is drawn above tile `under`: the z of their sides of the first item
    // both lie in, else their order there.
    static bool drawnAbove(DashboardWindow* window, const QString& over, const QString& under)
    {
        QQuickItem* top = window->host()->itemFor(QStringLiteral("tile.") + over);
        QQuickItem* bottom = window->host()->itemFor(QStringLiteral("tile.") + under);
        for (QQuickItem* a = top; a; a = a->parentItem())
            for (QQuickItem* b = bottom; b; b = b->parentItem())
                if (a != b && a->parentItem() && a->parentItem() == b->parentItem()) {
                    if (a->z() != b->z())
                        return a->z() > b->z();
                    const QList<QQuickItem*> siblings = a->parentItem()->childItems();
                    return siblings.indexOf(a) > siblings.indexOf(b);
                }
        return false;
    }

    QByteArray workspacesOnDisk() const
    {
        QFile file(QDir(store.root).filePath(Workspaces::fileName));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    DashboardWindow::Hooks hooks()
    {
        DashboardWindow::Hooks made;
        made.settingsPath = settingsPath();
        // The window outlives the test (it is made once), and a later close still calls these:
        // they count into what they share with the test, never into the test itself.
        made.showApps = [counts = counts] { ++counts->appsShown; };
        made.hideDock = [counts = counts] { ++counts->dockHidden; };
        made.showDock = [counts = counts] { ++counts->dockShown; };
        return made;
    }

    static void pointer(QPointF at, const char* then = nullptr)
    {
        // A synced move to where the pointer already is never returns: step off it first.
        run("xdotool", {"mousemove", QString::number(int(at.x()) + 1), QString::number(int(at.y()) + 1)});
        QStringList args{"mousemove", "--sync", QString::number(int(at.x())), QString::number(int(at.y()))};
        if (then)
            args << QString::fromUtf8(then) << "1";
        run("xdotool", args);
        wait(60);
    }

    // The Dashboard opened by pressing the status menu's Dashboard button.
    DashboardWindow* openFromStatusMenu()
    {
        StatusMenuServices services;
        services.dashboardKeys = [] { return std::optional<QString>(QStringLiteral("ctrl+alt+d")); };
        services.commands.openDashboard = [this] { DashboardWindow::open(*library, windows, hooks(), true); };
        StatusMenu menu(*library, services, windows);
        menu.open(std::nullopt, QPoint(300, 10));
        ui::ViewHost& host = menu.popover().host();
        host.flush();
        // The ⋯ menu of the program's commands, then its "Dashboard…" entry.
        const view::Element* more = view::findId(host.element(), QStringLiteral("moreMenu"));
        EXPECT_TRUE(more) << "the status menu has no ⋯ menu";
        if (!more)
            return nullptr;
        const std::vector<view::ButtonInfo> moreButtons = view::buttons(*more);
        EXPECT_FALSE(moreButtons.empty());
        if (moreButtons.empty())
            return nullptr;
        std::function<void()> openMore = moreButtons.front().element->as<view::Button>()->action;
        openMore();
        QCoreApplication::processEvents();
        host.flush();
        // The entry shows in the menu's own window: clicked where it shows, as a person would.
        QQuickItem* entry = nullptr;
        EXPECT_TRUE(waitFor(
            [&] {
                host.flush();
                QQuickItem* menu = TestGui::openMenu();
                if (!menu)
                    return false;
                for (QQuickItem* item : menu->findChildren<QQuickItem*>())
                    if (item->isVisible() && item->property("text").toString() == QStringLiteral("Dashboard…"))
                        entry = item;
                return entry != nullptr;
            },
            5000))
            << "the status menu has no Dashboard entry";
        if (!entry)
            return nullptr;
        pointer(entry->mapToGlobal(QPointF(entry->width() / 2, entry->height() / 2)), "click");
        DashboardWindow* window = DashboardWindow::made();
        EXPECT_NE(window, nullptr);
        if (window) {
            EXPECT_TRUE(waitFor([&] { return window->isVisible() && window->mover().windowShown(); }, 30000));
        }
        return window;
    }

    struct Counts {
        int appsShown = 0, dockHidden = 0, dockShown = 0;
    };
    std::shared_ptr<Counts> counts = std::make_shared<Counts>();
};

TEST_F(DashboardDesktop, OpensFromTheStatusMenuAtNinetyPercentAndClosesOnEsc)
{
    DashboardWindow* window = openFromStatusMenu();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(DashboardWindow::showing());
    EXPECT_EQ(counts->dockHidden, 1);
    // The window manager's own view of the frame.
    const QString info = run("xwininfo", {"-id", QString::number(window->window()->winId())});
    const QRect free = window->window()->screen()->availableGeometry();
    const Rect expected = DashboardGrid::windowFrame(Rect{0, 0, double(free.width()), double(free.height())});
    EXPECT_TRUE(info.contains(QStringLiteral("Width: %1").arg(int(expected.width)))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Height: %1").arg(int(expected.height)))) << info.toStdString();
    // Every app got a tile, and the grid reported where each one is.
    ASSERT_TRUE(
        waitFor([&] { return window->mover().frames.size() == 3 && window->mover().headers.size() == 3; }, 5000));
    shot(window->window(), "dashboard-desktop.png");

    // Esc with no tile lifted closes, and shows the Dock panel again.
    run("xdotool", {"key", "--clearmodifiers", "Escape"});
    ASSERT_TRUE(waitFor([&] { return !window->isVisible(); }, 30000));
    EXPECT_FALSE(DashboardWindow::showing());
    EXPECT_EQ(counts->dockShown, 1);
    EXPECT_FALSE(window->mover().windowShown());
    EXPECT_TRUE(window->mover().frames.isEmpty());
    EXPECT_FALSE(DashboardWindow::reopensAtLaunch(settingsPath()));
}

TEST_F(DashboardDesktop, ATileDraggedByItsHeaderLandsInTheColumnItWasDroppedOnAndIsSaved)
{
    DashboardWindow* window = openFromStatusMenu();
    ASSERT_NE(window, nullptr);
    TileMover& mover = window->mover();
    ASSERT_TRUE(waitFor([&] { return mover.frames.size() == 3 && mover.headers.size() == 3; }, 30000));
    wait(300);
    const int columns = DashboardGrid::columnCount(mover.gridWidth);
    ASSERT_GE(columns, 2) << mover.gridWidth;
    const double step = DashboardGrid::columnWidth(mover.gridWidth, columns) + DashboardGrid::gap;
    QQuickItem* tiles = window->host()->itemFor(QStringLiteral("tiles"));
    ASSERT_NE(tiles, nullptr);

    // First a drop inside the grid; then the same tile dragged back toward the first column and
    // the pointer taken off every screen before the release: off the grid the drag shows the
    // arrangement of the press, so the tile goes back where it was and nothing is written.
    struct Drop {
        const char* name;
        int toward;
        int lands;
        bool offScreen;
    };
    const Drop drops[] = {{"inside the grid", columns - 1, columns - 1, false},
                          {"released off every screen", 0, columns - 1, true}};
    for (const Drop& drop : drops) {
        SCOPED_TRACE(drop.name);
        const Rect tea = mover.frames.value("tea");
        // The press lands on the header's top band; the drop near the top of the column.
        const QPointF from = tiles->mapToGlobal(QPointF(tea.x + 60, tea.y + 16));
        const QPointF to = tiles->mapToGlobal(QPointF(drop.toward * step + 60, 16));
        QFile before(QDir(store.root).filePath(Workspaces::fileName));
        const QByteArray written = before.open(QIODevice::ReadOnly) ? before.readAll() : QByteArray();
        pointer(from);
        run("xdotool", {"mousedown", "1"});
        wait(60);
        for (int i = 1; i <= 12; ++i)
            pointer(from + (to - from) * (double(i) / 12));
        EXPECT_EQ(mover.app(), std::optional<QString>("tea")) << "the tile was never lifted";
        EXPECT_TRUE(
            waitFor([&] { return drawnAbove(window, "tea", "notes") && drawnAbove(window, "tea", "weather"); }, 5000))
            << "the lifted tile is drawn under another";
        if (!drop.offScreen)
            shot(window->window(), "dashboard-drag.png");
        if (drop.offScreen) {
            const QRect screen = window->window()->screen()->geometry();
            pointer(QPointF(screen.right() + 5000, screen.bottom() + 5000));
        }
        run("xdotool", {"mouseup", "1"});
        ASSERT_TRUE(waitFor([&] { return !mover.app() && !mover.move.app(); }, 30000));

        // The drop is the drag model's arrangement: tea pinned to the column it landed on, and the
        // file on disk reads back as the library holds it.
        const std::optional<Workspace> home = library->choices().workspaces().home();
        ASSERT_TRUE(home);
        EXPECT_EQ(home->layouts.value(QString::number(columns)).value("tea", -1), drop.lands)
            << Workspaces::encode(library->choices().workspaces()).toStdString();
        QFile file(QDir(store.root).filePath(Workspaces::fileName));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const std::optional<WorkspacesFile> read = Workspaces::decode(file.readAll());
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, library->choices().workspaces());
        if (drop.offScreen) {
            file.seek(0);
            EXPECT_EQ(file.readAll(), written) << "a drop off the grid wrote the file";
        }
        // The tile is drawn where it was put.
        EXPECT_TRUE(waitFor([&] { return mover.frames.value("tea").x == drop.lands * step; }, 30000))
            << mover.frames.value("tea").x;
        if (!drop.offScreen)
            shot(window->window(), "dashboard-dropped.png");
    }
}

// A press on a control in a tile's header (its ⋯ button) is the control's: dragging from it
// lifts no tile and the file stays as it was.
TEST_F(DashboardDesktop, APressOnAHeaderControlStartsNoDrag)
{
    DashboardWindow* window = openFromStatusMenu();
    ASSERT_NE(window, nullptr);
    TileMover& mover = window->mover();
    ASSERT_TRUE(waitFor([&] { return mover.frames.size() == 3 && mover.headers.size() == 3; }, 30000));
    wait(300);
    QQuickItem* tea = window->host()->itemFor(QStringLiteral("tile.tea"));
    ASSERT_NE(tea, nullptr);
    // The header's rightmost button is its ⋯ menu.
    QQuickItem* more = nullptr;
    for (QQuickItem* item : tea->findChildren<QQuickItem*>())
        if (item->inherits("merrowby::ui::ButtonItem") && item->isVisible() && item->width() > 0
            && (!more || item->mapToScene(QPointF()).x() > more->mapToScene(QPointF()).x()))
            more = item;
    ASSERT_NE(more, nullptr);
    const QByteArray written = workspacesOnDisk();
    const QPointF from = more->mapToGlobal(QPointF(more->width() / 2, more->height() / 2));
    pointer(from);
    run("xdotool", {"mousedown", "1"});
    wait(60);
    for (int i = 1; i <= 8; ++i)
        pointer(from + QPointF(-40 * i, 20 * i));
    EXPECT_FALSE(mover.app()) << "a press on the ⋯ button lifted the tile";
    run("xdotool", {"mouseup", "1"});
    wait(200);
    EXPECT_FALSE(mover.app());
    EXPECT_EQ(workspacesOnDisk(), written);
}

// Tall tiles overflow the grid: a tile held at its bottom edge scrolls it to the end, the
// lifted tile following the pointer; Esc then puts the tile back unsaved.
TEST_F(DashboardDesktop, ATileHeldAtTheGridsBottomEdgeScrollsTheGridToTheEnd)
{
    for (int i = 0; i < 6; ++i)
        install(QStringLiteral("tall%1").arg(i), QStringLiteral("Tall %1").arg(i), 40);
    library->reload();
    DashboardWindow* window = openFromStatusMenu();
    ASSERT_NE(window, nullptr);
    TileMover& mover = window->mover();
    ASSERT_TRUE(waitFor([&] { return mover.frames.size() == 9 && mover.headers.size() == 9; }, 30000));
    wait(300);
    QQuickItem* scroll = window->host()->itemFor(QStringLiteral("scroll"));
    ASSERT_NE(scroll, nullptr);
    if (!scroll->inherits("QQuickFlickable"))
        for (QQuickItem* item : scroll->findChildren<QQuickItem*>())
            if (item->inherits("QQuickFlickable")) {
                scroll = item;
                break;
            }
    ASSERT_TRUE(scroll->inherits("QQuickFlickable"));
    const auto offset = [&] { return scroll->property("contentY").toDouble(); };
    const double end = scroll->property("contentHeight").toDouble() - scroll->height();
    ASSERT_GT(end, 100) << "the tiles do not overflow the grid";
    ASSERT_EQ(offset(), 0);
    QQuickItem* tiles = window->host()->itemFor(QStringLiteral("tiles"));
    ASSERT_NE(tiles, nullptr);
    const QByteArray written = workspacesOnDisk();

    // Pressed on the header near the top edge: the drag passes the middle on its way down.
    const Rect tea = mover.frames.value("tea");
    const QPointF from = tiles->mapToGlobal(QPointF(tea.x + 60, tea.y + 16));
    const QPointF bottom = scroll->mapToGlobal(QPointF(tea.x + 60, scroll->height() - 2));
    pointer(from);
    run("xdotool", {"mousedown", "1"});
    wait(60);
    for (int i = 1; i <= 12; ++i)
        pointer(from + (bottom - from) * (double(i) / 12));
    EXPECT_EQ(mover.app(), std::optional<QString>("tea")) << "the tile was never lifted";
    // The grid moves a step each tick: a busy machine ticks late, so the wait is generous.
    EXPECT_TRUE(waitFor([&] { return offset() >= end; }, 30000)) << offset() << " of " << end;
    EXPECT_EQ(offset(), end) << "scrolled past the end";
    // The lifted tile stayed under the pointer as the grid moved beneath it.
    EXPECT_GT(mover.translation().height, end);

    // (Not --clearmodifiers: it would let go of the held button first.)
    run("xdotool", {"key", "Escape"});
    ASSERT_TRUE(waitFor([&] { return !mover.app() && !mover.move.app(); }, 30000));
    run("xdotool", {"mouseup", "1"});
    wait(200);
    EXPECT_TRUE(window->isVisible()) << "the swallowed release closed something";
    EXPECT_EQ(workspacesOnDisk(), written);
}

} // namespace
} // namespace merrowby
