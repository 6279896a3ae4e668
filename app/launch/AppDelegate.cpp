#include "app/launch/AppDelegate.h"

#include "app/agent/BundleInstall.h"
#include "app/capture/DesktopLocation.h"
#include "app/capture/DesktopScreen.h"
#include "app/capture/Microphone.h"
#include "app/capture/ScreenRecorder.h"
#include "app/capturewindows/CameraWindow.h"
#include "app/capturewindows/DeviceCapture.h"
#include "app/cardsources/GalleryCatalog.h"
#include "app/clipboard/ClipboardWatch.h"
#include "app/clipboard/QtPasteboard.h"
#include "app/inbox/InboxEndpoint.h"
#include "app/inbox/LocalSends.h"
#include "app/inbox/PortListeners.h"
#include "app/launch/LaunchDirectory_p.h"
#include "app/launch/SingleInstance.h"
#include "app/launch/Updates.h"
#include "app/library/CardActionIntent.h"
#include "app/library/CardDesktopApps.h"
#include "app/library/LibraryArchive.h"
#include "app/library/LibraryGrants.h"
#include "app/library/Logging.h"
#include "app/notify/Notifier.h"
#include "app/offers/DeviceOffersReceive.h"
#include "app/personal/EvolutionCalendars.h"
#include "app/relay/RelayClient.h"
#include "app/relay/RelayClientLink.h"
#include "app/relay/RelayDeviceSends.h"
#include "app/relay/RelaySharedApps.h"
#include "app/relay/RelayStateSync.h"
#include "app/runtime/AppClock.h"
#include "app/runtime/AppSandbox.h"
#include "app/runtime/CardSnapshot.h"
#include "app/runtime/SourceLoop.h"
#include "app/server/Logging.h"
#include "app/server/MCPServer.h"
#include "app/shortcuts/GlobalShortcuts.h"
#include "app/system/DesktopAppList.h"
#include "app/system/DesktopFeedback.h"
#include "app/system/DesktopOpener.h"
#include "app/system/KeepAwake.h"
#include "app/system/LinuxSystem.h"
#include "app/tray/MenuBarPopover.h"
#include "app/tray/RecordingTray.h"
#include "app/tray/RelayMenuStatus.h"
#include "app/tray/Tray.h"
#include "app/watch/DesktopWatches.h"
#include "app/watch/X11Desktop.h"
#include "app/widgets/WidgetFeed.h"
#include "app/widgets/WidgetRequests.h"
#include "app/windows/AppCardHost.h"
#include "app/windows/AppsWindow.h"
#include "app/windows/AskPrompt.h"
#include "app/windows/DashboardWindow.h"
#include "app/windows/DeviceOffers.h"
#include "app/windows/FloatingPanel.h"
#include "app/windows/NotchPanel.h"
#include "app/windows/PopOutPanel.h"
#include "app/windows/PopOuts.h"
#include "app/windows/PreviewWindow.h"
#include "app/windows/QuestionPanel.h"
#include "app/windows/SettingsWindow.h"
#include "app/windows/SourceWindow.h"
#include "app/windows/SyncAlerts.h"
#include "app/windows/WindowFocus.h"
#include "core/async/BootClock.h"
#include "core/cards/ViewMemory.h"
#include "core/grants/PickedFiles.h"
#include "core/messaging/BuildStamp.h"
#include "core/messaging/DeviceSyncRules.h"
#include "core/messaging/Inbox.h"
#include "core/network/HTTPSession.h"
#include "core/network/Secrets.h"
#include "core/platform/Platforms.h"
#include "core/process/Sandbox.h"
#include "core/shell/DockSettings.h"
#include "core/shell/ThemeStore.h"
#include "core/store/SyncedState.h"
#include "ui/desktop/Appearance.h"

#include <QDBusConnection>
#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QSettings>
#include <QSysInfo>
#include <QtGlobal>

#include <algorithm>
#include <utility>

