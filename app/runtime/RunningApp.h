#pragma once

// The live object of one installed app, loaded from the store: its document, validation and
// store, the services the program gives it, and its parts, one per concern, each announcing its
// own changes: the state, the setup (settings, connections, sign-ins), the sources, the
// approval, the actions, the timers, what it shows, and the environment its runs get. The parts
// live as long as the app and reach each other through it.
//
// Everything here belongs to the main thread. Work the app or a part starts for itself holds
// the app through a QPointer and does nothing once it is gone.

#include "app/runtime/RunningActions.h"
#include "app/runtime/RunningApproval.h"
#include "app/runtime/RunningEnvironment.h"
#include "app/runtime/RunningLook.h"
#include "app/runtime/RunningSetup.h"
#include "app/runtime/RunningSources.h"
#include "app/runtime/RunningState.h"
#include "app/runtime/RunningSync.h"
#include "app/runtime/RunningTimers.h"
#include "core/base/Observers.h"
#include "core/catalogue/Issue.h"
#include "core/json/JSONValue.h"
#include "core/messaging/RelayDevices.h"
#include "core/network/Secrets.h"
#include "core/services/CaptureService.h"
#include "core/services/PersonalDataService.h"
#include "core/services/SystemService.h"
#include "core/services/WindowService.h"
#include "core/store/StoreFiles.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace merrowby {

class AuthService;
class AwakeService;
class CaptureService;
class ClipboardService;
class FeedbackService;
class NotchService;
class FilePickerService;
class HTTPSession;
class IntelligenceService;
class NotificationService;
class PersonalDataService;
class PickedFiles;
class RelayService;
class SandboxChoice;
class SandboxChooser;
class RunningApp;

// What the program gives every running app: the services of the desktop it runs on. An empty
// member makes what needs it fail or do nothing the way an absent service does.
struct RuntimeServices {
    std::shared_ptr<HTTPSession> session;          // the one session of the process
    std::shared_ptr<SystemService> system;         // system controls; none: the engine's base
    std::shared_ptr<ClipboardService> clipboard;   // clipboard steps; none: the engine's base
    std::shared_ptr<PickedFiles> picked;           // files picked or dropped, per app
    std::shared_ptr<FilePickerService> filePicker; // the pick step's chooser; none: the engine's base
    std::shared_ptr<SandboxChoice> sandbox;        // the program's sandbox decision, once made
    // Makes that decision when an app needs it first (SandboxChooser::shared() in the program);
    // it outlives every app. Neither: the app's sandboxed runs are refused.
    SandboxChooser* sandboxChooser = nullptr;
    std::optional<Secrets> secrets;      // connection keys; none: no key is stored
    std::optional<Secrets> signInTokens; // sign-in tokens by "<app>/<provider>"
    std::optional<QString> deviceID;     // this device's id with the relay
    // (app id, keep due notices on cancel): the app's notifications; none: the engine's base.
    std::function<std::shared_ptr<NotificationService>(QString app, bool keepDue)> notifications;
    // Asks the person to confirm a run (the message); none: every confirmation is declined.
    std::function<QCoro::Task<bool>(QString message)> confirm;
    // Tells the person something went wrong (message, informative text); none: it is logged only.
    std::function<void(QString message, QString detail)> alert;
    // Asks in a critical alert (title, informative text, the accepting button, with "Cancel"
    // beside it); true for the accepting button; none: every question is declined.
    std::function<QCoro::Task<bool>(QString title, QString text, QString accept)> ask;
    // Puts an ask step's question to the person (the app's name, the question, a token that
    // closes it unanswered once the app stops or the run that asks is stopped); the answer, none
    // when they gave up or nobody
    // answered in time. None: questions can't be asked here.
    std::function<QCoro::Task<std::optional<JSONValue>>(QString app, AskRequest question, CancelToken closes)> question;
    // Hands a share step's item to the person's choice of what to do with it; true when they chose
    // and it was done. None: sharing isn't available here.
    std::function<QCoro::Task<bool>(ShareItem item)> share;
    // (this app's id): where its runs send to other apps and devices; none: the engine's base.
    std::function<std::shared_ptr<RelayService>(const QString& app)> relay;
    // The user's other devices with the relay, and the notice that their list changed; none: a
    // devices source sees no other device and nothing runs it again.
    std::function<std::vector<Relay::Device>()> devices;
    std::function<Subscription(std::function<void()>)> devicesChanged;
    // Opens a link on the desktop (the launch gives DesktopOpener) and calls `opened`, if given,
    // once with whether it could; only links that passed the app's opener (LinkOpener) reach it.
    // None: links open nowhere.
    std::function<void(QUrl url, std::function<void(bool opened)> opened)> openURL;
    // Shows (true), hides (false) or toggles (none) the app's pop-out window; none: nothing.
    std::function<void(RunningApp& app, std::optional<bool> shown)> popOut;
    // The library's start-or-stop of an app after its sign-ins changed; none: nothing.
    std::function<void(RunningApp& app)> startOrStop;
    // (app id, its name): the keep-awake of the app's runs; none: the engine's base.
    std::function<std::shared_ptr<AwakeService>(const QString& app, const QString& name)> awake;
    // (app id, its name): the check that it's the device's owner before a run whose confirm asks
    // for it; none: the engine's base, which fails.
    std::function<std::shared_ptr<AuthService>(const QString& app, const QString& name)> auth;
    // Haptics, sounds and speech; none: the engine's base, which gives none.
    std::shared_ptr<FeedbackService> feedback;
    // The notch's alerts of this app; none where no notch shows (its alerts become notifications).
    std::function<std::shared_ptr<NotchService>(RunningApp& app)> notch;
    // Calendars and reminders (sources and steps); none: the engine's base, which has neither.
    std::shared_ptr<PersonalDataService> personal;
    // (app id, its recordings folder): the app's screenshots, picture readings and screen
    // recording; none: the engine's base.
    std::function<std::shared_ptr<CaptureService>(const QString& app, const std::optional<QString>& recordings)> screen;
    // Where the device is; none: the engine's base.
    std::shared_ptr<PersonalDataService> location;
    // The microphone, the camera and speech to text; none: the engine's base, which fails.
    std::shared_ptr<CaptureService> capture;
    // The local model and the translator; none: the engine's base, which has neither.
    std::shared_ptr<IntelligenceService> intelligence;
    // Synced state with the user's other devices; empty: it stays on this device.
    StateSyncLink stateSync;
    // Makes the app's source loop and timers; none: the app has neither.
    std::function<std::unique_ptr<AppSources>(RunningApp& app)> makeSources;
    std::function<std::unique_ptr<AppTimers>(RunningApp& app)> makeTimers;
    // How long a failure text stays shown, in seconds.
    double errorSeconds = 10;
};

