#pragma once

// The scheduler of one running app's sources: each timed source runs at once when the loop
// starts and again after its wait (longer while the app is hidden, backed off after failures),
// system, clipboard and activity sources also run on their watchers' notices, and any source
// runs on request. One run stores the new value, records the status in `meta`, counts and logs
// failures, and runs the source's on_change action when its watched value changed.
//
// Main thread only. Every coroutine the loop starts holds it through a QPointer and its own
// cancel token, so nothing resumes into a loop that is gone and a cancelled run records nothing.

#include "app/runtime/FolderWatch.h"
#include "app/runtime/RunningApp.h"
#include "core/async/Cancellation.h"
#include "core/base/Observers.h"
#include "core/grants/EventLog.h"
#include "core/network/FetchOutcome.h"
#include "core/sources/Sources.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>

#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <utility>
#include <vector>

namespace merrowby {

class ClipboardWatch;

// What the loop needs of its running app. The app outlives the loop.
class SourceHost {
public:
    virtual ~SourceHost() = default;

    virtual QString appID() const = 0;
    virtual const JSONValue& document() const = 0;
    // The sources that run on this platform, in ascending key order.
    virtual std::vector<std::pair<QString, JSONValue>> sources() const = 0;
    virtual Scope scope() const = 0;
    virtual const JSONObject& state() const = 0;
    virtual SourceMemory& memory() = 0;
    // Writes the memory within a second; `saveMemoryNow` before it returns.
    virtual void saveMemory() = 0;
    virtual void saveMemoryNow() = 0;
    virtual void setState(const QString& key, JSONValue value) = 0;
    // The source's entry in `meta` (status, updated, error); null when it has none.
    virtual JSONValue sourceStatus(const QString& key) const = 0;
    virtual void noteSource(const QString& key, const QString& status, const std::optional<Failed>& error) = 0;
    // Puts back the source's entry in `meta` as `sourceStatus` gave it.
    virtual void restoreSource(const QString& key, const JSONValue& entry) = 0;
    // Whether a run of the action is under way.
    virtual bool isRunning(const QString& action) const = 0;
    virtual void recheckSignIns() = 0;
    // Whether the person chose a folder for the folder setting `key`.
    virtual bool hasChosenFolder(const QString& key) const
    {
        Q_UNUSED(key);
        return false;
    }
    // The folders the person chose, by folder setting key.
    virtual QHash<QString, QString> folders() const { return {}; }
    // The activity log source failures, missed alarms and too many alarms go to.
    virtual EventLog eventLog() const = 0;
    // The environment of one run of the source (its permission subject made with `origin`).
    virtual QCoro::Task<Sources::Inputs> inputs(QString key, JSONValue source, Origin origin) = 0;
    // Runs the source: Sources::run unless a test stands in.
    virtual QCoro::Task<Fetch::Outcome> run(JSONValue source, Sources::Inputs inputs);
    virtual QCoro::Task<RunningActions::Outcome> runAction(RunningActions::Request request) = 0;
};

class SourceLoop : public QObject, public AppSources {
public:
    // The watchers a loop subscribes to; tests hand in their own.
    struct Watches {
        std::function<Subscription(QString kind, std::function<void()>)> subscribeSystem;
        std::function<Subscription(std::function<void()>)> subscribeClipboard;
        std::function<Subscription(QStringList items, std::function<void()>)> subscribeActivity;
        // The calendar store's change notice, for calendar and reminders sources.
        std::function<Subscription(std::function<void()>)> subscribeCalendars;
        // The notice that the list of the user's other devices changed, for devices sources.
        std::function<Subscription(std::function<void()>)> subscribeDevices;
        // The shared system, activity and calendar watches, and the program's clipboard watch
        // when given.
        static Watches shared(ClipboardWatch* clipboard = nullptr);
    };

    explicit SourceLoop(std::unique_ptr<SourceHost> host, Watches watches = Watches::shared());
    ~SourceLoop() override;

    // AppSources
    void start() override;
    void stop() override;
    QCoro::Task<void> runNow(QString key) override;
    // A state change: a running alarm loop starts over, keeping the ends it has handled.
    void replanAlarms() override;

