// The Settings window as a real X window (Xvfb and openbox from tests/scripts/watch-session.sh
// --windows), driven with xdotool's pointer and keys as a person would: one window for every
// open, on the tab asked for; the sidebar's rows switch the pane; the window closed by the window
// manager comes back where it was; and each pane's main control, changed here, is read back from
// the settings file or the store. Screenshots of every tab go to MERROWBY_PNG_DIR. Skips outside
// that session (the ctest entry fails then).

#include "app/intelligence/LocalModel.h"
#include "app/library/Library.h"
#include "app/windows/SettingsWindow.h"
#include "app/windows/WindowContext.h"
#include "core/fetch/MapTiles.h"
#include "core/shell/ActivitySettings.h"
#include "core/shell/AppearanceSettings.h"
#include "core/shell/Settings.h"
#include "core/shell/ThemeStore.h"
#include "core/surfaces/ShortcutModel.h"
#include "core/view/Inspect.h"
#include "tests/app/TestGui.h"
#include "tests/app/intelligence/FakeModelServer.h"
#include "tests/app/windows/SettingsDesktop.h"
#include "tests/app/windows/WindowsDesktop.h"
#include "ui/view/ViewHost.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

using SettingsDesktop::click;
using SettingsDesktop::shownTexts;
using SettingsWindow::Tab;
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

class SettingsWindowDesktop : public WindowsDesktop::Suite<SettingsWindowDesktop> {
protected:
    void SetUp() override
    {
        TestGui::Suite<SettingsWindowDesktop>::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(temp.isValid());
        ASSERT_TRUE(integrity.makeKey());
        installApproved(QStringLiteral("tea"), app(QStringLiteral("tea"), QStringLiteral("Tea Timer")));
        openLibrary();
    }
    void TearDown() override
    {
        SettingsWindow::discard();
        wait(100);
    }

    QQuickWindow* open(Tab tab) { return SettingsDesktop::open(*library, tab, windows, services); }

    SettingsWindow::Services services;
};

TEST_F(SettingsWindowDesktop, OneWindowOpensOnTheTabAskedAndComesBackWhereItWas)
{
    QQuickWindow* window = open(Tab::General);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->title(), "Merrowby Settings");
    EXPECT_EQ(window->size(), QSize(720, 520));
    // 680 wide at least, and never narrower than the Connections tab needs.
    EXPECT_EQ(window->minimumSize(), QSize(712, 460));
    EXPECT_FALSE(window->flags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(SettingsWindow::Model::shared().tab(), Tab::General);

    // A second open, on another tab, fronts the same window.
    EXPECT_EQ(open(Tab::Connections), window);
    EXPECT_EQ(SettingsWindow::Model::shared().tab(), Tab::Connections);
    EXPECT_TRUE(
        shownTexts().contains("No connections yet. Press + to add one, or let an app's setup sheet ask for its key."))
        << qPrintable(shownTexts().join(" | "));

    // The sidebar's rows switch the pane; pressing the chosen row keeps it.
    click(SettingsView::rowID(Tab::SystemAccess));
    EXPECT_EQ(SettingsWindow::Model::shared().tab(), Tab::SystemAccess);
    EXPECT_TRUE(shownTexts().contains("What your computer lets Merrowby do")) << qPrintable(shownTexts().join(" | "));
    click(SettingsView::rowID(Tab::SystemAccess));
    EXPECT_EQ(SettingsWindow::Model::shared().tab(), Tab::SystemAccess);

    // Moved and sized by the person, closed by the window manager: hidden, then shown again in
    // the same place at the same size, on the tab now asked for.
    run("xdotool", {"windowsize", QString::number(window->winId()), "800", "600"});
    run("xdotool", {"windowmove", QString::number(window->winId()), "40", "50"});
    ASSERT_TRUE(waitFor([&] { return window->size() == QSize(800, 600); }, 30000))
        << window->size().width() << "x" << window->size().height();
    wait(300);
    const QRect before = window->geometry();
    run("xdotool", {"key", "--clearmodifiers", "alt+F4"});
    ASSERT_TRUE(waitFor([&] { return !window->isVisible(); }, 30000)) << "alt+F4 didn't close the window";
    EXPECT_EQ(open(Tab::General), window);
    EXPECT_TRUE(waitFor([&] { return window->geometry() == before; }, 30000))
        << "it came back at " << window->geometry().x() << "," << window->geometry().y() << " "
        << window->geometry().width() << "x" << window->geometry().height();
    EXPECT_EQ(SettingsWindow::Model::shared().tab(), Tab::General);
    // And it still answers the pointer.
    wait(300);
    click(SettingsView::rowID(Tab::Activity));
    EXPECT_EQ(SettingsWindow::Model::shared().tab(), Tab::Activity);
}

