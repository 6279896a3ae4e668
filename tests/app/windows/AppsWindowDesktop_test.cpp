// The Apps window as a real X window (Xvfb and openbox from tests/scripts/watch-session.sh
// --windows), driven by xdotool's keys as a person would: the search finds a turned-off app and
// Return turns it on and opens it; Esc steps back one layer at a time and is passed on while
// Shift or Caps Lock is held; Ctrl+W closes, Ctrl+O asks to install; the arrows move the choice
// and Space peeks; a tile's Show Source opens the app's source viewer. The desktop's
// applications are a fixture whose hostile entry is listed safely. Screenshots go to
// MERROWBY_PNG_DIR. Skips outside that session (the ctest entry fails then).

#include "app/agent/DirectoryCards.h"
#include "app/cardsources/CardSourceList.h"
#include "app/cardsources/GalleryCatalog.h"
#include "app/files/FileChooser.h"
#include "app/library/CardDesktopApps.h"
#include "app/library/Library.h"
#include "app/library/LibraryChoices.h"
#include "app/program/Program.h"
#include "app/windows/AppsWindow.h"
#include "app/windows/QuestionPanel.h"
#include "app/windows/SourceWindow.h"
#include "app/windows/WindowContext.h"
#include "app/windows/WindowFocus.h"
#include "core/review/AppDiff.h"
#include "core/shell/DockSettings.h"
#include "tests/app/MockService.h"
#include "tests/app/TestBus.h"
#include "tests/app/TestGui.h"
#include "tests/app/cardsources/FolderSources.h"
#include "tests/app/windows/WindowsDesktop.h"
#include "ui/view/ViewHost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

using TestGui::run;
using TestGui::wait;
using TestGui::waitFor;

QByteArray app(const QString& id, const QString& name)
{
    return QStringLiteral(R"({"schema": "merrowby/v0", "app": "%1", "name": "%2", "permissions": [],
        "cards": [{"id": "main", "layout": {"column": [{"text": "hello from %2"}]}}]})")
        .arg(id, name)
        .toUtf8();
}

class AppsWindowDesktop : public WindowsDesktop::Suite<AppsWindowDesktop> {
public:
    // A widget application, as the program makes on a display: the cards elsewhere are a menu.

protected:
    void SetUp() override
    {
        TestGui::Suite<AppsWindowDesktop>::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(temp.isValid());
        ASSERT_TRUE(integrity.makeKey());
        for (const auto& [id, name] : {std::pair{"tea", "Tea Timer"}, {"notes", "Notes"}, {"weather", "Weather"}}) {
            installApproved(QString::fromUtf8(id), app(QString::fromUtf8(id), QString::fromUtf8(name)));
        }
        openLibrary();
        ASSERT_NE(library->app("tea"), nullptr);
        library->turn(*library->app("tea"), false);
        ASSERT_TRUE(library->disabled().contains("tea"));

        actions.openPopOut = [this](RunningApp& opened) { popOuts.append(opened.id()); };
        actions.showSetup = [this](RunningApp& opened) { setups.append(opened.id()); };
        actions.installFromFolder = [this] { ++installs; };
        actions.openSettings = [this] { ++settingsOpened; };
        actions.desktopApps = [] {
            DesktopApps::App editor;
            editor.path = QStringLiteral("/usr/share/applications/org.example.Editor.desktop");
            editor.name = QStringLiteral("Text Editor");
            DesktopApps::App hostile;
            hostile.path = QStringLiteral("/usr/share/applications/evil.desktop");
            hostile.name = QString::fromUtf8("Tea \u202Eexe.txt\x07 $(rm -rf ~)");
            return std::vector<DesktopApps::App>{editor, hostile};
        };
        actions.launchDesktop = [this](const DesktopApps::App& started) { launched.append(started.path); };
    }
    void TearDown() override
    {
        if (AppsWindow* window = AppsWindow::made())
            window->close();
        wait(100);
    }

    AppsWindow* show()
    {
        AppsWindow* window = AppsWindow::show(*library, windows, actions);
        EXPECT_NE(window, nullptr);
        EXPECT_TRUE(waitFor([&] { return window->window()->isActive(); }, 30000)) << "the window never took the keys";
        // The keys go to the search field from the start.
        EXPECT_TRUE(waitFor(
            [&] {
                QQuickItem* focus = window->window()->activeFocusItem();
                return focus && focus->inherits("QQuickTextInput");
            },
            5000))
            << "the search field doesn't have the keyboard";
        wait(200);
        return window;
    }

    static void key(const char* keys)
    {
        run("xdotool", {"key", "--clearmodifiers", QString::fromUtf8(keys)});
        wait(200);
    }
    static void keyAsIs(const char* keys)
    {
        run("xdotool", {"key", QString::fromUtf8(keys)});
        wait(200);
    }
    static void type(const QString& text)
    {
        run("xdotool", {"type", "--delay", "40", text});
        wait(300);
    }

