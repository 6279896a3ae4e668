#pragma once

// The program's status menu as a view: a header (the title, the relay's state, the Apps button
// and the ⋯ menu of the program's commands), the list of turned-on apps with one tile each,
// and a footer (Dashboard and Settings). The app side owns the tray item and the popover window
// that shows it and fills the inputs here; everything below is a plain value over them.
//
// The list grows with its content up to what the screen allows (`AppsMenuModel::listHeight`)
// and is never squeezed below `minListHeight`, however small the screen.

#include "core/shell/AppCardView.h"
#include "core/shell/Geometry.h"
#include "core/view/View.h"

#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace merrowby {

// State shared by the tray item and the menu's view; it lives as long as the tray.
struct AppsMenuModel {
    static constexpr double width = 340;
    static constexpr double headerHeight = 40;
    static constexpr double footerHeight = 32;
    static constexpr double defaultMaxHeight = 700;
    static constexpr double screenMargin = 60;   // kept free of the screen's usable height
    static constexpr double minListHeight = 120; // the list stays usable on a tiny screen
    static constexpr double unmeasuredHeight = 200;

    std::optional<QString> scrollTarget; // the app to expand and scroll to
    double maxHeight = defaultMaxHeight; // the whole menu is never taller
    QSet<QString> expanded;              // apps whose tiles are open; kept for the whole run

    // The height the menu may take on a screen whose usable area is this tall (none: no screen).
    static double maxHeightFor(std::optional<double> visibleHeight);
    // The list's height: its content, at most what the menu's height leaves for it, but never
    // less than `minListHeight` unless the content itself is shorter.
    static double listHeight(double maxHeight, double contentHeight);
    // Serves a scroll request: the app is expanded and the request cleared, so the same app can
    // be asked for again. The id to scroll to; none without a request.
    std::optional<QString> takeScrollTarget();
};

// The relay connection as the header shows it.
struct RelayFace {
    bool isConnected = false;
    std::optional<QString> problem{};
    bool realtime = false;
    std::optional<QString> deviceName{};
    QString site{}; // the service's address
};

struct RelayStatus {
    RelayFace relay;
    std::function<void()> close; // closes the menu
    std::function<void()> open;  // closes the menu and opens Settings
    std::function<void()> connect;

    struct Look {
        view::Color dot;
        QString title;
        QString detail;
    };
    // The host of the site's address, else "the Merrowby site".
    QString siteName() const;
    Look look() const;
    QString helpText() const;
    view::View body() const;
};

// What the menu's commands do. An empty member leaves its entry out: its window isn't part of
// this program yet.
struct StatusMenuCommands {
    std::function<void()> close; // closes the menu; every command but a few calls it first
    std::function<void()> showApps;
    std::function<void()> reloadApps;
    std::function<void()> openDashboard;
    std::function<void()> openPreview;
    std::function<void(bool shown)> setDockShown;
    std::function<void()> showOrHideAllPopOuts;
    std::function<void()> arrangePopOutsAtEdge;
    std::function<void()> openSettings;
    std::function<void()> showWelcome;
    std::function<void()> checkForUpdates;
    std::function<void()> connectRelay;
    std::function<void()> quit;
};

struct AppsMenuView {
    struct Row {
        QString id;
        view::View tile;
    };

    std::vector<Row> rows;     // one per turned-on app, in the library's order
    bool anyInstalled = false; // some app is installed (all of them turned off when no rows)
    bool hasDelegate = true;   // false in a preview: no Apps or Dashboard buttons
    double maxHeight = AppsMenuModel::defaultMaxHeight;
    std::optional<RelayFace> relay{};       // none: no relay client in this program
    std::optional<QString> dashboardKeys{}; // the Dashboard shortcut's keys
    bool dockShown = false;                 // "Show Dock" is checked
    QString buildLabel = QStringLiteral("Build unknown");
    std::function<bool()> alternatesHeld; // Alt is held: the ⋯ menu shows its alternatives
    StatusMenuCommands commands;

    // The ⋯ menu's entries, in order.
    std::vector<AppMenuItem> moreMenu() const;
    view::View body() const;
};

// Where a tray popover opens, in screen pixels with the origin at the top left: hanging below
// the point the tray was clicked at, or standing above it when the screen has no room below
// (a panel at the bottom of the screen), centred on it and kept inside the screen's usable area.
namespace TrayPopover {
inline constexpr double gap = 4; // between the tray and the popover
Rect frame(Point clicked, Size size, const Rect& screen);
} // namespace TrayPopover

} // namespace merrowby