namespace merrowby {

namespace {

// Whether the user put an offer off ("Not Now"): the relay's check then doesn't ask again.
QCoro::Task<bool> offerPutOff(Program& program, RelayClient& relay, AppOffers::Offer offer)
{
    co_return co_await DeviceOffers::receiveOffer(program, relay, std::move(offer)) == DeviceOffers::Received::Later;
}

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

// qGuiApp is a plain cast of the application object, so it is never null while there is one.
bool AppDelegate::drawsWindows()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

bool AppDelegate::hasDisplay()
{
    return drawsWindows() && QGuiApplication::platformName() != QStringLiteral("offscreen")
           && QGuiApplication::platformName() != QStringLiteral("minimal");
}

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
    m_location = std::make_shared<DesktopLocation>();
    const QString settingsPath = defaults.settingsPath;
    RelayClient::Services relay;
    relay.settingsPath = settingsPath;
    relay.eventsFolder = [this] { return m_library ? std::optional<QString>(m_store.eventsFolder()) : std::nullopt; };
    relay.openBrowser = [](const QUrl& page) { DesktopOpener::open(page, [](bool) {}); };
    relay.machine = RelayClient::hardwareUUID();
    relay.computerName = QSysInfo::machineHostName();
    m_relay = std::make_unique<RelayClient>(std::move(relay));
    QObject::connect(m_relay.get(), &RelayClient::devicesChanged, m_relay.get(), [this] { m_devicesChanged.notify(); });
    m_shell.finishRelaySignIn = [this](QString link) { return m_relay->finishSignIn(std::move(link)); };
    // Events from the user's other devices take the door every inbox event takes.
    m_relay->deliverEvent = [this](const InboxDelivery& delivery) -> std::optional<Refusal> {
        if (!m_library)
            return Refusal{503, QStringLiteral("The library isn't open")};
        return deliverToInbox(*m_library, delivery);
    };
    // A plain event without a sender came from outside the user's devices (a post to the inbox's
    // public address): only an inbox the app declares here takes one, never synced state's own.
    m_relay->acceptsOutside = [this](const QString& app, const QString& inbox) {
        const RunningApp* running = m_library ? m_library->app(app) : nullptr;
        if (!running || SyncedState::isInbox(inbox))
            return false;
        const std::vector<Inbox::Declared> declared = Inbox::inboxes(running->document(), Platforms::current());
        return std::any_of(declared.begin(), declared.end(),
                           [&](const Inbox::Declared& one) { return one.name == inbox; });
    };
    LibraryServices libraryServices;
    // The library's sync registrations and catch-ups go to the relay client; its publishes to
    // the app's own.
    libraryServices.relay =
        std::make_shared<RelayClientLink>(*m_relay, [](QPointer<RunningApp> app) -> QCoro::Task<void> {
            if (app)
                co_await app->sync().publishState();
        });
    // Synced state that arrives from the user's other devices goes to its app; what waited to be
    // sent goes out once the relay is connected again.
    setInboxRelay(
        {{}, {}, [](RunningApp& app, QString inbox, QByteArray payload, std::optional<QString> device, bool replay) {
             return app.sync().receiveState(std::move(inbox), std::move(payload), std::move(device), replay);
         }});
    QObject::connect(m_relay.get(), &RelayClient::connectedChanged, m_relay.get(), [this] {
        if (m_library && m_relay->isConnected())
            for (const std::shared_ptr<RunningApp>& app : m_library->apps())
                app->sync().schedulePublish();
    });
    // The agents' updates that can still be undone, as the card menus offer them.
    libraryServices.agentUpdates = &DeviceOffers::agentUpdates;
    // Sync to My Devices asks with the device-sync alerts where a person sees them; the device
    // library's pass follows every change to the apps, each relay cycle and each app added elsewhere.
    if (hasDisplay()) {
        libraryServices.confirmSyncOn = [this](RunningApp& app, QStringList inboxes) {
            return SyncAlerts::confirmSyncOn(app, std::move(inboxes), m_relay->encrypted(), m_windows);
        };
        libraryServices.confirmSyncOff = [this](RunningApp& app) { return SyncAlerts::confirmSyncOff(app, m_windows); };
        libraryServices.showSyncNotice = [this](QString text) {
            SyncAlerts::showSyncNotice(std::move(text), m_windows);
        };
    }
    m_sharedApps = std::make_unique<SharedApps>(*m_relay, [this] { return m_library.get(); });
    libraryServices.scheduleSharedSync = [this] {
        if (m_sharedApps)
            m_sharedApps->scheduleSync();
    };
    m_relay->syncSharedApps = [this] {
        if (m_sharedApps)
            (void)m_sharedApps->syncNow();
    };
    // The relay's jobs find the apps in the library and hand each waiting offer and Directory
    // request to the windows, one at a time; the Directory's flows and the cards on other
    // devices go through the client.
    m_relay->library = [this] { return m_library.get(); };
    // The Apps window's From Other Devices comes and goes with the sign-in.
    QObject::connect(m_relay.get(), &RelayClient::connectedChanged, m_relay.get(), [] {
        if (AppsWindow* window = AppsWindow::made())
            window->refresh();
    });
    m_directory = directoryServices(*m_relay, m_sharedApps.get(), [this] { return m_library.get(); });
    m_relay->receiveOffer = [this](AppOffers::Offer offer) {
        return offerPutOff(m_program, *m_relay, std::move(offer));
    };
    m_relay->answerSubmitRequest = [this](DirectorySubmit::Request request) {
        return DirectoryCards::answerSubmitRequest(m_program, m_directory, std::move(request));
    };
    // An archived app's launcher goes to the trash with it.
    libraryServices.removeCardApp = [](const QString& id) { CardDesktopApps::shared().remove(id); };
    // An app stopped, archived, reinstalled or removed loses its microphone recording.
    libraryServices.cancelMicRecordings = [](const QString& id) { Recordings::shared().cancel(id); };
    m_shell.cancelMicRecordings = [] { Recordings::shared().cancel(std::nullopt); };
    // A stopped app's screen recording is kept for its next stop step ("off"); an archived,
    // reinstalled or removed app's is deleted with its note.
    libraryServices.stopScreenRecording = [](const QString& id, const QString& reason) {
        ScreenRecorder::shared().stop(id, reason);
    };
    libraryServices.cancelScreenRecording = [](const QString& id, const QString& folder) {
        ScreenRecorder::shared().cancel(id, folder);
    };
    // The quit finishes a screen recording first and keeps it ("quit").
    m_shell.screenRecording = [] { return !ScreenRecorder::shared().active().isEmpty(); };
    m_shell.stopScreenRecordings = [](QString reason) {
        return ScreenRecorder::shared().stop(std::nullopt, std::move(reason));
    };
    // The program's own windows stay out of display recordings (they stay on the screen, so a
    // card's Stop still works); a camera bubble's pop-out is recorded.
    ScreenRecorder::shared().setMasks(
        [] { return ScreenRecorder::ownWindows(PopOutPanel::cameraBubbleWindowNumbers()); });
    m_library =
        std::make_unique<Library>(m_store, compose(m_windows.cards), std::move(libraryServices), std::move(defaults));
    // A reload (the keyring's key arriving, "Reload Apps"), an update or a removal changes the
    // objects the pop-outs show.
    QObject::connect(m_library.get(), &Library::appsChanged, m_library.get(), [this] { followLibrary(); });
    terminate = [] { QCoreApplication::quit(); };
    m_shell.openApp = [this](RunningApp& app) { openApp(app); };
    // Opened bundle files and install links go through the bundle install flow; the user's own
    // install hosts are read anew for every link.
    m_shell.installFromFile = [this](QString path) { return merrowby::installFromFile(m_program, std::move(path)); };
    m_shell.installFromLink = [this, settingsPath](QString link) {
        LinkDownload download;
        download.installHosts =
            QSettings(settingsPath, QSettings::IniFormat).value(QStringLiteral("installHosts")).toStringList();
        return merrowby::installFromLink(m_program, std::move(link), std::move(download));
    };
    m_shell.openPopOut = [this](RunningApp& app, bool activate) { openPopOut(app, activate); };
    m_shell.rememberOpenSurfaces = [this] { rememberPopOuts(); };
    m_shell.restoreDock = [] { DockSettings::shared().restoreMacDock(); };
    // The Directory's listings come from the relay's site through its session; Add goes through
    // the install links' flow.
    GalleryCatalog::Services catalog;
    catalog.site = [this] { return m_relay->site(); };
    catalog.send = [this](HTTPRequest request) { return m_relay->send(std::move(request)); };
    catalog.installFromLink = [this](QString link) { return m_shell.installFromLink(std::move(link)); };
    GalleryCatalog::shared().setServices(std::move(catalog));
}

AppDelegate::~AppDelegate()
{
    m_scratchSweep.cancel();
    // The shortcuts' handlers call this delegate: their keys are let go with it.
    stopFollowingSurfaces();
    // Its items hold apps of the library.
    m_recordingTray.reset();
    m_tray.reset();
    m_preview.reset();
    // What is taken down from here on no longer finds the library, nor the setup hook, which
    // refers to this delegate.
    m_program.library = nullptr;
    m_program.install.showSetup = nullptr;
    GalleryCatalog::shared().setServices({});
}

StoreFiles AppDelegate::defaultStore()
{
    return StoreFiles(StoreFiles::defaultRoot(), Integrity::keyring());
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
            m_widgetRequests->openLink = [this](const QUrl& link) { openURLs({link.toString()}); };
            m_widgetRequests->observe();
        }
    // With a device token stored, the relay's loop keeps the socket and catches up.
    m_relay->startLoop();
    keepCardLaunchersInStep();
    // Which desktop applications have windows, for the Apps window and the Dock panel.
    if (hasDisplay())
        DesktopAppList::shared().startWatching();
    sweepScratchApps();
    equipAgentTools();
    startMCPServer();
    // Linux gives no update framework: the updater stays off and the menu offers no check.
    Updates::shared().start();
    m_shell.openDashboard = [this] { openDashboard(true); };
    startDock();
    startTray();
    // The global shortcuts follow the library from now on (on X11, where keys can be grabbed).
    if (hasDisplay() && QGuiApplication::platformName() == QLatin1String("xcb"))
        followSurfaces();
    if (hasDisplay() && NotchPanel::available())
        NotchPanel::start(*m_library, m_windows, m_settingsPath);
    // The pop-outs that were open at the last quit come back, without taking the keyboard.
    restorePopOuts();
    // The Dashboard comes back when the last run left it open, without taking the keyboard.
    if (hasDisplay() && DashboardWindow::reopensAtLaunch(m_settingsPath))
        openDashboard(false);
    openWaitingLinks();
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
    m_library->shownElsewhere = [this](const RunningApp& app) { return isShownElsewhere(app); };
    DeviceOffers::notify = [notifier = QPointer<Notifier>(m_notifier.get())](QString app, QString title, QString body) {
        notice(notifier, std::move(app), std::move(title), std::move(body));
    };
    // The endpoint, the agent tools and the apps' sends find the library from here on.
    m_program.library = m_library.get();
}