// This device's id with the relay: the synced state's link's when it has one, else `deviceID`.
std::optional<QString> thisDeviceID(const RuntimeServices& services);

class RunningApp : public QObject {
    Q_OBJECT

public:
    // The app in folder `id` of the store; none when its "app.json" can't be read or isn't JSON.
    static std::unique_ptr<RunningApp> load(const QString& id, const StoreFiles& store, RuntimeServices services);

    // `seed` holds "state", "settings" and "meta" objects that stand in for the stored files
    // when there is no store (an example preview, which runs no actions).
    RunningApp(JSONValue document, ValidationResult validation, const JSONObject& seed, std::optional<StoreFiles> store,
               RuntimeServices services);
    ~RunningApp() override;

    const QString& id() const { return m_id; }
    const JSONValue& document() const { return m_document; }
    const ValidationResult& validation() const { return m_validation; }
    const std::optional<StoreFiles>& store() const { return m_store; }
    const RuntimeServices& services() const { return m_services; }

    RunningState& state() { return m_state; }
    const RunningState& state() const { return m_state; }
    RunningSetup& setup() { return m_setup; }
    const RunningSetup& setup() const { return m_setup; }
    RunningSources& sources() { return m_sources; }
    const RunningSources& sources() const { return m_sources; }
    RunningApproval& approval() { return m_approval; }
    const RunningApproval& approval() const { return m_approval; }
    RunningActions& actions() { return m_actions; }
    const RunningActions& actions() const { return m_actions; }
    RunningTimers& timers() { return m_timers; }
    const RunningTimers& timers() const { return m_timers; }
    RunningLook& look() { return m_look; }
    const RunningLook& look() const { return m_look; }
    const RunningEnvironment& environment() const { return m_environment; }
    RunningSync& sync() { return m_sync; }
    const RunningSync& sync() const { return m_sync; }

    // Starts the sources, timers and clock; stop ends them and releases the app's jobs.
    void start();
    void stop();
    bool isStarted() const { return m_started; }

private:
    QString m_id;
    JSONValue m_document;
    ValidationResult m_validation;
    std::optional<StoreFiles> m_store;
    RuntimeServices m_services;
    bool m_started = false;

    // In the order they load: the sources' memory is primed from the state.
    RunningState m_state;
    RunningSetup m_setup;
    RunningSources m_sources;
    RunningApproval m_approval;
    RunningActions m_actions;
    RunningTimers m_timers;
    RunningLook m_look;
    RunningEnvironment m_environment;
    RunningSync m_sync;
};
} // namespace merrowby
