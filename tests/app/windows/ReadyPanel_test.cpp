// The ready panel as a window, offscreen, over a real store in a temporary folder: one panel at
// a time, the switches acting on the library, and what "Done" and "Open" do. Set
// MERROWBY_PNG_DIR to keep a picture.

#include "app/library/Library.h"
#include "app/library/LibraryChoices.h"
#include "app/windows/ReadyPanel.h"
#include "app/windows/WindowContext.h"
#include "core/shell/DockSettings.h"
#include "core/view/Inspect.h"
#include "tests/app/TestGui.h"
#include "tests/app/runtime/RuntimeFixture.h"
#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using namespace RuntimeFixture;

// The app for the status cases: its menubar view has a label, which with the default count of 2
// reads "2 cups", so the panel offers status rows for it. It has no required setting, so "Open"
// reaches its pop-out.
const char* tea = R"({"schema": "merrowby/v0", "app": "tea", "name": "Tea", "permissions": [],
    "state": {"count": {"type": "number", "default": 2}},
    "views": {"menubar": {"label": "{{$count}} cups"}},
    "cards": [{"id": "main", "layout": {"column": [{"text": "Cups today"}, {"stat": "$count"}]}}]})";
// The counterpart to tea. Its required folder setting has no default and no test fills it in, so
// "Open" leads to setup. Without a menubar view it also gets no status rows.
const char* notes = R"({"schema": "merrowby/v0", "app": "notes", "name": "Notes", "permissions": [],
    "settings": {"folder": {"type": "text", "required": true, "label": "Folder"}},
    "cards": [{"id": "main", "layout": {"column": [{"text": "notes"}]}}]})";

// Puts the panel over a real library but replaces what its actions would open with entries in
// calls, so a test compares a list of strings. A test runs installAll() before show(), because
// show() dereferences library.
class ReadyPanelTest : public TestGui::Suite<ReadyPanelTest, StoreFixture> {
protected:
    WindowContext windows;

    void TearDown() override
    {
        // The shown panel is reached through a static, so one left open by a test that stopped at
        // a failed assertion would still be there for the next test.
        if (ReadyPanel* panel = ReadyPanel::shown())
            panel->close();
        // The panel's actions capture this fixture, so its pending deletion has to run now, while
        // the members still exist.
        settle();
    }

    void installAll()
    {
        install(json(tea));
        install(json(notes));
        library =
            std::make_unique<Library>(store, services, LibraryServices(),
                                      Library::Defaults{temp.filePath("config/Merrowby.conf"),
                                                        temp.filePath("config/Former.conf"), temp.filePath("Former")});
        library->reload();
    }

    // Lets queued work finish without a running event loop. In that situation processEvents()
    // leaves deleteLater() deletions pending, so they are sent explicitly; several rounds are made
    // because handling one event can post another.
    static void settle()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // The id must belong to an installed app, since the lookup's result is dereferenced unchecked.
    ReadyPanel* show(const QString& id)
    {
        ReadyPanel::Actions actions;
        actions.openPopOut = [this](RunningApp& app) { calls.append("pop-out " + app.id()); };
        actions.showSetup = [this](RunningApp& app) { calls.append("setup " + app.id()); };
        actions.openStatusMenu = [this](const QString& app) { calls.append("status menu " + app); };
        // Only a plain pointer is handed over; the fixture keeps ownership, so dock has to outlive
        // the panel.
        actions.dock = dock.get();
        return ReadyPanel::show(*library->app(id), *library, windows, QStringLiteral("tea.quillet"), actions);
    }

    // Reads the view tree, not the pixels. Settling and flushing come first so that changes still
    // queued are in the tree when it is read.
    static QStringList texts(ReadyPanel* panel)
    {
        settle();
        panel->host()->flush();
        return view::texts(panel->host()->element());
    }

    // Null until installAll() has run.
    std::unique_ptr<Library> library;
    QStringList calls;
    // The Dock's settings, with a panel that counts its showings.
    std::unique_ptr<DockSettings> dock = [this] {
        auto made = std::make_unique<DockSettings>(temp.filePath("config/Dock.conf"));
        DockSettings::Panel panel;
        panel.show = [this] { ++dockShowings; };
        made->setPanel(panel);
        return made;
    }();
    // Members are initialised in declaration order, so this becomes 0 only after dock has been
    // made; a showing counted during that setup would be lost.
    int dockShowings = 0;
};

TEST_F(ReadyPanelTest, OnePanelAtATimeTitledForTheApp)
{
    installAll();
    ReadyPanel* first = show("tea");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->window(), nullptr);
    EXPECT_EQ(first->window()->title(), "Tea is ready");
    EXPECT_TRUE(first->window()->isVisible());
    EXPECT_EQ(first->window()->width(), 372);
    const QStringList shown = texts(first);
    for (const char* expected : {
             "Tea is ready",
             "Installed from tea.quillet",
             "Cups today",
             "Where it shows",
             "Widget in the menu",
             "Widget on the Dashboard",
             "Icon in the Dock",
             "Status in the Dock",
             "Status in the tray",
         })
        EXPECT_TRUE(shown.contains(QString::fromUtf8(expected))) << expected << qPrintable(shown.join('|'));

    // Five switches, "Done" and "Open Tea", all operable.
    const std::vector<view::ButtonInfo> buttons = view::buttons(first->host()->element());
    // Five switches and two buttons make 7, so an extra or missing control fails here even when
    // the expected texts are all present.
    EXPECT_EQ(buttons.size(), 7u);
    for (const view::ButtonInfo& button : buttons)
        EXPECT_TRUE(button.enabled);

    const QString dir = qEnvironmentVariable("MERROWBY_PNG_DIR");
    if (!dir.isEmpty()) {
        settle();
        ui::writePng(first->window()->grabWindow(), QDir(dir).filePath("ready-panel.png"));
    }

    // A second panel replaces the first.
    QPointer<ReadyPanel> gone(first);
    // From here on first must not be used: the old panel is deleted during settle(), which the
    // QPointer shows by turning null.
    ReadyPanel* second = show("notes");
    settle();
    EXPECT_FALSE(gone);
    EXPECT_EQ(ReadyPanel::shown(), second);
    // No menu-bar label: no status rows, but the Dock's icon.
    const QStringList secondRows = texts(second);
    EXPECT_FALSE(secondRows.contains("Status in the tray"));
    EXPECT_FALSE(secondRows.contains("Status in the Dock"));
    EXPECT_TRUE(secondRows.contains("Icon in the Dock"));

    // Closing it with its close button forgets it.
    second->window()->close();
    settle();
    EXPECT_EQ(ReadyPanel::shown(), nullptr);
}

