#pragma once

// Opens an address with the desktop's own handler for it (xdg-open, found on PATH), the way the
// user's browser opens a web page. Nothing waits: the opener may keep running as long as the
// browser it started, and is never stopped by the program.

#include <QUrl>

#include <functional>

namespace merrowby {

namespace DesktopOpener {

// Hands the address to xdg-open. `opened` is called once, when xdg-open has ended, with whether
// it could open the address (false also when it can't be started or isn't installed); it is not
// called if xdg-open outlives the program.
void open(const QUrl& address, std::function<void(bool opened)> opened);

} // namespace DesktopOpener
} // namespace merrowby
