#pragma once

// The program's spine: it owns the library of installed apps and what the launch brings up, and
// runs the launch steps in their fixed order. The program runs with or without a display: the
// clipboard is watched only with one.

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
#include <QObject>
#include <QPointer>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace merrowby {

class Appearance;
class GlobalKeys;
struct AppMenuItem;
class ClipboardWatch;
class DesktopFeedback;
class KeepAwake;
class PopOutPanel;
class PreviewWindow;
class RelayClient;
class CardSourceList;
class MCPServer;
class Notifier;
class SandboxChoice;
class SingleInstance;
class ThemeStore;
class Tray;
class WidgetRequests;
namespace DirectoryCards {
struct Services;
}

namespace SettingsWindow {
enum class Tab;
}
namespace WelcomeWindow {
struct Services;
}

class AppDelegate {
public:
    // Makes the library over the store and the services every running app gets; nothing runs
    // before launch.
    explicit AppDelegate(StoreFiles store, Library::Defaults defaults = Library::Defaults::standard());
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // The store of the running program: $XDG_DATA_HOME/Merrowby, its protected files checked
    // with the integrity key kept in the user's keyring.
    static StoreFiles defaultStore();

    // Seconds between two sweeps of stale scratch apps.
    static constexpr int scratchSweepSeconds = 3600;

    // The launch sequence, in its fixed order: the platform's rules, the windows' hooks and look
    // (with a display), the saved notices, the library, the sandbox choice, the library handed
    // out, the scratch sweep, the agent tools' services, the endpoint, the tray, the pop-outs, and
    // the links that came early. Nothing in it waits on the Secret Service. Run once, on the
    // thread of the event loop.
    void launch();

    // Reads "config.json" (made with a new token when missing), makes the agent endpoint from
    // it and starts listening. A failure to listen is logged as "Merrowby MCP: couldn't
    // start: " and the reason; the program runs on without the endpoint and `mcp` stays set.
    void startMCPServer();

    // Starts the one decision of the sandbox backend (SandboxChooser::shared()), with the store as
    // the folder a confined run must not read; nothing new when an app already made it.
    void startSandboxChoice();

    // Opens `merrowby://` links and app files, in order: card links open their app, a service's
    // reply to an app's sign-in goes to the sign-in that waits for it, the relay's sign-in
    // callback and install links and files go to the flows that own them. Before the
    // launch has come far enough they wait, and the launch hands them on once, together.
    void openURLs(const QStringList& links);
    bool launched() const { return m_launched; }
    const QStringList& pendingOpens() const { return m_pendingOpens; }

    // Longest wait at quit, in seconds, for a screen recording to be stopped and saved.
    double quitWaitSeconds = 10;
    // Ends the program: hand-overs are turned down from now on; a screen recording being written
    // is stopped and saved first (for at most quitWaitSeconds), then runLastSteps runs and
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

    // Whether the app shows in one of the program's windows (a visible pop-out).
    bool isShownElsewhere(const RunningApp& app) const;

    // ---- pop-outs: at most one panel per app id ----
    // Opens the app's regular pop-out (reused while it shows the same app object and isn't
    // quick) and fronts it. Nothing happens without a display.
    void openPopOut(RunningApp& app, bool activate);
    // Opens the Apps window on the library, the desktop's applications and the install flow;
    // `atDock`: opened by the Dock panel's Apps button, so placed beside the panel.
    void showApps(bool atDock = false);
    // Opens the Dashboard over the library's home workspace; `activate` gives it the keyboard.
    void openDashboard(bool activate);
    // The preview harness's window, made on first use and kept for the run, shown in front with
    // the keyboard; nothing without a GUI application.
    void showPreview();
    PreviewWindow* preview() const { return m_preview.get(); }
    // Opens the System Access window for the app (none: all apps); nothing without a display.
    void showSystemAccess(std::optional<QString> appName);
    // The Settings window, on a tab.
    void openSettings(SettingsWindow::Tab tab);
    // The welcome window in front, made with its model on first use; nothing without a display.
    void showWelcome();
    // After the launch and the windows it brings back: the welcome window when `asked`
    // ("-welcome"), else only on the first run with nothing installed, and never by itself in a
    // sandbox run (MERROWBY_SANDBOX).
    void greet(bool asked);
    // Where the welcome window reads fresh starters: the shared card source list unless a test
    // gives one (before the first showing).
    void setCardSources(CardSourceList* list) { m_cardSources = list; }
    // Asks for a bundle file or an app folder's app.json and installs what was chosen.
    QCoro::Task<void> installFromChosenFile();
    // The app's open shortcut: a quick pop-out on the pointer's screen ("pointer": beside it),
    // or closes the quick one that shows; a regular one that shows or was hidden is fronted.
    void openQuickPopOut(RunningApp& app, const QString& at);
    // Opens the app the way its document asks: its shortcut's place, its floating view, its
    // tray item's popover, else the status menu at the app.
    void openApp(RunningApp& app);
    // Shows (true), hides (false) or toggles (none) the app's pop-out; an app's pop_out step.
    void setPopOut(RunningApp& app, std::optional<bool> shown);
    // Closes the app's pop-out and forgets its panel (the app was archived).
    void forgetPopOut(const QString& id);
    // Reopens the pop-outs of the stored open list, without taking the keyboard.
    void restorePopOuts();
    // At quit: every regular pop-out that shows or is hidden for the moment comes back.
    void rememberPopOuts();
    // After the screens changed: every pop-out back on a screen.
    void keepPopOutsOnScreen();
    // After the library's apps changed: each pop-out shows the library's object for its id, in
    // its window as it was; one whose app the library no longer holds is forgotten.
    void followLibrary();
    const std::map<QString, std::unique_ptr<PopOutPanel>>& panels() const { return m_panels; }
    QSet<QString>& hiddenPopOuts() { return m_hiddenPopOuts; }

