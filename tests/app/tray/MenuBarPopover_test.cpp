/*
 * Drives one real popover window through opening, repeated clicks and closing, checking its state,
 * timing, activation count and log lines. The fixture gives each test a fresh popover with a 200
 * by 120 view and counts its close callbacks. Tests call open directly or go through toggle, which
 * decides from the recorded times whether a click opens or is ignored, so they depend on running
 * their steps quickly one after another.
 */
#include "app/tray/MenuBarPopover.h"
#include "app/windows/WindowFocus.h"
#include "core/view/View.h"
#include "tests/app/TestGui.h"
#include "ui/view/ViewHost.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QStringList>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

class MenuBarPopoverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        popover = std::make_unique<MenuBarPopover>(nullptr);
        popover->host().setView(view::text(QStringLiteral("Menu")).frame({.width = 200, .height = 120}));
        popover->onClose = [this] { ++closes; };
    }
    // The close callback writes to the fixture, so the popover goes while the fixture is still
    // whole.
    void TearDown() override { popover.reset(); }

    std::unique_ptr<MenuBarPopover> popover;
    int closes = 0;
};

TEST_F(MenuBarPopoverTest, OpensOnceAtItsSizeCountsItsActivationAndIgnoresAFastSecondClick)
{
    // The count is shared by the process, so only its difference is checked.
    const qint64 before = WindowFocus::ownActivationCount();
    popover->open(QPoint(300, 10));
    ASSERT_TRUE(popover->isShown());
    EXPECT_EQ(WindowFocus::ownActivationCount(), before + 1);
    // Centred on the point and 4 below it: x is 300 - 200 / 2 = 200, y is 10 + 4 = 14.
    EXPECT_EQ(popover->window()->geometry(), QRect(200, 14, 200, 120));
    const auto opened = popover->timing().opened;
    // Opening what shows changes nothing: no activation, no new opening time.
    popover->open(QPoint(600, 10));
    EXPECT_EQ(popover->timing().opened, opened);
    EXPECT_EQ(WindowFocus::ownActivationCount(), before + 1);
    // A click within the settle time does nothing.
    int opens = 0;
    popover->toggle([&opens] { ++opens; });
    EXPECT_TRUE(popover->isShown());
    EXPECT_EQ(opens, 0);
    EXPECT_EQ(closes, 0);
}

// What the tray logs, as "category level: message".
QStringList& logged()
{
    // A Qt message handler is a plain function and can capture nothing, so the lines live in a
    // static.
    static QStringList lines;
    return lines;
}

void keep(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Messages of other categories would break the exact comparison of the list.
    if (qstrcmp(context.category, "merrowby.tray") != 0)
        return;
    const char* level = type == QtInfoMsg ? "info" : type == QtDebugMsg ? "debug" : "other";
    logged().append(QString::fromUtf8(context.category) + u' ' + QString::fromLatin1(level) + u' ' + message);
}

TEST_F(MenuBarPopoverTest, EveryClickIsLoggedWithoutBeingAskedFor)
{
    logged().clear();
    const QtMessageHandler before = qInstallMessageHandler(keep);
    popover->toggle([this] { popover->open(QPoint(300, 10)); });
    popover->toggle([] {});
    // Put back before the check, so a failure can't leave later tests with this handler.
    qInstallMessageHandler(before);
    EXPECT_EQ(logged(), QStringList({"merrowby.tray info click: open", "merrowby.tray info click: ignore"}));
}

TEST_F(MenuBarPopoverTest, CloseAllClosesEvenAJustOpenedPopoverThroughItsClose)
{
    MenuBarPopover hidden(nullptr); // not shown: left alone
    popover->open(QPoint(300, 10));
    MenuBarPopover::closeAll();
    QCoreApplication::processEvents();
    EXPECT_FALSE(popover->isShown());
    EXPECT_FALSE(popover->timing().opened);
    EXPECT_TRUE(popover->timing().closeBegan);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(hidden.isShown());
    // A click right after the close began is the press that closed it: it stays closed.
    popover->toggle(QPoint(300, 10));
    EXPECT_FALSE(popover->isShown());
}

} // namespace
} // namespace merrowby
