#pragma once

// The program's one list of the apps it knows, each as a live RunningApp over the store. Every
// window, menu, agent tool and action finds an app through `app()`, and every change to an
// installed app (install, archive, keep, restore, turning on or off, reload) goes through one
// operation here and ends with `startOrStop`, so that the app's sources and timers and what it
// holds outside itself (keep-awake, card stacks, jobs, recordings, port listeners) stay in line
// with the store and with what the person allowed.
//
// Main thread only. Observable members announce a change through their own signal: a setter
// compares first and stays silent when the value is equal; `apps` announces every assignment
// and every change in place. Replaced app objects are deleted on the next turn of the event
// loop, so a caller that is inside one of them when it is replaced returns safely; those still
// waiting go with the library.

#include "app/runtime/RunningApp.h"
#include "core/base/Error.h"
#include "core/grants/Integrity.h"
#include "core/shell/ApprovalView.h"
#include "core/shell/Workspaces.h"
#include "core/store/AppFiles.h"
#include "core/store/AwakeSessions.h"
#include "core/store/StoreFiles.h"
#include "core/surfaces/ShortcutModel.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSettings;

namespace merrowby {

class AppsFolderWatch;
class Library;
class RelayLink;

// An install that did not complete: bytes that are not an app document (nothing was written;
// no version), or a new version that was written with its approval but could not be loaded
// afterwards (the version the store holds; the library keeps the app's old object).
class InstallError : public Error {
public:
    InstallError(QString message, std::optional<int64_t> version) : Error(std::move(message)), version(version) {}
    std::optional<int64_t> version;
};

// What the library asks of services that other parts of the desktop own. An empty member does
// nothing (or answers nothing), the way an absent service does.
struct LibraryServices {
    // Keep-awake: hands the service the store and answers the saved sessions of "awake.json",
    // which become the service's saved list without anything being written.
    std::function<std::vector<AwakeSession>(const StoreFiles& store)> adoptAwakeSessions;
    // Removes the app's saved sessions (writing "awake.json" when the list changed) and
    // releases its hold.
    std::function<void(const QString& app)> forgetAwake;
    // Holds the machine awake again for a saved session: true once it is held, false when it
    // can't be, none when the app's hold was settled otherwise meanwhile.
    std::function<QCoro::Task<std::optional<bool>>(const AwakeSession& session)> holdAwake;
    // Recordings: cancels the app's microphone recordings, deleting the partial file.
    std::function<void(const QString& app)> cancelMicRecordings;
    // Stops the app's screen recording with a reason ("off"), keeping the recording; runs in
    // the background.
    std::function<void(const QString& app, const QString& reason)> stopScreenRecording;
    // Cancels the app's screen recording without keeping it; `folder` holds its note.
    std::function<void(const QString& app, const QString& folder)> cancelScreenRecording;
    // Brings the inbox port listeners in line with the library's apps.
    std::function<void(Library& library)> syncPortListeners;
    // The PNG of the app's card for its preview picture; none when it can't be drawn.
    std::function<std::optional<QByteArray>(RunningApp& app)> snapshotCardPNG;
    // Agent-made updates that can still be undone, by app id (each as its stored record).
    std::function<QMap<QString, JSONValue>(const StoreFiles& store, const QDateTime& now)> agentUpdates;
    // Tells the device sync that the list of shared apps may have changed.
    std::function<void()> scheduleSharedSync;
    // The relay client: sync inbox registrations, catching up, publishing synced state.
    std::shared_ptr<RelayLink> relay;
    // The device-sync alerts: the questions before sync turns on (given the app's inbox names)
    // and off, answered true to go ahead, and a notice. None: nothing is asked and turning on or
    // off doesn't go ahead; a notice goes to the log.
    std::function<QCoro::Task<bool>(RunningApp& app, QStringList inboxes)> confirmSyncOn;
    std::function<QCoro::Task<bool>(RunningApp& app)> confirmSyncOff;
    std::function<void(QString text)> showSyncNotice;
    // Removes the stand-alone desktop app made from the app's card, if there is one.
    std::function<void(const QString& app)> removeCardApp;
    // Shows the approval sheet and answers true for Allow; none: every review and grant of
    // missing permissions is declined.
    std::function<QCoro::Task<bool>(ApprovalRequest request)> askApproval;
};

class Library : public QObject {
    Q_OBJECT

public:
    // Where the user's choices live: the program's settings file and the former name's.
    struct Defaults {
        QString settingsPath;       // the program's own user settings (QSettings, ini)
        QString formerSettingsPath; // the former name's settings; read once by the migration
        QString formerRoot;         // the former name's store folder; moved once to the store
        // The program's settings under $XDG_CONFIG_HOME/Merrowby, the former ones beside them.
        static Defaults standard();
    };

