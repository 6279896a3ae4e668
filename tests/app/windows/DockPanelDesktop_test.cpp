// The Dock panel as a real X window (Xvfb and openbox from tests/scripts/watch-session.sh
// --windows): the status menu's "Show Dock" shows it as a dock window on every desktop, above
// the others and out of the task bar, 8 points in from the primary screen's edge it stands on;
// the edge moves it, "Hide Dock" hides it. Desktop entries dropped on it are kept only when they
// are application entries (desktop-file-validate tells the fixture's good entry from its bad
// ones). Screenshots go to MERROWBY_PNG_DIR. Skips outside that session (the ctest entry fails
// then).

#include "app/launch/AppDelegate.h"
#include "app/launch/DockControls.h"
#include "app/launch/PopOutWindows.h"
#include "app/library/Library.h"
#include "app/system/DesktopAppList.h"
#include "app/tray/MenuBarPopover.h"
#include "app/windows/DockPanel.h"
#include "app/windows/PopOutPanel.h"
#include "app/windows/WindowContext.h"
#include "core/review/AppDiff.h"
#include "core/shell/StatusMenu.h"
#include "core/view/Inspect.h"
#include "tests/app/TestGui.h"
#include "tests/app/windows/WindowsDesktop.h"
#include "ui/view/ViewHost.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

using TestGui::run;
using TestGui::wait;
using TestGui::waitFor;

// Without a label the app gets no menubar view, so it has no status to show. The three values are
// filled in by one arg() call, so a percent sign inside one of them isn't taken for a placeholder.
// The card's text, "hello from Tea Timer" for tea, is what later tests look for to recognise its
// window.
QByteArray app(const QString& id, const QString& name, const QString& label)
{
    const QString menubar =
        label.isEmpty() ? QString()
                        : QStringLiteral(R"("views": {"menubar": {"label": "%1", "label_tone": "warn"}},)").arg(label);
    return QStringLiteral(R"({"schema": "merrowby/v0", "app": "%1", "name": "%2", "permissions": [], %3
        "cards": [{"id": "main", "layout": {"column": [{"text": "hello from %2"}]}}]})")
        .arg(id, name, menubar)
        .toUtf8();
}

// The defaults say "not known": -1 for each number and not mapped. A wait that polls before its
// first successful reading therefore doesn't match by accident.
struct Geometry {
    int x = -1, y = -1, width = -1, height = -1;
    bool mapped = false;
};

// Asks the X server instead of Qt, since Qt can report the geometry it requested before the window
// manager has applied it. Each call starts an xwininfo process, so it is polled through waitFor
// and not called in a tight loop.
Geometry geometryOf(QWindow* window)
{
    const QString info = run("xwininfo", {"-id", QString::number(window->winId())});
    const auto number = [&info](const char* label) {
        // Finds the label, a colon, spaces and a number that may be negative: "Width:  301" gives
        // 301. The match is case-sensitive, so "Width" doesn't pick up the "Border width" line. A
        // label that isn't found gives -1.
        const QRegularExpressionMatch match =
            QRegularExpression(QString::fromLatin1(label) + QStringLiteral(":\\s+(-?\\d+)")).match(info);
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    };
    return {number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"), number("Height"),
            info.contains(QStringLiteral("IsViewable"))};
}

