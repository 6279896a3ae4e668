#pragma once

// The status area at the start of the Dock's bar: one round button per app that shows its
// menu-bar status there, its status symbol (or its icon) with the status text opening out
// beside it. At most three texts are open at once, by mode, tone and recency of the tone's last
// change (Dock::openStatuses), none on a vertical Dock; hovering a button opens its text too. A
// click shows the app's card beside the button; the menu changes how the status shows, moves or
// removes the app, turns it off or opens it in its own window.

#include "core/shell/AppCardView.h"
#include "core/shell/AppLook.h"
#include "core/shell/DockSettings.h"
#include "core/view/View.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace merrowby {

class PlainStatus;

// What the bar's presses do beyond the settings; an empty member does nothing.
struct DockActions {
    std::function<void()> openDashboard;
    std::function<void()> toggleApps;
    // A click on an app's icon, and "Open"/"Bring Forward" in its menu.
    std::function<void(const QString& id)> togglePopOut;
    std::function<void(const QString& id)> openPopOut;
    // A click on a status button.
    std::function<void(const QString& id)> openStatus;
    // "Open in Window" / "Bring Forward" in a status button's menu: the status cards close, a
    // turned-off app is turned on, then its setup sheet opens when it needs setup, else its pop-out.
    std::function<void(const QString& id)> openInWindow;
    std::function<void(const QString& path)> launchDesktop;
    std::function<void()> chooseDesktopApps;
    std::function<void(const QString& id, bool on)> turn;
    // Shows an entry in the file manager.
    std::function<void(const QString& path)> showInFolder;
    // Tells the person why "Hide the desktop's panel" did nothing.
    std::function<void(const QString& message)> tell;
    // Asks the person (title, text, the accepting button's title and "Cancel"); `yes` runs only
    // on the accepting button. Turning "Hide the desktop's panel" on asks first; turning it off
    // doesn't.
    std::function<void(const QString& title, const QString& text, const QString& accept, std::function<void()> yes)>
        confirm;
};

// When each app's status tone last changed, for the order in which texts open. Times come from
// the caller's monotonic clock: only their order counts.
class DockStatusTimes {
public:
    // The tones now (app id → tone, the empty text for none): an app that is new or whose tone
    // differs from the last record gets `now`; ids are never forgotten.
    void record(const QHash<QString, QString>& tones, double now);
    const QHash<QString, double>& times() const { return m_times; }

private:
    QHash<QString, QString> m_tones;
    QHash<QString, double> m_times;
};

// An app's status label trimmed, or the empty text without a status.
QString dockStatusText(const AppFace& app);
// The coloured look of a button whose text is open: the tint for "accent", the tone's colour
// for "warn" and "bad", else none.
std::optional<view::Color> dockStatusLook(const std::optional<QString>& tone);

struct DockStatusArea {
    static constexpr double spacing = 4;
    static constexpr double textWidth = 160;
    static constexpr double height = 40;

    std::vector<AppFace> apps; // in bar order
    DockSettings* settings = nullptr;
    const PlainStatus* plain = nullptr; // apps drawn plain; none: every pill in colour
    QHash<QString, double> times;       // DockStatusTimes
    QSet<QString> poppedOut;
    bool vertical = false;
    DockActions actions; // copied into each press: the area outlives no drawing
    // The Dock panel's own items, which end every button's menu (DockView::barMenu).
    std::vector<AppMenuItem> panelMenu;

    // The entries Dock::openStatuses weighs, one per app in order.
    std::vector<Dock::StatusEntry> entries() const;
    // The menu of one app's button; `shown`: every id of the area, in order.
    std::vector<AppMenuItem> buttonMenu(const AppFace& app, const QStringList& shown) const;
    // A button's tooltip: the name, then ": " and the status text when there is one.
    static QString help(const AppFace& app);

    view::View body() const;
};

} // namespace merrowby
