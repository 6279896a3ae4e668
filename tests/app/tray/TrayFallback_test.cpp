// The program's tray icon on a desktop whose tray has no StatusNotifierWatcher. Under the desktop
// session of tests/scripts/watch-session.sh (a private bus with no watcher, Xvfb and openbox):
// Qt's tray icon shows the program's item, with the same menu, and a click on it opens the status
// menu; a watcher that starts takes the item over, and one that goes hands it back.

#include "app/tray/Tray.h"
#include "app/windows/WindowContext.h"
#include "core/shell/MenuBarClick.h"
#include "tests/app/TestGui.h"
#include "tests/app/library/LibraryOpsFixture.h"

#include <QAction>
#include <QMenu>
#include <QProcess>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

class TrayFallbackDesktop : public TestGui::Suite<TrayFallbackDesktop, LibraryOps::Fixture> {
public:
    static bool wanted() { return TestGui::onDesktop("MERROWBY_DESKTOP_TEST"); }
    static constexpr const char* needs = "runs in the desktop session (ctest tray_fallback_x11)";

protected:
    WindowContext windows;
};

// The labels of a menu's entries, as a person reads them.
QStringList labels(const QMenu& menu)
{
    QStringList texts;
    for (const QAction* action : menu.actions())
        texts.append(action->isSeparator() ? QStringLiteral("—") : QString(action->text()).replace("&&", "&"));
    return texts;
}

QStringList labels(const std::vector<TrayMenuEntry>& entries)
{
    QStringList texts;
    for (const TrayMenuEntry& entry : entries)
        texts.append(entry.kind == TrayMenuEntry::Kind::Separator ? QStringLiteral("—") : entry.label);
    return texts;
}

TEST(FallbackTrayIcon, APopoverOpensBelowAnIconUpTopAndAboveOneDownBelow)
{
    const QRect screen(0, 0, 1920, 1080);
    EXPECT_EQ(FallbackTrayIcon::anchor(QRect(1800, 2, 22, 22), screen), QPoint(1810, 23));
    EXPECT_EQ(FallbackTrayIcon::anchor(QRect(1800, 1056, 22, 22), screen), QPoint(1810, 1056));
    // A tray that gives no place: the pointer.
    EXPECT_EQ(FallbackTrayIcon::anchor(QRect(), screen), QPoint());
}

TEST_F(TrayFallbackDesktop, WithoutAWatcherQtsTrayIconShowsTheItemUntilAWatcherStarts)
{
    ASSERT_FALSE(StatusNotifierItem::watcherRuns());
    put(QStringLiteral("tea"),
        LibraryOps::document(QStringLiteral("tea"), QStringLiteral(R"("views": {"menubar": {"label": "Brewing"}})")));
    Library& library = open();
    library.reload();
    int reloads = 0;
    StatusMenuServices services;
    services.commands.reloadApps = [&reloads] { ++reloads; };
    services.buildLabel = [] { return QStringLiteral("Build 1234567 & more"); };
    Tray tray(library, services, windows);
    StatusMenu& menu = tray.statusMenu();

    FallbackTrayIcon* fallback = tray.fallback();
    ASSERT_TRUE(fallback);
    EXPECT_TRUE(fallback->icon().isVisible());
    EXPECT_FALSE(fallback->icon().icon().isNull());
    EXPECT_EQ(fallback->icon().toolTip(), QStringLiteral("Merrowby"));
    // The same commands as the item's own menu, "&" shown as written.
    EXPECT_EQ(labels(fallback->menu()), labels(menu.item().menu().entries()));
    EXPECT_TRUE(labels(fallback->menu()).contains(QStringLiteral("Build 1234567 & more")));
    // While an agent asks, the icon is the question mark.
    const qint64 plain = fallback->icon().icon().cacheKey();
    menu.setAsking(true);
    EXPECT_NE(fallback->icon().icon().cacheKey(), plain);
    menu.setAsking(false);

    // A click opens the status menu; a choice in the context menu opens it too.
    Q_EMIT fallback->icon().activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(menu.popover().isShown());
    menu.close();
    EXPECT_FALSE(menu.popover().isShown());
    // Past the time in which a click counts as the press that closed it.
    TestGui::wait(int(MenuBarClick::samePressSeconds * 1000) + 50);
    fallback->menu().actions().front()->trigger();
    EXPECT_TRUE(TestGui::waitFor([&menu] { return menu.popover().isShown(); }));
    menu.close();

    // A watcher that starts takes the item; the apps' items register with it too.
    QProcess watcher;
    watcher.start(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral(MERROWBY_SOURCE_DIR "/tests/scripts/sni-watcher.py")});
    ASSERT_TRUE(TestGui::waitFor([&watcher] { return watcher.canReadLine() || watcher.waitForReadyRead(10); }, 30000));
    ASSERT_EQ(watcher.readLine().trimmed(), "ready");
    EXPECT_TRUE(
        TestGui::waitFor([&tray] { return !tray.fallback() && tray.statusMenu().item().isRegistered(); }, 5000));
    ASSERT_EQ(tray.items().size(), 1u);
    EXPECT_TRUE(TestGui::waitFor([&tray] { return tray.items().begin()->second->item().isRegistered(); }));

    // It goes: Qt's icon comes back.
    watcher.terminate();
    ASSERT_TRUE(watcher.waitForFinished(5000));
    EXPECT_TRUE(TestGui::waitFor([&tray] { return tray.fallback() != nullptr; }, 30000));
    EXPECT_TRUE(tray.fallback()->icon().isVisible());
    EXPECT_EQ(reloads, 0);
}

} // namespace
} // namespace merrowby