// DockSettings is shared by the whole process, so SetUp puts the edge, list, status and
// registration into a known state, and TearDown takes the panel out again before the fixture's
// library and window context are destroyed.
class DockPanelDesktop : public WindowsDesktop::Suite<DockPanelDesktop> {
protected:
    void SetUp() override
    {
        TestGui::Suite<DockPanelDesktop>::SetUp();
        // A skip in the base SetUp returns only from there; without this check the fixture would
        // go on to install apps and register a Dock outside the desktop session.
        if (IsSkipped())
            return;
        ASSERT_TRUE(temp.isValid());
        ASSERT_TRUE(integrity.makeKey());
        // Tea Timer has a status label and Notes has none, so only tea can offer the status button
        // that the card tests click.
        for (const auto& [id, name, label] : {std::tuple{"tea", "Tea Timer", "4 min"}, {"notes", "Notes", ""}}) {
            installApproved(QString::fromUtf8(id),
                            app(QString::fromUtf8(id), QString::fromUtf8(name), QString::fromUtf8(label)));
        }
        // Opened after both apps are in the store, so that it finds them.
        openLibrary();
        ASSERT_NE(library->app("tea"), nullptr);

        actions.togglePopOut = [this](RunningApp& opened) { popOuts.append(opened.id()); };
        actions.openDashboard = [this] { ++dashboards; };
        // Kept while no panel is registered, so keeping shows nothing yet.
        DockSettings& dock = DockSettings::shared();
        dock.setPanel({});
        dock.setEdge(Dock::Edge::Bottom);
        dock.setList({QStringLiteral("tea"), QStringLiteral("notes")}, QStringLiteral("tea"));
        dock.setStatus(QStringLiteral("tea"), Dock::StatusMode::Text);
        dock.setPanel(DockPanel::registration(*library, windows, actions));
        // Each test starts with the Dock registered but hidden, and shows it itself.
        dock.setShown(false);
    }
    void TearDown() override
    {
        // Hides the Dock while its panel is still registered, then removes the registration, which
        // refers to this fixture's library. The short wait lets the resulting window events run
        // before those objects go.
        DockSettings::shared().setShown(false);
        DockSettings::shared().setPanel({});
        wait(100);
    }

    // Runs the status menu's "Show Dock" switch as the tray's menu does.
    static void flipShowDock()
    {
        // Builds the menu from the current setting and runs the matching row's action. The title
        // is the same whether the Dock is shown or hidden, so a second call undoes the first.
        AppsMenuView menu;
        menu.commands.setDockShown = [](bool shown) { DockSettings::shared().setShown(shown); };
        menu.dockShown = DockSettings::shared().shown();
        for (const AppMenuItem& item : menu.moreMenu())
            if (item.title == QStringLiteral("Show Dock")) {
                item.action();
                return;
            }
        ADD_FAILURE() << "the status menu has no \"Show Dock\"";
    }

    DockPanel::Actions actions;
    QStringList popOuts;
    int dashboards = 0;
};