    AppsWindow::Actions actions;
    std::unique_ptr<DockSettings> dockSettings;
    std::unique_ptr<CardSourceList> sources;
    std::unique_ptr<GalleryCatalog> catalog;
    QStringList popOuts, setups, launched;
    int installs = 0;
    int settingsOpened = 0;
};

TEST_F(AppsWindowDesktop, ATurnedOffAppIsFoundAndTurnedOnWithReturn)
{
    AppsWindow* window = show();
    EXPECT_EQ(window->window()->size(), QSize(600, 480));
    shot(window->window(), "apps-window.png");
    if (!qEnvironmentVariable("MERROWBY_PNG_DIR").isEmpty()) {
        view::Environment dark = window->host()->environment();
        dark.colorScheme = view::ColorScheme::Dark;
        window->host()->setEnvironment(dark);
        wait(300);
        shot(window->window(), "apps-window-dark.png");
        view::Environment light = dark;
        light.colorScheme = view::ColorScheme::Light;
        window->host()->setEnvironment(light);
        wait(100);
    }
    type(QStringLiteral("tea"));
    EXPECT_EQ(window->model().query(), "tea");
    shot(window->window(), "apps-window-search.png");
    key("Return");
    EXPECT_TRUE(waitFor([&] { return !library->disabled().contains("tea"); }, 30000)) << "tea is still off";
    EXPECT_EQ(popOuts, QStringList({"tea"}));
    EXPECT_FALSE(window->isVisible());
    // Each show starts afresh.
    show();
    EXPECT_TRUE(window->model().query().isEmpty());
}

TEST_F(AppsWindowDesktop, EscStepsBackAndIsPassedOnWithAModifier)
{
    AppsWindow* window = show();
    // Space with an empty search peeks the chosen app, the first shown; Esc closes the peek.
    key("space");
    EXPECT_EQ(window->model().peeking(), std::optional<QString>("notes"));
    shot(window->window(), "apps-window-peek.png");
    key("Escape");
    EXPECT_FALSE(window->model().peeking());
    EXPECT_TRUE(window->isVisible());

    type(QStringLiteral("no"));
    ASSERT_EQ(window->model().query(), "no");
    // Held Shift, then Caps Lock on: Esc is no Esc of the window.
    run("xdotool", {"keydown", "shift"});
    keyAsIs("Escape");
    run("xdotool", {"keyup", "shift"});
    wait(100);
    EXPECT_EQ(window->model().query(), "no");
    keyAsIs("Caps_Lock");
    keyAsIs("Escape");
    EXPECT_EQ(window->model().query(), "no");
    EXPECT_TRUE(window->isVisible());
    keyAsIs("Caps_Lock");
    // Then Esc clears the search, and the next one closes the window.
    key("Escape");
    EXPECT_TRUE(window->model().query().isEmpty());
    EXPECT_TRUE(window->isVisible());
    key("Escape");
    EXPECT_FALSE(window->isVisible());
}

TEST_F(AppsWindowDesktop, CtrlWClosesCtrlOInstallsAndArrowsMove)
{
    AppsWindow* window = show();
    key("ctrl+w");
    EXPECT_FALSE(window->isVisible());

    show();
    key("Down");
    const std::optional<QString> first = window->model().selected();
    EXPECT_TRUE(first.has_value());
    key("Right");
    EXPECT_NE(window->model().selected(), first);
    // The chooser counts as the program's own activation, so the hand-back that the window's
    // closing asked for can't pull the keyboard away from it.
    qint64 activations = -1;
    actions.installFromFolder = [&] {
        ++installs;
        activations = WindowFocus::ownActivationCount();
    };
    show();
    const qint64 before = WindowFocus::ownActivationCount();
    key("ctrl+o");
    EXPECT_EQ(installs, 1);
    EXPECT_EQ(activations, before + 1);
    EXPECT_FALSE(window->isVisible());
}

// The visible item drawing that text under `under`; null when none does.
QQuickItem* label(QQuickItem* under, const QString& text)
{
    if (!under)
        return nullptr;
    for (QQuickItem* item : under->findChildren<QQuickItem*>())
        if (item->isVisible() && item->property("contentHeight").isValid() && item->property("text").toString() == text)
            return item;
    return nullptr;
}

void clickOn(const QQuickItem* item, const char* button)
{
    const QPointF middle = item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2));
    TestGui::pointTo(middle.toPoint());
    run("xdotool", {"click", QString::fromUtf8(button)});
    wait(300);
}