TEST_F(SettingsWindowDesktop, EveryTabIsDrawn)
{
    QQuickWindow* window = open(Tab::General);
    ASSERT_NE(window, nullptr);
    for (const SettingsWindow::TabInfo& each : SettingsWindow::allTabs()) {
        click(SettingsView::rowID(each.tab));
        EXPECT_EQ(SettingsWindow::Model::shared().tab(), each.tab) << qPrintable(each.rawValue);
        wait(300);
        shot(window, QStringLiteral("settings-%1.png").arg(each.rawValue));
    }
}

// Each pane's main control, pressed with the pointer, and what it changed read back where the
// program keeps it: the clipboard, the user settings file, the store.
TEST_F(SettingsWindowDesktop, EachPanesMainControlIsKeptWhereTheProgramReadsIt)
{
    const QString config = store.root + QStringLiteral("/config.json");
    QFile::remove(config);
    services.bridge = QStringLiteral("/opt/Merrowby Apps/merrowby-mcp");
    QQuickWindow* window = open(Tab::General);
    ASSERT_NE(window, nullptr);
    // Without config.json, the pane made one with the default port.
    EXPECT_TRUE(QFile::exists(config));
    EXPECT_TRUE(shownTexts().contains("127.0.0.1:47311, local only")) << qPrintable(shownTexts().join(" | "));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    click(QStringLiteral("general.copy"));
    EXPECT_TRUE(waitFor([] {
        return QGuiApplication::clipboard()->text()
               == "claude mcp add --scope user merrowby -- '/opt/Merrowby Apps/merrowby-mcp'";
    })) << qPrintable(QGuiApplication::clipboard()->text());

    // Appearance: a dark theme chosen, then the beam shown always; both in the settings file.
    click(SettingsView::rowID(Tab::Appearance));
    click(ThemeSwatch::viewID(QStringLiteral("midnight")));
    EXPECT_EQ(QSettings(userSettingsPath(), QSettings::IniFormat).value("theme").toString(), "midnight");
    EXPECT_EQ(ThemeStore::shared().current().value_or(Theme()).id, "midnight");
    // The picker stands below the grid: the form scrolls to it under the pointer's wheel.
    for (int i = 0; i < 10; ++i)
        run("xdotool", {"click", "5"});
    wait(300);
    click(AppearanceSettings::beamPickerID);
    // The picker's choices open in a menu of its own.
    ASSERT_TRUE(TestGui::waitFor([] { return !WindowsDesktop::menuRow(QStringLiteral("Always")).isEmpty(); }));
    shot(nullptr, QStringLiteral("settings-appearance-beam.png"));
    WindowsDesktop::clickMenuRow(QStringLiteral("Always"));
    EXPECT_EQ(QSettings(userSettingsPath(), QSettings::IniFormat).value("borderBeamMode").toString(), "always");
    shot(window, QStringLiteral("settings-appearance-midnight.png"));

    // Shortcuts: the Dashboard's shortcut turned off, kept in the store.
    click(SettingsView::rowID(Tab::Shortcuts));
    click(QStringLiteral("_shell/dashboard.turnOff"));
    EXPECT_EQ(Shortcuts::choices(store).value(QStringLiteral("_shell/dashboard")), Shortcuts::Choice::skipped());
    EXPECT_TRUE(SettingsWindow::host()->itemFor(QStringLiteral("_shell/dashboard.choose")));
    shot(window, QStringLiteral("settings-shortcuts-off.png"));

    // Activity: the change just made is today's newest record; the picker narrows to one app.
    library->store().events().append(QStringLiteral("app.opened"), QStringLiteral("tea"), std::nullopt, JSONValue(),
                                     QStringLiteral("user"), QDateTime::currentDateTime());
    click(SettingsView::rowID(Tab::Activity));
    EXPECT_TRUE(shownTexts().contains("shortcut.set")) << qPrintable(shownTexts().join(" | "));
    click(ActivitySettings::pickerID);
    ASSERT_TRUE(TestGui::waitFor([] { return !WindowsDesktop::menuRow(QStringLiteral("tea")).isEmpty(); }));
    WindowsDesktop::clickMenuRow(QStringLiteral("tea"));
    EXPECT_TRUE(shownTexts().contains("app.opened"));
    EXPECT_FALSE(shownTexts().contains("shortcut.set"));
    shot(window, QStringLiteral("settings-activity-tea.png"));
    // Put the theme back for the suites after this one.
    ThemeStore::shared().setSelectedID(Themes::system);
}

