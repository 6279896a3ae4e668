#pragma once

// The desktop's own panels, whose auto-hide follows the Dock panel: XFCE's panels through xfconf
// (`autohide-behavior` of each panel in the xfce4-panel channel), GNOME's dash-to-dock and
// Ubuntu's dock (`dock-fixed` and `autohide`), Cinnamon's panels (`panels-autohide`), MATE's
// panels (`auto-hide` of each toplevel) and KDE Plasma's panels (`hiding`, through the shell's
// script). Each desktop applies a change at once, so nothing is restarted. The calls wait for
// each tool, since the Dock's rule (core/shell's DockSettings) runs on the spot (also at quit).
//
// What is written and what reads as hidden: XFCE's `/panels/panel-N/autohide-behavior` is
// written 2, and 1 and 2 hide (an unset one is reset again); GNOME's dock is hidden by
// `dock-fixed` false with `autohide` true; Cinnamon's `panels-autohide` entry of each panel is
// "true" ("intel" hides too); MATE's `auto-hide` is set on each toplevel of `toplevel-id-list`;
// Plasma's `hiding` is "autohide" ("dodgewindows" and "windowsgobelow" hide too). A bare window
// manager has no panels, and GNOME without the dock's settings reads none.

#include "app/system/SystemWallpaper.h"
#include "core/shell/DockSettings.h"

#include <QDBusConnection>

#include <optional>

namespace merrowby::DesktopPanel {

// The panels of a desktop; none for one without panels this program can hide (the bare root
// window). Plasma's shell is reached on `bus`.
std::optional<DockSettings::PanelHiding> hiding(SystemWallpaper::Kind kind,
                                                QDBusConnection bus = QDBusConnection::sessionBus());
// The panels of the desktop that runs in the session on `bus`, found as the wallpaper finds it
// (`SystemWallpaper::sessionKind`; XFCE's where xfconf's xfce4-panel channel holds panels).
std::optional<DockSettings::PanelHiding> live(QDBusConnection bus = QDBusConnection::sessionBus());

} // namespace merrowby::DesktopPanel