TEST_F(AppsWindowDesktop, DesktopApplicationsAreListedSafelyAndStartedByTheirEntry)
{
    AppsWindow* window = show();
    // The hostile entry is listed by its name beside the installed app, and nothing starts
    // until one is chosen.
    type(QStringLiteral("tea"));
    ASSERT_TRUE(waitFor([&] { return window->model().query() == "tea"; })) << window->model().query().toStdString();
    shot(window->window(), "apps-window-desktop.png");
    const std::vector<DesktopApps::App> listed = window->model().shownDesktopApps();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].path, "/usr/share/applications/evil.desktop");
    EXPECT_TRUE(launched.isEmpty());
    key("ctrl+a");
    type(QStringLiteral("text"));
    key("Return");
    EXPECT_TRUE(waitFor([&] { return !launched.isEmpty(); }, 30000));
    EXPECT_EQ(launched, QStringList({"/usr/share/applications/org.example.Editor.desktop"}));
    EXPECT_FALSE(window->isVisible());
}

// Selection mode picks tiles with clicks, the bar counts them and its Remove asks; confirming
// archives every app it can and tells, in one warning, the one whose archive folder was taken.
TEST_F(AppsWindowDesktop, SelectedAppsAreRemovedToTheArchiveAndAFailureIsTold)
{
    // Notes can't be archived: every archive folder it could get in the next minutes is taken.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (qint64 second = now; second < now + 600; ++second)
        ASSERT_TRUE(QDir().mkpath(store.root + QStringLiteral("/archived/notes-%1/taken").arg(second)));
    QStringList forgotten;
    QStringList warnings;
    actions.forgetPopOut = [&](const QString& id) { forgotten << id; };
    actions.warn = [&](const QString& title, const QString& text) { warnings << title << text; };
    AppsWindow* window = show();
    QQuickItem* content = window->window()->contentItem();
    QQuickItem* select = nullptr;
    ASSERT_TRUE(waitFor([&] { return (select = label(content, "Select")) != nullptr; }));
    clickOn(select, "1");
    ASSERT_TRUE(waitFor([&] { return window->model().selecting(); })) << "Select didn't start selection mode";
    QQuickItem* hint = nullptr;
    ASSERT_TRUE(waitFor([&] { return (hint = label(content, "Click cards to select them")) != nullptr; }));
    for (const char* name : {"Tea Timer", "Notes", "Weather"}) {
        QQuickItem* tile = nullptr;
        ASSERT_TRUE(waitFor([&] { return (tile = label(content, QString::fromUtf8(name))) != nullptr; })) << name;
        clickOn(tile, "1");
    }
    ASSERT_TRUE(waitFor([&] { return window->model().picked().size() == 3; })) << window->model().picked().size();
    QQuickItem* removeAll = nullptr;
    ASSERT_TRUE(waitFor([&] { return (removeAll = label(content, "Remove 3…")) != nullptr; }));
    EXPECT_NE(label(content, "3 selected"), nullptr);
    EXPECT_NE(label(content, "Deselect All"), nullptr);
    shot(window->window(), "apps-window-selecting.png");
    clickOn(removeAll, "1");
    QQuickItem* confirm = nullptr;
    ASSERT_TRUE(waitFor([&] { return (confirm = label(content, "Remove 3")) != nullptr; }))
        << "the question never showed";
    EXPECT_NE(label(content, "Remove 3 cards?"), nullptr);
    EXPECT_NE(label(content, "Notes, Tea Timer and Weather"), nullptr);
    shot(window->window(), "apps-window-remove-question.png");
    clickOn(confirm, "1");

    ASSERT_TRUE(waitFor([&] { return !warnings.isEmpty(); }, 30000)) << "no warning of the failed archive";
    EXPECT_EQ(warnings.value(0), "Some cards weren't removed");
    EXPECT_TRUE(warnings.value(1).startsWith("Notes: ")) << warnings.value(1).toStdString();
    EXPECT_EQ(warnings.value(1).count(u'\n'), 0);
    EXPECT_EQ(library->app("tea"), nullptr);
    EXPECT_EQ(library->app("weather"), nullptr);
    ASSERT_NE(library->app("notes"), nullptr);
    EXPECT_EQ(forgotten, (QStringList{"tea", "weather"}));
    QStringList archived;
    for (const StoreFiles::ArchivedApp& one : store.archivedApps())
        archived << one.id;
    EXPECT_TRUE(archived.contains("tea") && archived.contains("weather")) << archived.join(u' ').toStdString();
    EXPECT_FALSE(window->model().selecting());
    EXPECT_TRUE(window->model().picked().isEmpty());
    EXPECT_FALSE(window->model().confirmingRemove());

    // The tile menu's "Remove…" asks about that one app; Cancel goes back to browsing.
    show();
    QQuickItem* notes = nullptr;
    ASSERT_TRUE(waitFor([&] { return (notes = label(window->window()->contentItem(), "Notes")) != nullptr; }));
    clickOn(notes, "3");
    QQuickItem* removeItem = nullptr;
    ASSERT_TRUE(waitFor([&] { return (removeItem = label(TestGui::openMenu(), "Remove…")) != nullptr; }))
        << "the tile's menu has no Remove…";
    clickOn(removeItem, "1");
    ASSERT_TRUE(waitFor([&] { return window->model().confirmingRemove() == std::optional(QStringList{"notes"}); }));
    QQuickItem* cancel = nullptr;
    ASSERT_TRUE(waitFor([&] { return (cancel = label(window->window()->contentItem(), "Cancel")) != nullptr; }));
    EXPECT_NE(label(window->window()->contentItem(), "Remove Notes?"), nullptr);
    shot(window->window(), "apps-window-remove-one.png");
    clickOn(cancel, "1");
    EXPECT_TRUE(waitFor([&] { return !window->model().confirmingRemove(); }));
    EXPECT_FALSE(window->model().selecting());
    EXPECT_NE(library->app("notes"), nullptr);
}

