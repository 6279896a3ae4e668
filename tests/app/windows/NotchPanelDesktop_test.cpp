// The notch as a real X window (Xvfb and openbox from tests/scripts/watch-session.sh --windows):
// a small panel at the top centre of the screen whose input region (read on a connection of the
// test's own) is empty while compact; the pointer moved in with xdotool expands it and the region
// becomes the hover zone; a click in it keeps it open; an app's notch step shows an alert row whose
// click runs its action and opens the app's card; the panel and its pointer watch (the root
// window's raw motion and presses, never keys) go once nothing is left to show. Screenshots go to
// MERROWBY_PNG_DIR. Skips outside that session (the ctest entry fails then).

#include "app/library/Library.h"
#include "app/runtime/RunningApp.h"
#include "app/windows/NotchPanel.h"
#include "app/windows/WindowFocus.h"
#include "core/cards/Design.h"
#include "core/review/AppDiff.h"
#include "core/shell/ThemeStore.h"
#include "core/view/Inspect.h"
#include "tests/app/TestGui.h"
#include "tests/app/windows/WindowsDesktop.h"
#include "ui/view/ViewHost.h"
#include "ui/window/X11Window.h"

#include <QGuiApplication>
#include <QProcess>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScreen>
#include <gtest/gtest.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

namespace merrowby {
namespace {

using TestGui::run;
using TestGui::wait;
using TestGui::waitFor;

QByteArray teaApp()
{
    return R"({"schema": "merrowby/v0", "app": "tea", "name": "Tea Timer", "icon": "cup.and.saucer.fill",
        "permissions": ["notify"],
        "state": {"cups": {"type": "number", "default": 0}},
        "views": {"notch": {"card": "main", "icon": "timer", "label": "{$cups} cups", "label_tone": "good"}},
        "actions": {
          "ready": {"steps": [{"notch": {"title": "Tea is ready", "body": "Steeped for four minutes",
                                         "icon": "cup.and.saucer.fill", "tone": "good", "seconds": 30,
                                         "on_click": "pour"}}]},
          "pour": {"steps": [{"increment": {"cups": 1}}]}},
        "cards": [{"id": "main", "layout": {"column": [{"text": "Poured: {$cups}"}]}}]})";
}

struct Geometry {
    int x = -1, y = -1, width = -1, height = -1;
    bool mapped = false;
};

Geometry geometryOf(QWindow* window)
{
    const QString info = run("xwininfo", {"-id", QString::number(window->winId())});
    const auto number = [&info](const char* label) {
        const QRegularExpressionMatch match =
            QRegularExpression(QString::fromLatin1(label) + QStringLiteral(":\\s+(-?\\d+)")).match(info);
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    };
    return {number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"), number("Height"),
            info.contains(QStringLiteral("IsViewable"))};
}

// The input region's rectangles ("x,y widthxheight", relative to the window) as another client
// of the server reads them.
QStringList inputRegion(QWindow* window)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    QStringList rects;
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return {QStringLiteral("no connection")};
    }
    xcb_shape_get_rectangles_reply_t* reply = xcb_shape_get_rectangles_reply(
        c, xcb_shape_get_rectangles(c, xcb_window_t(window->winId()), XCB_SHAPE_SK_INPUT), nullptr);
    if (reply) {
        const xcb_rectangle_t* r = xcb_shape_get_rectangles_rectangles(reply);
        for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply); ++i)
            rects.append(QStringLiteral("%1,%2 %3x%4").arg(r[i].x).arg(r[i].y).arg(r[i].width).arg(r[i].height));
        free(reply);
    }
    xcb_disconnect(c);
    return rects;
}

// What this program selected of XInput 2's events on the root window for every master device.
uint32_t rootSelection()
{
    xcb_connection_t* c = ui::x11Connection();
    xcb_input_xi_get_selected_events_reply_t* reply =
        xcb_input_xi_get_selected_events_reply(c, xcb_input_xi_get_selected_events(c, ui::x11Root(c)), nullptr);
    uint32_t selected = 0;
    if (reply) {
        for (xcb_input_event_mask_iterator_t it = xcb_input_xi_get_selected_events_masks_iterator(reply); it.rem;
             xcb_input_event_mask_next(&it))
            if (it.data->deviceid == XCB_INPUT_DEVICE_ALL_MASTER && it.data->mask_len > 0)
                selected = xcb_input_event_mask_mask(it.data)[0];
        free(reply);
    }
    return selected;
}

