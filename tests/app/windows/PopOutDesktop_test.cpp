// Pop-outs as real X windows under tests/scripts/watch-session.sh --windows (Xvfb with openbox):
// kept above and on every desktop (the window manager's sticky) while pinned and neither once unpinned, Escape and
// Ctrl+W pressed by xdotool close them, a quick pop-out closes when another window takes the keyboard, and screenshots
// of a card with its header and bare go to MERROWBY_PNG_DIR when set.

#include "app/windows/PopOutPanel.h"

#include "app/runtime/RunningApp.h"
#include "app/windows/PopOuts.h"
#include "core/shell/PopOut.h"
#include "tests/app/TestGui.h"
#include "tests/core/TestJson.h"
#include "ui/view/Offscreen.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace merrowby {

namespace {

using TestGui::run;
using TestGui::wait;
using TestGui::waitFor;

using TestJson::json;

class PopOutDesktop : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The panel tests of the same run may have made the application already.
        ready = TestGui::onDesktop("MERROWBY_DESKTOP_TEST")
                && TestGui::shared(TestGui::KeepRunning | TestGui::Fonts) != nullptr;
    }
    static void TearDownTestSuite() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    void SetUp() override
    {
        if (!ready)
            GTEST_SKIP() << "needs tests/scripts/watch-session.sh --windows with QT_QPA_PLATFORM=xcb";
        ASSERT_TRUE(folder.isValid());
        PopOuts::useSettingsFile(folder.filePath("Merrowby.conf"));
    }

    static std::shared_ptr<RunningApp> makeApp(const char* document)
    {
        const JSONValue doc = json(document);
        ValidationResult valid;
        valid.ok = true;
        return std::make_shared<RunningApp>(doc, valid,
                                            JSONObject{{"state", JSONValue(JSONObject{{"cups", 2}, {"notes", ""}})}},
                                            std::nullopt, RuntimeServices());
    }

    static inline bool ready = false;
    QTemporaryDir folder;
};

// The first item under `item` that takes typed text.
QQuickItem* textField(QQuickItem* item)
{
    if (item->flags().testFlag(QQuickItem::ItemAcceptsInputMethod))
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = textField(child))
            return found;
    return nullptr;
}

void shot(QQuickWindow* window, const char* name)
{
    const QString dir = qEnvironmentVariable("MERROWBY_PNG_DIR");
    if (!dir.isEmpty())
        ui::writePng(window->grabWindow(), QDir(dir).filePath(QString::fromLatin1(name)));
}

const char* const tea =
    R"({"app": "tea", "name": "Tea", "state": {"cups": {"type": "number", "default": 2}, "notes": {"type": "string", "default": ""}},
    "views": {"floating": {"pin": true,
        "tabs": [{"card": "today", "label": "Today"}, {"card": "week", "label": "Week"}]}},
    "shortcuts": {"actions": {"brew": {"keys": "mod+b", "scope": "app"}}},
    "actions": {"brew": {"steps": [{"increment": {"cups": 1}}]}},
    "cards": [{"id": "today", "layout": {"column": [
                 {"text": "{$cups} cups today", "size": "l"},
                 {"field": "Notes", "bind": "$notes"},
                 {"button": "Brew", "on": "brew"}]}},
              {"id": "week", "layout": {"text": "This week"}}]})";

TEST_F(PopOutDesktop, PinnedIsAboveOnEveryDesktopAndUnpinnedIsNeither)
{
    PopOutPanel panel(makeApp(tea), false);
    panel.present(true);
    ASSERT_TRUE(waitFor([&] { return panel.window()->isExposed(); }));
    wait(300);
    const QString id = QString::number(panel.window()->winId());
    EXPECT_TRUE(run("xwininfo", {"-id", id}).contains("Map State: IsViewable"));
    QString state = run("xprop", {"-id", id, "_NET_WM_STATE", "_NET_WM_DESKTOP", "WM_NAME"});
    EXPECT_TRUE(state.contains("_NET_WM_STATE_ABOVE")) << qPrintable(state);
    EXPECT_TRUE(state.contains("_NET_WM_DESKTOP(CARDINAL) = 4294967295")) << qPrintable(state);
    EXPECT_TRUE(state.contains("\"Tea\"")) << qPrintable(state);
    shot(panel.window(), "pop-out-header-xvfb.png");

    panel.setPinned(false);
    wait(300);
    state = run("xprop", {"-id", id, "_NET_WM_STATE", "_NET_WM_DESKTOP"});
    EXPECT_FALSE(state.contains("_NET_WM_STATE_ABOVE")) << qPrintable(state);
    EXPECT_FALSE(state.contains("4294967295")) << qPrintable(state);

    // The window manager's geometry is the stored frame, flipped to the top-left origin.
    const Rect stored = *PopOuts::shared().frame("tea");
    const QString info = run("xwininfo", {"-id", id});
    EXPECT_TRUE(info.contains(QStringLiteral("Width: %1").arg(int(stored.width)))) << qPrintable(info);
    EXPECT_TRUE(info.contains(QStringLiteral("Height: %1").arg(int(stored.height)))) << qPrintable(info);

    panel.setBare(true);
    panel.setPinned(true);
    wait(300);
    shot(panel.window(), "pop-out-bare-xvfb.png");
    panel.closePopOut();
}

