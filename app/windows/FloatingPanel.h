#pragma once

// What every floating panel of the program shares (the agent's question panel, the approval and
// setup sheets): a frameless Qt::Tool window kept above other windows on every desktop
// (_NET_WM_STATE_ABOVE, _NET_WM_STATE_STICKY), placed on the screen the user works on, and shown
// without taking the keyboard focus unless asked to. `makeKey` is the one way a window of the
// program becomes the active one; the X11 reads and requests below are also what the keyboard's
// hand-back (WindowFocus) uses.

#include "core/shell/Geometry.h"

#include <QSet>
#include <QSize>
#include <QtGlobal>

#include <functional>
#include <optional>

class QRect;
class QScreen;
class QWindow;

namespace merrowby {

namespace ui {
class ViewHost;
}

namespace FloatingPanel {

// A window-system rectangle in the surface models' form.
Rect rectOf(const QRect& r);

// Frameless tool window, above others, titled "Merrowby". Call before the window is first shown.
void prepare(QWindow* window);

// The screen a new panel opens on: the one holding the centre of the front window of another
// program, else the one under the pointer, else the first; null with no screens.
QScreen* screenForPanel();

// What a panel that shows does with the keyboard.
enum class Keyboard {
    // The window that has the keyboard keeps it; the panel takes keys once the user clicks into
    // it (an agent's question).
    Leave,
    // The panel becomes the key window, the popovers left as they are (a sheet an agent's
    // install opens). It is counted as the program's own activation, so that a hand-back asked
    // for by a surface that closed just before (the approval sheet) doesn't take the keyboard
    // from it.
    Take,
    // `beforeActivating` (the windows' beforePanelActivates: the popovers close, the activation
    // is counted as the program's own) runs first when set, then the panel takes the keyboard.
    Activate,
};

// Holds the window at `size`, which the person can't change: the window manager then offers no
// resize handle or maximise button for it (a resizable window's handle is a strip under it).
void holdSize(QWindow* window, QSize size);

// Sizes the window to `size` (held to the screen's free area, and held there), centres it on
// screenForPanel() and shows it on every desktop, in front, doing with the keyboard what
// `keyboard` says.
void show(QWindow* window, QSize size, Keyboard keyboard, const std::function<void()>& beforeActivating);
// Shows the window at the size of `host`'s content, as `show` does, and from then on follows a
// content that grows or shrinks (a problem line, more rows), never past the free area of its
// screen, so the buttons stay in reach; the person never resizes it.
void showFitting(QWindow* window, ui::ViewHost& host, Keyboard keyboard, const std::function<void()>& beforeActivating);

// Raises a shown window and makes it the key window, whichever window had the keyboard and
// whatever the program last saw of the pointer: besides Qt's own request, the window manager is
// asked as a pager asks, which it grants past its focus-stealing rules.
void makeKey(QWindow* window);

// The X11 window in front when another program owns it; none when it is the program's own, or
// outside X11.
std::optional<quint32> frontWindowOfOtherProgram();
// Whether the X11 window still exists.
bool windowExists(quint32 window);
// Asks the window manager to make the window active, as a pager would (window managers grant
// that without their focus-stealing checks); false outside X11.
bool activateWindow(quint32 window);
// The pointer's position in screen pixels and whether a mouse button is down; none outside X11.
struct Pointer {
    int x = 0, y = 0;
    bool pressed = false;
};
std::optional<Pointer> pointer();
// The window system's codes of the keys held down now; none outside X11.
std::optional<QSet<quint32>> keysDown();

// Asks the window manager to keep a mapped window on every desktop (sticky); nothing outside X11.
void stickToEveryDesktop(QWindow* window);
// The same, or with `every` false back on the desktop shown now.
void setOnEveryDesktop(QWindow* window, bool every);

} // namespace FloatingPanel
} // namespace merrowby
