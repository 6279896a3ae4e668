// The action host of one run of a running app: the engine's services as this desktop gives
// them, narrowed for runs that answer a replayed send or synced values from another device.

#include "app/runtime/Logging.h"
#include "app/runtime/RunningActions.h"
#include "app/runtime/RunningApp.h"
#include "core/actions/ActionHost.h"
#include "core/actions/Jobs.h"
#include "core/async/ActionErrors.h"
#include "core/cards/LinkOpener.h"
#include "core/cards/Toasts.h"
#include "core/grants/PickedFiles.h"
#include "core/services/AuthService.h"
#include "core/services/AwakeService.h"
#include "core/services/CaptureService.h"
#include "core/services/ClipboardService.h"
#include "core/services/FeedbackService.h"
#include "core/services/FilePickerService.h"
#include "core/services/JobService.h"
#include "core/services/NotificationService.h"
#include "core/services/PersonalDataService.h"
#include "core/services/StateService.h"
#include "core/services/WindowService.h"
#include "core/shell/CardStacks.h"
#include "core/system/FileAccess.h"
#include "core/system/SystemSteps.h"

#include <QCoroFuture>
#include <QPromise>

namespace merrowby {

namespace {

// State writes and source refreshes reach the app while it lives; afterwards they do nothing.
class AppState final : public StateService {
public:
    AppState(QPointer<RunningApp> app, bool synced) : m_app(std::move(app)), m_synced(synced) {}

    QCoro::Task<void> set(QString key, JSONValue value) override
    {
        // Values that arrived from another device stay on this one.
        if (m_app)
            m_app->state().set(key, std::move(value), !m_synced);
        co_return;
    }

    QCoro::Task<void> refresh(QString source) override
    {
        if (m_app && m_app->sources().loop())
            co_await m_app->sources().loop()->runNow(source);
    }

private:
    QPointer<RunningApp> m_app;
    bool m_synced;
};

// A desktop that gave no notifier: showing one fails with its sentence.
class NoNotifications final : public NotificationService {
public:
    QCoro::Task<void> notify(QString, QString) override
    {
        throw ActionFailure(QStringLiteral("Notifications aren't available here"));
        co_return;
    }
};

// A replayed run posts, schedules and cancels nothing, and succeeds.
class QuietNotifications final : public NotificationService {
public:
    QCoro::Task<void> notify(QString, QString) override { co_return; }
    QCoro::Task<void> schedule(std::optional<QString>, QString, QString, QDateTime) override { co_return; }
    QCoro::Task<void> cancel(QString) override { co_return; }
};

// Runs for synced values or a replayed send reach no other device or app.
class NoSends final : public RelayService {
public:
    QCoro::Task<int> send(QString, JSONValue, std::optional<QString>, std::optional<QString>) override { co_return 0; }
    QCoro::Task<int> sendFile(QString, JSONValue, QString, std::optional<QString>, std::optional<QString>) override
    {
        co_return 0;
    }
    QCoro::Task<int> sendLocal(QString, QString, JSONValue, int, bool) override { co_return 0; }
    QCoro::Task<int> sendApp(QString, QString, JSONValue, std::optional<QString>, std::optional<QString>, int) override
    {
        co_return 0;
    }
};

// System controls through the desktop's backend. A change that can be undone becomes the app's
// last change; a replayed run changes nothing and asks for nothing.
class AppSystem final : public SystemService {
public:
    AppSystem(std::shared_ptr<SystemService> inner, QPointer<RunningApp> app, bool replay)
        : m_inner(std::move(inner)),
          m_app(std::move(app)),
          m_replay(replay)
    {}

    QCoro::Task<void> ask(SystemAccess access) override
    {
        if (m_replay)
            co_return;
        co_await m_inner->ask(access);
    }

    QCoro::Task<JSONValue> read(QString what) override { co_return co_await m_inner->read(std::move(what)); }

    QCoro::Task<SystemControls::Change> apply(QString step, JSONValue value) override
    {
        if (m_replay)
            co_return SystemControls::Change{std::move(step), JSONValue(), JSONValue(), std::nullopt, std::nullopt};
        co_return co_await m_inner->apply(std::move(step), std::move(value));
    }