// The top-level window the server finds under the pointer (its input region counted), as
// another client asks.
quint32 windowUnderPointer()
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    quint32 child = 0;
    if (!xcb_connection_has_error(c)) {
        xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, ui::x11Root(c)), nullptr);
        if (reply) {
            child = reply->child;
            free(reply);
        }
    }
    xcb_disconnect(c);
    return child;
}

class NotchPanelDesktop : public WindowsDesktop::Suite<NotchPanelDesktop> {
protected:
    void SetUp() override
    {
        TestGui::Suite<NotchPanelDesktop>::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(NotchPanel::available()) << "no SHAPE or XInput 2 on this display";
        ASSERT_TRUE(temp.isValid());
        ASSERT_TRUE(integrity.makeKey());
        // Approved with the notifications its notch step needs.
        store.install(QStringLiteral("tea"), teaApp(), {}, false);
        store.saveGrants(QStringLiteral("tea"),
                         GrantRecord({QStringLiteral("notify")}, double(QDateTime::currentSecsSinceEpoch()),
                                     QStringLiteral("user"), {}, {}, {}, false,
                                     AppDiff::fingerprint(*JSONValue::parse(teaApp()))));
        // A grey backdrop, so that the screenshots show the black notch against something.
        backdrop.setColor(QColor(0x6b, 0x7b, 0x8b));
        backdrop.setGeometry(QGuiApplication::primaryScreen()->geometry());
        backdrop.show();
        ASSERT_TRUE(waitFor([&] { return backdrop.isExposed(); }, 30000));
        RuntimeServices runtime;
        runtime.notch = &NotchPanel::service;
        library = std::make_unique<Library>(
            store, runtime, LibraryServices(),
            Library::Defaults{settingsPath(), temp.filePath("config/Former.conf"), temp.filePath("Former")});
        library->reload();
        ASSERT_NE(library->app("tea"), nullptr);
        ASSERT_TRUE(library->app("tea")->validation().ok);
        run("xdotool", {"mousemove", "5", "400"});
        NotchPanel::start(*library, windows, settingsPath());
    }
    void TearDown() override
    {
        NotchPanel::reset();
        wait(100);
    }

    QQuickWindow backdrop;

    // The window with the keyboard, as the server says.
    static QString focused() { return run("xdotool", {"getwindowfocus"}).trimmed(); }

    static NotchModel::Mode mode() { return NotchPanel::controller().model().mode; }
    // The middle of the hover zone in X11's screen coordinates.
    static QPoint zoneCentre()
    {
        const Rect zone = NotchPanel::controller().hoverZone();
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        return {int(zone.midX()), int(screen.height() - zone.midY())};
    }
    // Next to the point, then onto it as a mouse moves (a warp alone makes no raw motion).
    static void moveTo(QPoint at)
    {
        run("xdotool", {"mousemove", QString::number(at.x() - 1), QString::number(at.y())});
        run("xdotool", {"mousemove_relative", "1", "0"});
    }
};

