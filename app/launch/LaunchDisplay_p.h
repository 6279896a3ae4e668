#pragma once

// What the launch's parts ask before they make a window: whether the program draws at all, and
// whether what it draws reaches a person.

namespace merrowby::LaunchDisplay {

// Whether the program is a GUI application, which draws windows.
bool drawsWindows();
// Whether windows reach a person: a display, not Qt's offscreen or minimal platform.
bool hasDisplay();

} // namespace merrowby::LaunchDisplay