    const StoreFiles& store() const { return m_store; }
    Library& library() { return *m_library; }
    // What the endpoint and the agent tools are handed: filled as the launch comes to each part.
    Program& program() { return m_program; }
    RelayClient& relay() { return *m_relay; }
    // What every app's sandboxed runs wait for; none before the launch.
    const std::shared_ptr<SandboxChoice>& sandbox() const { return m_sandbox; }
    // The program's tray: its item with the status menu and the apps' own items; none before the
    // launch and without a display or a session bus.
    Tray* tray() const { return m_tray.get(); }
    // Shows the tray (once): the status menu and an item per app shown in the tray.
    void startTray();
    // Registers the Dock panel with its settings and shows it when it was shown last.
    void startDock();
    // Reads the desktop's look from `bus` (once) and makes it the program's: every window draws
    // in it, the theme's own light or dark look goes over it, pop-outs jump instead of moving
    // when it reduces motion, and the tray's pills (once the tray starts) follow its contrast.
    // The launch starts it with the session bus and the shared theme store when there is a
    // display, before the tray.
    void startAppearance(QDBusConnection bus, ThemeStore& themes);
    // The desktop's look; none before startAppearance.
    Appearance* appearance() const { return m_appearance.get(); }
    // What the windows, the tray and the card hosts the delegate makes are handed: the look
    // (from startAppearance), the pop-out store, the card services and the activation hooks.
    WindowContext& windows() { return m_windows; }
    // The open pop-outs and each app's stored choices, in the settings file of the defaults.
    PopOuts& popOuts() { return m_popOuts; }
    // Closes and forgets every pop-out, hidden ones too, and loads the apps again.
    void reloadApps();
    // ---- surfaces that follow the library, and the program-wide commands ----
    // Once, with a display: the global shortcuts registered now and again whenever the apps, the
    // turned-off set or the shortcut choices change (changes that come together, once).
    void followSurfaces();
    // The global shortcuts registered afresh, with the four commands below as the program's.
    void syncSurfaces();
    // Every shortcut's handler removed and its keys let go (the delegate goes).
    void stopFollowingSurfaces();
    // Closes the Dashboard when it has the keyboard, else opens it and gives it the keyboard.
    void toggleDashboard();
    // "Show or Hide All": hides every visible pop-out (closing quick ones), or shows those it hid.
    void togglePopOuts();
    // "Arrange at the Edge": the visible pop-outs in columns from the top right of the first
    // screen, by their apps' names.
    void arrangePopOuts();
    void toggleDockPanel();
    // The registry the shortcuts are grabbed in: GlobalKeys::shared() unless a test gives one.
    GlobalKeys& shortcutKeys();
    void setShortcutKeys(GlobalKeys* keys) { m_shortcutKeys = keys; }
    // The card menu's "Keyboard Shortcuts" entries for the app.
    std::vector<AppMenuItem> shortcutsMenu(RunningApp& app);

    // The running program's services, composed in this one place (AppDelegateServices.cpp): what
    // every running app is given for its sources and steps (each app's source services follow
    // from it, app/runtime's `sourceServices`), what the windows' card views are given, filled
    // into `cards` beside what the window context holds already, and what the program's services
    // ask of its windows, filled into the program's context. Every member is bound: where this
    // desktop lacks a service on the day (no display, no notch), to the answer an absent service
    // gives. The library adds its start-or-stop and the launch the sandbox. The constructor calls
    // it once.
    RuntimeServices compose(AppCardServices& cards);