    QCoro::Task<void> changed(SystemControls::Change change) override
    {
        if (m_app && change.canUndo())
            m_app->actions().noteSystemChange(change);
        co_await m_inner->changed(std::move(change));
    }

private:
    std::shared_ptr<SystemService> m_inner;
    QPointer<RunningApp> m_app;
    bool m_replay;
};

// The clipboard a replayed run reads but never writes again.
class ReadOnlyClipboard final : public ClipboardService {
public:
    explicit ReadOnlyClipboard(std::shared_ptr<ClipboardService> inner) : m_inner(std::move(inner)) {}
    QCoro::Task<void> write(ClipboardItem) override { co_return; }
    QCoro::Task<ClipboardSnapshot> read(QStringList kinds) override
    {
        co_return co_await m_inner->read(std::move(kinds));
    }

private:
    std::shared_ptr<ClipboardService> m_inner;
};

// Links open on the desktop, each through the one check of an app's links, whoever asks; a
// replayed run opens none again and shows no toast. The pop_out step shows, hides or toggles the
// app's pop-out window; open_card and close_card push and pop the app's card screens. Questions go to the desktop's
// question panel and shares to the program's share menu; without them (and in a replayed run)
// they fail as the base does.
class DesktopWindows final : public WindowService {
public:
    using Opener = std::function<void(QUrl, std::function<void(bool)>)>;
    using Asker = std::function<QCoro::Task<std::optional<JSONValue>>(AskRequest, CancelToken run)>;
    using Sharer = std::function<QCoro::Task<bool>(ShareItem)>;

    DesktopWindows(GrantSubject app, Opener openURL, std::function<void(std::optional<bool>)> popOut, Asker ask,
                   Sharer share, bool replay)
        : m_app(std::move(app)),
          m_open(std::move(openURL)),
          m_popOut(std::move(popOut)),
          m_ask(std::move(ask)),
          m_share(std::move(share)),
          m_replay(replay)
    {}

    QCoro::Task<bool> share(ShareItem item) override
    {
        if (!m_share)
            co_return co_await WindowService::share(std::move(item));
        co_return co_await m_share(std::move(item));
    }

    QCoro::Task<std::optional<JSONValue>> ask(AskRequest request, CancelToken cancel) override
    {
        if (!m_ask)
            co_return co_await WindowService::ask(std::move(request), std::move(cancel));
        co_return co_await m_ask(std::move(request), std::move(cancel));
    }

    QCoro::Task<void> open(QUrl url) override
    {
        // Encoded, so the link checked is the address the opener is handed.
        QUrl passed = LinkOpener::check(m_app, url.toString(QUrl::FullyEncoded));
        if (m_replay)
            co_return;
        if (!m_open) {
            co_await WindowService::open(std::move(passed));
            co_return;
        }
        // The step waits for the desktop's word, so a link nothing opened fails it.
        auto answer = std::make_shared<QPromise<bool>>();
        answer->start();
        QFuture<bool> opened = answer->future();
        m_open(passed, [answer](bool result) {
            answer->addResult(result);
            answer->finish();
        });
        if (!co_await opened)
            throw ActionFailure(QStringLiteral("The desktop couldn't open the link"));
    }

    // Over every card of the app that shows toasts: the tray's panel and the pop-out.
    QCoro::Task<void> toast(ToastNote note) override
    {
        if (!m_replay)
            Toasts::shared().show(note, m_app.app);
        co_return;
    }

    QCoro::Task<void> popOut(std::optional<bool> open) override
    {
        if (m_popOut)
            m_popOut(open);
        co_return;
    }

    // On the app's one card stack, which every surface that draws the app's card follows; a
    // replayed run changes no screen.
    QCoro::Task<void> openCard(CardScreen screen) override
    {
        if (!m_replay)
            CardStacks::shared().open(screen, m_app.app);
        co_return;
    }

