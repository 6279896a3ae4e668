#pragma once

// The program's spine, made by `main` once the single-instance claim is won: it owns the library
// of installed apps, the program's context and what the launch brings up, runs the launch steps
// in their fixed order and ends the program. The program runs with or without a display: what
// needs one (windows, the tray, the clipboard watch) starts only with one. The delegate's
// collaborators, each owning its topic, are made with the library and reached through it.

#include "app/launch/ShellOperations.h"
#include "app/library/Library.h"
#include "app/program/Program.h"
#include "app/windows/PopOuts.h"
#include "app/windows/WindowContext.h"
#include "core/async/BootClock.h"
#include "core/async/Cancellation.h"
#include "core/store/StoreFiles.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QPointer>

#include <memory>

namespace merrowby {

class AgentToolsDesktop;
class Appearance;
class ClipboardWatch;
class DesktopFeedback;
class DockControls;
class Greeter;
class KeepAwake;
class LinkDispatch;
class MCPServer;
class Notifier;
class PopOutWindows;
class ProgramRelay;
class ProgramShortcuts;
class ProgramWindows;
class RelayClient;
class SandboxChoice;
class ServiceComposition;
class SingleInstance;
class StatusSurfaces;
class ThemeStore;
class WidgetRequests;

class AppDelegate {
public:
    // Makes the library over the store with the services every running app gets, and the
    // collaborators over it; nothing runs before launch.
    explicit AppDelegate(StoreFiles store, Library::Defaults defaults = Library::Defaults::standard());
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // The store of the running program: $XDG_DATA_HOME/Merrowby, its protected files checked
    // with the integrity key kept in the user's keyring.
    static StoreFiles defaultStore();

    // Seconds between two sweeps of stale scratch apps.
    static constexpr int scratchSweepSeconds = 3600;

    // The launch sequence, in its fixed order:
    //  1. the platform's rules: Sync to My Devices' rules and the desktop's observers;
    //  2. with a GUI application, the windows' focus hooks, the desktop's look and the theme
    //     store's hook (startAppearance);
    //  3. the notices saved at the last quit armed again;
    //  4. the library loaded, with port listeners and previews hooked in, each app's status
    //     logged;
    //  5. the sandbox choice, the same an app loading first may have made already;
    //  6. the library handed out (which apps show elsewhere, the device offers' notices, the
    //     program's context), the desktop widgets' feed and clicks, the relay's loop, the card
    //     launchers following the library, and with a display which desktop applications have
    //     windows;
    //  7. stale scratch apps archived now and then hourly on boot time;
    //  8. the agent tools' desktop answers;
    //  9. the endpoint on config.json's port, with the inbox route, then the updater (none here);
    // 10. the Dock, the tray (with a display and a session bus), the global shortcuts (on X11),
    //     the notch, the pop-outs of the last run (without taking the keyboard), the Dashboard
    //     when the last run left it open, and the links that came early.
    // Nothing in it waits on the Secret Service: over a keyring that hasn't answered, the
    // statuses are logged once it has, an app waiting for it as "waiting for the keyring". Run
    // once, on the thread of the event loop.
    void launch();

    // Reads "config.json" (made with a new token when missing), makes the agent endpoint from
    // it and starts listening. A failure to listen is logged as "Merrowby MCP: couldn't
    // start: " and the reason; the program runs on without the endpoint and `mcp` stays set.
    void startMCPServer();

    // Starts the one decision of the sandbox backend (SandboxChooser::shared()), with the store as
    // the folder a confined run must not read; nothing new when an app already made it.
    void startSandboxChoice();

    // Longest wait at quit, in seconds, for a screen recording to be stopped and saved.
    double quitWaitSeconds = 10;
    // Ends the program (the status menu's "Quit", a relaunch, and SIGTERM, SIGINT and SIGHUP
    // through `main`'s pipe): hand-overs are turned down from now on; a screen recording being
    // written is stopped and saved first (for at most quitWaitSeconds), then runLastSteps runs and
    // `terminate` ends the event loop. Asking again while quitting does nothing.
    void quit();
    bool quitting() const { return m_quitting; }
    // The last steps before the process ends: what comes back at the next launch is recorded,
    // microphone recordings are dropped and the dock's own setting is given back.
    void runLastSteps();
    // Ends the event loop; tests replace it.
    std::function<void()> terminate;

    // What the shell, the install flows, the relay client and the recorders do for links and
    // at quit; the launch and the windows fill it.
    ShellOperations& shell() { return m_shell; }
    // The program's hold on the single-instance name: told when the quit begins.
    void setInstance(SingleInstance* instance) { m_instance = instance; }
    // The desktop's run of an exposed action (a launcher's menu, ActivateAction, `merrowby
    // --run`): `RunCardAction::perform`'s text, or its failure thrown. Whoever started the run may
    // see no output, so its failure's sentence, and the result of an action that gives one, also
    // show as a notification headed with the action's title.
    QCoro::Task<QString> runExposedAction(QString id);

    // Reads the desktop's look from `bus` (once) and makes it the program's: every window draws
    // in it, the theme's own light or dark look goes over it, pop-outs jump instead of moving
    // when it reduces motion, and the tray's pills (once the tray starts) follow its contrast.
    // The launch starts it with the session bus and the shared theme store when there is a
    // display, before the tray.
    void startAppearance(QDBusConnection bus, ThemeStore& themes);
    // The desktop's look; none before startAppearance.
    Appearance* appearance() const { return m_appearance.get(); }