    // Constructs the library over the store: carries the former name's store and choices over
    // once, reads the saved choices and loads the store's shortcut choices and workspaces.
    // Starts nothing; `reload` loads the apps. `runtime` is what every loaded app gets (its
    // startOrStop is set to this library's).
    Library(StoreFiles store, RuntimeServices runtime, LibraryServices services = {},
            Defaults defaults = Defaults::standard(), QObject* parent = nullptr);
    ~Library() override;
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // ---- members ----
    const StoreFiles& store() const { return m_store; }
    // What every app the library loads gets; a change reaches the apps loaded after it.
    RuntimeServices& runtime() { return m_runtime; }
    LibraryServices& services() { return m_services; }

    // Every app the library knows, installed apps first (apps without a store come last).
    const std::vector<std::shared_ptr<RunningApp>>& apps() const { return m_apps; }
    void setApps(std::vector<std::shared_ptr<RunningApp>> apps);
    const QMap<QString, JSONValue>& agentUpdates() const { return m_agentUpdates; }
    void setAgentUpdates(QMap<QString, JSONValue> updates);
    // The apps the person turned off; kept under "turnedOffApps".
    const QSet<QString>& disabled() const { return m_disabled; }
    void setDisabled(QSet<QString> disabled);
    // The person's pick of apps whose status shows in the tray; none until a first pick.
    const std::optional<QStringList>& pickedStatuses() const { return m_pickedStatuses; }
    void setPickedStatuses(std::optional<QStringList> picked);
    const Shortcuts::Choices& shortcutChoices() const { return m_shortcutChoices; }
    void setShortcutChoices(Shortcuts::Choices choices);
    const WorkspacesFile& workspaces() const { return m_workspaces; }
    void setWorkspaces(WorkspacesFile workspaces);
    bool menuIsOpen() const { return m_menuIsOpen; }
    void setMenuIsOpen(bool open);
    // Whether an app is visible in some window; the launch replaces it (false until then).
    std::function<bool(const RunningApp& app)> shownElsewhere;
    // Apps installed for the first time and not yet opened.
    const QSet<QString>& newApps() const { return m_newApps; }
    void setNewApps(QSet<QString> apps);

    // ---- lookups ----
    // The first app with exactly this id.
    RunningApp* app(const QString& id) const;
    std::shared_ptr<RunningApp> appHandle(const QString& id) const;
    std::vector<RunningApp*> installedApps() const;
    std::vector<RunningApp*> turnedOnApps() const;

    // ---- loading, running and turning ----
    // Loads every installed app from the store and starts or stops each one. Over a keyring
    // asked in the background that has given no key yet, the apps load without it (waiting for
    // it instead of running), standard error hears once that the program waits for the keyring,
    // and when the keyring's answer comes the migration is finished, the files written meanwhile
    // are signed, the apps load again and `keyringAnswered` is emitted.
    void reload();
    // Whether the apps were last loaded without the integrity key, waiting for the keyring.
    bool waitsForKeyring() const;
    // The one wait of every request about an app that reads its grants (an agent's tool call, a
    // run from the desktop, a widget's click, an inbox post): right after a start they are read
    // without the key until the keyring answers, and an answer given meanwhile would say the app
    // isn't approved. Finishes true at once when the grants are verified, else once they are or
    // `wait` has passed, whichever is first; false when they still aren't or the library went.
    // The apps are loaded again when the key comes, so the caller looks its app up afterwards.
    static QCoro::Task<bool> grantsVerified(QPointer<Library> library,
                                            std::chrono::milliseconds wait = callerGrantsWait);
    // How long such a request waits: an open keyring answers in a fraction of a second, a locked
    // one not before the person unlocks it, and then the refusal that says so is the true answer.
    static constexpr std::chrono::milliseconds callerGrantsWait{5000};
    // Starts the app when it can run and isn't turned off; otherwise stops it and releases
    // what it holds. Then the port listeners follow.
    void startOrStop(RunningApp& app);
    // Turns the app on or off and saves the turned-off list.
    void turn(RunningApp& app, bool on);

    // ---- one app, vanished apps, held things ----
    // Reloads one app from the store after its document, grants or settings changed. When it
    // no longer loads, the old object takes the saved grant record and is started or stopped
    // again, so a revocation still takes effect.
    void reloadApp(const QString& id);
    // Resets the state keys that held clipboard contents under `oldDocument` and no longer do.
    void clearClipboardKeys(const JSONValue& oldDocument, RunningApp& app);
    // Forgets the installed apps whose folders are gone from the store.
    void dropRemovedApps();
    // Holds the machine awake again for the saved sessions still running, or drops them.
    void resumeAwakeSessions(const std::vector<AwakeSession>& saved);
    // One of them, logged once the hold is taken or refused.
    QCoro::Task<void> resumeAwake(AwakeSession session);

