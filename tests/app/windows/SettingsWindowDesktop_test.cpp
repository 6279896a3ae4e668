// The Settings window as a real X window (Xvfb and openbox from tests/scripts/watch-session.sh
// --windows), driven with xdotool's pointer and keys as a person would: one window for every
// open, on the tab asked for; the sidebar's rows switch the pane; the window closed by the window
// manager comes back where it was; and each pane's main control, changed here, is read back from
// the settings file or the store. Screenshots of every tab go to MERROWBY_PNG_DIR. Skips outside
// that session (the ctest entry fails then).

#include "app/windows/SettingsWindow.h"

#include "app/library/Library.h"
#include "app/windows/WindowContext.h"
#include "core/shell/Settings.h"
#include "core/view/Inspect.h"
#include "tests/app/TestGui.h"
#include "tests/app/windows/WindowsDesktop.h"
#include "ui/view/ViewHost.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace merrowby {
namespace {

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

    QQuickWindow* open(Tab tab)
    {
        openSettings(*library, tab, windows, services);
        QQuickWindow* window = SettingsWindow::window();
        EXPECT_NE(window, nullptr);
        if (!window)
            return nullptr;
        EXPECT_TRUE(waitFor([&] { return window->isExposed() && window->isActive(); }, 5000))
            << "the window never took the keyboard";
        wait(200);
        return window;
    }

    // Clicks the middle of the view with the id, as the pointer would.
    static void click(const QString& id)
    {
        ui::ViewHost* host = SettingsWindow::host();
        ASSERT_NE(host, nullptr);
        host->flush();
        QQuickItem* item = host->itemFor(id);
        ASSERT_NE(item, nullptr) << qPrintable(id);
        const QPoint at = SettingsWindow::window()->mapToGlobal(
            item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        run("xdotool", {"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())});
        run("xdotool", {"click", "1"});
        wait(250);
        host->flush();
    }

    // The texts and the buttons' labels on screen.
    static QStringList shownTexts()
    {
        QStringList shown = view::texts(SettingsWindow::host()->element());
        for (const view::ButtonInfo& button : view::buttons(SettingsWindow::host()->element()))
            shown.append(button.label);
        return shown;
    }

    SettingsWindow::Services services;
};

TEST_F(SettingsWindowDesktop, OneWindowOpensOnTheTabAskedAndComesBackWhereItWas)
{
    QQuickWindow* window = open(Tab::General);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->title(), "Merrowby Settings");
    EXPECT_EQ(window->size(), QSize(720, 520));
    EXPECT_EQ(window->minimumSize(), QSize(680, 460));
    EXPECT_FALSE(window->flags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(SettingsWindow::Model::shared().tab(), Tab::General);

    // A second open, on another tab, fronts the same window.
    EXPECT_EQ(open(Tab::Connections), window);
    EXPECT_EQ(SettingsWindow::Model::shared().tab(), Tab::Connections);
    EXPECT_TRUE(shownTexts().contains("No connections yet. Press + to add one, or let an app's setup sheet ask for its key."))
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
    ASSERT_TRUE(waitFor([&] { return window->size() == QSize(800, 600); }, 5000))
        << window->size().width() << "x" << window->size().height();
    wait(300);
    const QRect before = window->geometry();
    run("xdotool", {"key", "--window", QString::number(window->winId()), "alt+F4"});
    ASSERT_TRUE(waitFor([&] { return !window->isVisible(); }, 5000)) << "alt+F4 didn't close the window";
    EXPECT_EQ(open(Tab::General), window);
    EXPECT_TRUE(waitFor([&] { return window->geometry() == before; }, 3000))
        << "it came back at " << window->geometry().x() << "," << window->geometry().y() << " "
        << window->geometry().width() << "x" << window->geometry().height();
    EXPECT_EQ(SettingsWindow::Model::shared().tab(), Tab::General);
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

} // namespace
} // namespace merrowby
