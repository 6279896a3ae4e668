#pragma once

// The wallpaper.set step and its undo on a Linux desktop. The picture is first copied into the
// program's own `wallpapers` folder under a name made of its content, so the desktop keeps it when
// the app's file goes and the same picture is stored once; every change is recorded per screen with
// the restore list its undo takes back; stored pictures no screen shows and unused for 90 days are
// deleted after each change. The running desktop shows the picture its own way: GNOME (and Unity
// and Budgie), Cinnamon and MATE through their background settings, XFCE through xfconf, KDE
// Plasma through its shell's script, each one picture for every screen; a window manager that
// draws no desktop on the X root window, which keeps no file to put back.
//
// The folder is `$XDG_DATA_HOME/Merrowby/wallpapers`; a picture is stored only after the type,
// size (1 byte to 100 MiB) and readable-picture checks. The screens are the displays reading's.
// GNOME, Unity and Budgie: `gsettings` on `org.gnome.desktop.background` (`picture-uri`,
// `picture-uri-dark`, `picture-options`; the dark scheme's picture read and put back apart, and a
// GNOME without that key takes the picture alone). Cinnamon: `org.cinnamon.desktop.background`;
// MATE: `org.mate.background`'s `picture-filename`. XFCE: `xfconf-query` on `xfce4-desktop`'s
// `last-image` and `image-style` of every monitor and workspace, each read back, since xfconfd
// answers that it set a property the administrator locked. Plasma:
// `org.kde.PlasmaShell.evaluateScript` over every desktop's `Image` and `FillMode`, the URI quoted
// as a script string. A bare window manager: the program draws on the root window with xcb into
// a retained pixmap named in `_XROOTPMAP_ID` and `ESETROOT_PMAP_ID` (no undo). Any other desktop:
// "Setting the wallpaper isn't available on this desktop". A key or a screen refused after others
// changed puts those back before the step fails.

#include "core/json/JSONValue.h"
#include "core/platform/SystemControls.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QDateTime>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace merrowby {

class LinuxSystem;

namespace SystemWallpaper {

// A connected screen: the display id of the displays reading and its name there.
struct Screen {
    std::uint32_t id = 0;
    QString name;
    friend bool operator==(const Screen&, const Screen&) = default;
};

// The picture a screen shows (an absolute path; none when it shows none) and its fit word. GNOME
// keeps a picture of its own for its dark scheme: `dark` is that one's path, empty when it shows
// none there; none on a desktop that keeps no such picture, where `path` shows in both.
struct Shown {
    std::optional<QString> path;
    QString fit = QStringLiteral("fill");
    std::optional<QString> dark{};
};

// What the step works on: the screens, the desktop's picture of a screen and the setting of one,
// and the folder pictures are kept in.
struct Desktop {
    std::function<std::vector<Screen>()> screens;
    std::function<QCoro::Task<Shown>(Screen)> shown;
    // Shows the picture (the shown's path, which is set) with its fit. False when the desktop
    // refused; a desktop whose settings took part of it before refusing puts them back first.
    std::function<QCoro::Task<bool>(Screen, Shown)> show;
    QString folder;
};

// The file extensions of the pictures a desktop can show, in the order messages list them.
const QStringList& imageTypes();
constexpr qint64 maxBytes = 104857600; // the largest picture file taken (100 MiB)
constexpr double keptDays = 90;        // how long a stored picture no screen shows is kept

// Whether the path's extension, in lower case, is one of imageTypes().
bool isPicture(const QString& path);
// The screens a screen word chooses ("display:<id>", "all", "main", an id, a name in any case);
// fails with the step's sentences.
std::vector<Screen> pick(const QString& word, const std::vector<Screen>& screens);
// The first 32 hexadecimal digits of the bytes' SHA-256, ".", and the extension in lower case.
QString storedName(QByteArrayView bytes, const QString& extension);
// The stored pictures older than keptDays at `now` that no screen shows, by name.
QStringList prune(const std::vector<std::pair<QString, QDateTime>>& stored, const QSet<QString>& inUse,
                  const QDateTime& now);
// {screen, picture, fit}: one screen's entry of a change.
JSONValue entry(const QString& screen, const std::optional<QString>& picture, const QString& fit);

// Runs wallpaper.set (an argument {image, screen, fit}) or its undo ({"restore": [...]}).
QCoro::Task<SystemControls::Change> apply(Desktop desktop, JSONValue argument);

// The desktops whose picture the step sets (and whose panels the Dock's rule hides).
enum class Kind { Gnome, Cinnamon, Mate, Xfce, Plasma, Root };
// The desktop XDG_CURRENT_DESKTOP (names separated by ':') names; a bare window manager (or none)
// on an X display draws on the root window; none where the picture can't be set.
std::optional<Kind> kindOf(const QString& currentDesktop, bool x11);
// What XDG_CURRENT_DESKTOP says runs, on X11 unless WAYLAND_DISPLAY is set: only a hint.
std::optional<Kind> hintedKind();
// The desktop that runs in the session, found by what runs there: the one `hint` names when one
// of its own programs holds its name among the session bus's `names`, else the first whose does
// (XFCE's panel or desktop, plasmashell, Cinnamon, mate-panel, gnome-shell), else XFCE when
// xfconfd runs and `xfceSettings` finds, in its channels, the settings the caller changes
// (xfconfd runs before the panel and the desktop do), else the hint. xfconfd is asked only while
// it runs: a call would start it on any desktop.
QCoro::Task<std::optional<Kind>> sessionKind(std::optional<Kind> hint, QStringList names,
                                             std::function<QCoro::Task<bool>()> xfceSettings);
// That desktop over the given screens and folder; Plasma's shell is reached on `bus`.
Desktop desktop(Kind kind, std::function<std::vector<Screen>()> screens, QString folder,
                QDBusConnection bus = QDBusConnection::sessionBus());
// The live desktop: the X server's screens, the desktop that runs in the session on `bus` (XFCE's
// where xfconf's xfce4-desktop channel holds its pictures), the folder in the program's own data
// folder; none where the picture can't be set.
QCoro::Task<std::optional<Desktop>> live(QDBusConnection bus = QDBusConnection::sessionBus());
inline const QString unavailable = QStringLiteral("Setting the wallpaper isn't available on this desktop");
// Fills wallpaper.set of `system` with the live desktop.
void add(LinuxSystem& system);

} // namespace SystemWallpaper
} // namespace merrowby