TEST_F(NotchPanelDesktop, ACompactNotchLetsClicksThroughAndTheHoveredOneTakesThem)
{
    QQuickWindow* window = NotchPanel::window();
    ASSERT_NE(window, nullptr) << "an app with a notch view shows the panel";
    ASSERT_TRUE(waitFor([&] { return geometryOf(window).mapped; }, 30000)) << "the panel never showed";
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    Geometry at;
    ASSERT_TRUE(waitFor(
        [&] {
            at = geometryOf(window);
            return at.y == 0 && at.width == 508;
        },
        5000))
        << at.x << "," << at.y << " " << at.width << "x" << at.height;
    EXPECT_LE(std::abs(at.x + at.width / 2 - screen.width() / 2), 1);
    EXPECT_EQ(at.height, 24 + 600 + 56 + 24);
    // Not a window the window manager frames or moves: its frame would take the clicks.
    const QString info = run("xwininfo", {"-id", QString::number(window->winId())});
    EXPECT_TRUE(info.contains(QStringLiteral("Override Redirect State: yes"))) << qPrintable(info);
    // No input at all while compact: the pointer's clicks reach what lies under it.
    EXPECT_TRUE(waitFor([&] { return inputRegion(window).isEmpty(); }, 30000))
        << qPrintable(inputRegion(window).join(';'));
    wait(300);
    shot(nullptr, QStringLiteral("notch-compact.png"));
    // The server finds no window of the panel under a pointer on it, away from the notch.
    moveTo({screen.width() / 2, 300});
    wait(100);
    EXPECT_NE(windowUnderPointer(), quint32(window->winId()));

    moveTo(zoneCentre());
    ASSERT_TRUE(waitFor([] { return mode() == NotchModel::Mode::Expanded; }, 30000)) << "the hover never expanded it";
    // Once expanded, the region is the hover zone, which follows the laid-out card.
    QStringList region;
    ASSERT_TRUE(waitFor(
        [&] {
            region = inputRegion(window);
            return region.size() == 1 && NotchPanel::controller().model().shapeSize.height > 40;
        },
        5000))
        << qPrintable(region.join(';'));
    wait(200);
    moveTo(zoneCentre());
    ASSERT_TRUE(waitFor(
        [&] {
            region = inputRegion(window);
            return region.size() == 1;
        },
        5000));
    const Rect zone = NotchPanel::controller().hoverZone();
    // The zone reaches above the screen's top by its margin; the region stops at the window's.
    EXPECT_EQ(region.front(), QStringLiteral("%1,0 %2x%3")
                                  .arg(int(std::lround(zone.x)) - at.x)
                                  .arg(int(std::lround(zone.width)))
                                  .arg(int(std::lround(zone.height - NotchController::hoverMargin))))
        << qPrintable(region.front());
    shot(nullptr, QStringLiteral("notch-expanded.png"));
    EXPECT_EQ(windowUnderPointer(), quint32(window->winId()));

    // A click inside the expanded card is the program's own: it stays.
    run("xdotool", {"click", "1"});
    wait(500);
    EXPECT_EQ(mode(), NotchModel::Mode::Expanded);
    // Away from it, it collapses and lets the clicks through again.
    moveTo({20, screen.height() - 20});
    run("xdotool", {"click", "3"});
    ASSERT_TRUE(waitFor([] { return mode() == NotchModel::Mode::Compact; }, 30000));
    EXPECT_TRUE(waitFor([&] { return inputRegion(window).isEmpty(); }, 30000));
    // While it shows, the root window's selection is the pointer's raw motion and presses: no key.
    EXPECT_EQ(rootSelection(), uint32_t(XCB_INPUT_XI_EVENT_MASK_RAW_MOTION | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS));
}

TEST_F(NotchPanelDesktop, AClickIntoTheCardTakesTheKeyboardAndCollapsingHandsItBack)
{
    QProcess other;
    other.start("xmessage", {"-geometry", "300x100+100+500", "Another program"});
    ASSERT_TRUE(other.waitForStarted());
    QString found;
    ASSERT_TRUE(waitFor([&] {
        found = run("xdotool", {"search", "--onlyvisible", "--classname", "xmessage"}).trimmed();
        return !found.isEmpty();
    }));
    const QString otherWindow = found.split('\n').last();
    wait(300);
    moveTo({120, 520});
    run("xdotool", {"click", "1"});
    ASSERT_TRUE(waitFor([&] { return run("xdotool", {"getactivewindow"}).trimmed() == otherWindow; }));

    QQuickWindow* window = NotchPanel::window();
    ASSERT_NE(window, nullptr);
    moveTo(zoneCentre());
    ASSERT_TRUE(waitFor([] { return mode() == NotchModel::Mode::Expanded; }, 30000));
    ASSERT_TRUE(waitFor([&] { return inputRegion(window).size() == 1; }, 30000));
    wait(200);
    moveTo(zoneCentre());
    run("xdotool", {"click", "1"});
    EXPECT_TRUE(waitFor([&] { return window->isActive(); }, 30000)) << "the panel never took the keyboard";
    // The server's own focus, which no window manager moved for the unmanaged panel.
    EXPECT_TRUE(waitFor([&] { return focused() == QString::number(window->winId()); }, 30000)) << qPrintable(focused());
    EXPECT_EQ(mode(), NotchModel::Mode::Expanded);

    moveTo({20, 700});
    ASSERT_TRUE(waitFor([] { return mode() == NotchModel::Mode::Compact; }, 30000));
    EXPECT_TRUE(waitFor([&] { return focused() == otherWindow; }, 30000))
        << "the keyboard stayed with " << qPrintable(focused());
    EXPECT_TRUE(waitFor([&] { return !window->isActive(); }, 30000));
    other.kill();
    other.waitForFinished();
}

