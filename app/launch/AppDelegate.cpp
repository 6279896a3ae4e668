#include "app/launch/AppDelegate.h"

#include "app/agent/BundleInstall.h"
#include "app/capture/Microphone.h"
#include "app/capture/ScreenRecorder.h"
#include "app/capturewindows/CameraWindow.h"
#include "app/cardsources/GalleryCatalog.h"
#include "app/clipboard/ClipboardWatch.h"
#include "app/clipboard/QtPasteboard.h"
#include "app/inbox/InboxEndpoint.h"
#include "app/inbox/PortListeners.h"
#include "app/launch/AgentToolsDesktop.h"
#include "app/launch/DockControls.h"
#include "app/launch/Greeter.h"
#include "app/launch/LaunchDisplay_p.h"
#include "app/launch/LinkDispatch.h"
#include "app/launch/PopOutWindows.h"
#include "app/launch/ProgramRelay.h"
#include "app/launch/ProgramShortcuts.h"
#include "app/launch/ProgramWindows.h"
#include "app/launch/ServiceComposition.h"
#include "app/launch/SingleInstance.h"
#include "app/launch/StatusSurfaces.h"
#include "app/launch/Updates.h"
#include "app/library/CardActionIntent.h"
#include "app/library/CardDesktopApps.h"
#include "app/library/LibraryArchive.h"
#include "app/library/LibraryGrants.h"
#include "app/library/Logging.h"
#include "app/notify/Notifier.h"
#include "app/offers/DeviceOffersReceive.h"
#include "app/relay/RelayClient.h"
#include "app/runtime/AppSandbox.h"
#include "app/runtime/CardSnapshot.h"
#include "app/server/Logging.h"
#include "app/server/MCPServer.h"
#include "app/system/DesktopAppList.h"
#include "app/system/DesktopFeedback.h"
#include "app/system/DesktopOpener.h"
#include "app/system/KeepAwake.h"
#include "app/tray/MenuBarPopover.h"
#include "app/watch/DesktopWatches.h"
#include "app/watch/X11Desktop.h"
#include "app/widgets/WidgetFeed.h"
#include "app/widgets/WidgetRequests.h"
#include "app/windows/DashboardWindow.h"
#include "app/windows/DeviceOffers.h"
#include "app/windows/PopOutPanel.h"
#include "app/windows/QuestionPanel.h"
#include "app/windows/SyncAlerts.h"
#include "app/windows/WindowFocus.h"
#include "core/cards/ViewMemory.h"
#include "core/messaging/DeviceSyncRules.h"
#include "core/network/Secrets.h"
#include "core/process/Sandbox.h"
#include "core/shell/DockSettings.h"
#include "core/shell/ThemeStore.h"
#include "ui/desktop/Appearance.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QPointer>
#include <QSettings>
#include <QtGlobal>

#include <exception>
#include <utility>

