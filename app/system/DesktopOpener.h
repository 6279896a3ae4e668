#pragma once

// Opens an address with the desktop's own handler for it (xdg-open, found on PATH), the way the
// user's browser opens a web page, and starts the desktop's other hand-over tools the same way
// (xdg-email, kdeconnect-cli). Nothing waits: such a tool may keep running as long as the program
// it started, and is never stopped by the program. Every desktop opening of the program goes
// through here.

#include <QDBusConnection>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace merrowby {

namespace DesktopOpener {

// The address as the desktop's tools are handed it: fully percent-encoded, so a space or another
// character a link can't hold as it is ("https://example.org/a b") reaches the tool as one link.
// The one encoding of links handed to the desktop's tools.
QString addressText(const QUrl& address);
// Hands the address to xdg-open. `opened` is called once, within a few seconds at most:
// false when xdg-open isn't installed, can't be started or fails within a short wait; true when
// it ended well or is still running after that wait (it then runs the address's handler). An
// `open` step fails on false. The address is xdg-open's one argument; no shell reads it.
void open(const QUrl& address, std::function<void(bool opened)> opened);
// Starts `tool` (a name found on PATH) with the arguments, never read by a shell; `started` is
// called once as `open`'s `opened` is.
void start(const QString& tool, const QStringList& arguments, std::function<void(bool started)> started);

// Shows the folder selected in the desktop's file manager (org.freedesktop.FileManager1 on
// `bus`); when the call fails, for want of such a service or with an error reply, it opens the
// folder itself.
void showFolder(const QString& folder, const QDBusConnection& bus = QDBusConnection::sessionBus());
// Shows a file selected the same way; without the file manager it opens the file's folder, never
// the file itself (a launcher opened would start its program).
void showItem(const QString& file, const QDBusConnection& bus = QDBusConnection::sessionBus());

} // namespace DesktopOpener
} // namespace merrowby