// The General pane's two rows of this computer's services: the model server's address typed
// as a person types it, the models it lists offered and one chosen, an address off this computer
// refused, and the map tiles turned off by emptying their address; each read back from the
// settings file.
TEST_F(SettingsWindowDesktop, TheModelServerAndTheMapTilesAreChosenOnTheGeneralTab)
{
    FakeModelServer fake;
    ASSERT_TRUE(fake.ok()) << "the fake model server didn't start (node)";
    fake.setModels({QStringLiteral("tiny:latest"), QStringLiteral("other:1b")});
    QQuickWindow* window = open(Tab::General);
    ASSERT_NE(window, nullptr);
    // Nothing chosen: the default address, where nothing answers here.
    EXPECT_TRUE(waitFor([] {
        return shownTexts().contains(
            "Nothing answers on 127.0.0.1:11434. Start a local model server, such as Ollama, on 127.0.0.1:11434.");
    })) << qPrintable(shownTexts().join(" | "));
    shot(window, QStringLiteral("settings-general-model-off.png"));

    const QString here = QStringLiteral("127.0.0.1:") + QString::number(fake.port());
    click(QStringLiteral("general.modelServer"));
    run("xdotool", {"key", "ctrl+a"});
    run("xdotool", {"type", "--delay", "30", here});
    ASSERT_TRUE(waitFor(
        [] { return shownTexts().contains("Apps' ai.generate steps ask this model; prompts stay on this computer."); },
        5000))
        << qPrintable(shownTexts().join(" | "));
    EXPECT_EQ(QSettings(userSettingsPath(), QSettings::IniFormat).value(LocalModel::serverKey).toString(),
              "http://" + here);
    click(QStringLiteral("general.model"));
    ASSERT_TRUE(TestGui::waitFor([] { return !WindowsDesktop::menuRow(QStringLiteral("other:1b")).isEmpty(); }));
    shot(nullptr, QStringLiteral("settings-general-models.png"));
    WindowsDesktop::clickMenuRow(QStringLiteral("other:1b"));
    EXPECT_TRUE(waitFor([] {
        return QSettings(userSettingsPath(), QSettings::IniFormat).value(LocalModel::modelKey).toString() == "other:1b";
    }));

    // An address off this computer is refused and the one before is kept.
    click(QStringLiteral("general.modelServer"));
    run("xdotool", {"key", "ctrl+a"});
    run("xdotool", {"type", "--delay", "30", "192.168.1.20:11434"});
    EXPECT_TRUE(waitFor([] {
        return shownTexts().contains("Only an address on this computer, such as http://127.0.0.1:11434, is taken.");
    })) << qPrintable(shownTexts().join(" | "));
    EXPECT_EQ(QSettings(userSettingsPath(), QSettings::IniFormat).value(LocalModel::serverKey).toString(),
              "http://" + here);

    // The tiles' address emptied: tiles off.
    click(QStringLiteral("general.mapTiles"));
    run("xdotool", {"key", "ctrl+a"});
    run("xdotool", {"key", "BackSpace"});
    EXPECT_TRUE(waitFor([] { return shownTexts().contains("Off: maps draw their places without tiles."); }))
        << qPrintable(shownTexts().join(" | "));
    QSettings settings(userSettingsPath(), QSettings::IniFormat);
    EXPECT_TRUE(settings.contains(MapTiles::settingKey));
    EXPECT_EQ(MapTiles::chosen(settings), std::nullopt);
    shot(window, QStringLiteral("settings-general-model-and-maps.png"));
    settings.remove(MapTiles::settingKey);
    settings.remove(LocalModel::serverKey);
    settings.remove(LocalModel::modelKey);
}

} // namespace
} // namespace merrowby