// From Other Devices shows only while signed in, and opens the menu of the cards on the other
// devices at the pointer, grouped by device, over the window it leaves open; a pick fetches
// that card.
TEST_F(AppsWindowDesktop, FromOtherDevicesListsTheCardsElsewhereInAMenuByDevice)
{
    Program program;
    program.library = library.get();
    QStringList fetched;
    auto relay = std::make_shared<DirectoryCards::Services>();
    relay->isConnected = [] { return true; };
    relay->elsewhereApps = []() -> QCoro::Task<std::vector<DeviceApps::Listing>> {
        const auto listing = [](std::int64_t id, const char* app, const char* name, const char* from, bool ready) {
            DeviceApps::Listing one;
            one.id = id;
            one.appID = QString::fromUtf8(app);
            one.name = QString::fromUtf8(name);
            one.from = QString::fromUtf8(from);
            one.ready = ready;
            return one;
        };
        co_return std::vector<DeviceApps::Listing>{listing(1, "tea", "Tea Timer", "Ann's Phone", true),
                                                   listing(2, "plants", "Plant Care", "Ann's Phone", true),
                                                   listing(3, "budget", "Budget", "Office Laptop", false),
                                                   listing(4, "habits", "Habits", "Office Laptop", true)};
    };
    relay->elsewhereBundle = [&](DeviceApps::Listing listing) -> QCoro::Task<Bundles::Contents> {
        fetched << listing.appID;
        throw Bundles::Failure(QStringLiteral("The test keeps it"));
        co_return Bundles::Contents();
    };
    bool signedIn = false;
    actions.signedIn = [&] { return signedIn; };
    int pressed = 0;
    actions.fromOtherDevices = [&] {
        ++pressed;
        (void)DirectoryCards::addFromOtherDevices(program, relay);
    };

    AppsWindow* window = show();
    QQuickItem* content = window->window()->contentItem();
    EXPECT_EQ(label(content, "From Other Devices"), nullptr);
    signedIn = true;
    window->refresh();
    QQuickItem* others = nullptr;
    ASSERT_TRUE(waitFor([&] { return (others = label(content, "From Other Devices")) != nullptr; }))
        << "signed in, the button never showed";
    clickOn(others, "1");
    ui::MenuWindow* menu = nullptr;
    ASSERT_TRUE(waitFor([&] {
        menu = ui::MenuWindow::current();
        return menu && menu->window()->isExposed();
    })) << "no menu opened; pressed "
        << pressed << ", window shown " << window->isVisible();
    QStringList items;
    for (const view::MenuItem& item : menu->items())
        items << (item.section ? u'[' + item.label + u']' : item.label);
    // Tea Timer is installed here already.
    EXPECT_EQ(items,
              (QStringList{"[On Ann's Phone]", "Plant Care", "[On Office Laptop]", "Budget (waiting…)", "Habits"}));
    // The menu opens where the pointer is, over the window, which stays.
    EXPECT_EQ(menu->window()->position(), QCursor::pos());
    shot(menu->window(), "apps-window-other-devices.png");
    EXPECT_TRUE(window->isVisible());
    QQuickItem* plants = label(menu->window()->contentItem(), "Plant Care");
    ASSERT_NE(plants, nullptr);
    clickOn(plants, "1");
    EXPECT_TRUE(waitFor([&] { return !fetched.isEmpty(); }, 30000)) << "the pick fetched nothing";
    EXPECT_EQ(fetched, QStringList{"plants"});
}