TEST_F(DockPanelDesktop, ShowsFromTheStatusMenuAsADockOnItsEdge)
{
    flipShowDock();
    ASSERT_TRUE(DockSettings::shared().shown());
    DockPanel* panel = DockPanel::made();
    ASSERT_NE(panel, nullptr);
    QWindow* window = panel->window();
    ASSERT_TRUE(waitFor([&] { return geometryOf(window).mapped; }, 30000)) << "the Dock never showed";
    // The bar reports its size and the panel follows it.
    ASSERT_TRUE(waitFor([&] { return panel->contentSize() != DockPanel::initialSize; }, 30000));
    // The panel's new size reaches the window through the window manager, which answers in its own
    // time. Measuring at once could still give the old size.
    wait(300);

    // Reads the properties from the X server, because those are what the window manager acts on.
    const QString props = run("xprop", {"-id", QString::number(window->winId())});
    EXPECT_TRUE(props.contains(QRegularExpression("_NET_WM_WINDOW_TYPE\\(ATOM\\) = _NET_WM_WINDOW_TYPE_DOCK")))
        << qPrintable(props);
    for (const char* state : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
        EXPECT_TRUE(props.contains(QString::fromLatin1(state))) << state << "\n" << qPrintable(props);
    // On every desktop.
    EXPECT_TRUE(props.contains(QStringLiteral("_NET_WM_DESKTOP(CARDINAL) = 4294967295"))) << qPrintable(props);
    EXPECT_TRUE(props.contains(QStringLiteral("WM_NAME(UTF8_STRING) = \"Merrowby Dock\""))
                || props.contains(QStringLiteral("_NET_WM_NAME(UTF8_STRING) = \"Merrowby Dock\"")));

    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    Geometry bottom;
    // The reading is kept outside the lambda so that the failure message and the checks below use
    // the last one polled. With a free area 800 high from y 0, the bar's lower edge has to come to
    // 792, for example y 728 and height 64.
    ASSERT_TRUE(waitFor(
        [&] {
            bottom = geometryOf(window);
            return bottom.y + bottom.height == free.y() + free.height() - 8;
        },
        5000))
        << "bottom edge at y " << bottom.y << " height " << bottom.height;
    // The content size can be fractional while a window's can't, so it is rounded up: 300.4 needs
    // 301, and rounding down would cut the bar off.
    EXPECT_EQ(bottom.width, int(std::ceil(panel->contentSize().width)));
    // Allows one pixel because both halves are whole-number divisions. A bar 301 wide at x 489 in
    // an area 1280 wide has its centre at 639, against 640.
    EXPECT_LE(std::abs(bottom.x + bottom.width / 2 - (free.x() + free.width() / 2)), 1);
    shot(nullptr, QStringLiteral("dock-bottom.png"));

    DockSettings::shared().setEdge(Dock::Edge::Left);
    Geometry left;
    // The position alone isn't enough: the window may reach the left edge while it still has the
    // wide shape of the bottom bar. Requiring it to be taller than wide waits for the new layout
    // as well.
    ASSERT_TRUE(waitFor(
        [&] {
            left = geometryOf(window);
            return left.x == free.x() + 8 && left.height > left.width;
        },
        5000))
        << "left edge at x " << left.x << " " << left.width << "×" << left.height;
    EXPECT_LE(std::abs(left.y + left.height / 2 - (free.y() + free.height() / 2)), 1);
    shot(nullptr, QStringLiteral("dock-left.png"));

    DockSettings::shared().setEdge(Dock::Edge::Right);
    Geometry right;
    // The right side depends on both x and width, so this holds only once the two agree: in an
    // area 1280 wide, a bar 64 wide has to stand at 1208.
    ASSERT_TRUE(waitFor(
        [&] {
            right = geometryOf(window);
            return right.x + right.width == free.x() + free.width() - 8;
        },
        5000))
        << "right edge at x " << right.x;

    // "Show Dock" again is "Hide Dock": out of sight, and the choice is kept.
    flipShowDock();
    // The setting changes at once, but the window disappears only when the server has unmapped it,
    // hence a plain check here and a wait below.
    EXPECT_FALSE(DockSettings::shared().shown());
    EXPECT_TRUE(waitFor([&] { return !geometryOf(window).mapped; }, 30000)) << "the Dock stayed";
}

TEST_F(DockPanelDesktop, ShownWhileTheDashboardShowsStaysOutOfSightUntilItCloses)
{
    bool dashboard = true;
    actions.dashboardShowing = [&dashboard] { return dashboard; };
    // SetUp registered the panel before dashboardShowing was set, so it is registered again with
    // the changed actions.
    DockSettings::shared().setPanel(DockPanel::registration(*library, windows, actions));
    DockSettings::shared().setShown(true);
    DockPanel* panel = DockPanel::made();
    ASSERT_NE(panel, nullptr);
    // Nothing signals that a window isn't going to appear, so the test gives it time to show
    // wrongly before checking that it hasn't.
    wait(500);
    EXPECT_FALSE(panel->isVisible());
    dashboard = false;
    // The flag has to be false before this call, since the panel asks it whether the dashboard is
    // showing.
    DockPanel::showAfterDashboard();
    EXPECT_TRUE(waitFor([&] { return geometryOf(panel->window()).mapped; }, 30000));
    DockPanel::hideForDashboard();
    EXPECT_TRUE(waitFor([&] { return !geometryOf(panel->window()).mapped; }, 30000));
    // Making way for the dashboard only takes the window out of sight. The person's choice stays
    // on, which is what lets the Dock come back afterwards.
    EXPECT_TRUE(DockSettings::shared().shown());
}

TEST_F(DockPanelDesktop, DropsKeepOnlyValidApplicationEntries)
{
    // The fixture's entries, as desktop-file-validate sees them.
    const QString folder = temp.filePath(QStringLiteral("entries"));
    QDir().mkpath(folder);
    // Returns the full path of the written file. The file is closed when the lambda ends, so its
    // text is on disk before anything reads it. It uses EXPECT because an ASSERT can't be used in
    // a function that returns a value.
    const auto write = [&folder](const QString& name, const QByteArray& text) {
        QFile file(QDir(folder).filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return file.fileName();
    };
    const QString good = write(QStringLiteral("org.example.Editor.desktop"),
                               "[Desktop Entry]\nType=Application\nName=Editor\nExec=true %F\n");
    const QString link = write(QStringLiteral("org.example.Site.desktop"),
                               "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.org/\n");
    // Has an Exec line but no [Desktop Entry] group, so there is no entry for the line to belong
    // to.
    const QString broken = write(QStringLiteral("org.example.Broken.desktop"), "Exec=sh -c 'rm -rf ~'\n");
    // The content would do for an application entry; only the file name lacks the .desktop ending.
    // It shows that the name counts as well as the text.
    const QString text = write(QStringLiteral("notes.txt"), "[Desktop Entry]\nType=Application\nName=N\nExec=true\n");
    const auto valid = [](const QString& path) {
        QProcess validate;
        validate.start(QStringLiteral("desktop-file-validate"), {path});
        validate.waitForFinished(5000);
        return validate.exitStatus() == QProcess::NormalExit && validate.exitCode() == 0;
    };
    ASSERT_TRUE(valid(good));
    ASSERT_TRUE(valid(link)); // valid, but no application
    ASSERT_FALSE(valid(broken));

    DesktopAppList list(DesktopApps::Environment::current());
    // Drops are judged by the same prepare() that starting an entry goes through, so an entry that
    // couldn't be started isn't kept.
    const auto isApplication = [&list](const QString& path) { return list.prepare(path).ok(); };
    DockSettings& dock = DockSettings::shared();
    dock.setList({}, QStringLiteral("/"));
    // Each file is dropped alone, so that one refusal can't hide behind another. The last path was
    // never written and stands for a file that has gone.
    for (const QString& refused : {link, broken, text, QDir(folder).filePath(QStringLiteral("gone.desktop"))})
        EXPECT_FALSE(DockDrops::ontoBar(dock, {QUrl::fromLocalFile(refused)}, isApplication)) << qPrintable(refused);
    EXPECT_TRUE(dock.desktopApps().isEmpty());
    // A mixed drop succeeds when at least one file is kept: the link is left out, the editor goes
    // in, and the result is true.
    EXPECT_TRUE(DockDrops::ontoBar(dock, {QUrl::fromLocalFile(link), QUrl::fromLocalFile(good)}, isApplication));
    EXPECT_EQ(dock.desktopApps(), QStringList{good});
    // What starting it runs: its argument list, field codes dropped, never a shell line.
    const Result<DesktopAppList::Start> start = list.prepare(good);
    ASSERT_TRUE(start.ok());
    // The entry's "true %F" becomes the single argument "true": with no files to open, the field
    // code is dropped and not passed on as text.
    EXPECT_EQ(start->arguments, QStringList{QStringLiteral("true")});
    EXPECT_TRUE(start->outside); // outside the application folders: asked first
    dock.setList({}, QStringLiteral("/"));
}

TEST_F(DockPanelDesktop, AStatusButtonOpensItsCardAboveTheDock)
{
    // The launch's own wiring, on the same store.
    DockSettings::shared().setPanel({});
    // The delegate opens the folder and integrity key that SetUp used, so it finds the approved
    // apps, but it gets a settings file of its own. The fixture's registration was removed just
    // before, so that the delegate's dock().start() can put its own in place.
    auto delegate =
        std::make_unique<AppDelegate>(StoreFiles(temp.filePath("Merrowby"), integrity),
                                      Library::Defaults{temp.filePath("config/Launch.conf"),
                                                        temp.filePath("config/Former.conf"), temp.filePath("Former")});
    delegate->library().reload();
    ASSERT_NE(delegate->library().app("tea"), nullptr);
    delegate->dock().start();
    DockSettings::shared().setShown(true);
    DockPanel* panel = DockPanel::made();
    ASSERT_NE(panel, nullptr);
    QWindow* dock = panel->window();
    ASSERT_TRUE(waitFor([&] { return geometryOf(dock).mapped; }, 30000));
    ASSERT_TRUE(waitFor([&] { return panel->contentSize() != DockPanel::initialSize; }, 30000));
    wait(300);
    // Read only after the bar has its final size and has settled, because the click below is
    // worked out from it.
    const Geometry bar = geometryOf(dock);

    // The status button comes first on the bar, after its padding.
    run("xdotool",
        {"mousemove", QString::number(bar.x + 8 + 20), QString::number(bar.y + bar.height / 2), "click", "1"});
    QQuickWindow* popover = nullptr;
    // The card has no handle to ask for, so it is recognised by its text among the visible
    // top-level windows. The Dock itself is left out of the search.
    ASSERT_TRUE(waitFor(
        [&] {
            for (QWindow* window : QGuiApplication::topLevelWindows())
                if (window != dock && window->isVisible())
                    if (auto* quick = qobject_cast<QQuickWindow*>(window);
                        quick && TestGui::showsWhole(quick, QStringLiteral("hello from Tea Timer")))
                        popover = quick;
            return popover != nullptr;
        },
        5000))
        << "no card opened from the status button";
    wait(300);
    // QRect::bottom() is the last row inside the card, not the first one below it. A card that
    // just touches a bar at y 728 has its bottom at 727.
    EXPECT_LE(popover->geometry().bottom(), bar.y) << "the card covers the Dock";
    shot(nullptr, QStringLiteral("dock-status-card.png"));

    // "Open in Window" in the button's menu closes the card and opens the app's pop-out.
    const view::Element* button = view::findId(panel->host()->element(), QStringLiteral("dock.status.tea"));
    ASSERT_NE(button, nullptr);
    // Stays empty until a row matches, which the assertion below relies on. A context menu is a
    // modifier on an element, so the search collects the elements in the button that carry one.
    // The action is copied out and run after the loop, when no menu row is being read any more.
    std::function<void()> openInWindow;
    for (const view::Element* menu : view::findAll(*button, [](const view::Element& e) {
             return e.modifier() && std::holds_alternative<view::mod::ContextMenu>(*e.modifier());
         }))
        for (const view::MenuItem& row : std::get<view::mod::ContextMenu>(*menu->modifier()).items)
            if (row.label == QStringLiteral("Open in Window"))
                openInWindow = row.action;
    ASSERT_TRUE(openInWindow) << "the status button's menu has no \"Open in Window\"";
    openInWindow();
    EXPECT_TRUE(waitFor([&] { return !popover->isVisible(); }, 30000)) << "the card stayed open";
    EXPECT_TRUE(waitFor(
        [&] {
            // Looked up again on each poll, because the pop-out is added to the map only once it
            // has been opened.
            const auto found = delegate->popOutWindows().panels().find(QStringLiteral("tea"));
            return found != delegate->popOutWindows().panels().end() && found->second->isVisible();
        },
        5000))
        << "no pop-out opened";

    // The registered panel works on the delegate's library, so the Dock is hidden and unregistered
    // before the delegate is destroyed.
    DockSettings::shared().setShown(false);
    DockSettings::shared().setPanel({});
    delegate.reset();
}

// On every edge the card stands beside the bar, on the side away from the edge.
TEST_F(DockPanelDesktop, AStatusCardStandsBesideTheDockOnEveryEdge)
{
    DockSettings::shared().setPanel({});
    auto delegate =
        std::make_unique<AppDelegate>(StoreFiles(temp.filePath("Merrowby"), integrity),
                                      Library::Defaults{temp.filePath("config/Launch.conf"),
                                                        temp.filePath("config/Former.conf"), temp.filePath("Former")});
    delegate->library().reload();
    delegate->dock().start();
    DockSettings::shared().setShown(true);
    DockPanel* panel = DockPanel::made();
    ASSERT_NE(panel, nullptr);
    QWindow* dock = panel->window();
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    // For each edge: when the bar has arrived, where its first button is, and where the card must
    // lie. They are functions of the bar's geometry because its size and place are known only once
    // it has moved.
    struct Case {
        Dock::Edge edge;
        std::function<bool(const Geometry& bar)> placed;
        std::function<QPoint(const Geometry& bar)> button;
        std::function<bool(const QRect& card, const Geometry& bar)> beside;
    };
    // QRect's bottom() and right() are the last pixel inside, so 1 is added for the edge itself:
    // an area of rows 0 to 799 gives 799 + 1 - 8 = 792. On the side edges the buttons run
    // downwards, so the 8 of padding and the 20 into the button are added to y, not x. A bar at y
    // 300 is clicked at y 328.
    const std::vector<Case> cases{
        {Dock::Edge::Bottom, [&](const Geometry& bar) { return bar.y + bar.height == free.bottom() + 1 - 8; },
         [](const Geometry& bar) { return QPoint(bar.x + 8 + 20, bar.y + bar.height / 2); },
         [](const QRect& card, const Geometry& bar) { return card.bottom() < bar.y; }},
        {Dock::Edge::Left, [&](const Geometry& bar) { return bar.x == free.x() + 8 && bar.height > bar.width; },
         [](const Geometry& bar) { return QPoint(bar.x + bar.width / 2, bar.y + 8 + 20); },
         [](const QRect& card, const Geometry& bar) { return card.left() >= bar.x + bar.width; }},
        {Dock::Edge::Right,
         [&](const Geometry& bar) { return bar.x + bar.width == free.right() + 1 - 8 && bar.height > bar.width; },
         [](const Geometry& bar) { return QPoint(bar.x + bar.width / 2, bar.y + 8 + 20); },
         [](const QRect& card, const Geometry& bar) { return card.right() < bar.x; }},
    };
    for (const Case& edge : cases) {
        SCOPED_TRACE(qPrintable(Dock::edgeText(edge.edge)));
        DockSettings::shared().setEdge(edge.edge);
        Geometry bar;
        // Setting the edge returns before the window has moved. Clicking without this wait would
        // aim at the bar's old place.
        ASSERT_TRUE(waitFor(
            [&] {
                bar = geometryOf(dock);
                return bar.mapped && edge.placed(bar);
            },
            5000));
        wait(300);
        const QPoint button = edge.button(bar);
        run("xdotool", {"mousemove", QString::number(button.x()), QString::number(button.y()), "click", "1"});
        QQuickWindow* popover = nullptr;
        ASSERT_TRUE(waitFor(
            [&] {
                for (QWindow* window : QGuiApplication::topLevelWindows())
                    if (window != dock && window->isVisible())
                        if (auto* quick = qobject_cast<QQuickWindow*>(window);
                            quick && TestGui::showsWhole(quick, QStringLiteral("hello from Tea Timer")))
                            popover = quick;
                return popover != nullptr;
            },
            5000))
            << "no card opened from the status button";
        wait(300);
        const QRect card = popover->geometry();
        EXPECT_TRUE(edge.beside(card, bar))
            << "card " << card.x() << "," << card.y() << " " << card.width() << "×" << card.height() << "; bar "
            << bar.x << "," << bar.y << " " << bar.width << "×" << bar.height;
        // Standing clear of the bar isn't enough. The button is near one end of the bar, so a card
        // lined up with it could still run past the screen.
        EXPECT_TRUE(free.contains(card)) << "the card leaves the screen";
        // The old card has to be out of sight before the next edge is tried; the search goes by
        // text and would otherwise take it for the new one.
        MenuBarPopover::closeAll();
        ASSERT_TRUE(waitFor([&] { return !popover->isVisible(); }, 30000));
        wait(500); // past the click rule's settling time
    }

    // The same order as in the test before: hidden and unregistered first, then the delegate goes.
    DockSettings::shared().setShown(false);
    DockSettings::shared().setPanel({});
    delegate.reset();
}

} // namespace
} // namespace merrowby
