#pragma once

// The program lives in the tray and is not the program the person works in. Whenever it shows a
// window, panel or popover of its own it activates itself, and counts that activation first;
// when the surface goes away, the keyboard goes back to the window the person came from, unless
// the program activated itself again since (the count moved on), the person went elsewhere
// already, or another window of the program has the keyboard.
//
// On X11 "the previous front app" is the last active window of another program. Main thread
// only.

#include <QtGlobal>

#include <optional>

class QWindow;

namespace merrowby {

namespace WindowFocus {

// Seconds the hand-back waits, so a surface opened right after another closed can count itself.
inline constexpr double handBackDelay = 0.1;

// Remembers the window in front now, and from then on the window of another program that takes
// over whenever the program stops being active; every window of the program that closes asks
// for the hand-back. Once, at launch.
void watchAppActivation();

// The count of the program's own activations; only ever grows.
qint64 ownActivationCount();
// Counts one own activation; first remembers the window in front when another program owns it.
void countOwnActivation();
// The last active window of another program; none until one was seen.
std::optional<quint32> previousFrontWindow();

// Counts an own activation and brings the window forward with the keyboard.
void activate(QWindow* window);

// After a short wait on the boot clock: when the count still equals `generation`, the program is
// still the active one and none of its windows has the keyboard (nor a modal one shows), the
// previous front window is activated again. `resigned` is a window that gave the keyboard up but
// holds it until another takes it (an unmanaged window on X11, which no window manager moves the
// keyboard from): its keyboard doesn't count.
void returnFocusToPreviousApp(qint64 generation, const QWindow* resigned = nullptr);
// The same, with the count of this moment.
void handBack();

} // namespace WindowFocus
} // namespace merrowby