// A tile's "Show Source" closes the window and brings the app's source viewer up in front.
TEST_F(AppsWindowDesktop, ATilesShowSourceOpensTheAppsViewer)
{
    windows.cards.showSource = [this](RunningApp& app) { SourceWindow::show(app, windows); };
    AppsWindow* window = show();
    QQuickItem* notes = nullptr;
    ASSERT_TRUE(waitFor([&] { return (notes = label(window->window()->contentItem(), "Notes")) != nullptr; }));
    clickOn(notes, "3");
    QQuickItem* showSource = nullptr;
    ASSERT_TRUE(waitFor([&] { return (showSource = label(TestGui::openMenu(), "Show Source")) != nullptr; }))
        << "the tile's menu has no Show Source";
    clickOn(showSource, "1");
    QQuickWindow* source = nullptr;
    ASSERT_TRUE(waitFor([&] { return (source = SourceWindow::window("notes")) && source->isExposed(); }, 30000));
    EXPECT_EQ(source->title(), "Notes: Source");
    EXPECT_TRUE(waitFor([&] { return !window->isVisible(); }));
    source->close();
}

// A tile's menu keeps the app in the Dock and takes it out again, puts its widget on the
// Dashboard and back, shows its folder, and shows its widget in the status menu
// after the window has closed; each row reads what it changed the next time. A desktop
// application's tile keeps its entry in the Dock and shows the entry.
TEST_F(AppsWindowDesktop, ATilesMenuKeepsTheAppInTheDockAndOnTheDashboard)
{
    // Kept by the fixture: the window, kept for the run, reads it until the test has ended.
    dockSettings = std::make_unique<DockSettings>(temp.filePath("config/Dock.conf"));
    DockSettings& dock = *dockSettings;
    QStringList shownItems;
    QStringList widgets;
    actions.dock = &dock;
    actions.showItem = [&](const QString& path) { shownItems << path; };
    actions.showWidget = [&](const QString& id) { widgets << id; };
    actions.desktopAppRunning = [](const QString& path) { return path.endsWith("Editor.desktop"); };
    AppsWindow* window = show();
    const auto entry = [&](const char* title) { return label(TestGui::openMenu(), QString::fromUtf8(title)); };
    const auto choose = [&](const char* tile, const char* title) {
        QQuickItem* item = nullptr;
        EXPECT_TRUE(waitFor([&] { return (item = label(window->window()->contentItem(), tile)) != nullptr; }));
        if (!item)
            return false;
        clickOn(item, "3");
        QQuickItem* row = nullptr;
        const bool found = waitFor([&] { return (row = entry(title)) != nullptr; });
        if (!found)
            shot(window->window(), "apps-window-menu-missing.png");
        EXPECT_TRUE(found) << tile << "'s menu has no " << title;
        if (found)
            clickOn(row, "1");
        else
            key("Escape");
        return found;
    };

    ASSERT_TRUE(choose("Notes", "Keep in Dock"));
    EXPECT_TRUE(waitFor([&] { return dock.apps().contains("notes"); }));
    ASSERT_TRUE(choose("Notes", "Remove from Dock"));
    EXPECT_TRUE(waitFor([&] { return !dock.apps().contains("notes"); }));

    // Installed apps start on the Dashboard.
    ASSERT_TRUE(library->choices().isOnDashboard("notes"));
    ASSERT_TRUE(choose("Notes", "Remove Widget from Dashboard"));
    EXPECT_TRUE(waitFor([&] { return !library->choices().isOnDashboard("notes"); }));
    ASSERT_TRUE(choose("Notes", "Add Widget to Dashboard"));
    EXPECT_TRUE(waitFor([&] { return library->choices().isOnDashboard("notes"); }));

    ASSERT_TRUE(choose("Notes", "Show in File Manager"));
    const std::optional<QString> folder = library->app("notes")->environment().appFolder();
    ASSERT_TRUE(folder);
    EXPECT_TRUE(waitFor([&] { return shownItems == QStringList{*folder}; }));

    // Found by a search, the desktop application that has a window is brought forward; its
    // entry is kept and shown.
    type(QStringLiteral("text"));
    ASSERT_TRUE(waitFor([&] { return window->model().shownDesktopApps().size() == 1; }));
    ASSERT_TRUE(choose("Text Editor", "Keep in Dock"));
    const QString editor = QStringLiteral("/usr/share/applications/org.example.Editor.desktop");
    EXPECT_TRUE(waitFor([&] { return dock.desktopApps() == QStringList{editor}; }));
    ASSERT_TRUE(choose("Text Editor", "Show in File Manager"));
    EXPECT_TRUE(waitFor([&] { return shownItems.size() == 2; }));
    EXPECT_EQ(shownItems.value(1), editor);
    ASSERT_TRUE(choose("Text Editor", "Bring Forward"));
    EXPECT_TRUE(waitFor([&] { return launched == QStringList{editor}; }));
    EXPECT_FALSE(window->isVisible());

    window = show();
    ASSERT_TRUE(choose("Notes", "Show Widget in Menu"));
    EXPECT_TRUE(waitFor([&] { return widgets == QStringList{"notes"}; }));
    EXPECT_FALSE(window->isVisible());
    // A turned-off app has no widget to show and no Dashboard row; its Dock row stays.
    window = show();
    QQuickItem* tea = nullptr;
    ASSERT_TRUE(waitFor([&] { return (tea = label(window->window()->contentItem(), "Tea Timer")) != nullptr; }));
    clickOn(tea, "3");
    ASSERT_TRUE(waitFor([&] { return entry("Turn On") != nullptr; }));
    EXPECT_NE(entry("Keep in Dock"), nullptr);
    EXPECT_EQ(entry("Show Widget in Menu"), nullptr);
    EXPECT_EQ(entry("Add Widget to Dashboard"), nullptr);
    shot(ui::MenuWindow::current()->window(), "apps-window-off-menu.png");
    key("Escape");
    window->close();
}