    // A watcher noticed a change the source reads: run it now, replacing an older notice run.
    void notice(const QString& key);
    // The app's settings were saved: sources with a `when` switch run again, folder sources
    // whose folder changed are watched anew and read, and dated entries are pruned.
    void settingsChanged() override;
    // Watches the chosen folder of each folder source; a watch already on its folder stays.
    void watchFolders();
    // One prune of the dated state entries now.
    void pruneKeepDays();
    // Runs the end's action once no run of it is under way; nothing once the loop stopped.
    QCoro::Task<void> fire(QString action, JSONObject args);
    // Runs the source's on_change action when its watched value changed.
    QCoro::Task<void> checkOnChange(QString key, JSONValue source, bool replay, int hops);

    // Seconds the next timed run of the source waits, for the failures counted and a jitter
    // drawn between -1 and 1; none when it has no next run.
    std::optional<double> dueIn(const QString& key, double jitter) const;

    // Whether the app is on screen; the library replaces it. Answers true until then.
    std::function<bool()> isVisible = [] { return true; };
    // Draws the jitter of a wait, uniformly from -1 to 1.
    std::function<double()> jitter;
    // How long a wait naps at most while the app is hidden.
    double look = 30;

    // The current time, seconds since 1970; tests move it.
    std::function<double()> now;

    int failures(const QString& key) const { return m_failures.value(key); }
    bool isStarted() const { return m_started; }
    bool alarmsArmed() const { return m_alarmTask.has_value(); }
    bool keepDaysArmed() const { return m_keepDaysTask.has_value(); }
    const QSet<QString>& alarmsRun() const { return m_alarmsRun; }
    // The folder each folder source is watched on, by source key.
    QHash<QString, QString> watchedFolders() const;

private:
    std::optional<JSONValue> source(const QString& key) const;
    QCoro::Task<void> timed(QString key, CancelToken token, bool waitFirst);
    QCoro::Task<bool> waitNext(QString key, CancelToken token);
    QCoro::Task<void> runSource(QString key, CancelToken token);
    QCoro::Task<void> runOnce(QString key, CancelToken token);
    QCoro::Task<void> noticed(QString key, CancelToken token);
    void startTimed(const QString& key, bool waitFirst);
    void armAlarms();
    QCoro::Task<void> runAlarms(CancelToken token);
    // One look at the alarms; the seconds until the next.
    double alarmPass();
    void armKeepDays();
    QCoro::Task<void> runKeepDays(CancelToken token);

    std::unique_ptr<SourceHost> m_host;
    Watches m_watches;
    QMap<QString, CancelToken> m_tasks;   // the timed schedule of each source (ended ones stay)
    QMap<QString, CancelToken> m_noticed; // the latest notice run of each source
    std::map<QString, Subscription> m_systemWatches;
    std::map<QString, Subscription> m_clipboardWatches;
    std::map<QString, Subscription> m_calendarWatches;
    std::map<QString, Subscription> m_devicesWatches;
    std::map<QString, Subscription> m_activityWatches;
    QHash<QString, int> m_failures;
    // Runs under way per source, with the status the source had before the first of them.
    QHash<QString, std::pair<int, JSONValue>> m_inFlight;
    int m_stops = 0; // runs begun before the last stop no longer count in m_inFlight
    bool m_started = false;
    bool m_stopped = false;
    // Alarms: the loop, the ends fired or logged as missed (kept over stops and restarts of the
    // loop), what was logged once, and when the memory was last saved for a quiet pass.
    std::optional<CancelToken> m_alarmTask;
    QSet<QString> m_alarmsRun;
    bool m_alarmsOverflowLogged = false;
    bool m_clockBackLogged = false;
    QSet<QString> m_undatedLogged;
    double m_alarmsSavedAt = -std::numeric_limits<double>::infinity();
    std::optional<CancelToken> m_keepDaysTask;
    // Folder sources: one watch each, and one read at a time with at most one more owed.
    std::map<QString, std::unique_ptr<FolderWatch>> m_folderWatches;
    QSet<QString> m_folderReading;
    QSet<QString> m_folderAgain;
    std::mt19937 m_random{std::random_device{}()};
};

// The library services every source run of the app calls, each one bound: the one fetch with the
// app's sign-ins, commands through the sandboxed runner, system readings, folder listings, the
// program's calendar store (the engine's base without one) and the clipboard's rules. The loop
// hands them to each run, and the test of the program's composition reads them here.
SourceServices sourceServices(const RunningApp& app);

// The source loop of a running app, over the app itself; clipboard sources watch and read the
// program's clipboard watch when one is given.
std::unique_ptr<AppSources> makeSourceLoop(RunningApp& app, ClipboardWatch* clipboard = nullptr);

} // namespace merrowby
