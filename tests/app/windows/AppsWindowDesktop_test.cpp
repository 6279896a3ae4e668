// The Apps window as a real X window (Xvfb and openbox from tests/scripts/watch-session.sh
// --windows), driven by xdotool's keys as a person would: the search finds a turned-off app and
// Return turns it on and opens it; Esc steps back one layer at a time and is passed on while
// Shift or Caps Lock is held; Ctrl+W closes, Ctrl+O asks to install; the arrows move the choice
// and Space peeks. The desktop's applications are a fixture whose hostile entry is listed safely.
// Screenshots go to MERROWBY_PNG_DIR. Skips outside that session (the ctest entry fails then).

#include "app/windows/AppsWindow.h"

#include "app/library/Library.h"
#include "app/windows/WindowContext.h"
#include "app/windows/WindowFocus.h"
#include "core/review/AppDiff.h"
#include "tests/app/TestGui.h"
#include "tests/app/windows/WindowsDesktop.h"
#include "ui/view/ViewHost.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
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
        EXPECT_TRUE(waitFor([&] { return window->window()->isActive(); }, 5000)) << "the window never took the keys";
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
    EXPECT_TRUE(waitFor([&] { return !library->disabled().contains("tea"); }, 5000)) << "tea is still off";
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
    for (QQuickItem* item : under->findChildren<QQuickItem*>())
        if (item->isVisible() && item->property("contentHeight").isValid() && item->property("text").toString() == text)
            return item;
    return nullptr;
}

void clickOn(const QQuickItem* item, const char* button)
{
    const QPointF middle = item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2));
    run("xdotool", {"mousemove", "--sync", QString::number(int(middle.x())), QString::number(int(middle.y())), "click",
                    QString::fromUtf8(button)});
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
    EXPECT_TRUE(waitFor([&] { return !launched.isEmpty(); }, 5000));
    EXPECT_EQ(launched, QStringList({"/usr/share/applications/org.example.Editor.desktop"}));
    EXPECT_FALSE(window->isVisible());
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
    ASSERT_TRUE(waitFor([&] { return (turnOff = label(window->host()->overlayItem(), "Turn Off")) != nullptr; }))
        << "a right-click on the tile opened no menu";
    shot(window->window(), "apps-window-menu.png");
    clickOn(turnOff, "1");
    EXPECT_TRUE(waitFor([&] { return library->disabled().contains("weather"); }, 5000));
    EXPECT_TRUE(window->isVisible());
    // Now under Turned Off, its menu turns it back on. The redraw comes on a later turn: until
    // then the label still stands where the tile was, over what will be another app's tile.
    ASSERT_TRUE(waitFor([&] {
        weather = label(window->window()->contentItem(), "Weather");
        return weather && weather->mapToGlobal(QPointF()) != wasAt;
    })) << "the tile never moved to the turned-off apps";
    clickOn(weather, "3");
    QQuickItem* turnOn = nullptr;
    ASSERT_TRUE(waitFor([&] { return (turnOn = label(window->host()->overlayItem(), "Turn On")) != nullptr; }));
    clickOn(turnOn, "1");
    EXPECT_TRUE(waitFor([&] { return !library->disabled().contains("weather"); }, 5000));
}

TEST_F(AppsWindowDesktop, ManageSourcesClosesTheWindowAndOpensSettings)
{
    AppsWindow* window = show();
    QQuickItem* sources = nullptr;
    ASSERT_TRUE(waitFor([&] { return (sources = label(window->window()->contentItem(), "Sources")) != nullptr; }));
    clickOn(sources, "1");
    QQuickItem* manage = nullptr;
    ASSERT_TRUE(waitFor([&] { return (manage = label(window->host()->overlayItem(), "Manage Sources…")) != nullptr; }))
        << "the Sources menu didn't open";
    shot(window->window(), "apps-window-sources.png");
    clickOn(manage, "1");
    EXPECT_TRUE(waitFor([&] { return settingsOpened == 1; }));
    EXPECT_FALSE(window->isVisible());
}

} // namespace
} // namespace merrowby