// Opened from the Dock panel's Apps button, the window stands beside the panel, away from the
// Dock's edge of the screen; opened elsewhere it is centred.
TEST_F(AppsWindowDesktop, FromTheDockTheWindowStandsBesideIt)
{
    // Kept by the fixture: the window, kept for the run, reads it until the test has ended.
    dockSettings = std::make_unique<DockSettings>(temp.filePath("config/Dock.conf"));
    DockSettings& dock = *dockSettings;
    dock.setEdgeValue(Dock::Edge::Left);
    actions.dock = &dock;
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect panel(free.x() + 8, free.y() + 200, 56, 300);
    actions.besideDock = panel;
    AppsWindow* window = show();
    QRect frame = window->window()->geometry();
    EXPECT_GE(frame.left(), panel.right()) << frame.x() << " beside a panel ending at " << panel.right();
    EXPECT_LT(frame.left(), panel.right() + 40) << frame.x();
    EXPECT_NEAR(frame.center().y(), panel.center().y(), 2);
    window->close();

    // A Dock along the bottom has the window above it.
    dock.setEdgeValue(Dock::Edge::Bottom);
    const QRect bar(free.center().x() - 100, free.bottom() - 64, 200, 56);
    actions.besideDock = bar;
    window = show();
    frame = window->window()->geometry();
    EXPECT_LT(frame.bottom(), bar.top()) << frame.bottom() << " over a bar from " << bar.top();
    EXPECT_GT(frame.bottom(), bar.top() - 40) << frame.bottom();
    window->close();

    actions.besideDock.reset();
    window = show();
    frame = window->window()->geometry();
    EXPECT_NEAR(frame.center().x(), free.center().x(), 2);
    window->close();
}

// Kept last: under Xvfb, keys typed into a new window right after a tile's menu closed were
// sometimes lost.
TEST_F(AppsWindowDesktop, ATilesMenuTurnsTheAppOffAndOnInPlace)
{
    AppsWindow* window = show();
    QQuickItem* weather = nullptr;
    ASSERT_TRUE(waitFor([&] { return (weather = label(window->window()->contentItem(), "Weather")) != nullptr; }));
    const QPointF wasAt = weather->mapToGlobal(QPointF());
    clickOn(weather, "3");
    QQuickItem* turnOff = nullptr;
    ASSERT_TRUE(waitFor([&] { return (turnOff = label(TestGui::openMenu(), "Turn Off")) != nullptr; }))
        << "a right-click on the tile opened no menu";
    shot(ui::MenuWindow::current()->window(), "apps-window-menu.png");
    clickOn(turnOff, "1");
    EXPECT_TRUE(waitFor([&] { return library->disabled().contains("weather"); }, 30000));
    EXPECT_TRUE(window->isVisible());
    // Now under Turned Off, its menu turns it back on. The redraw comes on a later turn: until
    // then the label still stands where the tile was, over what will be another app's tile.
    ASSERT_TRUE(waitFor([&] {
        weather = label(window->window()->contentItem(), "Weather");
        return weather && weather->mapToGlobal(QPointF()) != wasAt;
    })) << "the tile never moved to the turned-off apps";
    clickOn(weather, "3");
    QQuickItem* turnOn = nullptr;
    ASSERT_TRUE(waitFor([&] { return (turnOn = label(TestGui::openMenu(), "Turn On")) != nullptr; }));
    clickOn(turnOn, "1");
    EXPECT_TRUE(waitFor([&] { return !library->disabled().contains("weather"); }, 30000));
}

TEST_F(AppsWindowDesktop, ManageSourcesClosesTheWindowAndOpensSettings)
{
    AppsWindow* window = show();
    QQuickItem* sources = nullptr;
    ASSERT_TRUE(waitFor([&] { return (sources = label(window->window()->contentItem(), "Sources")) != nullptr; }));
    clickOn(sources, "1");
    QQuickItem* manage = nullptr;
    ASSERT_TRUE(waitFor([&] { return (manage = label(TestGui::openMenu(), "Manage Sources…")) != nullptr; }))
        << "the Sources menu didn't open";
    shot(window->window(), "apps-window-sources.png");
    clickOn(manage, "1");
    EXPECT_TRUE(waitFor([&] { return settingsOpened == 1; }));
    EXPECT_FALSE(window->isVisible());
}

