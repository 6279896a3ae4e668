// The tray over a real library, without a desktop: the apps shown in the tray get items of
// their own and lose them when turned off, the status menu lists the turned-on apps, opens at an
// app expanded, counts as showing the apps while open and ends the new-app marks when it closes,
// and shows the question mark while an agent asks.

#include "app/tray/Tray.h"

#include "core/view/Inspect.h"
#include "tests/app/TestGui.h"
#include "tests/app/library/LibraryOpsFixture.h"
#include "ui/view/ViewHost.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace merrowby {

namespace {

class TrayTest : public TestGui::Suite<TrayTest, LibraryOps::Fixture> {
public:
    static constexpr unsigned options = TestGui::offscreenWindows | TestGui::KeepRunning;

protected:
    void SetUp() override
    {
        Suite::SetUp();
        if (IsSkipped())
            return;
        put(QStringLiteral("tea"),
            LibraryOps::document(QStringLiteral("tea"),
                                 QStringLiteral(R"("views": {"menubar": {"label": "Brewing"}})")));
        put(QStringLiteral("kettle"), LibraryOps::document(QStringLiteral("kettle")));
    }
    QStringList menuTexts(Tray& tray) { return view::texts(tray.statusMenu().popover().host().element()); }
};

TEST_F(TrayTest, AppsShownInTheTrayGetAnItemAndTheMenuListsTheTurnedOnApps)
{
    Library& library = open();
    library.reload();
    library.setNewApps({QStringLiteral("tea")});
    Tray tray(library, StatusMenuServices());
    ASSERT_EQ(tray.items().size(), 1u);
    EXPECT_EQ(tray.items().begin()->first, QStringLiteral("tea"));
    EXPECT_EQ(tray.items().begin()->second->look().plainText, QStringLiteral("Brewing"));
    RunningApp* kettle = library.app(QStringLiteral("kettle"));
    ASSERT_TRUE(kettle);
    EXPECT_FALSE(tray.openStatusItemPopover(*kettle)); // no item of its own: the caller opens the menu

    StatusMenu& menu = tray.statusMenu();
    menu.open(QStringLiteral("kettle"), QPoint(300, 10));
    EXPECT_TRUE(library.menuIsOpen());
    EXPECT_TRUE(menu.model().expanded.contains(QStringLiteral("kettle")));
    EXPECT_EQ(menu.model().scrollTarget, std::nullopt);
    const QStringList texts = menuTexts(tray);
    EXPECT_TRUE(texts.contains("App tea"));
    EXPECT_TRUE(texts.contains("App kettle"));

    menu.close();
    EXPECT_FALSE(library.menuIsOpen());
    EXPECT_TRUE(library.newApps().isEmpty());

    // Turned off, tea leaves the tray and the menu's list.
    library.turn(*library.app(QStringLiteral("tea")), false);
    LibraryOps::settle();
    EXPECT_TRUE(tray.items().empty());
    QTest::qWait(200); // past the press that closed the menu
    menu.open(std::nullopt);
    EXPECT_FALSE(menuTexts(tray).contains("App tea"));
    menu.close();
}

TEST_F(TrayTest, TheMoreMenuFollowsTheAltKeyWhileItShows)
{
    Library& library = open();
    library.reload();
    StatusMenuServices services;
    services.commands.reloadApps = [] {};
    Tray tray(library, services);
    StatusMenu& menu = tray.statusMenu();
    menu.open(std::nullopt, QPoint(300, 10));
    ui::ViewHost& host = menu.popover().host();
    const auto more = [&host]() -> const view::Element* {
        const view::Element* button = view::findId(host.element(), QStringLiteral("moreMenu"));
        if (!button)
            return nullptr;
        const std::vector<view::ButtonInfo> all = view::buttons(*button);
        return all.empty() ? nullptr : all.front().element;
    };
    ASSERT_TRUE(more());
    std::function<void()> press = more()->as<view::Button>()->action;
    press();
    QCoreApplication::processEvents();
    host.flush();
    // The ⋯ menu is drawn over the list.
    const auto shows = [&host](const QString& text) {
        host.flush();
        for (QQuickItem* item : host.overlayItem()->findChildren<QQuickItem*>())
            if (item->isVisible() && item->property("text").toString() == text)
                return true;
        return false;
    };
    EXPECT_TRUE(shows("Build unknown"));
    EXPECT_FALSE(shows("Reload Apps"));
    // Alt pressed while the menu is open brings the alternative in; let go, it leaves.
    QWindow* window = menu.popover().window();
    QTest::keyPress(window, Qt::Key_Alt, Qt::AltModifier);
    QCoreApplication::processEvents();
    EXPECT_TRUE(shows("Reload Apps"));
    QTest::keyRelease(window, Qt::Key_Alt, Qt::NoModifier);
    QCoreApplication::processEvents();
    EXPECT_FALSE(shows("Reload Apps"));
    EXPECT_TRUE(shows("Build unknown"));
    menu.close();
}

TEST_F(TrayTest, WhileAnAgentAsksTheItemShowsAQuestionMark)
{
    Library& library = open();
    library.reload();
    Tray tray(library, StatusMenuServices());
    StatusNotifierItem& item = tray.statusMenu().item();
    EXPECT_EQ(item.look().title, QStringLiteral("Merrowby"));
    tray.statusMenu().setAsking(true);
    EXPECT_EQ(item.look().title, QStringLiteral("Merrowby: an agent is asking you something"));
    EXPECT_EQ(item.look().status, QStringLiteral("NeedsAttention"));
    EXPECT_FALSE(item.look().icons.empty());
    tray.statusMenu().setAsking(false);
    EXPECT_EQ(item.look().iconName, QStringLiteral("merrowby"));
    // The program's own menu: open, the build label as a line of text, quit.
    const std::vector<TrayMenuEntry>& entries = item.menu().entries();
    ASSERT_GE(entries.size(), 3u);
    EXPECT_EQ(entries.front().label, QStringLiteral("Open Merrowby"));
    EXPECT_EQ(entries.back().label, QStringLiteral("Build unknown"));
    EXPECT_FALSE(entries.back().enabled);
}

} // namespace
} // namespace merrowby
