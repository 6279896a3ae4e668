// The repeats of a key pressed while another window had the keyboard, kept from a guarded
// window: as Qt marks them, and as only their time shared with their release tells them; a key
// pressed in the window repeats there, and a new press after the stray ones is the window's.
// Each press comes as Qt sends it: the shortcut check first, then the press.

#include "app/windows/RepeatGuard.h"
#include "tests/app/TestGui.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QStringList>
#include <QWindow>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

// A window that notes every key event that reaches it: "press@time", "release@time" and
// "check@time" for the shortcut check.
class NotingWindow : public QWindow {
public:
    QStringList heard;

protected:
    bool event(QEvent* event) override
    {
        const char* kind = event->type() == QEvent::KeyPress           ? "press"
                           : event->type() == QEvent::KeyRelease       ? "release"
                           : event->type() == QEvent::ShortcutOverride ? "check"
                                                                       : nullptr;
        if (kind)
            heard << QStringLiteral("%1@%2").arg(QLatin1String(kind)).arg(static_cast<QKeyEvent*>(event)->timestamp());
        return QWindow::event(event);
    }
};

class RepeatGuardTest : public TestGui::Suite<RepeatGuardTest> {};

constexpr quint32 returnCode = 36; // the window system's code of the key

void send(QWindow* to, QEvent::Type type, ulong time, bool marked)
{
    QKeyEvent key(type, Qt::Key_Return, Qt::NoModifier, returnCode, 0, 0, QStringLiteral("\r"), marked);
    key.setTimestamp(time);
    QCoreApplication::sendEvent(to, &key);
}

void press(QWindow* to, ulong time, bool marked = false)
{
    send(to, QEvent::ShortcutOverride, time, marked);
    send(to, QEvent::KeyPress, time, marked);
}

void release(QWindow* to, ulong time, bool marked = false)
{
    send(to, QEvent::KeyRelease, time, marked);
}

TEST_F(RepeatGuardTest, KeepsTheRepeatsOfAKeyPressedInAnotherWindow)
{
    const struct {
        const char* name;
        bool pressedHere;
        bool marked; // the repeats as Qt marks them
        QStringList heard;
    } cases[] = {
        {"pressed in the dialog, repeats marked", false, true, {}},
        {"pressed in the dialog, repeats told by their time", false, false, {}},
        {"pressed in the window, repeats marked",
         true,
         true,
         {"check@1000", "press@1000", "release@1660", "check@1660", "press@1660", "release@1700", "check@1700",
          "press@1700", "release@1740"}},
        {"pressed in the window, repeats told by their time",
         true,
         false,
         {"check@1000", "press@1000", "release@1660", "check@1660", "press@1660", "release@1700", "check@1700",
          "press@1700", "release@1740"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWindow dialog;
        NotingWindow window;
        new RepeatGuard(&window);
        press(c.pressedHere ? static_cast<QWindow*>(&window) : &dialog, 1000);
        for (ulong time : {1660, 1700}) {
            release(&window, time, c.marked);
            press(&window, time, c.marked);
        }
        release(&window, 1740);
        EXPECT_EQ(window.heard, c.heard);

        // The next press is the window's, as are its repeats.
        window.heard.clear();
        press(&window, 3000);
        release(&window, 3660, c.marked);
        press(&window, 3660, c.marked);
        release(&window, 3700);
        EXPECT_EQ(window.heard, QStringList({"check@3000", "press@3000", "release@3660", "check@3660", "press@3660",
                                             "release@3700"}));
    }
}

// A key pressed in the window whose dialog then took the keyboard is let go there: the window
// no longer holds it, and a Return held in the dialog repeats into it for nothing.
TEST_F(RepeatGuardTest, AKeyLetGoInAnotherWindowIsNoLongerTheWindows)
{
    QWindow dialog;
    NotingWindow window;
    new RepeatGuard(&window);
    press(&window, 1000);
    QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(&window, &away);
    release(&dialog, 1080);
    press(&dialog, 3000);
    for (ulong time : {3660, 3700}) {
        release(&window, time, false);
        press(&window, time, false);
    }
    release(&window, 3740);
    EXPECT_EQ(window.heard, QStringList({"check@1000", "press@1000"}));
}

} // namespace

} // namespace merrowby
