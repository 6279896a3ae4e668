#include "app/launch/ServiceComposition.h"

#include "app/capture/DesktopLocation.h"
#include "app/capture/DesktopScreen.h"
#include "app/capture/Microphone.h"
#include "app/capture/ScreenRecorder.h"
#include "app/capturewindows/AreaPicker.h"
#include "app/capturewindows/DeviceCapture.h"
#include "app/clipboard/ClipboardWatch.h"
#include "app/files/FileChooser.h"
#include "app/inbox/LocalSends.h"
#include "app/intelligence/Apertium.h"
#include "app/intelligence/LocalIntelligence.h"
#include "app/launch/LaunchDirectory_p.h"
#include "app/launch/LaunchDisplay_p.h"
#include "app/launch/ShellOperations.h"
#include "app/library/Library.h"
#include "app/library/LibraryGrants.h"
#include "app/library/LibraryReviews.h"
#include "app/library/LibrarySync.h"
#include "app/library/Logging.h"
#include "app/notify/Notifier.h"
#include "app/offers/DeviceOffersReceive.h"
#include "app/personal/EvolutionCalendars.h"
#include "app/program/Program.h"
#include "app/relay/RelayClient.h"
#include "app/relay/RelayDeviceSends.h"
#include "app/relay/RelayStateSync.h"
#include "app/runtime/AppClock.h"
#include "app/runtime/AppSandbox.h"
#include "app/runtime/SourceLoop.h"
#include "app/signin/OAuthSignIn.h"
#include "app/system/DesktopFeedback.h"
#include "app/system/DesktopOpener.h"
#include "app/system/KeepAwake.h"
#include "app/system/LinuxSystem.h"
#include "app/system/PasswordCheck.h"
#include "app/windows/AppCardHost.h"
#include "app/windows/AppExport.h"
#include "app/windows/AskPrompt.h"
#include "app/windows/DeviceOffers.h"
#include "app/windows/NotchPanel.h"
#include "app/windows/OwnerPanel.h"
#include "app/windows/QuestionPanel.h"
#include "app/windows/SharePicker.h"
#include "app/windows/SourceWindow.h"
#include "app/windows/WindowContext.h"
#include "app/windows/WindowFocus.h"
#include "core/async/ActionErrors.h"
#include "core/grants/PickedFiles.h"
#include "core/network/HTTPSession.h"
#include "core/network/OAuth.h"
#include "core/network/Secrets.h"
#include "core/process/Sandbox.h"
#include "core/services/AuthService.h"
#include "core/services/ClipboardService.h"
#include "core/services/NotchService.h"
#include "core/shell/ThemeStore.h"

#include <QDBusConnection>
#include <QObject>
#include <QPointer>