// A press in another program collapses the expanded notch, also where that program's window
// lies under the clear part of the panel; the press that opened it came from no hover, so no
// leave can collapse it instead.
TEST_F(NotchPanelDesktop, APressInAnotherProgramUnderThePanelCollapsesIt)
{
    QProcess other;
    other.start("xmessage", {"-geometry", "200x80+400+400", "Under the notch"});
    ASSERT_TRUE(other.waitForStarted());
    ASSERT_TRUE(waitFor([&] {
        return !run("xdotool", {"search", "--onlyvisible", "--classname", "xmessage"}).trimmed().isEmpty();
    }));
    wait(300);
    RunningApp* tea = library->app("tea");
    ASSERT_TRUE(tea->actions().run(QStringLiteral("ready"), {}));
    ASSERT_TRUE(waitFor([] { return mode() == NotchModel::Mode::Alert; }, 30000));
    NotchPanel::controller().openAlert(*NotchPanel::controller().model().alert);
    ASSERT_EQ(mode(), NotchModel::Mode::Expanded);
    QQuickWindow* window = NotchPanel::window();
    ASSERT_NE(window, nullptr);
    const Geometry at = geometryOf(window);
    ASSERT_TRUE(QRect(at.x, at.y, at.width, at.height).contains(QPoint(500, 440)));

    moveTo({500, 440});
    wait(200);
    ASSERT_EQ(mode(), NotchModel::Mode::Expanded);
    run("xdotool", {"click", "1"});
    EXPECT_TRUE(waitFor([] { return mode() == NotchModel::Mode::Compact; }, 30000))
        << "a press in the other program left the notch expanded";
    other.kill();
    other.waitForFinished();
}

// The notch draws the app as it is now: a change of its state alone, with the notch's mode and
// apps unchanged, shows in the compact label and in the expanded card.
TEST_F(NotchPanelDesktop, TheCompactLabelAndTheCardFollowTheAppsState)
{
    RunningApp* tea = library->app("tea");
    const auto shown = [] {
        ui::ViewHost* host = NotchPanel::host();
        return host ? view::texts(host->element()) : QStringList();
    };
    ASSERT_TRUE(waitFor([&] { return shown().contains(QStringLiteral("0 cups")); }, 30000))
        << qPrintable(shown().join('|'));
    ASSERT_TRUE(tea->actions().run(QStringLiteral("pour"), {}));
    EXPECT_TRUE(waitFor([&] { return shown().contains(QStringLiteral("1 cups")); }, 30000))
        << qPrintable(shown().join('|'));

    moveTo(zoneCentre());
    ASSERT_TRUE(waitFor([] { return mode() == NotchModel::Mode::Expanded; }, 30000));
    ASSERT_TRUE(waitFor([&] { return shown().contains(QStringLiteral("Poured: 1")); }, 30000))
        << qPrintable(shown().join('|'));
    ASSERT_TRUE(tea->actions().run(QStringLiteral("pour"), {}));
    EXPECT_TRUE(waitFor([&] { return shown().contains(QStringLiteral("Poured: 2")); }, 30000))
        << qPrintable(shown().join('|'));

    // The content is drawn in the program's theme with the body text as its font.
    const view::Element* button = view::findId(NotchPanel::host()->element(), QStringLiteral("notch.app.tea"));
    ASSERT_NE(button, nullptr);
    EXPECT_NE(button->env->value<BorderBeam::Mode>(Themed::borderBeamMode), nullptr);
    const view::Font body = Design::scaled(view::TextStyle::Body);
    EXPECT_EQ(button->env->font.family, body.family);
    EXPECT_EQ(button->env->font.size, body.size);
}