// A tile's menu makes the card a desktop launcher, shows it in the file manager and moves it to
// the trash; while cards can't become launchers (MERROWBY_SANDBOX) the menu offers none of it.
TEST_F(AppsWindowDesktop, ATilesMenuMakesTheCardADesktopLauncherShowsAndTrashesIt)
{
    const QString applications = temp.filePath("launchers/applications");
    CardDesktopApps launchers({applications, temp.filePath("launchers/icons"), "/usr/bin/merrowby", false});
    QStringList revealed;
    QStringList alerts;
    launchers.setPrompts(
        {}, [&](QString message, QString detail) { alerts << message + ": " + detail; },
        [&](QString path) { revealed << path; });
    actions.cardLaunchers = &launchers;
    AppsWindow* window = show();
    const auto menuOfNotes = [&] {
        QQuickItem* notes = nullptr;
        EXPECT_TRUE(waitFor([&] { return (notes = label(window->window()->contentItem(), "Notes")) != nullptr; }));
        if (notes)
            clickOn(notes, "3");
    };
    const auto entry = [&](const char* title) { return label(TestGui::openMenu(), QString::fromUtf8(title)); };
    const QString file = applications + "/merrowby-card-notes.desktop";

    menuOfNotes();
    QQuickItem* add = nullptr;
    ASSERT_TRUE(waitFor([&] { return (add = entry("Add as Desktop App")) != nullptr; }))
        << "the tile's menu has no launcher row";
    EXPECT_EQ(entry("Remove Desktop App"), nullptr);
    shot(window->window(), "apps-window-add-launcher.png");
    clickOn(add, "1");
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(file); }, 30000));
    EXPECT_TRUE(launchers.ids().contains("notes"));
    EXPECT_EQ(revealed, QStringList{file});

    // Now the menu shows the launcher and trashes it.
    menuOfNotes();
    QQuickItem* reveal = nullptr;
    ASSERT_TRUE(waitFor([&] { return (reveal = entry("Show Desktop App in File Manager")) != nullptr; }))
        << "the menu didn't follow the new launcher";
    EXPECT_EQ(entry("Add as Desktop App"), nullptr);
    shot(ui::MenuWindow::current()->window(), "apps-window-launcher-menu.png");
    clickOn(reveal, "1");
    EXPECT_TRUE(waitFor([&] { return revealed.size() == 2; }));
    EXPECT_EQ(revealed.value(1), file);
    menuOfNotes();
    QQuickItem* trash = nullptr;
    ASSERT_TRUE(waitFor([&] { return (trash = entry("Remove Desktop App")) != nullptr; }));
    clickOn(trash, "1");
    EXPECT_TRUE(waitFor([&] { return !QFileInfo::exists(file); }, 30000));
    EXPECT_FALSE(launchers.ids().contains("notes"));
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join(u'\n').toStdString();
    window->close();

    CardDesktopApps sandboxed({applications, temp.filePath("launchers/icons"), "/usr/bin/merrowby", true});
    actions.cardLaunchers = &sandboxed;
    window = show();
    menuOfNotes();
    ASSERT_TRUE(waitFor([&] { return entry("Turn Off") != nullptr; }));
    EXPECT_EQ(entry("Add as Desktop App"), nullptr);
    EXPECT_FALSE(QFileInfo::exists(file));
}

