#pragma once

// The program's one list of the apps it knows, each as a live RunningApp over the store. Every
// window, menu, agent tool and action finds an app through `app()`, and every change to an
// installed app (install, update, archive, keep, restore, turning on or off, reload) ends with
// `startOrStop`, the one rule of whether an app runs (it can run and is not turned off), so that
// the app's sources and timers and what it holds outside itself (keep-awake, card stacks, jobs,
// recordings, port listeners) stay in line with the store and with what the person allowed.
//
// The library owns the list, the apps' turned-off flags and their change signals; the larger
// operations belong to collaborators it makes and hands out: `installs()`, `archiving()`,
// `grants()` (with the wait of every request that reads an app's grants), `reviews()`, `sync()`,
// `choices()` and `changes()` (one change at a time per app).
//
// The launch makes the library over the store with the program's RuntimeServices, reloads it,
// and sweeps stale scratch apps once and then hourly on boot time.
//
// Main thread only. Observable members announce a change through their own signal: a setter
// compares first and stays silent when the value is equal; `apps` announces every assignment
// and every change in place. Replaced app objects are deleted on the next turn of the event
// loop, so a caller that is inside one of them when it is replaced returns safely; those still
// waiting go with the library.

#include "app/runtime/RunningApp.h"
#include "core/shell/ApprovalView.h"
#include "core/store/AwakeSessions.h"
#include "core/store/StoreFiles.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace merrowby {

class AppsFolderWatch;
class Library;
class LibraryArchive;
class LibraryAwake;
class LibraryChanges;
class LibraryChoices;
class LibraryGrants;
class LibraryInstalls;
class LibraryReviews;
class LibrarySettings;
class LibrarySync;
class RelayLink;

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

    // ---- collaborators ----
    LibraryInstalls& installs() { return *m_installs; }
    LibraryArchive& archiving() { return *m_archive; }
    LibraryGrants& grants() { return *m_grants; }
    const LibraryGrants& grants() const { return *m_grants; }
    LibraryReviews& reviews() { return *m_reviews; }
    LibrarySync& sync() { return *m_sync; }
    LibraryChoices& choices() { return *m_choices; }
    const LibraryChoices& choices() const { return *m_choices; }
    const LibraryChanges& changes() const { return *m_changes; }

    // Every app the library knows, installed apps first (apps without a store come last).
    const std::vector<std::shared_ptr<RunningApp>>& apps() const { return m_apps; }
    void setApps(std::vector<std::shared_ptr<RunningApp>> apps);
    const QMap<QString, JSONValue>& agentUpdates() const { return m_agentUpdates; }
    void setAgentUpdates(QMap<QString, JSONValue> updates);
    // The apps the person turned off; kept under "turnedOffApps" in the user settings.
    const QSet<QString>& disabled() const { return m_disabled; }
    void setDisabled(QSet<QString> disabled);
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
    // Whether the app shows anywhere: the tray's menu is open, its status is in the tray, or a
    // window shows it. The source loops ask it before each wait.
    bool isVisible(const RunningApp& app) const;

    // ---- loading, running and turning ----
    // Loads every installed app from the store and starts or stops each one. The grants are
    // verified first (`LibraryGrants`): over a keyring that has given no key yet, the apps load
    // without it and wait for it, and are loaded again once it answers. Saved keep-awake
    // sessions are taken up again (or dropped) only by a load whose approvals could be read:
    // until then they stay saved, and a reload never forgets them before taking them up.
    void reload();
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
    // Forgets the installed apps whose folders are gone from the store (through the apps
    // folder watch).
    void dropRemovedApps();
    // Ends the app's screen recording on the next turn of the event loop: stopped and kept, or
    // cancelled with its note in `folder`.
    void stopScreenRecording(const QString& id);
    void cancelScreenRecording(const QString& id, const QString& folder);
    // Appends to the store's activity log at the current time.
    void appendEvent(const QString& type, const std::optional<QString>& app, const std::optional<QString>& name,
                     const JSONValue& data, const QString& via) const;

Q_SIGNALS:
    void appsChanged();
    void agentUpdatesChanged();
    void disabledChanged();
    void menuIsOpenChanged();
    void newAppsChanged();

private:
    // Installs and archiving replace and remove the list's objects.
    friend class LibraryInstalls;
    friend class LibraryArchive;

    // What releasing an app does with its keep-awake session: forgets it, or leaves the session
    // and its hold to a reload, which takes the saved sessions up again or drops them.
    enum class AwakeHold { Forget, Keep };
    // `startOrStop` without bringing the port listeners up to date, for a caller that does so
    // once after many apps.
    void startOrStopUnsynced(RunningApp& app, AwakeHold awake = AwakeHold::Forget);
    // Loads one app from the store the way the launch does; none without a readable document.
    std::shared_ptr<RunningApp> loadApp(const QString& id);
    // Stops the app's sources and timers and releases its keep-awake, card stack and jobs.
    void release(RunningApp& app, AwakeHold awake = AwakeHold::Forget);
    // Puts the app in place of the first object with its id, or before the first app without
    // a store.
    void place(std::shared_ptr<RunningApp> app);
    // Puts a freshly loaded object in place of the app's old one (or before the first app
    // without a store): sign-ins whose provider changed are forgotten, clipboard keys reset, the
    // old object stopped, and what its new grants no longer allow released.
    void takeOver(std::shared_ptr<RunningApp> fresh);
    // Takes this very object out of the list, not every app of its id.
    void remove(const RunningApp& app);
    // Sets the turned-off apps and saves them under "turnedOffApps", sorted.
    void saveDisabled(QSet<QString> disabled);

    StoreFiles m_store;
    RuntimeServices m_runtime;
    LibraryServices m_services;
    std::unique_ptr<AppsFolderWatch> m_foldersWatch;
    std::vector<std::shared_ptr<RunningApp>> m_apps;
    QMap<QString, JSONValue> m_agentUpdates;
    QSet<QString> m_disabled;
    bool m_menuIsOpen = false;
    QSet<QString> m_newApps;

    // Made in this order, each from those before it.
    std::unique_ptr<LibraryChanges> m_changes;
    std::unique_ptr<LibraryGrants> m_grants;
    std::unique_ptr<LibrarySettings> m_settings;
    std::unique_ptr<LibraryChoices> m_choices;
    std::unique_ptr<LibrarySync> m_sync;
    std::unique_ptr<LibraryInstalls> m_installs;
    std::unique_ptr<LibraryArchive> m_archive;
    std::unique_ptr<LibraryReviews> m_reviews;
    std::unique_ptr<LibraryAwake> m_awake;
};
} // namespace merrowby