    // ---- archiving, keeping and restoring ----
    // Moves the app to "archived" with a reason ("auto", "user" or the agent's). Throws
    // StoreError when the folder can't be moved.
    void archive(RunningApp& app, const QString& reason);
    // Purges archived scratch apps older than 30 days and archives stale scratch apps.
    void archiveStaleScratch();
    // Turns a scratch app into a kept one; a store failure does nothing.
    void keep(RunningApp& app);
    // Moves an archived app back. Throws the store's error.
    void restore(const StoreFiles::ArchivedApp& archived, bool scratch);

    // ---- full access, senders and permissions ----
    // Turns full access (Trusted) on, after the person agreed, pinned to the document and files
    // as they are; or off. An app that never ran sandboxed is told to run once first. Reloads it.
    QCoro::Task<void> setTrusted(RunningApp& app, bool on);
    // Refuses or accepts the messages of `sender` to the app `id`; the live app keeps running.
    void setBlocked(const QString& id, const QString& sender, bool blocked);
    // Remembers that `sender` sent to the app `to`; saved only the first time.
    void noteAppSender(const QString& sender, const QString& to);
    // Withdraws one permission (a "connection:" one drops the connection) and reloads the app.
    void revokePermission(const QString& permission, RunningApp& app);
    // Asks for the permissions and connections the document declares and the record lacks, and
    // grants them on Allow.
    QCoro::Task<void> allowMissing(RunningApp& app);

    // ---- reviews of changed apps ----
    // The approval sheet for a change made outside the program; on Allow a fresh approval of
    // the document as it is (senders kept, full access and sync off) and a reload.
    QCoro::Task<void> reviewOutsideChange(RunningApp& app);
    // The approval sheet for carried files changed on this computer; on Allow the files are
    // pinned again, the rest of the approval kept, and the app reloaded.
    QCoro::Task<void> reviewScriptChange(RunningApp& app);

    // Whether an archive, restore, full-access change or review of the app is under way; a
    // second one is refused with `busySentence` until it ends.
    bool isChanging(const QString& id) const { return m_changing.contains(id); }
    static QString busySentence(const QString& name);

    // ---- tray statuses, shortcut choices, workspaces ----
    std::vector<RunningApp*> statusApps() const;
    bool isShownInMenuBar(const RunningApp& app) const;
    bool canShowInMenuBar(const RunningApp& app) const;
    void toggleMenuBarStatus(const RunningApp& app);
    void setShortcut(const QString& key, const std::optional<Shortcuts::Choice>& choice);
    void reconcileWorkspaces();
    void addToWorkspace(const RunningApp& app);
    void addToWorkspace(const QString& id);
    void removeFromWorkspace(const RunningApp& app);
    // Whether the home workspace has a tile of the app; false without a home workspace.
    bool isOnDashboard(const QString& id) const;
    void editWorkspace(const std::function<Workspace(Workspace)>& edit);
    // The name of this computer for workspace tiles.
    static QString deviceName();

    // ---- installing ----
    // Installs or updates an approved document with its files; the new version number.
    // Throws the store's error when the version or its approval record can't be written (nothing
    // of it then stays), and InstallError for bytes that are not a JSON object (before the store
    // is touched) or a version that was written but doesn't load.
    int64_t install(const QByteArray& data, const QString& id, const GrantRecord& grant, const QString& via,
                    bool scratch, const AppFiles::FileSet& files);

    // ---- device sync (LibrarySync.cpp) ----
    // Turns Sync to My Devices on or off for the app: asks first (turning on unless `confirmed`,
    // turning off always), registers or removes its sync inboxes at the relay (none asked for
    // when `registered`: the site holds them already), keeps the approval's flag in step and
    // logs "sync.on" or "sync.off". A registration refused halfway stops, in order, the ones this
    // call started, puts the flag back and says why. One call per app at a time: another for
    // the same app while one runs does nothing.
    QCoro::Task<void> setSync(RunningApp& app, bool on, bool confirmed = false, bool history = false,
                              bool registered = false);
    // The notice of turning on while not connected.
    static const QString connectFirstText;

