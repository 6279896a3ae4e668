#pragma once

// What the program's windows share: the desktop's look they draw in, the pop-outs' stored
// choices, what card views offer beyond the app itself, and what runs before a window takes the
// keyboard. The launch owns one and hands it by reference, at construction, to every pop-out,
// sheet, panel and card host it makes and to the tray; it outlives them all. Tests make their own
// and fill what they use.
//
// Main thread only. Never copied: the card services' pop-out look-up reads this one.
//
//   PopOuts popOuts(settingsPath);
//   WindowContext windows;
//   windows.popOuts = &popOuts;
//   PopOutPanel panel(app, false, windows);

#include "app/program/Program.h"
#include "app/windows/AppCardHost.h"

#include <functional>

namespace merrowby {

class Appearance;
class PopOuts;

struct WindowContext {
    // The card services every card host has without the launch: the app's in-card shortcut
    // buttons, its cards' live cameras, and whether its pop-out is open from `popOuts`. A live
    // camera asks the app's camera permission each time the picture starts, and shows "Camera
    // isn't allowed" in its place when the app may not use the camera.
    WindowContext();
    WindowContext(const WindowContext&) = delete;
    WindowContext& operator=(const WindowContext&) = delete;

    // The desktop's look every window draws in; none: the plain light look (no display).
    Appearance* appearance = nullptr;
    // The open pop-outs and each app's stored choices; none: no pop-out is listed as open. A
    // pop-out needs one.
    PopOuts* popOuts = nullptr;
    // What the desktop's other windows and services do for an app's card view.
    AppCardServices cards;
    // Runs right before a pop-out takes the keyboard (which counts as the program's own
    // activation): the launch closes the tray's popovers.
    std::function<void()> beforePopOutActivates;
    // Runs right before another floating panel takes the keyboard: the launch closes the tray's
    // popovers and counts the program's own activation.
    std::function<void()> beforePanelActivates;

    // Whether moves happen at once instead of animated: the desktop's look asks for it.
    bool reduceMotion() const;
    // Floating panels of the program's own in this look, which take the keyboard as its panels
    // do (`beforePanelActivates` first): what the services show through `Program::showPanel` (an
    // app's sign-in waiting for the browser).
    PanelShower floatingPanels() const;
};

} // namespace merrowby