TEST_F(PopOutDesktop, EscapeEndsEditingFirstAndCtrlWCloses)
{
    PopOutPanel panel(makeApp(tea), false);
    panel.present(true);
    ASSERT_TRUE(waitFor([&] { return panel.window()->isExposed() && panel.window()->isActive(); }));
    const QString id = QString::number(panel.window()->winId());

    // Into the notes field: the first Esc ends the editing, the second closes.
    QQuickItem* field = textField(panel.window()->contentItem());
    ASSERT_NE(field, nullptr);
    field->forceActiveFocus();
    ASSERT_EQ(panel.window()->activeFocusItem(), field);
    run("xdotool", {"key", "Escape"});
    wait(200);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_NE(panel.window()->activeFocusItem(), field);
    run("xdotool", {"key", "Escape"});
    ASSERT_TRUE(waitFor([&] { return !panel.isVisible(); }));

    panel.present(true);
    ASSERT_TRUE(waitFor([&] { return panel.window()->isExposed() && panel.window()->isActive(); }));
    run("xdotool", {"key", "ctrl+shift+w"});
    wait(200);
    EXPECT_TRUE(panel.isVisible());
    run("xdotool", {"key", "ctrl+w"});
    ASSERT_TRUE(waitFor([&] { return !panel.isVisible(); }));
    EXPECT_FALSE(run("xwininfo", {"-id", id}).contains("IsViewable"));
}

TEST_F(PopOutDesktop, AQuickPopOutClosesOnFirstEscapeAndWhenItLosesTheKeyboard)
{
    PopOutPanel quick(makeApp(tea), true);
    quick.placeOnMouseScreen(true);
    quick.present(true);
    ASSERT_TRUE(waitFor([&] { return quick.window()->isExposed() && quick.window()->isActive(); }));
    run("xdotool", {"key", "Escape"});
    ASSERT_TRUE(waitFor([&] { return !quick.isVisible(); }));

    quick.present(true);
    ASSERT_TRUE(waitFor([&] { return quick.window()->isExposed() && quick.window()->isActive(); }));
    // Another window takes the keyboard.
    QWindow other;
    other.resize(100, 100);
    other.show();
    other.requestActivate();
    ASSERT_TRUE(waitFor([&] { return !quick.isVisible(); }));
}

TEST_F(PopOutDesktop, ADragSnapsToTheEdgeAndIsStored)
{
    PopOutPanel panel(makeApp(tea), false);
    panel.present(true);
    ASSERT_TRUE(waitFor([&] { return panel.window()->isExposed(); }));
    wait(200);
    const QString id = QString::number(panel.window()->winId());
    const QRect free = panel.window()->screen()->availableGeometry();
    // Moved by the window manager to 5 points from the left edge: snapped to the margin.
    run("xdotool", {"windowmove", id, QString::number(free.x() + 5), QString::number(free.y() + 200)});
    ASSERT_TRUE(waitFor([&] { return PopOuts::shared().frame("tea")->x == free.x() + 12; }, 3000))
        << PopOuts::shared().frame("tea")->x;
    wait(300);
    EXPECT_EQ(panel.window()->x(), free.x() + 12);

    // Dragged by a part of its content that takes no clicks: the window follows the pointer.
    const QRect before = panel.window()->geometry();
    const QPoint grab = before.topLeft() + QPoint(before.width() - 30, before.height() - 8);
    run("xdotool", {"mousemove", QString::number(grab.x()), QString::number(grab.y())});
    wait(100);
    run("xdotool", {"mousedown", "1"});
    wait(100);
    for (int step = 1; step <= 10; ++step) {
        run("xdotool", {"mousemove", QString::number(grab.x() + 10 * step), QString::number(grab.y() - 10 * step)});
        wait(20);
    }
    run("xdotool", {"mouseup", "1"});
    ASSERT_TRUE(waitFor([&] { return PopOuts::shared().frame("tea")->x >= before.x() + 80; }, 3000))
        << PopOuts::shared().frame("tea")->x;
}

} // namespace
} // namespace merrowby
