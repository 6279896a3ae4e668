#pragma once

// The live object of one installed app: its document, state, settings, source statuses, grants
// and runtime memory, loaded from the store; the one way its actions are asked to run (checks,
// the running set, per-action failure texts, confirmations, coalesced field changes, links,
// drops and drags); the action host each run gets; and what the rest of the program derives
// from it (scope, grant subject, file access, folders, trust, setup and sign-in flags, card
// lookup, status, sources).
//
// Everything here belongs to the main thread. Observable fields announce a change through
// `changed`: a whole-value assignment only when the value differs, a change in place (one
// state key, one source's status, one action in `running` or `errors`) always. Work the object
// starts for itself holds it through a QPointer and does nothing once it is gone.

#include "core/async/BootClock.h"
#include "core/async/Cancellation.h"
#include "core/catalogue/Issue.h"
#include "core/expr/Scope.h"
#include "core/grants/GrantRecord.h"
#include "core/grants/Origin.h"
#include "core/json/JSONValue.h"
#include "core/network/RemotePicture.h"
#include "core/network/Secrets.h"
#include "core/platform/FileInput.h"
#include "core/services/SystemService.h"
#include "core/store/SourceMemory.h"
#include "core/store/StoreFiles.h"
#include "core/surfaces/Dragging.h"
#include "core/surfaces/MenubarStatus.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace merrowby {

struct ActionHost;
struct FileAccess;
class ClipboardService;
class HTTPSession;
class NotificationService;
class PickedFiles;
class RelayService;
class SandboxChoice;
class SandboxChooser;
struct SandboxSetup;
class RunningApp;

// What an app's sources do while it is started; the source loop implements it. The running app
// owns it and calls it on the main thread.
class AppSources {
public:
    virtual ~AppSources() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    // Runs the named source now; ends when that run has ended.
    virtual QCoro::Task<void> runNow(QString source) = 0;
    // A state change: plan the alarms again when an alarm wait is pending.
    virtual void replanAlarms() = 0;
    // The person saved the app's settings: what depends on them is read again.
    virtual void settingsChanged() {}
};

// The app's timers and live status clock; owned by the running app like its sources.
class AppTimers {
public:
    virtual ~AppTimers() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    // A state change: arm the timers again.
    virtual void schedule() = 0;
};

// What the program gives every running app: the services of the desktop it runs on. An empty
// member makes what needs it fail or do nothing the way an absent service does.
struct RuntimeServices {
    std::shared_ptr<HTTPSession> session;        // the one session of the process
    std::shared_ptr<SystemService> system;       // system controls; none: the engine's base
    std::shared_ptr<ClipboardService> clipboard; // clipboard steps; none: the engine's base
    std::shared_ptr<PickedFiles> picked;         // files picked or dropped, per app
    std::shared_ptr<SandboxChoice> sandbox;      // the program's sandbox decision, once made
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
    // (this app's id): where its runs send to other apps and devices; none: the engine's base.
    std::function<std::shared_ptr<RelayService>(const QString& app)> relay;
    // Opens a link on the desktop (the launch gives DesktopOpener); only links that passed the
    // app's opener (LinkOpener) reach it. None: links open nowhere.
    std::function<void(QUrl url)> openURL;
    // Shows (true), hides (false) or toggles (none) the app's pop-out window; none: nothing.
    std::function<void(RunningApp& app, std::optional<bool> shown)> popOut;
    // The library's start-or-stop of an app after its sign-ins changed; none: nothing.
    std::function<void(RunningApp& app)> startOrStop;
    // Makes the app's source loop and timers; none: the app has neither.
    std::function<std::unique_ptr<AppSources>(RunningApp& app)> makeSources;
    std::function<std::unique_ptr<AppTimers>(RunningApp& app)> makeTimers;
    // How long a failure text stays shown, in seconds.
    double errorSeconds = 10;
};

class RunningApp : public QObject {
    Q_OBJECT

public:
    // The observable fields.
    enum class Field {
        Grants,
        State,
        Settings,
        Meta,
        Running,
        Errors,
        LastSystemChange,
        CustomIcon,
        MissingSignIns,
        MissingConnections,
        StatusTick,
        ChangedFiles,
        ChangedOutside,
    };
    Q_ENUM(Field)

    // The answer of a run request.
    struct Outcome {
        bool ok = false;
        JSONValue value; // ok: the action's result
        QString message; // failed: one sentence

        static Outcome success(JSONValue value) { return {true, std::move(value), {}}; }
        static Outcome failure(QString message) { return {false, {}, std::move(message)}; }
    };