    // ---- support ----
    void saveSync(const QString& id, bool on);
    QCoro::Task<void> updateInboxSync(QString id, QSet<QString> start, QSet<QString> stop);
    QCoro::Task<void> catchUpRelay();
    void publishInBackground(RunningApp& app);
    void stopScreenRecording(const QString& id);
    void cancelScreenRecording(const QString& id, const QString& folder);
    bool isVisible(const RunningApp& app) const;
    QStringList statusCandidates() const;

Q_SIGNALS:
    void appsChanged();
    // The keyring answered a background ask for the integrity key, with it or without.
    void keyringAnswered();
    void agentUpdatesChanged();
    void disabledChanged();
    void pickedStatusesChanged();
    void shortcutChoicesChanged();
    void workspacesChanged();
    void menuIsOpenChanged();
    void newAppsChanged();

private:
    // On the library's thread: the keyring's answer to the background ask for the key.
    void keyringObtained(Integrity::Obtained obtained);
    // The one-time takeover of the former name's store folder and saved choices.
    void migrateFromPellinor();
    // Reads a list of texts from the user settings; none when the key is absent.
    std::optional<QStringList> readList(const QString& key) const;
    void writeList(const QString& key, const QStringList& list);
    // Marks the app as being changed while it lives; `held` is false when it already was.
    class ChangeHold {
    public:
        ChangeHold(Library& library, QString id);
        ~ChangeHold();
        ChangeHold(const ChangeHold&) = delete;
        ChangeHold& operator=(const ChangeHold&) = delete;
        bool held() const { return m_held; }

    private:
        QPointer<Library> m_library;
        QString m_id;
        bool m_held = false;
    };
    // Hands a record just saved to the live app, unless it approves another behaviour.
    void handToLive(const QString& id, const GrantRecord& record);
    // Tells the person through the app's alert that another change is under way.
    static void sayBusy(const RunningApp& app);
    // Appends to the store's activity log at the current time.
    void appendEvent(const QString& type, const std::optional<QString>& app, const std::optional<QString>& name,
                     const JSONValue& data, const QString& via) const;
    // What releasing an app does with its keep-awake session: forgets it, or leaves the session
    // and its hold to a reload, which takes the saved sessions up again or drops them.
    enum class AwakeHold { Forget, Keep };
    // `startOrStop` without bringing the port listeners up to date, for a caller that does so
    // once after many apps.
    void startOrStopUnsynced(RunningApp& app, AwakeHold awake = AwakeHold::Forget);
    // Apps with a setSync under way.
    QSet<QString> m_settingSync;
    // Loads one app from the store the way the launch does; none without a readable document.
    std::shared_ptr<RunningApp> loadApp(const QString& id);
    // Stops the app's sources and timers and releases its keep-awake, card stack and jobs.
    void release(RunningApp& app, AwakeHold awake = AwakeHold::Forget);
    // Puts the app in place of the first object with its id, or before the first app without
    // a store.
    void place(std::shared_ptr<RunningApp> app);
    // The install's steps after its version is written: the sync inboxes' tokens and relay
    // registrations kept in step with the new version, the install and the permissions it adds
    // recorded, the new version loaded (InstallError when it doesn't), and the app turned on
    // (and, when it is `first` installed, marked new).
    void keepInboxesInStep(const QString& id, const std::optional<GrantRecord>& old, const GrantRecord& record,
                           const QSet<QString>& oldInboxes, const QSet<QString>& newInboxes);
    void recordInstall(const QString& id, const std::optional<GrantRecord>& old, const GrantRecord& record,
                       int64_t version, const QString& via) const;
    std::shared_ptr<RunningApp> loadInstalled(const QString& id, int64_t version);
    void turnOnInstalled(const QString& id, bool first);
    // Puts a freshly loaded object in place of the app's old one (or before the first app
    // without a store): sign-ins whose provider changed are forgotten, clipboard keys reset, the
    // old object stopped, and what its new grants no longer allow released.
    void takeOver(std::shared_ptr<RunningApp> fresh);
    // Sets the turned-off apps and saves them under "turnedOffApps", sorted.
    void saveDisabled(QSet<QString> disabled);
    // Assigns the workspaces and writes "workspaces.json".
    void saveWorkspaces(WorkspacesFile workspaces);

    StoreFiles m_store;
    // How long the keyring may take to answer before the wait is said in the log.
    static constexpr int keyringWaitWorthSaying = 1000; // ms
    bool m_saidKeyringWait = false;
    bool m_waitsForKeyring = false;
    RuntimeServices m_runtime;
    LibraryServices m_services;
    Defaults m_defaults;
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<AppsFolderWatch> m_foldersWatch;
    std::vector<std::shared_ptr<RunningApp>> m_apps;
    QMap<QString, JSONValue> m_agentUpdates;
    QSet<QString> m_disabled;
    std::optional<QStringList> m_pickedStatuses;
    Shortcuts::Choices m_shortcutChoices;
    WorkspacesFile m_workspaces;
    bool m_menuIsOpen = false;
    QSet<QString> m_newApps;
    QSet<QString> m_changing;
};
} // namespace merrowby