    // The agent endpoint; none before the launch.
    const std::shared_ptr<MCPServer>& mcp() const { return m_mcp; }
    // The program's clipboard watch; none without a display.
    ClipboardWatch* clipboard() const { return m_clipboard.get(); }

private:
    // Whether the program is a GUI application, which draws windows.
    static bool drawsWindows();
    // Whether windows reach a person: a display, not Qt's offscreen or minimal platform.
    static bool hasDisplay();

    // ---- the launch's steps ----
    // Sync to My Devices answered by the messaging rules, and how this desktop observes.
    void putRulesInForce();
    // With a display: the keyboard's hand-back, the tray's popovers closed when a window takes
    // the keyboard, and the desktop's look.
    void prepareWindows();
    // The apps loaded with the port listeners and previews they get from the start, and how each
    // stands logged.
    void loadLibrary();
    // The windows, the card views and the agent side find the library from here on.
    void handOutLibrary();
    // Shows a notice of the program's own (not an app's notify step) now, while the notifier is
    // there; a desktop that refuses it has notices turned off.
    static void notice(QPointer<Notifier> notifier, QString app, QString title, QString body);
    // Card launchers on the desktop follow the library's apps, and their links and questions
    // reach the desktop's windows.
    // What offering an app to the other devices asks of the relay client.
    struct DeviceOffersRelay offersRelay();
    void keepCardLaunchersInStep();
    // Stale scratch apps archived now and every hour.
    void sweepScratchApps();
    // What the agent tools ask of the desktop: the store root of their records and, with a
    // display, the question panel, the approval sheet and the setup sheet.
    void equipAgentTools();
    // The links and files that came before the launch got this far, handed on once, together.
    void openWaitingLinks();

    // Once: a screen that comes, goes or changes its free area takes the pop-outs back onto a
    // screen.
    void watchScreens();
    // Logs one line per app: running, turned off, or why it doesn't run.
    void reportStatuses();
    // What the welcome window is handed of the program.
    WelcomeWindow::Services welcomeServices();
    // Sweeps stale scratch apps every hour, on boot time, until the delegate goes.
    QCoro::Task<void> sweepScratchHourly(CancelToken cancel);
    // A card link: opens the app, or for a link from its launcher turns it on first when the
    // person agrees.
    void openCard(const QString& id, bool fromCardApp);
    QCoro::Task<void> openFromCardApp(QString id);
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
    // Per app: screenshots, text and codes of pictures, the screen recording.
    std::map<QString, std::shared_ptr<class DesktopScreen>> m_screens;
    std::shared_ptr<class DesktopLocation> m_location; // where the device is
    std::unique_ptr<Library> m_library;
    // The program's one client of the service's relay.
    std::unique_ptr<RelayClient> m_relay;
    // The device library's passes over the library's apps.
    std::unique_ptr<class SharedApps> m_sharedApps;
    // The relay's side of the Directory's flows and the cards on other devices.
    std::shared_ptr<const DirectoryCards::Services> m_directory;
    Observers<> m_devicesChanged;               // the relay's list of the user's other devices changed
    Observers<> m_recordingsChanged;            // a microphone or screen recording started or ended
    std::unique_ptr<QObject> m_recordingsWatch; // the recorders' notices, while the delegate lives
    std::shared_ptr<MCPServer> m_mcp;
    CancelToken m_scratchSweep;
    ShellOperations m_shell;
    bool m_launched = false;
    QStringList m_pendingOpens;
    bool m_quitting = false;
    bool m_terminated = false;
    std::unique_ptr<BootClock::Timer> m_quitTimer;
    SingleInstance* m_instance = nullptr;
    std::map<QString, std::unique_ptr<PopOutPanel>> m_panels;
    QSet<QString> m_hiddenPopOuts;
    bool m_watchingScreens = false;
    std::unique_ptr<Tray> m_tray;
    std::unique_ptr<PreviewWindow> m_preview;
    CardSourceList* m_cardSources = nullptr;
    std::unique_ptr<class RecordingTray> m_recordingTray;
    std::unique_ptr<WidgetRequests> m_widgetRequests;
    GlobalKeys* m_shortcutKeys = nullptr;
    bool m_followingSurfaces = false;
    // The Apps window's menus follow the desktop applications' windows from its first show.
    bool m_appsFollowRunning = false;
    bool m_surfacesQueued = false;
    bool m_surfaceSignals = false;
};
} // namespace merrowby
