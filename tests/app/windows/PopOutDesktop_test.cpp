// Pop-outs as real X windows under tests/scripts/watch-session.sh --windows (Xvfb with openbox):
// tall enough for the whole card; kept above and on every desktop (the window manager's sticky) while pinned and
// neither once unpinned; where the window manager shows them is their stored frame; Escape, Ctrl+W and an in-card
// shortcut pressed by xdotool; a quick pop-out beside the pointer closes when another window takes the keyboard; drags
// and edge resizes by xdotool's mouse end when the button is let go; the window is clear around its surface.
// Screenshots of a card with its header and bare go to MERROWBY_PNG_DIR when set.

#include "app/runtime/RunningApp.h"
#include "app/windows/PopOutPanel.h"
#include "app/windows/PopOuts.h"
#include "app/windows/WindowContext.h"
#include "app/windows/WindowFocus.h"
#include "core/shell/PopOut.h"
#include "core/view/Inspect.h"
#include "tests/app/TestGui.h"
#include "tests/core/TestJson.h"
#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <QCursor>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace merrowby {

namespace {

using TestGui::run;
using TestGui::wait;
using TestGui::waitFor;

using TestJson::json;

// What xwininfo says of the window: where it shows on the display and its depth.
struct Shown {
    QRect rect;
    int depth = 0;
};

Shown shown(const QQuickWindow* window)
{
    const QString info = run("xwininfo", {"-id", QString::number(window->winId())});
    const auto read = [&](const char* label) {
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("%1:\\s+(-?\\d+)").arg(QLatin1String(label))).match(info);
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    };
    return {QRect(read("Absolute upper-left X"), read("Absolute upper-left Y"), read("Width"), read("Height")),
            read("Depth")};
}