// The Sources menu's two sheets, as a person uses them: Sources, then "Add Folder…" asks the
// desktop portal's chooser (a python3-dbusmock portal on a bus of the test's own) for a folder
// and the window comes back listing its cards with Install; "Add GitHub Repo…" asks in the
// program's own question panel, typed into at once, and the repository is saved and the window
// comes back. The Directory's listings show beside them with Add.
TEST_F(AppsWindowDesktop, TheSourcesSheetsAddASourceAndTheWindowComesBackWithItsCards)
{
    const QString cards = temp.filePath("home/Desk Cards");
    ASSERT_TRUE(QDir().mkpath(cards));
    for (const auto& [id, name] : {std::pair{"sun", "Sunrise"}, {"moon", "Moon Phase"}}) {
        QFile file(cards + u'/' + QString::fromUtf8(id) + ".json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(app(QString::fromUtf8(id), QString::fromUtf8(name)));
    }
    // Kept by the fixture: the window, kept for the run, may still draw from them after the test.
    sources = std::make_unique<CardSourceList>(FolderSources::options(settingsPath(), temp.filePath("home")));
    CardSourceList& list = *sources;

    TestBus bus;
    QDBusConnection connection = bus.connect(QStringLiteral("apps-window-sheets"));
    ASSERT_TRUE(connection.isConnected()) << "the private bus didn't start";
    MockService portal{bus.address};
    const QString answer = QString::fromUtf8(
        JSONValue{{"code", 0}, {"uris", JSONArray{QUrl::fromLocalFile(cards).toString()}}}.encoded(false));
    ASSERT_TRUE(portal.start(connection, QStringLiteral("org.freedesktop.portal.Desktop"),
                             QStringLiteral(MERROWBY_SOURCE_DIR "/tests/scripts/portal_file_chooser.py"), answer))
        << "the mocked portal didn't start";

    GalleryCatalog::Services directory;
    directory.site = [] { return QUrl("https://merrowby.app"); };
    directory.send = [](HTTPRequest) -> QCoro::Task<HTTPAnswer> {
        HTTPAnswer answer;
        answer.status = 200;
        answer.body = R"({"apps": [{"app_id": "rain", "name": "Rain Radar", "verified": true,
            "json": "https://merrowby.app/d/rain.json"}]})";
        co_return answer;
    };
    catalog = std::make_unique<GalleryCatalog>(std::move(directory));

    actions.cardSources = &list;
    actions.catalog = catalog.get();
    actions.chooseFolder = [connection](FileChooser::Request request) {
        return FileChooser::choose(std::move(request), connection);
    };
    // The program's own question, as the launch asks it.
    actions.ask = [](InstallServices::Alert alert) -> QCoro::Task<InstallServices::AlertAnswer> {
        const JSONValue answer =
            co_await QuestionPanel::ask(QuestionPanel::choice(alert.title, alert.text, alert.buttons, alert.field),
                                        QStringLiteral("Merrowby"), nullptr, {}, [] {});
        InstallServices::AlertAnswer out;
        bool isIndex = false;
        const int index = answer["button"].plainText().toInt(&isIndex);
        if (isIndex)
            out.button = index;
        out.typed = answer["values"][QuestionPanel::typedValue].plainText();
        co_return out;
    };
    const auto menuItem = [](AppsWindow* window, const char* title) {
        QQuickItem* sources = nullptr;
        ASSERT_TRUE(waitFor([&] { return (sources = label(window->window()->contentItem(), "Sources")) != nullptr; }));
        clickOn(sources, "1");
        QQuickItem* item = nullptr;
        ASSERT_TRUE(waitFor([&] { return (item = label(TestGui::openMenu(), QString::fromUtf8(title))) != nullptr; }))
            << "the Sources menu has no " << title;
        shot(ui::MenuWindow::current()->window(), "apps-window-sources-menu.png");
        clickOn(item, "1");
    };

    AppsWindow* window = show();
    menuItem(window, "Add Folder…");
    ASSERT_TRUE(waitFor([&] { return list.saved() == QStringList{cards}; }, 30000)) << "the folder wasn't added";
    const QStringList asked = portal.logged("OpenFile");
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains("Add Source")) << asked[0].toStdString();
    EXPECT_TRUE(asked[0].contains("Choose a folder of cards")) << asked[0].toStdString();
    ASSERT_TRUE(waitFor([&] { return window->isVisible(); }, 30000)) << "the window didn't come back";
    QQuickItem* sunrise = nullptr;
    ASSERT_TRUE(
        waitFor([&] { return (sunrise = label(window->window()->contentItem(), "Sunrise")) != nullptr; }, 30000))
        << "the folder's cards aren't listed";
    EXPECT_NE(label(window->window()->contentItem(), "From Desk Cards"), nullptr);
    EXPECT_NE(label(window->window()->contentItem(), "Rain Radar"), nullptr);
    EXPECT_NE(label(window->window()->contentItem(), "From the Directory"), nullptr);
    shot(window->window(), "apps-window-folder-source.png");

    const QString repo = QStringLiteral("https://github.com/ada/cards/tree/main/tea");
    menuItem(window, "Add GitHub Repo…");
    ASSERT_TRUE(waitFor([] { return !QuestionPanel::openPanels().empty(); }, 30000)) << "no question";
    QQuickWindow* panel = QuestionPanel::openPanels().back()->window();
    ASSERT_TRUE(waitFor([&] { return panel->isActive(); }, 30000)) << "the question didn't take the keyboard";
    // The field has the keyboard from the start.
    type(repo);
    shot(panel, "apps-window-repo-question.png");
    QQuickItem* add = nullptr;
    ASSERT_TRUE(waitFor([&] { return (add = label(panel->contentItem(), "Add")) != nullptr; }));
    clickOn(add, "1");
    ASSERT_TRUE(waitFor(
        [&] {
            return list.saved() == QStringList({cards, repo});
        },
        5000))
        << list.saved().join(", ").toStdString();
    EXPECT_EQ(QSettings(settingsPath(), QSettings::IniFormat).value("cardSources").toStringList(),
              QStringList({cards, repo}));
    EXPECT_TRUE(waitFor([&] { return window->isVisible(); }, 30000)) << "the window didn't come back";
    portal.stop();
}

} // namespace
} // namespace merrowby
