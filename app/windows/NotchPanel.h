#pragma once

// The notch on X11: core/shell's NotchController over a small frameless panel hung from the top
// centre of the main screen (no screen here has a camera housing, so the notch is a made-up one
// as high as the top panel, at least 24 points). The panel is unmanaged (a window manager's frame
// would take the clicks it lets through), above other windows, on every desktop, and takes no
// keyboard until the expanded card is clicked; collapsing hands the keyboard back to the window
// the person came from. Its input region is empty (clicks reach what is under it) except over
// the hover zone while the notch is expanded or shows an alert. While the panel exists, and only
// then, the pointer's raw motion and button presses are watched on the root window (XInput 2):
// never keys. The panel paints NotchShape behind NotchView. A press into the expanded card gives
// it the keyboard, since no window manager focuses an unmanaged window; collapsing hands it back
// through WindowFocus, the panel's own keyboard not counted. It redraws on every change of the
// apps it shows and of the theme.
//
// Without an X11 display there is no notch: apps' notch steps become notifications.
//
// Main thread only.
//
//   NotchPanel::start(library, windows); // once, after the library has loaded
//   runtime.notch = NotchPanel::serviceMaker(); // before loading, when available()

#include "core/services/NotchService.h"
#include "core/shell/NotchController.h"

#include <functional>
#include <memory>

class QQuickWindow;

namespace merrowby {

class Library;
class RunningApp;
struct WindowContext;

namespace ui {
class ViewHost;
}

namespace NotchPanel {

// Whether the notch can show here: an X11 display with the XInput 2 and SHAPE extensions.
bool available();
// The program's one controller, made on first use (before start, alerts still show).
NotchController& controller();
// Gives the controller the library and the windows' context (both outlive it), reads the
// remembered choice from the program's settings file and follows the library's apps from then on.
void start(Library& library, const WindowContext& windows, const QString& settingsPath);
// The notch service of an installed app: its alerts go to the controller. None for an app
// without a store.
std::shared_ptr<NotchService> service(RunningApp& app);

// Whether the pointer is watched now (only while the panel exists).
bool watchingPointer();

// For tests: the panel's window and view host while the panel exists, else null.
QQuickWindow* window();
ui::ViewHost* host();
// Forgets the controller and its panel (a test's library goes with the test).
void reset();

} // namespace NotchPanel
} // namespace merrowby