class PopOutDesktop : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ready = TestGui::onDesktop("MERROWBY_DESKTOP_TEST"); }
    static void TearDownTestSuite() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    void SetUp() override
    {
        if (!ready)
            GTEST_SKIP() << "needs tests/scripts/watch-session.sh --windows with QT_QPA_PLATFORM=xcb";
        ASSERT_TRUE(folder.isValid());
        popOuts = std::make_unique<PopOuts>(folder.filePath("Merrowby.conf"));
        windows.popOuts = popOuts.get();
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

    // A regular pop-out of the app with `frame` stored for it, shown and drawn.
    std::unique_ptr<PopOutPanel> presented(const char* document, const Rect& frame, bool activate = true)
    {
        const std::shared_ptr<RunningApp> app = makeApp(document);
        popOuts->setFrame(app->id(), frame);
        auto panel = std::make_unique<PopOutPanel>(app, false, windows);
        panel->present(activate);
        EXPECT_TRUE(waitFor([&] { return panel->window()->isExposed(); }));
        // Where the window manager put it has reached the window.
        EXPECT_TRUE(waitFor([&] { return shown(panel->window()).rect == panel->window()->geometry(); }));
        return panel;
    }

    static inline bool ready = false;
    QTemporaryDir folder;
    std::unique_ptr<PopOuts> popOuts;
    WindowContext windows;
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

// The stored frame on the display: y flipped about the main screen's bottom (at 0, 0 here).
QRect onDisplay(const Rect& frame)
{
    const int bottom = QGuiApplication::primaryScreen()->geometry().height();
    return QRect(int(frame.x), bottom - int(frame.y + frame.height), int(frame.width), int(frame.height));
}

// Returns once the pointer is there.
void mouseTo(QPoint at)
{
    run("xdotool", {"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())});
}

// The left button pressed at `from` and the pointer moved by `by` in ten steps, the button kept down.
void pressAndDrag(QPoint from, QPoint by)
{
    mouseTo(from);
    run("xdotool", {"mousedown", "1"});
    wait(100);
    for (int step = 1; step <= 10; ++step) {
        mouseTo(from + by * step / 10);
        wait(20);
    }
}

void release()
{
    run("xdotool", {"mouseup", "1"});
}

void drag(QPoint from, QPoint by)
{
    pressAndDrag(from, by);
    wait(100);
    release();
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
    PopOutPanel panel(makeApp(tea), false, windows);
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
    // It opened tall enough for the whole card, down to its Brew button, and the window manager
    // kept that height.
    EXPECT_TRUE(TestGui::showsWhole(panel.window(), "Brew"));
    EXPECT_EQ(shown(panel.window()).rect.height(), panel.window()->height());

    panel.setPinned(false);
    wait(300);
    state = run("xprop", {"-id", id, "_NET_WM_STATE", "_NET_WM_DESKTOP"});
    EXPECT_FALSE(state.contains("_NET_WM_STATE_ABOVE")) << qPrintable(state);
    EXPECT_FALSE(state.contains("4294967295")) << qPrintable(state);

    // The window manager's geometry is the stored frame, flipped to the top-left origin.
    EXPECT_EQ(shown(panel.window()).rect, onDisplay(*popOuts->frame("tea")));

    panel.setBare(true);
    panel.setPinned(true);
    wait(300);
    shot(panel.window(), "pop-out-bare-xvfb.png");
    panel.closePopOut();
}

TEST_F(PopOutDesktop, EscapeEndsEditingFirstAndCtrlWCloses)
{
    PopOutPanel panel(makeApp(tea), false, windows);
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

TEST_F(PopOutDesktop, AQuickPopOutOpensBesideThePointerAndClosesOnFirstEscapeAndWhenItLosesTheKeyboard)
{
    mouseTo({300, 200});
    PopOutPanel quick(makeApp(tea), true, windows);
    quick.placeOnMouseScreen(true);
    quick.present(true);
    ASSERT_TRUE(waitFor([&] { return quick.window()->isExposed() && quick.window()->isActive(); }));
    // Its top left corner 8 points right of and below the pointer.
    EXPECT_EQ(shown(quick.window()).rect.topLeft(), QPoint(308, 208));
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

TEST_F(PopOutDesktop, TheStoredFrameIsWhereItShowsAndAFrameOffEveryScreenComesBackOnOne)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // 30 points from the main screen's left edge and 40 above its bottom.
    std::unique_ptr<PopOutPanel> panel = presented(tea, Rect{30, 40, 500, 300}, false);
    EXPECT_EQ(shown(panel->window()).rect, QRect(30, screen.height() - 40 - 300, 500, 300));
    panel->closeWindow();
    // Saved on a monitor that is gone, beside or below the screen there is.
    const Rect lost[] = {{9000, 9000, 500, 300}, {-2500, 200, 500, 300}, {100, -1500, 500, 300}};
    for (const Rect& frame : lost) {
        SCOPED_TRACE(frame.x);
        panel = presented(tea, frame, false);
        const QRect where = shown(panel->window()).rect;
        EXPECT_TRUE(panel->window()->screen()->availableGeometry().contains(where))
            << where.x() << "," << where.y() << " " << where.width() << "x" << where.height();
        panel->closeWindow();
    }
}

TEST_F(PopOutDesktop, AnInCardShortcutRunsItsActionFromTheKeyboard)
{
    const std::shared_ptr<RunningApp> app = makeApp(tea);
    PopOutPanel panel(app, false, windows);
    panel.present(true);
    ASSERT_TRUE(waitFor([&] { return panel.window()->isExposed() && panel.window()->isActive(); }));
    // The app is no installed one: its action, reached, says it runs only once installed.
    const auto ran = [&] { return view::texts(panel.host()->element()).join('\n').contains("to run 'brew'"); };
    ASSERT_FALSE(ran());
    run("xdotool", {"key", "ctrl+b"}); // mod+b
    EXPECT_TRUE(waitFor(ran));
    EXPECT_TRUE(panel.isVisible());
    panel.closePopOut();
}

TEST_F(PopOutDesktop, TheArrowsReturnAndCtrlDigitsPickAListRow)
{
    const std::shared_ptr<RunningApp> app = makeApp(R"({"app": "errands", "name": "Errands",
        "state": {"tasks": {"type": "list", "default": [{"title": "Milk"}, {"title": "Bread"}, {"title": "Eggs"}]}},
        "actions": {"open": {"args": {"item": "object", "index": "number"}, "steps": []}},
        "cards": [{"id": "main", "layout": {"list": "$tasks", "item": {"cell": "$item.title"},
                                            "keys": true, "on_pick": "open"}}]})");
    PopOutPanel panel(app, false, windows);
    panel.present(true);
    ASSERT_TRUE(waitFor([&] { return panel.window()->isExposed() && panel.window()->isActive(); }));
    wait(300);
    // The rows under the keyboard highlight: the tint at 22% behind their title.
    const auto highlighted = [&] {
        QStringList rows;
        const QList<QQuickItem*> items = panel.window()->contentItem()->findChildren<QQuickItem*>();
        for (QQuickItem* back : items) {
            const QColor color = back->property("color").value<QColor>();
            if (!back->isVisible() || !color.isValid() || std::abs(color.alphaF() - 0.22) > 0.02)
                continue;
            const QRectF area = back->mapRectToScene(QRectF(0, 0, back->width(), back->height()));
            for (QQuickItem* title : items) {
                const QString text = title->property("text").toString();
                if (title->isVisible() && (text == "Milk" || text == "Bread" || text == "Eggs")
                    && area.contains(title->mapToScene(QPointF(title->width() / 2, title->height() / 2))))
                    rows << text;
            }
        }
        return rows;
    };
    EXPECT_TRUE(waitFor([&] { return highlighted() == QStringList{"Milk"}; }));
    run("xdotool", {"key", "Down", "Down", "Down"});
    EXPECT_TRUE(waitFor([&] { return highlighted() == QStringList{"Eggs"}; })) << highlighted().join(',').toStdString();
    shot(panel.window(), "pop-out-list-highlight.png");
    // The app is no installed one: its action, reached, notes that it runs only once installed.
    const auto ran = [&] { return app->actions().errors().contains("open"); };
    ASSERT_FALSE(ran());
    run("xdotool", {"key", "Return"});
    EXPECT_TRUE(waitFor(ran));
    run("xdotool", {"key", "Up", "ctrl+1"});
    EXPECT_TRUE(waitFor([&] { return highlighted() == QStringList{"Bread"}; }))
        << highlighted().join(',').toStdString();
    EXPECT_TRUE(panel.isVisible()); // only a quick pop-out closes after a pick
    panel.closePopOut();
}

TEST_F(PopOutDesktop, ItTakesTheKeyboardFromAnotherProgramTheUserJustClicked)
{
    QProcess other;
    other.start("xmessage", {"-geometry", "300x100+600+500", "Another program"});
    ASSERT_TRUE(other.waitForStarted());
    QString found;
    ASSERT_TRUE(waitFor([&] {
        found = run("xdotool", {"search", "--onlyvisible", "--classname", "xmessage"}).trimmed();
        return !found.isEmpty();
    }));
    const QString otherWindow = found.split('\n').last();
    wait(300);
    // Clicked by the user: its window has the keyboard, and the window manager saw the user at it.
    mouseTo({620, 520});
    run("xdotool", {"click", "1"});
    ASSERT_TRUE(waitFor([&] { return run("xdotool", {"getactivewindow"}).trimmed() == otherWindow; }));

    PopOutPanel panel(makeApp(tea), false, windows);
    const qint64 before = WindowFocus::ownActivationCount();
    panel.present(true);
    EXPECT_TRUE(waitFor([&] { return panel.window()->isActive(); }));
    EXPECT_EQ(run("xdotool", {"getactivewindow"}).trimmed(), QString::number(panel.window()->winId()));
    EXPECT_EQ(WindowFocus::ownActivationCount(), before + 1);
    panel.closePopOut();
    other.kill();
    other.waitForFinished();
}

TEST_F(PopOutDesktop, ADragSnapsToTheEdgeOnceTheButtonIsLetGoAndIsStored)
{
    PopOutPanel panel(makeApp(tea), false, windows);
    panel.present(true);
    ASSERT_TRUE(waitFor([&] { return panel.window()->isExposed(); }));
    wait(200);
    const QString id = QString::number(panel.window()->winId());
    const QRect free = panel.window()->screen()->availableGeometry();
    // Moved by the window manager to 5 points from the left edge: snapped to the margin.
    run("xdotool", {"windowmove", id, QString::number(free.x() + 5), QString::number(free.y() + 200)});
    ASSERT_TRUE(waitFor([&] { return popOuts->frame("tea")->x == free.x() + 12; }, 30000)) << popOuts->frame("tea")->x;
    wait(300);
    EXPECT_EQ(panel.window()->x(), free.x() + 12);
    run("xdotool", {"windowmove", id, QString::number(free.x() + 200), QString::number(free.y() + 200)});
    ASSERT_TRUE(waitFor([&] { return popOuts->frame("tea")->x == free.x() + 200; }, 30000));
    wait(300);

    // Dragged by a part of its content that takes no clicks to 10 points from the left edge,
    // and held there: nothing is snapped or stored while the button is down.
    const QRect before = panel.window()->geometry();
    const QPoint grab = before.topLeft() + QPoint(before.width() - 30, before.height() - 12);
    pressAndDrag(grab, {-190, 0});
    wait(500);
    EXPECT_EQ(shown(panel.window()).rect.x(), free.x() + 10);
    EXPECT_EQ(popOuts->frame("tea")->x, free.x() + 200);
    release();
    EXPECT_TRUE(waitFor([&] { return popOuts->frame("tea")->x == free.x() + 12; }, 30000)) << popOuts->frame("tea")->x;
    EXPECT_TRUE(waitFor([&] { return shown(panel.window()).rect.x() == free.x() + 12; }, 30000));
    panel.closePopOut();
}

TEST_F(PopOutDesktop, ItsEdgesResizeItWithinItsSmallestSizeAndTheNewFrameIsStoredUnsnapped)
{
    const std::unique_ptr<PopOutPanel> panel = presented(tea, Rect{100, 200, 422, 300});
    const QRect start = shown(panel->window()).rect;
    ASSERT_EQ(start, onDisplay(Rect{100, 200, 422, 300}));

    // The right edge 60 further right, then the bottom edge 40 lower: the top left stays.
    drag({start.right() - 1, start.center().y()}, {60, 0});
    ASSERT_TRUE(waitFor([&] {
        return popOuts->frame("tea") == Rect{100, 200, 482, 300};
    })) << popOuts->frame("tea")->width;
    EXPECT_TRUE(waitFor([&] { return shown(panel->window()).rect == onDisplay(Rect{100, 200, 482, 300}); }));
    drag({start.center().x(), start.bottom() - 1}, {0, 40});
    ASSERT_TRUE(waitFor([&] {
        return popOuts->frame("tea") == Rect{100, 160, 482, 340};
    })) << popOuts->frame("tea")->height;
    EXPECT_TRUE(waitFor([&] { return shown(panel->window()).rect == onDisplay(Rect{100, 160, 482, 340}); }));

    // Dragged narrower than a card under its header may be: held at 342.
    const QRect wide = shown(panel->window()).rect;
    drag({wide.right() - 1, wide.center().y()}, {-300, 0});
    ASSERT_TRUE(waitFor([&] { return popOuts->frame("tea")->width == 342; })) << popOuts->frame("tea")->width;
    EXPECT_TRUE(waitFor([&] { return shown(panel->window()).rect.width() == 342; }));
    panel->closePopOut();
}

TEST_F(PopOutDesktop, AResizedCameraBubbleStaysSquare)
{
    const char* const camera = R"({"app": "cam", "name": "Cam", "views": {"floating": {"chrome": "none"}},
        "cards": [{"id": "main", "layout": {"column": [{"player": "camera", "shape": "circle"}]}}]})";
    const std::unique_ptr<PopOutPanel> panel = presented(camera, Rect{100, 300, 200, 200});
    ASSERT_TRUE(panel->isCameraBubble());
    const QRect start = shown(panel->window()).rect;
    ASSERT_EQ(start.size(), QSize(200, 200));
    // Wider by its right edge: as much taller, downward from its top.
    drag({start.right() - 1, start.center().y()}, {50, 0});
    ASSERT_TRUE(waitFor([&] {
        return popOuts->frame("cam") == Rect{100, 250, 250, 250};
    })) << popOuts->frame("cam")->width
        << "x" << popOuts->frame("cam")->height;
    EXPECT_TRUE(waitFor([&] { return shown(panel->window()).rect == onDisplay(Rect{100, 250, 250, 250}); }));
    // Never below 96 square.
    drag({start.center().x(), start.top()}, {0, 240});
    ASSERT_TRUE(waitFor([&] { return popOuts->frame("cam")->width == 96; })) << popOuts->frame("cam")->width;
    // The window manager applies the square a moment after it is stored.
    EXPECT_TRUE(waitFor([&] { return shown(panel->window()).rect.size() == QSize(96, 96); }))
        << shown(panel->window()).rect.width() << "x" << shown(panel->window()).rect.height();
    panel->closePopOut();
}

TEST_F(PopOutDesktop, TheWindowIsClearAroundItsRoundedSurface)
{
    const std::unique_ptr<PopOutPanel> panel = presented(tea, Rect{100, 200, 422, 300});
    const Shown window = shown(panel->window());
    EXPECT_EQ(window.depth, 32); // a visual with alpha
    // What the display shows there, from the root window (no compositor runs: a clear pixel
    // shows the window's clear colour, transparent black).
    QTemporaryDir dir;
    const QString file = dir.filePath("pop-out.png");
    run("import", {"-window", "root", "-crop",
                   QStringLiteral("%1x%2+%3+%4")
                       .arg(window.rect.width())
                       .arg(window.rect.height())
                       .arg(window.rect.x())
                       .arg(window.rect.y()),
                   file});
    const QImage image(file);
    ASSERT_EQ(image.size(), window.rect.size());
    const QString shots = qEnvironmentVariable("MERROWBY_PNG_DIR");
    if (!shots.isEmpty())
        image.save(QDir(shots).filePath("pop-out-clear-xvfb.png"));
    // The corners lie outside the surface's 18-point rounding; its middle and edges are drawn.
    for (const QPoint corner : {QPoint(2, 2), QPoint(image.width() - 3, 2), QPoint(2, image.height() - 3),
                                QPoint(image.width() - 3, image.height() - 3)}) {
        SCOPED_TRACE(corner.x());
        EXPECT_EQ(image.pixelColor(corner).rgb() & 0xffffff, 0u) << qPrintable(image.pixelColor(corner).name());
    }
    EXPECT_GT(qGray(image.pixel(image.width() / 2, 6)), 200);
    EXPECT_GT(qGray(image.pixel(6, image.height() / 2)), 200);
    panel->closePopOut();
}

// A right-click on a row of the card's list opens the row's menu inside the window, where
// the pointer is, and on a part with a menu of its own that one; a choice runs its action, and
// the press that chose it starts no move of the window (the window manager's grab of a move
// would swallow the clicks after it).
TEST_F(PopOutDesktop, ARightClickOpensTheMenuOfARowAndOfAPart)
{
    PopOutPanel panel(makeApp(R"({"app": "errands", "name": "Errands",
        "state": {"tasks": {"type": "list", "default": [{"id": "t1", "title": "Buy oat milk"},
                                                         {"id": "t2", "title": "Book the dentist"}]},
                  "notes": {"type": "string", "default": ""}},
        "actions": {"remove": {"args": {"id": "text"}, "steps": [{"set": {"notes": "$args.id"}}]},
                    "note": {"steps": [{"set": {"notes": "noted"}}]}},
        "cards": [{"id": "main", "layout": {"column": [
            {"text": "Today", "context_menu": [{"label": "Take a note", "on": "note", "icon": "pencil"}]},
            {"list": "$tasks", "item": {"cell": "$item.title",
                "context_menu": [{"label": "Remove", "on": "remove", "style": "destructive", "args": {"id": "$item.id"}}]},
             "swipe": {"trailing": [{"label": "Pin", "on": "note", "icon": "pin"}]}},
            {"text": "Notes: {$notes}"}]}}]})"),
                      false, windows);
    panel.present(true);
    ASSERT_TRUE(waitFor([&] { return panel.window()->isExposed(); }));
    wait(300);
    const auto label = [&](QQuickItem* under, const QString& text) -> QQuickItem* {
        if (!under)
            return nullptr;
        for (QQuickItem* item : under->findChildren<QQuickItem*>())
            if (item->isVisible() && item->property("text").toString() == text)
                return item;
        return nullptr;
    };
    const auto rightClick = [](const QQuickItem* item) {
        mouseTo(item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        run("xdotool", {"click", "3"});
    };
    QQuickItem* row = label(panel.window()->contentItem(), "Book the dentist");
    ASSERT_TRUE(row);
    rightClick(row);
    QQuickItem* remove = nullptr;
    ASSERT_TRUE(waitFor([&] { return (remove = label(TestGui::openMenu(), "Remove")) != nullptr; }))
        << "a right-click on the row opened no menu";
    EXPECT_TRUE(label(TestGui::openMenu(), "Pin"));
    // In a window of its own, at the pointer, whole on the screen.
    QQuickWindow* menu = ui::MenuWindow::current()->window();
    EXPECT_EQ(menu->position(), QCursor::pos());
    EXPECT_TRUE(menu->screen()->availableGeometry().contains(menu->geometry()));
    wait(200);
    shot(menu, "pop-out-row-menu.png");
    mouseTo(remove->mapToGlobal(QPointF(remove->width() / 2, remove->height() / 2)).toPoint());
    run("xdotool", {"click", "1"});
    // The app is no installed one: its action, reached, says it runs only once installed.
    EXPECT_TRUE(waitFor([&] { return view::texts(panel.host()->element()).join('\n').contains("to run 'remove'"); }));
    EXPECT_TRUE(waitFor([&] { return label(TestGui::openMenu(), "Remove") == nullptr; }));

    QQuickItem* title = label(panel.window()->contentItem(), "Today");
    ASSERT_TRUE(title);
    rightClick(title);
    EXPECT_TRUE(waitFor([&] { return label(TestGui::openMenu(), "Take a note") != nullptr; }))
        << "a right-click on the part opened no menu";
    wait(200);
    shot(ui::MenuWindow::current()->window(), "pop-out-part-menu.png");
    panel.closePopOut();
}

} // namespace
} // namespace merrowby
