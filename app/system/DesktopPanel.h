#pragma once

// The desktop's own panels, whose auto-hide follows the Dock panel: XFCE's panels through xfconf
// (`autohide-behavior` of each panel in the xfce4-panel channel), GNOME's dash-to-dock and
// Ubuntu's dock (`dock-fixed` and `autohide`), Cinnamon's panels (`panels-autohide`), MATE's
// panels (`auto-hide` of each toplevel) and KDE Plasma's panels (`hiding`, through the shell's
// script). Each desktop applies a change at once, so nothing is restarted. The calls wait for
// each tool, since the Dock's rule runs on the spot (also at quit).

#include "app/system/SystemWallpaper.h"
#include "core/shell/DockSettings.h"

#include <QDBusConnection>
#include <QStringList>

#include <functional>
#include <optional>

namespace merrowby::DesktopPanel {

// The panels of a desktop; none for one without panels this program can hide (the bare root
// window). Plasma's shell is reached on `bus`.
std::optional<DockSettings::PanelHiding> hiding(SystemWallpaper::Kind kind,
                                                QDBusConnection bus = QDBusConnection::sessionBus());
// The desktop whose panels run in the session: the one `hint` names (the desktop
// XDG_CURRENT_DESKTOP names) when its panel owns its name among the session bus's `names`, else
// the first whose panel does (xfce4-panel, plasmashell, Cinnamon, mate-panel, gnome-shell),
// else XFCE when `xfcePanels` finds panels in xfconf's xfce4-panel channel (xfconfd runs before
// the panel does), else the hint's.
std::optional<SystemWallpaper::Kind> panelKind(std::optional<SystemWallpaper::Kind> hint, const QStringList& names,
                                               const std::function<bool()>& xfcePanels);
// The panels of the desktop that runs in the session on `bus`.
std::optional<DockSettings::PanelHiding> live(QDBusConnection bus = QDBusConnection::sessionBus());

} // namespace merrowby::DesktopPanel