// Collapsing by a press into a third program leaves the keyboard with that program: the
// hand-back goes only to a program the person hasn't gone to meanwhile.
TEST_F(NotchPanelDesktop, APressIntoAThirdProgramKeepsTheKeyboardThere)
{
    QProcess first, second;
    first.start("xmessage", {"-name", "first", "-geometry", "300x100+100+500", "First"});
    second.start("xmessage", {"-name", "second", "-geometry", "300x100+600+500", "Second"});
    ASSERT_TRUE(first.waitForStarted() && second.waitForStarted());
    QString firstWindow, secondWindow;
    ASSERT_TRUE(waitFor([&] {
        firstWindow = run("xdotool", {"search", "--onlyvisible", "--classname", "first"}).trimmed().split('\n').last();
        secondWindow =
            run("xdotool", {"search", "--onlyvisible", "--classname", "second"}).trimmed().split('\n').last();
        return !firstWindow.isEmpty() && !secondWindow.isEmpty();
    }));
    wait(300);
    moveTo({120, 520});
    run("xdotool", {"click", "1"});
    ASSERT_TRUE(waitFor([&] { return run("xdotool", {"getactivewindow"}).trimmed() == firstWindow; }));

    QQuickWindow* window = NotchPanel::window();
    ASSERT_NE(window, nullptr);
    moveTo(zoneCentre());
    ASSERT_TRUE(waitFor([] { return mode() == NotchModel::Mode::Expanded; }, 30000));
    ASSERT_TRUE(waitFor([&] { return inputRegion(window).size() == 1; }, 30000));
    wait(200);
    moveTo(zoneCentre());
    run("xdotool", {"click", "1"});
    ASSERT_TRUE(waitFor([&] { return focused() == QString::number(window->winId()); }, 30000)) << qPrintable(focused());

    moveTo({700, 520});
    run("xdotool", {"click", "1"});
    ASSERT_TRUE(waitFor([] { return mode() == NotchModel::Mode::Compact; }, 30000));
    EXPECT_TRUE(waitFor([&] { return focused() == secondWindow; }, 30000)) << qPrintable(focused());
    // Past the hand-back's wait, nothing took it away again.
    wait(2 * int(WindowFocus::handBackDelay * 1000) + 300);
    EXPECT_EQ(focused(), secondWindow);
    first.kill();
    second.kill();
    first.waitForFinished();
    second.waitForFinished();
}

TEST_F(NotchPanelDesktop, AnAlertRowOpensTheAppAndTheNotchGoesWithItsLastApp)
{
    RunningApp* tea = library->app("tea");
    ASSERT_TRUE(tea->actions().run(QStringLiteral("ready"), {}));
    ASSERT_TRUE(waitFor([] { return mode() == NotchModel::Mode::Alert; }, 30000)) << "the alert never showed";
    QQuickWindow* window = NotchPanel::window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(waitFor([&] { return geometryOf(window).mapped; }, 30000));
    wait(400);
    shot(nullptr, QStringLiteral("notch-alert.png"));
    EXPECT_EQ(NotchPanel::controller().model().alert->alert.title, "Tea is ready");

    // A click on the row runs its action and opens the app's card in the notch.
    moveTo(zoneCentre());
    ASSERT_TRUE(waitFor([&] { return inputRegion(window).size() == 1; }, 30000));
    wait(300);
    run("xdotool", {"click", "1"});
    ASSERT_TRUE(waitFor([&] { return tea->state().values().value("cups") == JSONValue(1); }, 30000))
        << "the alert's action never ran";
    EXPECT_TRUE(waitFor([] { return mode() == NotchModel::Mode::Expanded; }, 30000));
    EXPECT_EQ(NotchPanel::controller().model().alert, std::nullopt);

    // Turned off, the app is offered no more: the panel goes, and the pointer is no longer watched.
    library->turn(*tea, false);
    EXPECT_TRUE(waitFor([] { return !NotchPanel::controller().hasPanel(); }, 30000));
    EXPECT_FALSE(NotchPanel::watchingPointer());
    EXPECT_EQ(rootSelection(), 0u);
    EXPECT_EQ(mode(), NotchModel::Mode::Compact);
}

} // namespace
} // namespace merrowby
