#pragma once

// The context menus of the gallery's tiles: `GalleryMenu` for an installed app, `DesktopAppMenu`
// for an application of this desktop. Rows come and go with what the app is (on or off, in the
// store or an example preview, a scratch app, its menu-bar label) and with what the program
// can do: a row whose handler is missing is left out, as the other menus of an app do.

#include "core/shell/AppCardView.h"

#include <QString>

#include <functional>
#include <vector>

namespace merrowby {

struct GalleryMenu {
    // What is known of the app besides its face, read when the menu is built.
    struct Facts {
        bool off = false;
        bool poppedOut = false;   // its pop-out window is open
        bool pinned = false;      // kept in the Dock panel
        bool statusShown = false; // the Dock panel shows its live status
        bool onDashboard = false; // it has a tile on the Dashboard's home workspace
        bool desktopApp = false;  // its card is a desktop application
        bool sandboxed = false;   // MERROWBY_SANDBOX is set: cards don't become desktop applications
        AppLibraryFace::MenuBarSwitch menuBar{};
    };
    // What the rows do.
    struct Actions {
        std::function<void()> open;
        std::function<void()> peek;
        std::function<void()> showWidget;
        std::function<void()> toggleMenuBar;
        std::function<void()> toggleDock;
        std::function<void(bool showStatus)> setDockStatus;
        std::function<void(bool add)> setOnDashboard;
        std::function<void()> refresh;
        std::function<void()> showSource;
        std::function<void()> showInFolder;
        std::function<void()> revealDesktopApp;
        std::function<void()> removeDesktopApp;
        std::function<void()> addDesktopApp;
        std::function<void()> showSetup;
        std::function<void(bool on)> turn;
        std::function<void()> remove; // asks first
    };

    AppFace app;
    Facts facts;
    Actions actions;

    // The document is valid and its menu-bar view has a "label".
    bool hasMenuBarLabel() const;
    std::vector<AppMenuItem> items() const;
};

struct DesktopAppMenu {
    QString path;
    bool running = false;
    bool pinned = false; // kept in the Dock panel
    std::function<void()> open;
    std::function<void()> toggleDock;
    std::function<void()> showInFolder;

    std::vector<AppMenuItem> items() const;
};

} // namespace merrowby
