#pragma once

// The panes of the Settings window, one per tab: what each pane is handed (the library, the
// windows' context, the program's services, a redraw) and the table that says which pane a tab
// shows. A pane is made anew each time its tab comes on screen, so its own state starts afresh,
// and dropped when another tab is chosen; it is made anew too when the window shows again. The
// pane it replaces is kept until the next redraw has replaced what the screen draws of it.
//
// A new pane: a class deriving from `SettingsPane` (its own file), a maker declared below, and
// one line in the table of SettingsPanes.cpp.
//
// Main thread only.

#include "core/shell/GeneralSettings.h"
#include "core/shell/Settings.h"
#include "core/shell/SystemAccessRequests.h"
#include "core/view/View.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QObject;

namespace merrowby {

class GlobalKeys;
class Library;
struct WindowContext;

namespace SettingsWindow {

class RelaySections;
struct PaneContext;

// What the program gives the Settings window once, at its first open; an absent member leaves
// out what needs it.
struct Services {
    // Makes the site, devices and encryption sections over the program's one relay client, which
    // the launch holds (RelaySettingsPanes' `settingsSections`); none leaves them out.
    std::function<std::unique_ptr<RelaySections>(PaneContext& context)> relaySections;
    // The registry the shortcut rows let go of while they record; none: the program's one.
    GlobalKeys* shortcuts = nullptr;
    // The desktop's privacy accesses and "Restart Merrowby", for the System Access tab.
    std::function<SystemAccessWindow::Desktop()> systemAccess;
    std::function<void()> restart;
    // Opens the welcome window with every agent client's setup ("Show Setup…").
    std::function<void()> showWelcome;
    // The MCP bridge's path; empty: `merrowby-mcp` beside this program.
    QString bridge;
    // The service plan's line on kept files (none without a plan or line), and the hook that
    // calls `changed` while `context` lives whenever the plan changes: the Storage tab's.
    std::function<std::optional<QString>()> keptLine;
    std::function<void(QObject* context, std::function<void()> changed)> onPlanChanged;
};

// What a pane is handed; the references outlive the pane.
struct PaneContext {
    Library& library;
    const WindowContext& windows;
    const Services& services;
    // Draws the window again on the next turn of the event loop.
    std::function<void()> redraw;
};

class Pane {
public:
    virtual ~Pane() = default;
    // The pane's content, made again at every redraw.
    virtual view::View body() = 0;
};

using MakePane = std::unique_ptr<Pane> (*)(PaneContext& context);

// The pane of a tab; null for a tab that has none in this build.
MakePane paneMaker(Tab tab);

// The makers, one per pane file.
// General (SettingsGeneral.cpp): config.json's port, the bridge beside the program, the clipboard,
// the export of all apps, and the "Language model" and "Map tiles" rows over the settings file.
// The model server's field is kept only while it names this computer, and its models are asked
// for (app/intelligence's LocalModel) when the pane opens and when the address changes; the
// tiles' field is kept when empty or a tile address.
std::unique_ptr<Pane> generalPane(PaneContext& context);
std::unique_ptr<Pane> appearancePane(PaneContext& context);
std::unique_ptr<Pane> connectionsPane(PaneContext& context);
std::unique_ptr<Pane> shortcutsPane(PaneContext& context);
// System Access (SettingsSystemAccess.cpp): the accesses of all apps, scrolling.
std::unique_ptr<Pane> systemAccessPane(PaneContext& context);
// Apps, Storage and Permissions (SettingsAppPanes.cpp), over AppPanes.
std::unique_ptr<Pane> appsPane(PaneContext& context);
std::unique_ptr<Pane> storagePane(PaneContext& context);
std::unique_ptr<Pane> permissionsPane(PaneContext& context);
std::unique_ptr<Pane> activityPane(PaneContext& context);

// The General pane's relay sections ("Merrowby site", then while the relay is connected "Your
// devices" and "End-to-end encryption"), made with the pane and asked for its sections, in order,
// at every redraw (SettingsRelay.cpp). None: the pane shows its own sections only.
class RelaySections {
public:
    virtual ~RelaySections() = default;
    virtual std::vector<GeneralSettings::Section> sections() = 0;
};
std::unique_ptr<RelaySections> relaySections(PaneContext& context);

// The MCP bridge's path: the services' own, else `merrowby-mcp` beside this program.
QString bridgePath(const Services& services);

} // namespace SettingsWindow
} // namespace merrowby
