// The source viewer opened the way a person opens it, in real X windows (Xvfb and openbox from
// tests/scripts/watch-session.sh --windows), driven with xdotool: "Show Source" in an app card's
// ⋯ menu brings the app's viewer up in front, titled after the app, showing its document; a
// second "Show Source" after closing it brings the same window back. Screenshots go to
// MERROWBY_PNG_DIR. Skips outside that session (the ctest entry fails then).

#include "app/library/Library.h"
#include "app/windows/AppCardHost.h"
#include "app/windows/SourceWindow.h"
#include "app/windows/WindowContext.h"
#include "core/json/JSONSource.h"
#include "tests/app/TestGui.h"
#include "tests/app/windows/WindowsDesktop.h"
#include "ui/view/MenuWindow.h"
#include "ui/view/ViewHost.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

using TestGui::waitFor;

// Whether a text under the item reads `text`.
bool holdsText(const QQuickItem* item, const QString& text)
{
    if (item->property("text").toString() == text)
        return true;
    for (const QQuickItem* child : item->childItems())
        if (holdsText(child, text))
            return true;
    return false;
}

class SourceWindowDesktop : public WindowsDesktop::Suite<SourceWindowDesktop> {
protected:
    void SetUp() override
    {
        TestGui::Suite<SourceWindowDesktop>::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(temp.isValid());
        ASSERT_TRUE(integrity.makeKey());
        installApproved(QStringLiteral("teapot"),
                        R"({"schema": "merrowby/v0", "app": "teapot", "name": "Teapot", "permissions": [],
                            "cards": [{"id": "main", "layout": {"column": [{"text": "Brewing"}]}}]})");
        openLibrary();
        ASSERT_NE(library->app("teapot"), nullptr);
        windows.cards.showSource = [this](RunningApp& app) { SourceWindow::show(app, windows); };
    }

    // Opens the card's ⋯ menu and picks "Show Source".
    void showSource(QQuickWindow* window, ui::ViewHost* host)
    {
        // The card's window in front first, as the person clicks into it.
        window->requestActivate();
        waitFor([&] { return window->isActive(); });
        WindowsDesktop::click(window, host, QStringLiteral("appMenu"));
        // The menu opens in a window of its own.
        QString row;
        ASSERT_TRUE(waitFor([&] {
            ui::MenuWindow* menu = ui::MenuWindow::current();
            if (!menu || !menu->window()->isExposed())
                return false;
            for (int i = 0; i < int(menu->items().size()) && row.isEmpty(); ++i)
                if (QQuickItem* item = menu->host().itemFor(QStringLiteral("menu.%1").arg(i));
                    item && holdsText(item, QStringLiteral("Show Source")))
                    row = QStringLiteral("menu.%1").arg(i);
            return !row.isEmpty();
        })) << "the card's menu has no Show Source";
        WindowsDesktop::click(ui::MenuWindow::current()->window(), &ui::MenuWindow::current()->host(), row);
    }
};

TEST_F(SourceWindowDesktop, ShowSourceInTheCardMenuOpensTheAppsViewer)
{
    QQuickWindow cardWindow;
    cardWindow.resize(452, 420);
    cardWindow.setPosition(40, 40);
    ui::ViewHost host(cardWindow.contentItem());
    AppCardView view;
    view.pinned = false;
    view.onTogglePin = [] {};
    AppCardHost card(host, *library->app("teapot"), library.get(), windows, view);
    cardWindow.show();
    ASSERT_TRUE(waitFor([&] { return cardWindow.isExposed(); }));

    showSource(&cardWindow, &host);
    QQuickWindow* source = nullptr;
    ASSERT_TRUE(waitFor([&] { return (source = SourceWindow::window("teapot")) && source->isExposed(); }, 30000));
    EXPECT_EQ(source->title(), "Teapot: Source");
    // In front with the keyboard, as the window manager sees it.
    EXPECT_TRUE(waitFor([&] { return source->isActive(); }, 30000));
    EXPECT_FALSE(TestGui::run("xdotool", {"search", "--name", "^Teapot: Source$"}).trimmed().isEmpty());
    // The document, laid out and coloured.
    ui::ViewHost* viewer = SourceWindow::host("teapot");
    ASSERT_NE(viewer, nullptr);
    viewer->flush();
    QQuickItem* text = viewer->itemFor(QStringLiteral("source.text"));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(holdsText(text, *JSONSource::pretty(*store.document("teapot"))));
    TestGui::wait(300);
    shot(source, QStringLiteral("source-window-desktop.png"));

    // Closed by the window manager, then shown again from the menu: the same window.
    // Alt+F4 pressed as a person does, in the window with the keyboard: sent to a window it
    // closes, xdotool ends on the window being gone before it lets Alt go, and Alt stays down.
    source->requestActivate();
    ASSERT_TRUE(waitFor([&] { return source->isActive(); }));
    TestGui::run("xdotool", {"key", "--clearmodifiers", "alt+F4"});
    ASSERT_TRUE(waitFor([&] { return !source->isVisible(); }, 30000));
    EXPECT_TRUE(SourceWindow::model("teapot")->files().empty());
    showSource(&cardWindow, &host);
    ASSERT_TRUE(waitFor([&] { return source->isExposed(); }, 30000));
    EXPECT_EQ(SourceWindow::window("teapot"), source);
    EXPECT_EQ(SourceWindow::model("teapot")->files().size(), 1u);
    source->close();
}

} // namespace
} // namespace merrowby