TEST_F(ReadyPanelTest, DoneAndOpenCloseThePanelAndGoWhereTheAppIs)
{
    installAll();
    struct Case {
        const char* id;
        bool turnedOff;
        bool open;
        QStringList calls;
        bool onAfter;
    };
    // Each row gives the app, whether it starts turned off, whether "Open" is pressed instead of
    // "Done", the calls expected and whether the app ends up on. In the second row, "Done" on a
    // turned-off tea opens nothing and leaves it off.
    const std::vector<Case> cases = {
        {"tea", false, false, {"status menu tea"}, true},
        {"tea", true, false, {}, false},
        // Open turns the app on first.
        {"tea", true, true, {"pop-out tea"}, true},
        // An app that misses settings opens its setup sheet instead.
        {"notes", false, true, {"setup notes"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + (c.turnedOff ? " off" : " on") + (c.open ? " open" : " done"));
        calls.clear();
        // The cases share one library, so each sets its own starting state instead of inheriting
        // what the previous one left. This happens before show(), so the panel opens on that
        // state.
        library->turn(*library->app(c.id), !c.turnedOff);
        ReadyPanel* panel = show(c.id);
        panel->done(c.open);
        settle();
        EXPECT_EQ(ReadyPanel::shown(), nullptr);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(!library->disabled().contains(c.id), c.onAfter);
    }
}

TEST_F(ReadyPanelTest, TheSwitchesChangeWhereTheAppShows)
{
    installAll();
    ReadyPanel* panel = show("tea");
    settle();
    panel->host()->flush();
    // Finds the item anew on each press, so no item pointer is kept across a redraw. The ASSERT
    // returns from this lambda only: with an unknown id the click is skipped and the test carries
    // on.
    const auto press = [panel](const QString& id) {
        QQuickItem* item = panel->host()->itemFor(id);
        ASSERT_NE(item, nullptr) << qPrintable(id);
        const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mouseClick(panel->window(), Qt::LeftButton, {}, centre);
        settle();
        panel->host()->flush();
    };
    // A missing home workspace counts as not being on the dashboard.
    const auto onDashboard = [this] {
        const std::optional<Workspace> home = library->choices().workspaces().home();
        return home && std::any_of(home->tiles.begin(), home->tiles.end(), [](const Workspace::Tile& tile) {
                   return tile.app == "tea";
               });
    };
    // The press below is a toggle, so it removes the tile only if tea starts out with one.
    ASSERT_TRUE(onDashboard());
    const QImage before = panel->window()->grabWindow();
    press("dashboard");
    EXPECT_FALSE(onDashboard());
    // The switch is drawn again, off.
    EXPECT_NE(panel->window()->grabWindow(), before);
    // Just the flip is checked, so the test doesn't depend on whether the menu bar shows tea at
    // first.
    const bool shown = library->choices().isShownInMenuBar(*library->app("tea"));
    press("menubar");
    EXPECT_NE(library->choices().isShownInMenuBar(*library->app("tea")), shown);
    press("menu");
    EXPECT_TRUE(library->disabled().contains("tea"));
    // Turns tea back on, so the Dock rows are tried with the app enabled.
    press("menu");
    EXPECT_FALSE(library->disabled().contains("tea"));

    // The Dock's rows: the icon keeps the app and shows the hidden Dock; the status row puts a
    // status in its place, the icon row takes it back to an icon, and off forgets the app.
    ASSERT_FALSE(dock->shown());
    press("dock");
    EXPECT_EQ(dock->apps(), QStringList{"tea"});
    EXPECT_EQ(dockShowings, 1);
    EXPECT_TRUE(dock->shown());
    press("dock-status");
    EXPECT_EQ(dock->statuses().value("tea"), "auto");
    press("dock");
    EXPECT_FALSE(dock->statuses().contains("tea"));
    EXPECT_EQ(dock->apps(), QStringList{"tea"});
    // The icon row acts by what the Dock holds: the previous press turned a status into an icon,
    // while this one finds an icon and removes the app.
    press("dock");
    EXPECT_TRUE(dock->apps().isEmpty());
    // With tea gone from the Dock, the status row adds it by itself, with no press on the icon row
    // first. The next press then clears both the app and its status.
    press("dock-status");
    EXPECT_EQ(dock->apps(), QStringList{"tea"});
    press("dock-status");
    EXPECT_TRUE(dock->apps().isEmpty());
    EXPECT_TRUE(dock->statuses().isEmpty());
}

} // namespace
} // namespace merrowby