namespace merrowby {

namespace {

// A link that the app's opener let through goes to the desktop's own handler; one it can't open
// is logged by its scheme and host only (the rest may carry what the app put in it), and the
// caller hears of it.
void openOnDesktop(QUrl url, std::function<void(bool opened)> done)
{
    const QString where = url.scheme() + QStringLiteral(":") + url.host();
    DesktopOpener::open(url, [where, done = std::move(done)](bool opened) {
        if (!opened)
            qCWarning(lcLibrary).noquote() << "Merrowby: the desktop couldn't open a link to" << where;
        if (done)
            done(opened);
    });
}

// Without a screen nobody can answer: every question is declined, every ask and share step fails
// with its sentence, and alerts are logged.
QCoro::Task<bool> declined(QString, QString, QString)
{
    co_return false;
}

QCoro::Task<bool> declinedRun(QString)
{
    co_return false;
}

QCoro::Task<std::optional<JSONValue>> noQuestions(QString, AskRequest, CancelToken)
{
    throw ActionFailure(QStringLiteral("Questions can't be asked here"));
    co_return std::nullopt;
}

QCoro::Task<bool> noSharing(ShareItem)
{
    throw ActionFailure(QStringLiteral("Sharing isn't available here"));
    co_return false;
}

// Nobody can put a finger on the reader or type a password where nothing is shown.
class NoOwnerCheck final : public AuthService {
public:
    QCoro::Task<bool> confirm(QString) override
    {
        throw ActionFailure(QStringLiteral("The fingerprint or password check can only ask while Merrowby is open on a "
                                           "screen, so this action can't run now"));
        co_return false;
    }
};

void logAlert(QString title, QString text)
{
    qCWarning(lcLibrary, "Merrowby: %s: %s", qPrintable(title), qPrintable(text));
}

} // namespace

ServiceComposition::ServiceComposition(Parts parts)
    : m_parts(std::move(parts)),
      m_location(std::make_shared<DesktopLocation>()),
      m_watch(std::make_unique<QObject>())
{
    QObject::connect(&m_parts.relay, &RelayClient::devicesChanged, m_watch.get(),
                     [this] { m_devicesChanged.notify(); });
}

ServiceComposition::~ServiceComposition() = default;

RuntimeServices ServiceComposition::compose(AppCardServices& cards)
{
    RuntimeServices services;
    composeAppServices(services);
    composeQuestions(services);
    composeDevices(services);
    composeCardActions(cards);
    composeRecordingPills(cards);
    composeWindowAsks();
    return services;
}

void ServiceComposition::composeAppServices(RuntimeServices& services)
{
    services.session = std::make_shared<HTTPSession>();
    services.system = LinuxSystem::live();
    services.picked = PickedFiles::shared();
    services.filePicker = std::make_shared<PortalFilePicker>();
    services.sandboxChooser = &SandboxChooser::shared();
    services.secrets = Secrets::keychain();
    services.signInTokens = OAuth::keychain();
    Notifier* notifier = &m_parts.notifier;
    services.notifications = [notifier](QString app, bool keepDue) { return notifier->service(app, keepDue); };
    // The clipboard can be read and written only where Qt draws on a display; elsewhere its steps
    // say there is none.
    ClipboardWatch* clipboard = m_parts.clipboard;
    services.clipboard = clipboard ? clipboard->stepService() : std::make_shared<ClipboardService>();
    services.makeSources = [clipboard](RunningApp& app) { return makeSourceLoop(app, clipboard); };
    services.makeTimers = [](RunningApp& app) { return makeAppClock(app); };
    services.popOut = m_parts.popOut;
    // Sends to other apps here go through their inboxes; sends to other devices through the
    // relay client.
    Program& program = m_parts.program;
    const QPointer<RelayClient> relay(&m_parts.relay);
    services.relay = [&program, relay](const QString& app) {
        return std::make_shared<LocalSends>(program, app,
                                            relay ? std::make_shared<RelayDeviceSends>(relay.data(), app) : nullptr);
    };
    services.stateSync = relayStateSync(&m_parts.relay, [library = m_parts.library](const QString& id) {
        Library* apps = library();
        return apps ? apps->app(id) : nullptr;
    });
    // Devices sources list the user's other devices and run again when that list changes.
    services.devices = [relay] { return relay ? relay->otherDevices() : std::vector<Relay::Device>(); };
    services.devicesChanged = [this](std::function<void()> handler) {
        return m_devicesChanged.add(std::move(handler));
    };
    services.openURL = &openOnDesktop;
    // Calendars and reminders through the session's Evolution Data Server.
    services.personal = EvolutionCalendars::shared();
}

void ServiceComposition::composeQuestions(RuntimeServices& services)
{
    // Where someone can answer, a run's confirmation, the full-access question, the app's alerts
    // and its ask steps open a panel.
    if (!LaunchDisplay::hasDisplay()) {
        services.confirm = &declinedRun;
        services.ask = &declined;
        services.alert = &logAlert;
        services.question = &noQuestions;
        services.share = &noSharing;
        services.auth = [](const QString&, const QString&) { return std::make_shared<NoOwnerCheck>(); };
        return;
    }
    WindowContext& windows = m_parts.windows;
    services.confirm = [&windows](QString message) -> QCoro::Task<bool> {
        const JSONValue answer = co_await QuestionPanel::ask(
            QuestionPanel::confirmation(message, QString(), QStringLiteral("OK")), QStringLiteral("Merrowby"),
            windows.appearance, {}, windows.beforePanelActivates);
        co_return answer["button"].stringValue() == QStringLiteral("confirm");
    };
    services.ask = [&windows](QString title, QString text, QString accept) -> QCoro::Task<bool> {
        const JSONValue answer =
            co_await QuestionPanel::ask(QuestionPanel::confirmation(title, text, accept), QStringLiteral("Merrowby"),
                                        windows.appearance, {}, windows.beforePanelActivates);
        co_return answer["button"].stringValue() == QStringLiteral("confirm");
    };
    services.alert = [&windows](QString title, QString text) {
        (void)QuestionPanel::ask(QuestionPanel::notice(title, text), QStringLiteral("Merrowby"), windows.appearance, {},
                                 windows.beforePanelActivates);
    };
    // An ask step's question, in the same panel under the app's name.
    services.question = [&windows](QString app, AskRequest question, CancelToken closes) {
        return AskPrompt::ask(std::move(app), std::move(question), windows.appearance, std::move(closes),
                              windows.beforePanelActivates);
    };
    // A share step's item, in the program's own menu at the pointer; a copy goes through the
    // clipboard the steps write.
    services.share = [clipboard = services.clipboard](ShareItem item) {
        return SharePicker::share(std::move(item), clipboard);
    };
    // A confirm that asks whether it's the device's owner: the finger on fprintd's reader on
    // the system bus, else the user's own password, in the program's panel under the app's name.
    services.auth = [&windows](const QString&, const QString& name) {
        return OwnerPanel::service(name, OwnerPanel::Checks{QDBusConnection::systemBus(), PasswordCheck::currentUser()},
                                   windows.appearance, windows.beforePanelActivates);
    };
}

void ServiceComposition::composeDevices(RuntimeServices& services)
{
    // Apps' alerts at the notch's panel; where it can't show, the app has no notch and its notch
    // steps become notifications.
    if (LaunchDisplay::hasDisplay() && NotchPanel::available())
        services.notch = &NotchPanel::service;
    else
        services.notch = [](RunningApp&) { return std::shared_ptr<NotchService>(); };
    KeepAwake* keepAwake = &m_parts.keepAwake;
    services.awake = [keepAwake](const QString& app, const QString& name) { return keepAwake->service(app, name); };
    services.feedback = m_parts.feedback;
    // Screenshots and the pictures' text and codes, regions and areas dragged on the area
    // picker; where the device is.
    services.screen = [this](const QString& app, const std::optional<QString>& recordings) {
        std::shared_ptr<DesktopScreen>& screen = m_screens[app];
        if (!screen)
            screen = std::make_shared<DesktopScreen>(app, recordings, &AreaPicker::pick);
        return std::static_pointer_cast<CaptureService>(screen);
    };
    services.location = m_location;
    // The microphone, the camera and speech to text of this desktop.
    services.capture = std::make_shared<DeviceCapture>();
    // The local model server chosen in Settings, and Apertium's translations.
    services.intelligence = std::make_shared<LocalIntelligence>(userSettingsPath(), Apertium::dataFolder());
}

void ServiceComposition::composeCardActions(AppCardServices& cards)
{
    ShellOperations& shell = m_parts.shell;
    WindowContext& windows = m_parts.windows;
    Program& program = m_parts.program;
    RelayClient& relay = m_parts.relay;
    const std::function<Library*()> library = m_parts.library;
    // The card views' "Set up…" and "Settings…" open the setup sheet in front.
    cards.showSetup = [&shell](RunningApp& app) {
        if (shell.showSetup)
            shell.showSetup(app, true);
    };
    // "Show Source" in the ⋯ menu and the gallery's menu: the app's source viewer.
    cards.showSource = [&windows](RunningApp& app) { SourceWindow::show(app, windows); };
    // The ⋯ menu's "Keyboard Shortcuts"; "Change Keys…" opens the setup sheet, which holds the rows.
    cards.shortcutsMenu = m_parts.shortcutsMenu;
    // Cards that miss a sign-in show its notice; its buttons sign in in the browser.
    cards.signInNotice = [&program](RunningApp& app) {
        return OAuthSignIn::notice(app, program.library, program.showPanel).body();
    };
    // The cards' ⋯ menu switches full access and the senders; their notices' Review… buttons
    // open the change reviews. The library is made after this, so each looks it up when used (a
    // card shows only once it is there).
    cards.setTrusted = [library](RunningApp& app, bool on) {
        if (Library* apps = library())
            (void)apps->grants().setTrusted(app, on);
    };
    cards.setBlocked = [library](RunningApp& app, const QString& sender, bool blocked) {
        if (Library* apps = library())
            apps->grants().setBlocked(app.id(), sender, blocked);
    };
    cards.setSync = [library](RunningApp& app, bool on) { return library()->sync().setSync(app, on); };
    // "Add to My Other Devices…" in the ⋯ menu.
    cards.offerToOtherDevices = [library, &relay, &windows](RunningApp& app) {
        if (Library* apps = library())
            (void)DeviceOffers::offerToOtherDevices(app, *apps, offersRelay(relay), windows);
    };
    cards.reviewOutsideChange = [library](RunningApp& app) {
        if (Library* apps = library())
            (void)apps->reviews().reviewOutsideChange(app);
    };
    cards.reviewScriptChange = [library](RunningApp& app) {
        if (Library* apps = library())
            (void)apps->reviews().reviewScriptChange(app);
    };
    // The ⋯ menu's undo of an agent's update; each update applied without a question is told in
    // a desktop notice.
    cards.undoAgentUpdate = [&program](RunningApp& app) { (void)DeviceOffers::undoAgentUpdate(program, app); };
    // The ⋯ menu's sharing rows show while signed in to the site; its Directory row names the
    // app's status and submits it.
    cards.relayConnected = [&relay] { return relay.isConnected(); };
    cards.directory = [&relay](const QString& id) -> std::optional<AppLibraryFace::Directory> {
        const auto found = relay.directory.constFind(id);
        if (found == relay.directory.constEnd())
            return std::nullopt;
        const std::optional<QUrl> url = found->url ? std::optional<QUrl>(QUrl(*found->url)) : std::nullopt;
        return AppLibraryFace::Directory{found->label(), url};
    };
    cards.submitToDirectory = [&program, directory = m_parts.directory](RunningApp& app) {
        (void)DirectoryCards::submitToDirectory(program, directory, app.id());
    };
    // "Export…" and "Export as JSON…": the save chooser, then the bundle as the store holds it.
    cards.exportApp = [library, &windows](RunningApp& app, bool asJSON) {
        if (Library* apps = library())
            (void)AppExport::exportApp(*apps, app.id(), asJSON, AppExport::desktop(windows));
    };
}

void ServiceComposition::composeRecordingPills(AppCardServices& cards)
{
    // The header's recording pills: since when the app's microphone or screen records, drawn
    // again whenever a recording starts or ends.
    cards.micRecordingSince = [](const QString& id) -> std::optional<QDateTime> {
        const auto found = Recordings::shared().active().constFind(id);
        return found == Recordings::shared().active().constEnd() ? std::nullopt : std::optional<QDateTime>(*found);
    };
    cards.screenRecordingSince = [](const QString& id) -> std::optional<QDateTime> {
        const auto found = ScreenRecorder::shared().active().constFind(id);
        return found == ScreenRecorder::shared().active().constEnd() ? std::nullopt : std::optional<QDateTime>(*found);
    };
    QObject::connect(&Recordings::shared(), &Recordings::changed, m_watch.get(),
                     [this] { m_recordingsChanged.notify(); });
    QObject::connect(&ScreenRecorder::shared(), &ScreenRecorder::changed, m_watch.get(),
                     [this] { m_recordingsChanged.notify(); });
    cards.recordingsChanged = [this](std::function<void()> handler) {
        return m_recordingsChanged.add(std::move(handler));
    };
}

void ServiceComposition::composeWindowAsks()
{
    Program& program = m_parts.program;
    // An agent's request is confirmed in the question panel as the program's own question.
    program.confirmation = [](const QString& title, const QString& message, const QString& button) {
        return QuestionPanel::confirmation(title, message, button);
    };
    // The Directory's and the offers' questions hand the keyboard back once they close.
    program.handBack = &WindowFocus::handBack;
    // A sign-in's window waiting for the browser, drawn in the windows' look.
    program.showPanel = m_parts.windows.floatingPanels();
}

} // namespace merrowby