namespace merrowby {

using LaunchDisplay::drawsWindows;
using LaunchDisplay::hasDisplay;

namespace {

// The application in front, the origin of a copy on the clipboard; none known without X11.
FrontApp frontApp()
{
    X11Desktop* desktop = X11Desktop::shared();
    const std::optional<ActivityWatch::Front> front = desktop ? desktop->front() : std::nullopt;
    if (!front)
        return FrontApp{};
    return FrontApp{front->app.bundleID.isEmpty() ? std::nullopt : std::optional<QString>(front->app.bundleID),
                    front->app.name.isEmpty() ? std::nullopt : std::optional<QString>(front->app.name)};
}

// Why an app doesn't run, or that it does.
QString status(const Library& library, const RunningApp& app)
{
    if (app.isStarted())
        return QStringLiteral("running");
    if (library.disabled().contains(app.id()))
        return QStringLiteral("turned off");
    if (!app.validation().ok)
        return QStringLiteral("not valid");
    if (!app.approval().grants())
        return library.grants().waitsForKeyring() ? QStringLiteral("waiting for the keyring")
                                                  : QStringLiteral("waiting for approval");
    if (app.setup().needsSetup())
        return QStringLiteral("needs setup");
    if (!app.setup().missingSignIns().isEmpty())
        return QStringLiteral("needs a sign-in");
    return QStringLiteral("stopped");
}

} // namespace

AppDelegate::AppDelegate(StoreFiles store, Library::Defaults defaults)
    : m_store(std::move(store)),
      // The pop-outs keep their choices beside the program's other settings.
      m_popOuts(defaults.settingsPath)
{
    m_windows.popOuts = &m_popOuts;
    m_settingsPath = defaults.settingsPath;
    // Folded sections and picked tabs are remembered there too.
    ViewMemory::useFile(defaults.settingsPath);
    // The clipboard can be read only where Qt draws on a display.
    if (hasDisplay())
        m_clipboard = std::make_unique<ClipboardWatch>(std::make_shared<QtPasteboard>(), &frontApp);
    m_notifier = std::make_unique<Notifier>(QDBusConnection::sessionBus(),
                                            m_store.root + QStringLiteral("/notices.json"), m_store.events());
    // Keep-awake holds are logind's, on the system bus; the display is kept awake through the
    // desktop's screen saver on the session bus, else the X server's.
    m_keepAwake = std::make_unique<KeepAwake>(QDBusConnection::systemBus(), QDBusConnection::sessionBus(),
                                              qEnvironmentVariable("DISPLAY"));
    m_feedback = std::make_shared<DesktopFeedback>();
    // The relay and the composition are made before the library, so they find it through this.
    const auto library = [this] { return m_library.get(); };
    m_relay = std::make_unique<ProgramRelay>(m_store, m_settingsPath, m_program, library);
    m_composition = std::make_unique<ServiceComposition>(ServiceComposition::Parts{
        .program = m_program,
        .windows = m_windows,
        .shell = m_shell,
        .relay = m_relay->client(),
        .directory = m_relay->directory(),
        .notifier = *m_notifier,
        .clipboard = m_clipboard.get(),
        .keepAwake = *m_keepAwake,
        .feedback = m_feedback,
        .library = library,
        .popOut = [this](RunningApp& app, std::optional<bool> shown) { m_popOutWindows->setShown(app, shown); },
        .shortcutsMenu =
            [this](RunningApp& app) { return m_shortcuts ? m_shortcuts->menu(app) : std::vector<AppMenuItem>(); }});
    LibraryServices services = libraryServices();
    // The program's own windows stay out of display recordings (they stay on the screen, so a
    // card's Stop still works); a camera bubble's pop-out is recorded.
    ScreenRecorder::shared().setMasks(
        [] { return ScreenRecorder::ownWindows(PopOutPanel::cameraBubbleWindowNumbers()); });
    m_library = std::make_unique<Library>(m_store, m_composition->compose(m_windows.cards), std::move(services),
                                          std::move(defaults));
    makeCollaborators();
    terminate = [] { QCoreApplication::quit(); };
    fillShell();
    // The Directory's listings come from the relay's site through its session; Add goes through
    // the install links' flow.
    RelayClient* relay = &m_relay->client();
    GalleryCatalog::Services catalog;
    catalog.site = [relay] { return relay->site(); };
    catalog.send = [relay](HTTPRequest request) { return relay->send(std::move(request)); };
    catalog.installFromLink = [this](QString link) { return m_shell.installFromLink(std::move(link)); };
    GalleryCatalog::shared().setServices(std::move(catalog));
}

LibraryServices AppDelegate::libraryServices()
{
    LibraryServices services;
    // The library's sync registrations and catch-ups go to the relay client; its publishes to
    // the app's own.
    m_relay->fill(services);
    // The agents' updates that can still be undone, as the card menus offer them.
    services.agentUpdates = &DeviceOffers::agentUpdates;
    // Sync to My Devices asks with the device-sync alerts where a person sees them.
    if (hasDisplay()) {
        RelayClient* relay = &m_relay->client();
        WindowContext& windows = m_windows;
        services.confirmSyncOn = [relay, &windows](RunningApp& app, QStringList inboxes) {
            return SyncAlerts::confirmSyncOn(app, std::move(inboxes), relay->encrypted(), windows);
        };
        services.confirmSyncOff = [&windows](RunningApp& app) { return SyncAlerts::confirmSyncOff(app, windows); };
        services.showSyncNotice = [&windows](QString text) { SyncAlerts::showSyncNotice(std::move(text), windows); };
    }
    // An archived app's launcher goes to the trash with it.
    services.removeCardApp = [](const QString& id) { CardDesktopApps::shared().remove(id); };
    // An app stopped, archived, reinstalled or removed loses its microphone recording.
    services.cancelMicRecordings = [](const QString& id) { Recordings::shared().cancel(id); };
    // A stopped app's screen recording is kept for its next stop step ("off"); an archived,
    // reinstalled or removed app's is deleted with its note.
    services.stopScreenRecording = [](const QString& id, const QString& reason) {
        ScreenRecorder::shared().stop(id, reason);
    };
    services.cancelScreenRecording = [](const QString& id, const QString& folder) {
        ScreenRecorder::shared().cancel(id, folder);
    };
    return services;
}

void AppDelegate::makeCollaborators()
{
    Library& library = *m_library;
    RelayClient& relay = m_relay->client();
    // First, so that the pop-outs follow a change to the apps before anything else does.
    m_popOutWindows = std::make_unique<PopOutWindows>(library, m_windows, m_popOuts, m_shell);
    m_links = std::make_unique<LinkDispatch>(library, m_shell);
    m_programWindows = std::make_unique<ProgramWindows>(
        ProgramWindows::Parts{.library = library,
                              .windows = m_windows,
                              .program = m_program,
                              .relay = relay,
                              .directory = m_relay->directory(),
                              .shell = m_shell,
                              .popOuts = *m_popOutWindows,
                              .settingsPath = m_settingsPath},
        ProgramWindows::Hooks{.quit = [this] { quit(); }, .showWelcome = [this] { m_greeter->show(); }});
    m_greeter = std::make_unique<Greeter>(Greeter::Parts{.library = library,
                                                         .windows = m_windows,
                                                         .program = m_program,
                                                         .relay = relay,
                                                         .shell = m_shell,
                                                         .programWindows = *m_programWindows,
                                                         .settingsPath = m_settingsPath});
    m_shortcuts = std::make_unique<ProgramShortcuts>(library, m_shell, *m_popOutWindows, *m_programWindows);
    m_dock = std::make_unique<DockControls>(library, m_windows, m_shell, *m_popOutWindows, *m_programWindows);
    m_statusSurfaces = std::make_unique<StatusSurfaces>(StatusSurfaces::Parts{.library = library,
                                                                              .windows = m_windows,
                                                                              .relay = relay,
                                                                              .shell = m_shell,
                                                                              .popOuts = *m_popOutWindows,
                                                                              .programWindows = *m_programWindows,
                                                                              .greeter = *m_greeter,
                                                                              .settingsPath = m_settingsPath,
                                                                              .quit = [this] { quit(); }});
    m_agentTools = std::make_unique<AgentToolsDesktop>(AgentToolsDesktop::Parts{.program = m_program,
                                                                                .library = library,
                                                                                .windows = m_windows,
                                                                                .shell = m_shell,
                                                                                .relay = relay,
                                                                                .popOuts = *m_popOutWindows,
                                                                                .programWindows = *m_programWindows,
                                                                                .store = m_store,
                                                                                .settingsPath = m_settingsPath});
}

void AppDelegate::fillShell()
{
    PopOutWindows* popOuts = m_popOutWindows.get();
    RelayClient* relay = &m_relay->client();
    m_shell.finishRelaySignIn = [relay](QString link) { return relay->finishSignIn(std::move(link)); };
    m_shell.openApp = [popOuts](RunningApp& app) { popOuts->openApp(app); };
    m_shell.openPopOut = [popOuts](RunningApp& app, bool activate) { popOuts->open(app, activate); };
    // Opened bundle files and install links go through the bundle install flow; the user's own
    // install hosts are read anew for every link.
    m_shell.installFromFile = [this](QString path) { return merrowby::installFromFile(m_program, std::move(path)); };
    m_shell.installFromLink = [this, settingsPath = m_settingsPath](QString link) {
        LinkDownload download;
        download.installHosts =
            QSettings(settingsPath, QSettings::IniFormat).value(QStringLiteral("installHosts")).toStringList();
        return merrowby::installFromLink(m_program, std::move(link), std::move(download));
    };
    // The quit finishes a screen recording first and keeps it ("quit"), remembers the open
    // pop-outs, drops microphone recordings and gives the dock its own setting back.
    m_shell.screenRecording = [] { return !ScreenRecorder::shared().active().isEmpty(); };
    m_shell.stopScreenRecordings = [](QString reason) {
        return ScreenRecorder::shared().stop(std::nullopt, std::move(reason));
    };
    m_shell.rememberOpenSurfaces = [popOuts] { popOuts->remember(); };
    m_shell.cancelMicRecordings = [] { Recordings::shared().cancel(std::nullopt); };
    m_shell.restoreDock = [] { DockSettings::shared().restoreMacDock(); };
}

AppDelegate::~AppDelegate()
{
    m_scratchSweep.cancel();
    // The shortcuts' handlers reach the pop-outs and windows: their keys are let go first.
    m_shortcuts->stop();
    // The tray's items and the preview hold apps of the library.
    m_statusSurfaces.reset();
    m_programWindows.reset();
    // What is taken down from here on no longer finds the library, nor the setup hook, which
    // reaches the delegate's shell.
    m_program.library = nullptr;
    m_program.install.showSetup = nullptr;
    GalleryCatalog::shared().setServices({});
}

StoreFiles AppDelegate::defaultStore()
{
    return StoreFiles(StoreFiles::defaultRoot(), Integrity::keyring());
}

RelayClient& AppDelegate::relay()
{
    return m_relay->client();
}

void AppDelegate::launch()
{
    putRulesInForce();
    if (drawsWindows())
        prepareWindows();
    // Notices that were waiting when the program last ended are armed again.
    m_notifier->restore();
    loadLibrary();
    // An app that needed the sandbox while loading made the choice already; this is the same one.
    startSandboxChoice();
    handOutLibrary();
    // The desktop widgets' snapshots follow the library's apps from here on.
    WidgetFeed::shared().start(*m_library);
    // With it, the widgets' clicks; a card they open goes the way of every card link.
    if (WidgetFeed::shared().isOn())
        if (const std::optional<QString> folder = WidgetActions::folder(QString(Secrets::widgetGroup))) {
            m_widgetRequests = std::make_unique<WidgetRequests>(WidgetFeed::shared(), *folder);
            LinkDispatch* links = m_links.get();
            m_widgetRequests->openLink = [links](const QUrl& link) { links->open({link.toString()}); };
            m_widgetRequests->observe();
        }
    // With a device token stored, the relay's loop keeps the socket and catches up.
    m_relay->client().startLoop();
    keepCardLaunchersInStep();
    // Which desktop applications have windows, for the Apps window and the Dock panel.
    if (hasDisplay())
        DesktopAppList::shared().startWatching();
    sweepScratchApps();
    m_agentTools->equip();
    startMCPServer();
    // Linux gives no update framework: the updater stays off and the menu offers no check.
    Updates::shared().start();
    ProgramWindows* programWindows = m_programWindows.get();
    m_shell.openDashboard = [programWindows] { programWindows->openDashboard(true); };
    m_dock->start();
    m_statusSurfaces->startTray();
    // The global shortcuts follow the library from now on (on X11, where keys can be grabbed).
    if (hasDisplay() && QGuiApplication::platformName() == QLatin1String("xcb"))
        m_shortcuts->follow();
    m_statusSurfaces->startNotch();
    // The pop-outs that were open at the last quit come back, without taking the keyboard.
    m_popOutWindows->restore();
    // The Dashboard comes back when the last run left it open, without taking the keyboard.
    m_programWindows->reopenDashboard();
    m_links->openWaiting();
}

void AppDelegate::putRulesInForce()
{
    // The validator and the surfaces ask the platform layer about Sync to My Devices; the
    // messaging rules answer from here on.
    DeviceSyncRules::install();
    // Nothing is observed until a source subscribes; this only says how this desktop observes.
    DesktopWatches::install();
}

void AppDelegate::prepareWindows()
{
    // From here on the keyboard goes back where it came from when a surface of the program closes,
    // a pop-out or panel that takes the keyboard closes the tray's popovers and counts as the
    // program's own activation, with a tray or without, and every window draws in the desktop's look.
    WindowFocus::watchAppActivation();
    m_windows.beforePopOutActivates = [] { MenuBarPopover::closeAll(); };
    m_windows.beforePanelActivates = [] {
        MenuBarPopover::closeAll();
        WindowFocus::countOwnActivation();
    };
    CameraWindow::beforePresenting = [] { MenuBarPopover::closeAll(); };
    startAppearance(QDBusConnection::sessionBus(), ThemeStore::shared());
}

void AppDelegate::loadLibrary()
{
    // Inbox ports follow the apps from their first start on.
    m_library->services().syncPortListeners = &PortListeners::sync;
    // Saved keep-awake sessions are taken up again; an app that stops lets its hold go.
    KeepAwake* keepAwake = m_keepAwake.get();
    m_library->services().adoptAwakeSessions = [keepAwake](const StoreFiles& store) { return keepAwake->adopt(store); };
    m_library->services().forgetAwake = [keepAwake](const QString& app) { keepAwake->forget(app); };
    m_library->services().holdAwake = [keepAwake](const AwakeSession& session) { return keepAwake->resume(session); };
    // Apps without a preview picture get one as they load; without a display nothing is drawn.
    if (drawsWindows())
        m_library->services().snapshotCardPNG = &snapshotCardPNG;
    m_program.inboxPort = &PortListeners::port;
    // Over a keyring that hasn't answered yet the apps wait for it, and how each stands is told
    // once it has.
    QObject::connect(&m_library->grants(), &LibraryGrants::keyringAnswered, m_library.get(),
                     [this] { reportStatuses(); });
    m_library->reload();
    if (!m_library->grants().waitsForKeyring())
        reportStatuses();
}

void AppDelegate::notice(QPointer<Notifier> notifier, QString app, QString title, QString body)
{
    (void)[](QPointer<Notifier> shows, QString id, QString heading, QString text)->QCoro::Task<void>
    {
        if (!shows)
            co_return;
        try {
            co_await shows->schedule(std::move(id), std::nullopt, std::move(heading), std::move(text), std::nullopt);
        } catch (const std::exception&) {
            // A desktop that refuses the notice has notices turned off.
        }
    }
    (std::move(notifier), std::move(app), std::move(title), std::move(body));
}

QCoro::Task<QString> AppDelegate::runExposedAction(QString id)
{
    const QPointer<Library> library(m_library.get());
    std::optional<JSONValue> value;
    QString failure;
    // Named, not a temporary in the awaited expression: GCC 12 destroys those twice.
    CardActionEntity entity{id, {}};
    try {
        value = co_await RunCardAction::result(library.data(), std::move(entity));
    } catch (const Error& error) {
        failure = error.message;
    }
    const QString app =
        library && library->app(id.section(u'/', 0, 0)) ? id.section(u'/', 0, 0) : QStringLiteral("merrowby");
    const QString title = RunCardAction::noticeTitle(library.data(), id);
    const QPointer<Notifier> notifier(m_notifier.get());
    if (!value) {
        notice(notifier, app, title, failure);
        throw CardIntentFailure(failure);
    }
    if (!value->isNull())
        notice(notifier, app, title, RunCardAction::resultText(*value));
    co_return RunCardAction::resultText(*value);
}

void AppDelegate::handOutLibrary()
{
    PopOutWindows* popOuts = m_popOutWindows.get();
    m_library->shownElsewhere = [popOuts](const RunningApp& app) { return popOuts->isShownElsewhere(app); };
    DeviceOffers::notify = [notifier = QPointer<Notifier>(m_notifier.get())](QString app, QString title, QString body) {
        notice(notifier, std::move(app), std::move(title), std::move(body));
    };
    // The endpoint, the agent tools and the apps' sends find the library from here on.
    m_program.library = m_library.get();
}

void AppDelegate::keepCardLaunchersInStep()
{
    CardDesktopApps& launchers = CardDesktopApps::shared();
    CardDesktopApps::Ask ask;
    CardDesktopApps::Alert alert = [](QString message, QString detail) {
        qCWarning(lcLibrary, "Merrowby: %s: %s", qPrintable(message), qPrintable(detail));
    };
    // The program's own questions and notices take the keyboard, so Return and Escape answer them.
    if (hasDisplay()) {
        ask = [this](QString title, QString text, QString accept, QString decline) -> QCoro::Task<bool> {
            const JSONValue answer = co_await QuestionPanel::ask(
                QuestionPanel::confirmation(title, text, accept, decline), QStringLiteral("Merrowby"),
                m_windows.appearance, {}, m_windows.beforePanelActivates);
            co_return answer["button"].stringValue() == QStringLiteral("confirm");
        };
        alert = [this](QString message, QString detail) {
            (void)QuestionPanel::ask(QuestionPanel::notice(message, detail), QStringLiteral("Merrowby"),
                                     m_windows.appearance, {}, m_windows.beforePanelActivates);
        };
    }
    launchers.setPrompts(std::move(ask), std::move(alert), [](QString path) { DesktopOpener::showItem(path); });
    // What the launch was given already stays.
    if (!m_shell.hasCardApp)
        m_shell.hasCardApp = [](const QString& id) { return CardDesktopApps::shared().launcherPath(id).has_value(); };
    if (!m_shell.askToTrashCardApp)
        m_shell.askToTrashCardApp = [](const QString& id) { (void)CardDesktopApps::shared().askToTrash(id); };
    Library* library = m_library.get();
    if (!m_shell.confirmTurnOn)
        m_shell.confirmTurnOn = [library](QString id) -> QCoro::Task<bool> {
            const RunningApp* app = library->app(id);
            co_return co_await CardDesktopApps::shared().confirmTurnOn(app ? CardDesktopApps::appName(*app) : id);
        };
    // Renamed apps, new looks and apps turned off or on rewrite their launchers; the first pass
    // runs now.
    for (auto signal : {&Library::appsChanged, &Library::disabledChanged})
        QObject::connect(library, signal, &launchers, [library] { CardDesktopApps::shared().refresh(*library); });
    launchers.refresh(*library);
}

void AppDelegate::sweepScratchApps()
{
    m_library->archiving().archiveStaleScratch();
    sweepScratchHourly(m_scratchSweep);
}

void AppDelegate::reportStatuses()
{
    int running = 0;
    for (const std::shared_ptr<RunningApp>& app : m_library->apps()) {
        const QString said = status(*m_library, *app);
        running += app->isStarted() ? 1 : 0;
        qCInfo(lcLibrary, "Merrowby: %s: %s", qUtf8Printable(app->id()), qUtf8Printable(said));
    }
    qCInfo(lcLibrary, "Merrowby: %d apps loaded, %d running", int(m_library->apps().size()), running);
}

QCoro::Task<void> AppDelegate::sweepScratchHourly(CancelToken cancel)
{
    for (;;) {
        try {
            co_await BootClock::sleep(scratchSweepSeconds, cancel);
        } catch (const TaskCancelled&) {
            co_return;
        } catch (const std::exception&) {
            // A wait that failed for another reason: the pass goes on.
        }
        if (cancel.isCancelled())
            co_return;
        m_library->archiving().archiveStaleScratch();
    }
}

void AppDelegate::startSandboxChoice()
{
    // No window shows the notice yet, so it is logged.
    m_sandbox = SandboxChooser::shared().choose(m_store.root, m_store.events(), nullptr);
    // Apps loaded from here on are handed the choice itself.
    m_library->runtime().sandbox = m_sandbox;
}

void AppDelegate::startMCPServer()
{
    m_mcp = std::make_shared<MCPServer>(m_store.config(), m_program);
    m_mcp->setInboxHandler([this](QString app, QString inbox, MCP::HTTPRequest request) {
        return InboxEndpoint::handle(m_program.library, std::move(app), std::move(inbox), std::move(request));
    });
    // Both go to standard error (or the log file of a copy the bridge started): where it listens
    // is what a person starting the program from a terminal looks for first.
    if (const Result<> started = m_mcp->start(); !started)
        qCWarning(lcMCP, "Merrowby MCP: couldn't start: %s", qUtf8Printable(started.error()));
    else
        qCInfo(lcMCP, "Merrowby MCP: agents reach Merrowby at http://127.0.0.1:%u/mcp", unsigned(m_mcp->port()));
}

void AppDelegate::startAppearance(QDBusConnection bus, ThemeStore& themes)
{
    if (m_appearance)
        return;
    m_appearance = std::make_unique<Appearance>(std::move(bus));
    m_windows.appearance = m_appearance.get();
    // A chosen theme sets the program's light or dark look; "system" gives the desktop's back.
    // The theme store outlives the delegate, so its hook holds the look weakly.
    ThemeStore::Hooks hooks;
    hooks.applyAppearance = [appearance =
                                 QPointer<Appearance>(m_appearance.get())](std::optional<Theme::Appearance> theme) {
        if (appearance)
            appearance->setOverride(theme ? std::optional(Theme::colorSchemeOf(*theme)) : std::nullopt);
    };
    themes.setHooks(std::move(hooks));
    themes.applyAppearance();
}

void AppDelegate::quit()
{
    if (m_quitting)
        return;
    m_quitting = true;
    // A later launch waits for this one to end rather than handing its links to it.
    if (m_instance)
        m_instance->setQuitting(true);
    if (!m_shell.screenRecording || !m_shell.screenRecording() || !m_shell.stopScreenRecordings) {
        finishQuit();
        return;
    }
    // A recorder that never comes back doesn't keep the program from ending.
    m_quitTimer = std::make_unique<BootClock::Timer>(quitWaitSeconds, [this] { finishQuit(); });
    stopRecordings(m_shell.stopScreenRecordings, [this] { finishQuit(); });
}

QCoro::Task<void> AppDelegate::stopRecordings(std::function<QCoro::Task<void>(QString)> stop,
                                              std::function<void()> then)
{
    try {
        co_await stop(QStringLiteral("quit"));
    } catch (const std::exception&) {
        // Whatever happened to the recording, the quit goes on.
    }
    then();
}

void AppDelegate::finishQuit()
{
    if (m_terminated)
        return;
    m_terminated = true;
    runLastSteps();
    if (terminate)
        terminate();
}

void AppDelegate::runLastSteps()
{
    DashboardWindow::rememberAtQuit();
    if (m_shell.rememberOpenSurfaces)
        m_shell.rememberOpenSurfaces();
    if (m_shell.cancelMicRecordings)
        m_shell.cancelMicRecordings();
    if (m_shell.restoreDock)
        m_shell.restoreDock();
}

} // namespace merrowby