    // One request to run an action, with who asked.
    struct Request {
        QString action;
        JSONObject args;
        // The device origin widens what a run may do (a screen recording from afar), so only a
        // request whose sending device was authenticated as one of the person's own may carry
        // it; what comes from the loopback inbox endpoint or any other unauthenticated input
        // never does.
        Origin via = Origin::user();
        bool replay = false; // answers a send replayed from a stored request
        int hops = 0;        // app-to-app sends that led here
        bool synced = false; // answers synced values from another device
    };

    // The app in folder `id` of the store; none when its "app.json" can't be read or isn't JSON.
    static std::unique_ptr<RunningApp> load(const QString& id, const StoreFiles& store, RuntimeServices services);

    // `seed` holds "state", "settings" and "meta" objects that stand in for the stored files
    // when there is no store (an example preview, which runs no actions).
    RunningApp(JSONValue document, ValidationResult validation, const JSONObject& seed, std::optional<StoreFiles> store,
               RuntimeServices services);
    ~RunningApp() override;

    // ---- fields ----
    const QString& id() const { return m_id; }
    const JSONValue& document() const { return m_document; }
    const ValidationResult& validation() const { return m_validation; }
    const std::optional<StoreFiles>& store() const { return m_store; }
    const RuntimeServices& services() const { return m_services; }

    const std::optional<GrantRecord>& grants() const { return m_grants; }
    void setGrants(std::optional<GrantRecord> grants);
    const JSONObject& state() const { return m_state; }
    void setWholeState(JSONObject state);
    const JSONObject& settings() const { return m_settings; }
    void setSettings(JSONObject settings);
    // Settings an agent chose: a folder, storage or file setting that would name another place
    // waits for the person (pendingFolders); the rest apply at once. Gives the keys that wait.
    QStringList setSettingsFromAgent(const JSONObject& settings);
    const JSONObject& pendingFolders() const { return m_pendingFolders; }
    // The person's answer on the folders that wait: confirmed, they apply; else they go.
    void settlePendingFolders(bool confirmed);
    const JSONObject& meta() const { return m_meta; }
    const QSet<QString>& running() const { return m_running; }
    const QHash<QString, QString>& errors() const { return m_errors; }
    const std::optional<SystemControls::Change>& lastSystemChange() const { return m_lastSystemChange; }
    const QImage& customIcon() const { return m_customIcon; }
    const QStringList& missingSignIns() const { return m_missingSignIns; }
    const QStringList& missingConnections() const { return m_missingConnections; }
    // The carried files that differ from the approved ones, and the protected files changed
    // outside the program since approval; `refreshChanges` recomputes both.
    const QStringList& changedFiles() const { return m_changedFiles; }
    const QStringList& changedOutside() const { return m_changedOutside; }
    void refreshChanges();
    bool liveStatus() const { return m_liveStatus; }
    qint64 statusTick() const { return m_statusTick; }
    void advanceStatusTick();
    bool timersOn() const { return m_timersOn; }

    // The runtime memory; `saveMemory` writes it.
    SourceMemory& memory() { return m_memory; }
    const SourceMemory& memory() const { return m_memory; }
    // The source loop and timers; none when the program gave no maker.
    AppSources* sources() const { return m_sources.get(); }
    AppTimers* timers() const { return m_timers.get(); }

    // Starts the sources, timers and clock; stop ends them and releases the app's jobs.
    void start();
    void stop();
    bool isStarted() const { return m_started; }

    // ---- state, sources and memory ----
    // Sets one top-level state key, writes the state file, arms the timers and plans the alarms
    // again; always announces.
    void setState(const QString& key, JSONValue value, bool publish = true);
    // A card's write: the value placed at the path inside the key's value.
    void setStateAt(const QString& key, const QStringList& path, JSONValue value);
    // The root with the value placed at the path; objects are made along the way.
    static JSONValue setting(JSONValue value, const QStringList& path, const JSONValue& root);
    // Records a source's status ("running", "ok", "error") in `meta`.
    void noteSource(const QString& key, const QString& status, const std::optional<QString>& error = std::nullopt);
    // Puts back a source's `meta` entry as it was before a run the app's stop cut short (none:
    // the source had no entry).
    void restoreSource(const QString& key, const JSONValue& entry);
    // Copies `meta` into the memory and writes it to the store.
    void saveMemory();
    // Reads the app's icon from the store.
    void reloadIcon();

