#pragma once

// The "displays" and "windows" readings from the X server: the active monitors (RandR) and the
// applications' windows on screen (the window manager's stacking list), as small lists whose ids
// ("display:<n>", "window:<n>") let an app tie a window to the display it is on. Nothing fails:
// what the server doesn't give is left out, and without a display both lists are empty.
//
// A display's id is its first output's; a monitor with the frame of an earlier one mirrors it
// and is left out; with no primary the first is main; eDP, LVDS and DSI outputs are built in.
// Windows are the `_NET_CLIENT_LIST_STACKING` ones that are viewable and not minimised, the
// class as the app and `_NET_WM_NAME` as the title; desktop, dock, panel and notification windows
// stand above the applications' layer. Each reading opens a connection of its own, whose X errors
// are dropped while it is open, so a window that closes mid-reading is left out instead of Xlib
// ending the program.

#include "core/json/JSONValue.h"

#include <QRectF>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace merrowby {

class LinuxSystem;

namespace SystemDisplays {

// One active display.
struct DisplayInfo {
    std::uint32_t id = 0; // the RandR output's id
    bool builtIn = false; // the computer's own panel
    bool main = false;    // the primary monitor
    QRectF frame;         // in the root window's coordinates
    friend bool operator==(const DisplayInfo&, const DisplayInfo&) = default;
};

// One window on screen.
struct WindowInfo {
    std::uint32_t id = 0; // the X window id
    QString app;          // the application's name (its class); empty when none is given
    std::optional<QString> title;
    std::int32_t pid = 0; // 0 when none is given
    int layer = 0;        // 0 for an application's own windows; panels, docks and the desktop above
    QRectF frame;
    friend bool operator==(const WindowInfo&, const WindowInfo&) = default;
};

// The displays reading: main first, named "Built-in Display", "Display" or "Display <n>".
JSONValue displays(const std::vector<DisplayInfo>& found);
// The windows reading: the applications' windows other than `ownPid`'s, at least 40 by 40, each
// with the display its centre is on (else the main one).
JSONValue windows(const std::vector<WindowInfo>& found, std::int32_t ownPid, const std::vector<DisplayInfo>& shown);

// What the X server of $DISPLAY says now; empty without one. Mirrors are left out; the windows
// come front to back.
std::vector<DisplayInfo> readDisplays();
std::vector<WindowInfo> readWindows();

// The smallest window, in either direction, that the windows reading lists.
constexpr double smallestWindow = 40;

// Fills the two readings of `system` from the X server.
void add(LinuxSystem& system);

} // namespace SystemDisplays
} // namespace merrowby