    const StoreFiles& store() const { return m_store; }
    Library& library() { return *m_library; }
    // What the endpoint and the agent tools are handed: filled as the launch comes to each part.
    Program& program() { return m_program; }
    RelayClient& relay();
    // What every app's sandboxed runs wait for; none before the launch.
    const std::shared_ptr<SandboxChoice>& sandbox() const { return m_sandbox; }
    // The agent endpoint; none before the launch.
    const std::shared_ptr<MCPServer>& mcp() const { return m_mcp; }
    // The program's clipboard watch; none without a display.
    ClipboardWatch* clipboard() const { return m_clipboard.get(); }
    // What the windows, the tray and the card hosts the delegate makes are handed: the look
    // (from startAppearance), the pop-out store, the card services and the activation hooks.
    WindowContext& windows() { return m_windows; }
    // The open pop-outs and each app's stored choices, in the settings file of the defaults.
    PopOuts& popOuts() { return m_popOuts; }

    // ---- the collaborators ----
    LinkDispatch& links() { return *m_links; }
    PopOutWindows& popOutWindows() { return *m_popOutWindows; }
    ProgramWindows& programWindows() { return *m_programWindows; }
    Greeter& greeter() { return *m_greeter; }
    ProgramShortcuts& shortcuts() { return *m_shortcuts; }
    DockControls& dock() { return *m_dock; }
    StatusSurfaces& statusSurfaces() { return *m_statusSurfaces; }

private:
    // ---- the making ----
    // What the library asks of the desktop's other services: the relay, the device-sync alerts,
    // the agents' updates, card launchers and recordings.
    LibraryServices libraryServices();
    // The collaborators over the library, each handed what it needs.
    void makeCollaborators();
    // What opening links and quitting hand to the collaborators and the flows that own the work.
    // Opened bundle files and install links go to app/agent's install flow; a link may come from
    // the trusted signing keys' hosts and the hosts under `installHosts` in the program's
    // settings file (lower case), read anew for every link. The Directory's Add goes the same
    // way: app/cardsources' `GalleryCatalog` gets the relay's site and session and this link
    // flow, and loses them when the delegate goes.
    void fillShell();

    // ---- the launch's steps ----
    // Sync to My Devices answered by the messaging rules, and how this desktop observes.
    void putRulesInForce();
    // With a display: the keyboard's hand-back, the tray's popovers closed when a window takes
    // the keyboard, and the desktop's look.
    void prepareWindows();
    // The apps loaded with the port listeners and previews they get from the start and the
    // keep-awake's saved sessions, its resuming and its forgetting of an app that stops; how each
    // stands logged.
    void loadLibrary();
    // The windows, the card views and the agent side find the library from here on.
    void handOutLibrary();
    // Card launchers on the desktop follow the library's apps, and their links and questions
    // reach the desktop's windows.
    void keepCardLaunchersInStep();
    // Stale scratch apps archived now and every hour.
    void sweepScratchApps();
    // Sweeps stale scratch apps every hour, on boot time, until the delegate goes.
    QCoro::Task<void> sweepScratchHourly(CancelToken cancel);
    // Logs one line per app: running, turned off, or why it doesn't run.
    void reportStatuses();
    // Shows a notice of the program's own (not an app's notify step) now, while the notifier is
    // there; a desktop that refuses it has notices turned off.
    static void notice(QPointer<Notifier> notifier, QString app, QString title, QString body);

    // ---- the quit ----
    // The quit's wait for the screen recorder, then its end; whichever of the two comes first.
    static QCoro::Task<void> stopRecordings(std::function<QCoro::Task<void>(QString)> stop, std::function<void()> then);
    void finishQuit();

    StoreFiles m_store;
    // Before everything that is handed them, so that they outlive them.
    Program m_program;
    std::unique_ptr<Appearance> m_appearance;
    PopOuts m_popOuts;
    WindowContext m_windows;
    // The program's settings file (the Dashboard's reopen flag and saved placements).
    QString m_settingsPath;
    std::shared_ptr<SandboxChoice> m_sandbox;
    std::unique_ptr<Notifier> m_notifier;
    std::unique_ptr<ClipboardWatch> m_clipboard;
    std::unique_ptr<KeepAwake> m_keepAwake;
    std::shared_ptr<DesktopFeedback> m_feedback;
    std::unique_ptr<Library> m_library;
    // Made before the library, which is made with what they give it, and taken down before it.
    std::unique_ptr<ProgramRelay> m_relay;
    std::unique_ptr<ServiceComposition> m_composition;
    std::shared_ptr<MCPServer> m_mcp;
    CancelToken m_scratchSweep;
    ShellOperations m_shell;
    bool m_quitting = false;
    bool m_terminated = false;
    std::unique_ptr<BootClock::Timer> m_quitTimer;
    SingleInstance* m_instance = nullptr;
    // The collaborators, made with the library.
    std::unique_ptr<LinkDispatch> m_links;
    std::unique_ptr<PopOutWindows> m_popOutWindows;
    std::unique_ptr<ProgramWindows> m_programWindows;
    std::unique_ptr<Greeter> m_greeter;
    std::unique_ptr<ProgramShortcuts> m_shortcuts;
    std::unique_ptr<DockControls> m_dock;
    std::unique_ptr<StatusSurfaces> m_statusSurfaces;
    std::unique_ptr<AgentToolsDesktop> m_agentTools;
    std::unique_ptr<WidgetRequests> m_widgetRequests;
};
} // namespace merrowby