    QCoro::Task<void> closeCard() override
    {
        if (!m_replay)
            CardStacks::shared().close(m_app.app);
        co_return;
    }

private:
    GrantSubject m_app;
    Opener m_open;
    std::function<void(std::optional<bool>)> m_popOut;
    Asker m_ask;
    Sharer m_share;
    bool m_replay;
};

// A replayed run asks nobody: the owner check is declined.
class NoAsking final : public AuthService {
public:
    QCoro::Task<bool> confirm(QString) override { co_return false; }
};

class StayAsleep final : public AwakeService {
public:
    QCoro::Task<void> keep(std::optional<AwakeRequest>) override { co_return; }
};

class NoReminders final : public PersonalDataService {
public:
    QCoro::Task<JSONValue> addReminder(JSONValue) override { co_return JSONValue(); }
    QCoro::Task<void> completeReminder(JSONValue) override { co_return; }
};

// The desktop's calendars and reminders and its location, two services behind the one
// interface a host holds.
class CalendarsAndLocation final : public PersonalDataService {
public:
    CalendarsAndLocation(std::shared_ptr<PersonalDataService> calendars, std::shared_ptr<PersonalDataService> location)
        : m_calendars(std::move(calendars)),
          m_location(std::move(location))
    {}
    QCoro::Task<JSONValue> events(JSONValue query, QDateTime now) override
    {
        return m_calendars->events(std::move(query), std::move(now));
    }
    QCoro::Task<JSONValue> reminders(JSONValue query) override { return m_calendars->reminders(std::move(query)); }
    QCoro::Task<JSONValue> addReminder(JSONValue reminder) override
    {
        return m_calendars->addReminder(std::move(reminder));
    }
    QCoro::Task<void> completeReminder(JSONValue reminder) override
    {
        return m_calendars->completeReminder(std::move(reminder));
    }
    QCoro::Task<JSONValue> locate(QString accuracy, CancelToken cancel) override
    {
        return m_location->locate(std::move(accuracy), std::move(cancel));
    }

private:
    std::shared_ptr<PersonalDataService> m_calendars;
    std::shared_ptr<PersonalDataService> m_location;
};

QString recordingRefusal()
{
    return QStringLiteral("A screen recording from another device starts only from a send that just arrived, not a "
                          "replayed one or synced values");
}

// The desktop's screen (screenshots, picture readings, screen recording) and its devices
// (microphone, camera and its code scans, speech to text), two services behind the one a host
// holds.
class ScreenAndDevices final : public CaptureService {
public:
    ScreenAndDevices(std::shared_ptr<CaptureService> screen, std::shared_ptr<CaptureService> devices)
        : m_screen(std::move(screen)),
          m_devices(std::move(devices))
    {}
    QCoro::Task<std::optional<JSONValue>> scanCode(QStringList types) override
    {
        return m_devices->scanCode(std::move(types));
    }
    QCoro::Task<std::optional<QByteArray>> takePhoto(CameraRequest request) override
    {
        return m_devices->takePhoto(std::move(request));
    }
    QCoro::Task<std::optional<QString>> recordVideo(CameraRequest request) override
    {
        return m_devices->recordVideo(std::move(request));
    }
    QCoro::Task<bool> startScreenRecording(ScreenRecordRequest request) override
    {
        return m_screen->startScreenRecording(std::move(request));
    }
    QCoro::Task<std::optional<JSONValue>> stopScreenRecording() override { return m_screen->stopScreenRecording(); }
    QCoro::Task<std::optional<std::vector<QByteArray>>> pickPhotos(PhotoPickRequest request) override
    {
        return m_devices->pickPhotos(std::move(request));
    }
    QCoro::Task<QString> captureScreen(QString mode, QString folder) override
    {
        return m_screen->captureScreen(std::move(mode), std::move(folder));
    }
    QCoro::Task<QString> readText(QString path) override { return m_screen->readText(std::move(path)); }
    QCoro::Task<JSONValue> readCodes(QString path) override { return m_screen->readCodes(std::move(path)); }
    QCoro::Task<void> startMicrophone(QString app, QString folder, double maxSeconds) override
    {
        return m_devices->startMicrophone(std::move(app), std::move(folder), maxSeconds);
    }
    QCoro::Task<JSONValue> stopMicrophone(QString app) override { return m_devices->stopMicrophone(std::move(app)); }
    QCoro::Task<JSONValue> transcribe(QString file, std::optional<QString> language) override
    {
        return m_devices->transcribe(std::move(file), std::move(language));
    }

private:
    std::shared_ptr<CaptureService> m_screen;
    std::shared_ptr<CaptureService> m_devices;
};

// Everything of the desktop's capture but starting a screen recording.
class NoRecording final : public CaptureService {
public:
    explicit NoRecording(std::shared_ptr<CaptureService> capture) : m_capture(std::move(capture)) {}
    QCoro::Task<bool> startScreenRecording(ScreenRecordRequest) override
    {
        throw ActionFailure(recordingRefusal());
        co_return false;
    }
    QCoro::Task<std::optional<JSONValue>> stopScreenRecording() override { return m_capture->stopScreenRecording(); }
    QCoro::Task<std::optional<JSONValue>> scanCode(QStringList types) override
    {
        return m_capture->scanCode(std::move(types));
    }
    QCoro::Task<QString> captureScreen(QString mode, QString folder) override
    {
        return m_capture->captureScreen(std::move(mode), std::move(folder));
    }
    QCoro::Task<QString> readText(QString path) override { return m_capture->readText(std::move(path)); }
    QCoro::Task<JSONValue> readCodes(QString path) override { return m_capture->readCodes(std::move(path)); }

private:
    std::shared_ptr<CaptureService> m_capture;
};

// The document's name when it is a text, else the app's id.
QString displayName(const RunningApp& app)
{
    const JSONValue* name =
        app.document().objectValue() ? app.document().objectValue()->find(QStringLiteral("name")) : nullptr;
    return name && name->stringValue() ? *name->stringValue() : app.id();
}

// The question closes unanswered when the app stops or when the run that asks is stopped (its
// time budget, a job cancelled), whichever comes first; another run's end leaves it open.
QCoro::Task<std::optional<JSONValue>>
askUntilStopped(std::function<QCoro::Task<std::optional<JSONValue>>(QString, AskRequest, CancelToken)> show,
                QString name, AskRequest question, CancelToken appStops, CancelToken run)
{
    const CancelToken closes = appStops.child();
    const CancelToken::Registration stopping = run.onCancel([closes] { closes.cancel(); });
    co_return co_await show(std::move(name), std::move(question), closes);
}

// Stops another job of the same app.
class AppJobs final : public JobService {
public:
    explicit AppJobs(QString app) : m_app(std::move(app)) {}
    QCoro::Task<bool> cancel(QString action) override { co_return Jobs::shared().cancel(m_app, action); }

private:
    QString m_app;
};

} // namespace

void RunningActions::noteSystemChange(const SystemControls::Change& change)
{
    if (m_lastSystemChange == change)
        return;
    m_lastSystemChange = change;
    Q_EMIT lastSystemChangeChanged();
}

void RunningActions::undoLastSystemChange()
{
    // An app that can't run keeps the change on offer until it can.
    if (!m_lastSystemChange || !canRun())
        return;
    SystemControls::Change change = std::move(*m_lastSystemChange);
    m_lastSystemChange.reset();
    Q_EMIT lastSystemChangeChanged();
    undoSystemChange(std::move(change), m_app.environment().subject(Origin::user()));
}

QCoro::Task<void> RunningActions::undoSystemChange(SystemControls::Change change, GrantSubject subject)
{
    // Straight to the backend: putting a change back offers no undo of its own.
    const RuntimeServices& services = m_app.services();
    std::shared_ptr<SystemService> system = services.system ? services.system : std::make_shared<SystemService>();
    const std::function<void(QString, QString)> alert = services.alert;
    const QString app = m_app.id();
    bool failed = false;
    QString failure;
    try {
        // Named, not a temporary in the awaited expression: GCC 12 destroys those twice.
        QCoro::Task<SystemControls::Change> undoing =
            SystemControls::undo(std::move(change), std::move(subject), std::move(system));
        co_await std::move(undoing);
    } catch (const std::exception& error) {
        failed = true;
        failure = messageOf(error);
    }
    if (!failed)
        co_return;
    qCWarning(lcRuntime) << "Couldn't undo a system change of" << app << failure;
    if (alert)
        alert(QStringLiteral("Couldn't undo"), failure);
}

std::shared_ptr<ActionHost> RunningActions::host(const Origin& via, bool replay, int hops, bool synced)
{
    const QPointer<RunningApp> self(&m_app);
    const RuntimeServices& services = m_app.services();
    const RunningEnvironment& environment = m_app.environment();
    const QString& id = m_app.id();
    std::shared_ptr<NotificationService> notifications;
    if (replay)
        notifications = std::make_shared<QuietNotifications>();
    else if (services.notifications)
        notifications = services.notifications(id, synced);
    if (!notifications)
        notifications = std::make_shared<NoNotifications>();

    auto host = std::make_shared<ActionHost>(m_app.document(), environment.subject(via), environment.scope(),
                                             std::make_shared<AppState>(self, synced), std::move(notifications),
                                             services.session, environment.scriptsFolder());
    host->files = environment.fileAccess();
    host->appFolder = environment.appFolder();
    // Each app draws and records into folders of its own.
    if (const std::optional<StoreFiles>& store = m_app.store()) {
        host->drawingsFolder = store->drawingsFolder(id);
        host->recordings = store->tmpFolder(id);
    }
    host->keepsKeys = false;
    host->hops = hops;
    // Sends route by this device's id and name the user's other devices as the relay knows them.
    host->deviceID = thisDeviceID(services);
    host->devices = services.devices ? services.devices() : std::vector<Relay::Device>();
    host->picked = services.picked ? services.picked : PickedFiles::shared();
    if (const std::optional<StoreFiles>& store = m_app.store())
        host->protectedFolders = store->protectedFolders();
    // A replayed run never opens a chooser: it keeps the base, which fails.
    if (services.filePicker && !replay)
        host->filePicker = services.filePicker;
    host->signInTokens = services.signInTokens;
    host->jobs = std::make_shared<AppJobs>(id);
    host->system = std::make_shared<AppSystem>(services.system ? services.system : std::make_shared<SystemService>(),
                                               self, replay);
    if (services.clipboard)
        host->clipboard = replay ? std::make_shared<ReadOnlyClipboard>(services.clipboard) : services.clipboard;
    else if (replay)
        host->clipboard = std::make_shared<ReadOnlyClipboard>(host->clipboard);
    // Only an installed app has a pop-out; an example preview has none.
    std::function<void(std::optional<bool>)> popOut;
    if (services.popOut && m_app.store())
        popOut = [self, show = services.popOut](std::optional<bool> open) {
            if (self)
                show(*self, open);
        };
    // Asked under the app's name, so the panel says whose question it is; a replayed run asks
    // nobody.
    DesktopWindows::Asker ask;
    if (services.question && !replay)
        ask = [show = services.question, name = displayName(m_app), closes = m_questionsClose](AskRequest question,
                                                                                               CancelToken run) {
            return askUntilStopped(show, name, std::move(question), closes, std::move(run));
        };
    host->windows = std::make_shared<DesktopWindows>(host->grants, services.openURL, std::move(popOut), std::move(ask),
                                                     replay ? DesktopWindows::Sharer() : services.share, replay);
    host->notch = services.notch && m_app.store() ? services.notch(m_app) : nullptr;
    if (services.relay)
        host->relay = services.relay(id);
    if (services.feedback)
        host->feedback = services.feedback;
    if (services.awake)
        host->awake = services.awake(id, displayName(m_app));
    // Asked under the app's name, so the person knows whose action wants it.
    if (services.auth)
        host->auth = services.auth(id, displayName(m_app));
    // The desktop's screenshots and picture readings, and its microphone, camera and speech.
    if (services.screen || services.capture)
        host->capture =
            std::make_shared<ScreenAndDevices>(services.screen ? services.screen(id, host->recordings) : host->capture,
                                               services.capture ? services.capture : host->capture);
    // The calendar store's reminders and where the device is; a replayed run keeps its
    // NoReminders below.
    if (services.intelligence)
        host->intelligence = services.intelligence;
    if (services.personal || services.location)
        host->personal = std::make_shared<CalendarsAndLocation>(services.personal ? services.personal : host->personal,
                                                                services.location ? services.location : host->personal);

    if (synced || replay) {
        host->relay = std::make_shared<NoSends>();
        host->capture = std::make_shared<NoRecording>(host->capture);
    }
    if (replay) {
        host->auth = std::make_shared<NoAsking>();
        host->awake = std::make_shared<StayAsleep>();
        host->personal = std::make_shared<NoReminders>();
    }
    return host;
}

} // namespace merrowby