DeviceOffersRelay AppDelegate::offersRelay()
{
    const QPointer<RelayClient> relay(m_relay.get());
    DeviceOffersRelay made;
    made.isConnected = [relay] { return relay && relay->isConnected(); };
    made.encrypted = [relay] { return relay && relay->encrypted(); };
    made.otherDeviceNames = [relay] { return relay ? relay->otherDeviceNames() : QStringList(); };
    made.refreshOtherDevices = [relay]() -> QCoro::Task<void> {
        if (relay)
            co_await relay->refreshOtherDevices();
    };
    made.offer = [relay](QString app, QString name, QByteArray bundle) -> QCoro::Task<std::int64_t> {
        if (!relay)
            throw Bundles::Failure(RelayClient::notConnectedText);
        co_return co_await relay->offerApp(std::move(app), std::move(name), std::move(bundle));
    };
    return made;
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
void AppDelegate::startTray()
{
    if (m_tray || !Tray::available())
        return;
    StatusMenuServices services;
    services.commands.quit = [this] { quit(); };
    services.commands.reloadApps = [this] { reloadApps(); };
    services.commands.showApps = [this] { showApps(); };
    services.commands.openDashboard = [this] { openDashboard(true); };
    services.commands.openPreview = [this] { showPreview(); };
    services.commands.setDockShown = [](bool shown) { DockSettings::shared().setShown(shown); };
    services.commands.openSettings = [this] { openSettings(SettingsWindow::Tab::General); };
    services.commands.showWelcome = [this] { showWelcome(); };
    if (Updates::Controller* updater = Updates::shared().controller())
        services.commands.checkForUpdates = [updater] {
            WindowFocus::countOwnActivation();
            updater->checkForUpdates();
        };
    services.dockShown = [] { return DockSettings::shared().shown(); };
    services.commands.showOrHideAllPopOuts = [this] { togglePopOuts(); };
    services.commands.arrangePopOutsAtEdge = [this] { arrangePopOuts(); };
    services.dashboardKeys = [this] { return GlobalShortcuts::dashboardShortcutKeys(*m_library, shortcutKeys()); };
    services.openPopOut = [this](RunningApp& app) { openPopOut(app, true); };
    services.buildLabel = [] { return BuildStamp::runningLabel(); };
    // The header shows the relay's connection and follows it.
    RelayMenuStatus::serve(services, *m_relay);
    m_tray = std::make_unique<Tray>(*m_library, std::move(services), m_windows);
    Tray* tray = m_tray.get();
    RelayMenuStatus::follow(*m_relay, tray, [tray] { tray->statusMenu().schedule(); });
    // While anything records, the tray shows it and offers to stop it.
    m_recordingTray = std::make_unique<RecordingTray>(
        Recordings::shared(), ScreenRecorder::shared(), [this](const QString& id) -> std::optional<QString> {
            const RunningApp* app = m_library ? m_library->app(id) : nullptr;
            if (!app)
                return std::nullopt;
            return RecordingIndicator::displayName(id, &app->document());
        });
    m_shell.openStatusItemPopover = [tray](RunningApp& app) { return tray->openStatusItemPopover(app); };
    m_shell.openStatusMenu = [tray](const QString& id) { tray->statusMenu().open(id); };
    // The pills' outline follows the desktop's contrast.
    if (Appearance* appearance = m_appearance.get()) {
        const auto contrast = [tray, appearance] { tray->setHighContrast(appearance->highContrast()); };
        contrast();
        QObject::connect(appearance, &Appearance::changed, tray, contrast);
    }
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

void AppDelegate::reloadApps()
{
    for (auto& [id, panel] : m_panels)
        panel->closeWindow();
    m_panels.clear();
    m_hiddenPopOuts.clear();
    m_library->reload();
}

} // namespace merrowby