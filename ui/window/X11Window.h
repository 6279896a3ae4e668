#pragma once

// What the program's windows and the widget host's windows share on X11: the connection Qt
// opened, atoms, the root window, and the requests a managed window makes of the window manager.

#include <xcb/xcb.h>

#include <array>
#include <cstdint>

namespace merrowby::ui {

// Who asks the window manager, in a request's source field: an application, or a pager acting
// for the user.
constexpr uint32_t fromApplication = 1;
constexpr uint32_t fromPager = 2;

// The connection of this process's QGuiApplication; none without one or off X11.
xcb_connection_t* x11Connection();

// The atom of `name`; XCB_ATOM_NONE when the server doesn't answer.
xcb_atom_t x11Atom(xcb_connection_t* connection, const char* name);

// The root window of the connection's first screen.
xcb_window_t x11Root(xcb_connection_t* connection);

// Asks the window manager to change `window` (`type`, such as _NET_WM_STATE, with its five-word
// data less the last) by a client message to the root. Not flushed: a caller sends its requests
// together.
void askWindowManager(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t type, std::array<uint32_t, 4> data);

} // namespace merrowby::ui