    // ---- environment ----
    Scope scope() const;
    GrantSubject subject(const Origin& via) const;
    std::shared_ptr<const FileAccess> fileAccess() const;
    std::optional<QString> appFolder() const;
    std::optional<QString> scriptsFolder() const;
    bool isTrusted() const;
    void noteSandboxedRun();
    bool needsSetup() const;
    bool needsSetupOrSignIn() const { return needsSetup() || !m_missingSignIns.isEmpty(); }
    bool hasSetup() const;
    bool runsCommands() const;
    void refreshMissing();
    void recheckSignIns();
    void signOut(const QString& provider);
    std::optional<JSONValue> card(const std::optional<QString>& id) const;
    std::optional<QString> floatingCard() const;
    std::optional<MenubarStatus> menubarStatus() const;
    std::vector<std::pair<QString, JSONValue>> macSources() const;
    void refreshSources();
    // The card menu's Undo: puts the last system change back when the app can run.
    void undoLastSystemChange();
    // A remote picture for the app's cards, its long side at most `maxPixels`: fetched through
    // the app's net grants (the image origin) and cached in "tmp/<id>/images" of the store; none
    // for an app without a store and whenever the picture can't be had.
    QCoro::Task<std::optional<RemoteImages::Picture>> loadImage(QString address, int maxPixels) const;

    // ---- running actions ----
    bool canRun() const;
    // The one way into a run.
    QCoro::Task<Outcome> runActionRequest(Request request);
    // A card's action: checks, the confirmation, then a run whose failure shows in `errors`.
    // False when it was refused before asking (an app that failed validation, an example preview).
    bool run(const QString& action, const JSONObject& args);
    // A field's change action: quick changes while one runs are coalesced into one more run.
    void change(const QString& action, JSONObject args);
    // The action's plain confirmation; true to go on.
    QCoro::Task<bool> confirm(QString action, JSONObject args);
    // A link in a card.
    void open(const QUrl& url);
    // Files dropped on a card.
    QCoro::Task<FileInput::FileDropOutcome> handOver(FileInput::FileDrop drop);
    // A drag out of a card: the file paths or text to hand over; none when nothing may go.
    std::optional<QStringList> dragItems(const DragPayload& payload);
    void dragEnded(const DragPayload& payload, bool taken);
    void noteFailure(const QString& text, const QString& action);
    // What a refusal for missing sign-ins says.
    QString signInPrompt() const;
    void endRun(const QString& action);
    // The action of one timer end.
    QCoro::Task<Outcome> runTimerAction(QString action);
    // Hands the state to the store's background writer now when a change waits to be written.
    void flushState();
    // A run or a change run of the app is in flight.
    bool isBusy() const { return !m_running.isEmpty() || !m_changing.isEmpty(); }

    // ---- the action host ----
    std::shared_ptr<ActionHost> actionHost(const Origin& via, bool replay, int hops, bool synced);
    // An action changed a system setting that can be undone.
    void noteSystemChange(const SystemControls::Change& change);
    // Puts a system change back for the subject; a failure is shown as "Couldn't undo".
    QCoro::Task<void> undoSystemChange(SystemControls::Change change, GrantSubject subject);

Q_SIGNALS:
    void changed(RunningApp::Field field);

private:
    void announce(Field field) { Q_EMIT changed(field); }
    static QString messageOf(const std::exception& error);
    QCoro::Task<void> runChanges(QString action, JSONObject args);
    void appendEvent(const QString& type, const std::optional<QString>& name, const JSONValue& data,
                     const Origin& via) const;
    EventLog eventLog() const;
    QString trustKey() const;
    // The subject from one read of the saved connections.
    GrantSubject subjectFrom(const Origin& via, const StoreFiles::ConnectionsState& connections) const;
    // The folders a sandboxed run may write and read, from the app's folder, storage and file
    // settings and its write grants.
    void sandboxFolders(SandboxSetup& setup) const;
    std::shared_ptr<const FileAccess> fileAccessFrom(const JSONObject& connections) const;
    QStringList currentMissingSignIns() const;

    QString m_id;
    JSONValue m_document;
    ValidationResult m_validation;
    std::optional<StoreFiles> m_store;
    RuntimeServices m_services;

    std::optional<GrantRecord> m_grants;
    JSONObject m_state;
    JSONObject m_settings;
    JSONObject m_meta;
    JSONObject m_pendingFolders;
    QSet<QString> m_running;
    QSet<QString> m_changing;
    QHash<QString, JSONObject> m_nextChange;
    QHash<QString, QString> m_errors;
    std::optional<SystemControls::Change> m_lastSystemChange;
    QImage m_customIcon;
    QStringList m_missingSignIns;
    QStringList m_missingConnections;
    QStringList m_changedFiles;
    QStringList m_changedOutside;
    bool m_liveStatus = false;
    qint64 m_statusTick = 0;
    SourceMemory m_memory;
    mutable std::optional<std::pair<QMap<QString, QString>, QString>> m_trustKeyCache;
    bool m_timersOn = false;
    bool m_stateDirty = false;
    bool m_started = false;
    // Cancelled when the app stops or goes: runs in flight end instead of resuming into it.
    CancelToken m_runsCancel;
    QHash<QString, std::shared_ptr<BootClock::Timer>> m_errorTimers;
    std::unique_ptr<AppSources> m_sources;
    std::unique_ptr<AppTimers> m_timers;
};
} // namespace merrowby
