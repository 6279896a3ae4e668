/*
 * Runs an app's sources on their schedules, on notices from watches and on request, and drives its
 * alarms and the pruning of old state. start() launches a detached coroutine per timed source that
 * alternates runSource() and waitNext(); a notice or runNow() cancels it, runs the source and
 * starts a new one that waits first. Results go through runOnce() to the host as state, status and
 * log entries, then to the source's on-change action. Cancel tokens end the waits, while m_stopped
 * and m_stops tell a resumed run that the loop was stopped meanwhile. Coroutines hold the loop
 * through a QPointer and check it after a wait before touching members again.
 */
#include "app/runtime/SourceLoop.h"

#include "app/clipboard/ClipboardWatch.h"
#include "app/runtime/Logging.h"
#include "core/async/BootClock.h"
#include "core/catalogue/SourceKinds.h"
#include "core/services/Calendars.h"
#include "core/sources/ActivityWatch.h"
#include "core/sources/Alarms.h"
#include "core/sources/KeepDays.h"
#include "core/sources/SystemWatch.h"
#include "core/system/ClipboardPrivacy.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <exception>

namespace merrowby {

namespace {

bool has(const JSONValue& source, const char* member)
{
    return source.member(QString::fromLatin1(member)) != nullptr;
}

// Whether a change of settings may have turned a source of the family on, so it runs now: not
// one pushed to, nor one that runs by its own events (a copy, a change in its folder).
bool rerunsOnSettings(SourceFamily family)
{
    switch (family) {
    case SourceFamily::Inbox:
    case SourceFamily::Clipboard:
    case SourceFamily::Folder:
        return false;
    case SourceFamily::Devices:
    case SourceFamily::Activity:
    case SourceFamily::Calendar:
    case SourceFamily::Reminders:
    case SourceFamily::System:
    case SourceFamily::Fetch:
    case SourceFamily::Command:
        return true;
    }
    return true;
}

// Needs a non-null error, since rethrowing a null exception_ptr is undefined; runOnce() checks
// first. An Error keeps its code, another std::exception gives its text alone.
Failed failureOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return failed(e.message, e.code);
    } catch (const std::exception& e) {
        return failed(QString::fromUtf8(e.what()));
    } catch (...) {
        return failed(QStringLiteral("The source failed"));
    }
}

} // namespace

QCoro::Task<Fetch::Outcome> SourceHost::run(JSONValue source, Sources::Inputs inputs)
{
    co_return co_await Sources::run(std::move(source), std::move(inputs));
}

// subscribeDevices is not set here, and start() passes over an empty subscriber, so Devices
// sources get no watch unless the owner of the Watches fills it in.
SourceLoop::Watches SourceLoop::Watches::shared(ClipboardWatch* clipboard)
{
    Watches watches;
    watches.subscribeSystem = [](QString kind, std::function<void()> handler) {
        return SystemWatch::shared().subscribe(kind, std::move(handler));
    };
    watches.subscribeActivity = [](QStringList items, std::function<void()> handler) {
        return ActivityWatch::shared().subscribe(items, std::move(handler));
    };
    watches.subscribeCalendars = [](std::function<void()> handler) {
        return Calendars::changes().add(std::move(handler));
    };
    if (clipboard) {
        // The lambda may outlive the clipboard watch; once that is gone a subscriber gets an empty
        // Subscription instead of a call through a dangling pointer.
        QPointer<ClipboardWatch> watch(clipboard);
        watches.subscribeClipboard = [watch](std::function<void()> handler) {
            return watch ? watch->subscribe(std::move(handler)) : Subscription();
        };
    }
    return watches;
}

SourceLoop::SourceLoop(std::unique_ptr<SourceHost> host, Watches watches)
    : m_host(std::move(host)),
      m_watches(std::move(watches))
{
    // A fraction from -1 up to 1, drawn by waitNext() once per wait and handed on to
    // Sources::delay().
    jitter = [this] { return std::uniform_real_distribution<double>(-1.0, 1.0)(m_random); };
    // Seconds since the epoch with a fraction, the unit alarmPass() stores in alarmsCheckedAt and
    // subtracts from an end's time.
    now = [] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; };
}

SourceLoop::~SourceLoop()
{
    // Dropping the loop stops it: its runs cut short must not leave their sources "running".
    if (m_started)
        stop();
}

// Returns a copy, so a coroutine can hold the declaration across its waits.
std::optional<JSONValue> SourceLoop::source(const QString& key) const
{
    for (auto& [name, declaration] : m_host->sources())
        if (name == key)
            return declaration;
    return std::nullopt;
}

// May be called again while started: the contains() checks keep a source's task and subscriptions,
// so a second call adds what is missing and doubles nothing.
void SourceLoop::start()
{
    m_stopped = false;
    m_started = true;
    watchFolders();
    // Copied because startTimed() runs a source up to its first wait right here, and that calls
    // back into the host while this list is walked.
    const auto sources = m_host->sources();
    for (const auto& [key, source] : sources) {
        if (m_tasks.contains(key) || SourceKinds::held(source, SourceFamily::Inbox))
            continue;
        startTimed(key, false);
    }
    QPointer<SourceLoop> self(this);
    // The handler owns a copy of the key and a guarded pointer, so one that fires after the loop
    // has gone does nothing.
    auto noticeOf = [self](QString key) {
        return [self, key] {
            if (self)
                self->notice(key);
        };
    };
    for (const auto& [key, source] : sources) {
        if (m_systemWatches.contains(key) || !m_watches.subscribeSystem)
            continue;
        if (std::optional<QString> kind = SystemWatch::kind(source))
            m_systemWatches.emplace(key, m_watches.subscribeSystem(*kind, noticeOf(key)));
    }
    for (const auto& [key, source] : sources) {
        if (!SourceKinds::held(source, SourceFamily::Clipboard) || m_clipboardWatches.contains(key)
            || !m_watches.subscribeClipboard)
            continue;
        m_clipboardWatches.emplace(key, m_watches.subscribeClipboard(noticeOf(key)));
    }
    for (const auto& [key, source] : sources) {
        const SourceKind* activity = SourceKinds::held(source, SourceFamily::Activity);
        if (!activity || m_activityWatches.contains(key) || !m_watches.subscribeActivity)
            continue;
        const JSONValue* asked = source.member(activity->name);
        m_activityWatches.emplace(key, m_watches.subscribeActivity(Activity::asked(*asked), noticeOf(key)));
    }
    for (const auto& [key, source] : sources) {
        const bool store =
            SourceKinds::held(source, SourceFamily::Calendar) || SourceKinds::held(source, SourceFamily::Reminders);
        if (!store || m_calendarWatches.contains(key) || !m_watches.subscribeCalendars)
            continue;
        m_calendarWatches.emplace(key, m_watches.subscribeCalendars(noticeOf(key)));
    }
    for (const auto& [key, source] : sources) {
        if (!SourceKinds::held(source, SourceFamily::Devices) || m_devicesWatches.contains(key)
            || !m_watches.subscribeDevices)
            continue;
        m_devicesWatches.emplace(key, m_watches.subscribeDevices(noticeOf(key)));
    }
    armAlarms();
    armKeepDays();
}

// m_stopped and m_stops change first, so a coroutine that resumes because its token was cancelled
// sees the stop and starts no new task. Sources are put back last, once the watches that could ask
// for another run are gone.
void SourceLoop::stop()
{
    m_stopped = true;
    m_started = false;
    // runOnce() compares this count with the one it saw at its start, so a run from before a stop
    // and restart can't count off a run that began after it.
    ++m_stops;
    for (const CancelToken& token : std::as_const(m_tasks))
        token.cancel();
    m_tasks.clear();
    // Each subscription ends as it goes.
    m_systemWatches.clear();
    m_clipboardWatches.clear();
    m_activityWatches.clear();
    m_calendarWatches.clear();
    m_devicesWatches.clear();
    for (auto& [key, watch] : m_folderWatches)
        watch->cancel();
    m_folderWatches.clear();
    for (std::optional<CancelToken>* task : {&m_alarmTask, &m_keepDaysTask}) {
        if (*task)
            (*task)->cancel();
        task->reset();
    }
    for (const CancelToken& token : std::as_const(m_noticed))
        token.cancel();
    m_noticed.clear();
    // Runs cut short by the stop record nothing; their sources must not stay "running".
    const auto inFlight = std::exchange(m_inFlight, {});
    // A source that showed "ok" before its run gets that status back; one with no status yet, or
    // one already "running", is noted as an error, since there is no finished status to return to.
    for (auto it = inFlight.cbegin(); it != inFlight.cend(); ++it) {
        const JSONValue& before = it->second;
        const std::optional<QString> status = before[QStringLiteral("status")].stringValue();
        if (status && *status != u"running")
            m_host->restoreSource(it.key(), before); // as it was, its time of update included
        else
            m_host->noteSource(it.key(), QStringLiteral("error"),
                               failed(QStringLiteral("The app stopped before this source finished")));
    }
}

// Replaces the source's timed task. The new token is stored before timed() begins, because the
// coroutine runs at once up to its first wait, and a stop() or another start meanwhile has to find
// its token in m_tasks.
void SourceLoop::startTimed(const QString& key, bool waitFirst)
{
    if (auto it = m_tasks.find(key); it != m_tasks.end())
        it->cancel();
    CancelToken token;
    m_tasks.insert(key, token);
    timed(key, token, waitFirst);
}

// Key and token are taken by value since the coroutine outlives the caller's arguments. It ends
// when the token is cancelled, the loop is gone or waitNext() finds no due time, as for a source
// no longer declared.
QCoro::Task<void> SourceLoop::timed(QString key, CancelToken token, bool waitFirst)
{
    QPointer<SourceLoop> self(this);
    if (waitFirst) {
        const bool due = co_await waitNext(key, token);
        if (!due || !self)
            co_return;
    }
    for (;;) {
        if (!self || token.isCancelled())
            co_return;
        co_await runSource(key, token);
        if (!self || token.isCancelled())
            co_return;
        const bool due = co_await waitNext(key, token);
        if (!self || !due || token.isCancelled())
            co_return;
    }
}

// The seconds a wait should last, worked out afresh from the source's declaration, failures, value
// and the app's visibility. None means the source is gone or Sources::delay() gives no time; the
// timed task then ends until something starts it again.
std::optional<double> SourceLoop::dueIn(const QString& key, double jitter) const
{
    const std::optional<JSONValue> found = source(key);
    if (!found)
        return std::nullopt;
    const int failed = m_failures.value(key);
    // A source whose read waits on something that may come later is retried after failures:
    // a folder source only once its folder setting names a chosen folder.
    static const QString settingPrefix = QStringLiteral("$settings.");
    const SourceKind* folderKind = SourceKinds::held(*found, SourceFamily::Folder);
    const std::optional<QString> folder = folderKind ? (*found)[folderKind->name].stringValue() : std::nullopt;
    // The host is asked for the part after the prefix: "$settings.inbox" asks about "inbox".
    const bool chosenFolder =
        folder && folder->startsWith(settingPrefix) && m_host->hasChosenFolder(folder->mid(settingPrefix.size()));
    const bool retries = chosenFolder || SourceKinds::held(*found, SourceFamily::Calendar)
                         || SourceKinds::held(*found, SourceFamily::Reminders);
    std::optional<double> every = (*found)[QStringLiteral("every")].numberValue();
    // A Calendar source with no "every" that failed twice gets 30 here, and Sources::delay() takes
    // that 30 with a failure count of 2. An "every" of the source's own wins.
    if (!every && retries && failed > 0)
        every = 30;
    // Calendar values go stale as events start and end and the day turns; either store may be
    // changed by other programs. Both are read again within a minute.
    if (!every && failed == 0) {
        const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000;
        if (SourceKinds::held(*found, SourceFamily::Calendar))
            every = Calendars::refreshIn(m_host->state().value(key), now);
        else if (SourceKinds::held(*found, SourceFamily::Reminders))
            every = Calendars::refreshSeconds;
    }
    return Sources::delay(every, failed, isVisible(), jitter);
}

// Gives true when the next run is due, false when the token is cancelled, the loop is gone or
// there is no due time. The wait is cut into naps and dueIn() is asked again after each, so a
// change of visibility, interval or failure count moves the due time without a restart.
QCoro::Task<bool> SourceLoop::waitNext(QString key, CancelToken token)
{
    QPointer<SourceLoop> self(this);
    // Kept for the whole wait; a new draw after each nap would shift the due time back and forth.
    const double spread = jitter();
    std::optional<double> due = dueIn(key, spread);
    if (!due)
        co_return false;
    double slept = 0;
    for (;;) {
        const std::optional<double> nap = Sources::nap(slept, *due, isVisible(), look);
        if (!nap)
            co_return true;
        try {
            co_await BootClock::sleep(*nap, token);
        } catch (const TaskCancelled&) {
            co_return false;
        }
        if (!self || token.isCancelled())
            co_return false;
        // Adds up the time asked for since the wait began: after naps of 20 and 10, nap() gets 30
        // to hold against the newest due time.
        slept += *nap;
        due = dueIn(key, spread);
        if (!due)
            co_return false;
    }
}

// Runs the source outside its timed task, which is cancelled first so it doesn't come due
// meanwhile; its replacement waits an interval counted from the end of this run. The run's own
// token is unknown to stop(), so m_stopped is checked afterwards.
QCoro::Task<void> SourceLoop::runNow(QString key)
{
    QPointer<SourceLoop> self(this);
    if (!source(key))
        co_return;
    if (auto it = m_tasks.find(key); it != m_tasks.end())
        it->cancel();
    co_await runSource(key, CancelToken());
    if (!self || m_stopped)
        co_return;
    startTimed(key, true);
}

// The last notice wins: it cancels the one before it for the same source, whether that still waits
// to start or is already running, in which case runOnce() drops its result.
void SourceLoop::notice(const QString& key)
{
    if (auto it = m_noticed.find(key); it != m_noticed.end())
        it->cancel();
    CancelToken token;
    m_noticed.insert(key, token);
    noticed(key, token);
}

QCoro::Task<void> SourceLoop::noticed(QString key, CancelToken token)
{
    QPointer<SourceLoop> self(this);
    // Starts from the event loop, so a burst of notices inside one handler runs the source once.
    try {
        co_await BootClock::sleep(0, token);
    } catch (const TaskCancelled&) {
        co_return;
    }
    if (!self)
        co_return;
    if (!source(key))
        co_return;
    if (auto it = m_tasks.find(key); it != m_tasks.end())
        it->cancel();
    co_await runSource(key, token);
    // Without the token check a superseded notice would put its own timed task in place while its
    // successor still runs.
    if (!self || m_stopped || token.isCancelled())
        co_return;
    startTimed(key, true);
}

void SourceLoop::settingsChanged()
{
    if (!m_started || m_stopped)
        return;
    // A folder source whose folder changed reads the new one at once.
    const QHash<QString, QString> before = watchedFolders();
    watchFolders();
    const QHash<QString, QString> after = watchedFolders();
    // A source without a watch compares as an empty string, so a folder gained or lost counts as a
    // change just like a move from one folder to another.
    for (const auto& [key, source] : m_host->sources())
        if (SourceKinds::held(source, SourceFamily::Folder) && before.value(key) != after.value(key))
            notice(key);
    // m_keepDaysTask is set when the document declares something to prune, so this applies the new
    // settings now instead of at the next interval.
    if (m_keepDaysTask)
        pruneKeepDays();
    for (const auto& [key, source] : m_host->sources()) {
        if (!has(source, "when"))
            continue;
        const std::vector<const SourceKind*> kinds = SourceKinds::held(source);
        // A source may hold several kinds, and a single one that doesn't qualify rules it out: one
        // holding both Fetch and Inbox is left alone.
        if (std::ranges::all_of(kinds, [](const SourceKind* kind) { return rerunsOnSettings(kind->family); }))
            notice(key);
    }
}

// Sources that aren't folders go straight to runOnce(), where runs of the same source may overlap.
// Folder reads are kept apart through m_folderReading and m_folderAgain.
QCoro::Task<void> SourceLoop::runSource(QString key, CancelToken token)
{
    QPointer<SourceLoop> self(this);
    const std::optional<JSONValue> found = source(key);
    if (!found || !SourceKinds::held(*found, SourceFamily::Folder)) {
        co_await runOnce(std::move(key), std::move(token));
        co_return;
    }
    // A folder is read once at a time: requests during a read owe one more read after it,
    // however many they are.
    if (m_folderReading.contains(key)) {
        m_folderAgain.insert(key);
        co_return;
    }
    m_folderReading.insert(key);
    m_folderAgain.remove(key);
    co_await runOnce(key, token);
    if (!self)
        co_return;
    // Three notices during one read leave one entry in the set and so cause one more read, not
    // three. The entry is removed before that read, so a request arriving during it is owed again.
    while (m_folderAgain.contains(key) && !token.isCancelled() && !m_stopped) {
        m_folderAgain.remove(key);
        co_await runOnce(key, token);
        if (!self)
            co_return;
    }
    // The mark goes before the owed read below begins, or that call would take a read to be under
    // way and merely owe itself again.
    m_folderReading.remove(key);
    // Left with a read owed (this run was cancelled): it still happens, unless the loop stopped.
    if (m_folderAgain.remove(key) && !m_stopped)
        runSource(key, CancelToken());
}

QHash<QString, QString> SourceLoop::watchedFolders() const
{
    QHash<QString, QString> out;
    for (const auto& [key, watch] : m_folderWatches)
        out.insert(key, watch->folder());
    return out;
}

// Brings the folder watches in line with the declared sources and the chosen folders. It is called
// at start, on a settings change and before folder reads, so it must leave a live watch on an
// unchanged folder alone.
void SourceLoop::watchFolders()
{
    if (!m_started)
        return;
    const QHash<QString, QString> folders = m_host->folders();
    QPointer<SourceLoop> self(this);
    for (const auto& [key, source] : m_host->sources()) {
        const SourceKind* kind = SourceKinds::held(source, SourceFamily::Folder);
        if (!kind)
            continue;
        const std::optional<QString> setting = Sources::folderSetting(source.member(kind->name));
        // None when the source names no setting or the setting has no folder; an old watch is then
        // cancelled and dropped below.
        const std::optional<QString> folder =
            setting && folders.contains(*setting) ? std::optional<QString>(folders.value(*setting)) : std::nullopt;
        auto it = m_folderWatches.find(key);
        bool deadBefore = false;
        if (it != m_folderWatches.end()) {
            if (folder && it->second->folder() == *folder && it->second->isLive())
                continue;
            // True when this same folder already had a watch that wasn't live, which keeps the log
            // line below from repeating at each read.
            deadBefore = folder && it->second->folder() == *folder;
            it->second->cancel();
        }
        if (!folder) {
            if (it != m_folderWatches.end())
                m_folderWatches.erase(it);
            continue;
        }
        const QString sourceKey = key;
        auto watch = std::make_unique<FolderWatch>(*folder, [self, sourceKey] {
            if (self)
                self->notice(sourceKey);
        });
        // Tried again before every read; said once until it opens.
        if (!watch->isLive() && !deadBefore)
            qCInfo(lcRuntime) << "The folder" << *folder << "of source" << key << "of" << m_host->appID()
                              << "can't be watched; it is read on its schedule until it can";
        // Stored even when it isn't live, so the next call can tell that this folder's watch was
        // dead before.
        m_folderWatches[key] = std::move(watch);
    }
}

// Keeps to one alarm task at a time. A document without alarms leaves m_alarmTask empty, and
// replanAlarms() then does nothing.
void SourceLoop::armAlarms()
{
    if (m_alarmTask)
        return;
    const JSONValue* alarms = m_host->document().member(QStringLiteral("alarms"));
    if (!alarms || !alarms->objectValue() || alarms->objectValue()->isEmpty())
        return;
    CancelToken token;
    m_alarmTask = token;
    runAlarms(token);
}

// The new task makes its first pass at the next turn of the event loop instead of after up to 30
// seconds. m_alarmsRun is kept, so the passes still know which alarms were handled.
void SourceLoop::replanAlarms()
{
    if (m_stopped || !m_alarmTask)
        return;
    m_alarmTask->cancel();
    m_alarmTask.reset();
    armAlarms();
}

QCoro::Task<void> SourceLoop::runAlarms(CancelToken token)
{
    QPointer<SourceLoop> self(this);
    // The first pass waits for the event loop, so a state change never looks in the middle of
    // its own write.
    double wait = 0;
    for (;;) {
        try {
            co_await BootClock::sleep(wait, token);
        } catch (const TaskCancelled&) {
            co_return;
        }
        if (!self || token.isCancelled())
            co_return;
        wait = alarmPass();
    }
}

// One look at the alarms: skipped ends are logged, due ends are marked, saved and fired, and the
// seconds to sleep until the next look are returned. Both searches use the one clock reading in
// at, so an end can't fall between two readings.
double SourceLoop::alarmPass()
{
    const double at = now();
    QStringList undated;
    const std::vector<Timers::End> ends = Alarms::ends(m_host->document(), m_host->scope(), &undated);
    for (const QString& name : std::as_const(undated))
        if (!m_undatedLogged.contains(name)) {
            m_undatedLogged.insert(name);
            qCInfo(lcRuntime) << "The alarm" << name << "of" << m_host->appID() << "has no time it can read";
        }
    const Alarms::Armed armed = Alarms::armed(ends, at);
    const EventLog log = m_host->eventLog();
    if (armed.live > Alarms::maxArmed && !m_alarmsOverflowLogged) {
        m_alarmsOverflowLogged = true;
        log.append(QStringLiteral("too_many_alarms"), m_host->appID(), std::nullopt,
                   JSONValue{{"count", double(armed.live)}}, std::nullopt, QDateTime::currentDateTime());
    }
    SourceMemory& memory = m_host->memory();
    const std::optional<Instant> since = memory.alarmsCheckedAt;
    if (since && at < *since && !m_clockBackLogged) {
        m_clockBackLogged = true;
        qCWarning(lcRuntime) << "The clock went back" << (*since - at) << "seconds; alarms of" << m_host->appID()
                             << "already handled stay handled";
    }
    const std::vector<Timers::End> skipped = Timers::skipped(ends, since, at, m_alarmsRun);
    for (const Timers::End& end : skipped) {
        m_alarmsRun.insert(end.key());
        log.append(QStringLiteral("alarm.missed"), m_host->appID(), end.alarm, JSONValue(), std::nullopt,
                   QDateTime::currentDateTime());
    }
    // Due ends are sought among the armed ones alone, while the search for skipped ends above
    // takes them all. Keys just marked as skipped are already in m_alarmsRun here.
    const std::vector<Timers::End> due = Timers::missed(armed.ends, since, at, m_alarmsRun);
    for (const Timers::End& end : due)
        m_alarmsRun.insert(end.key());
    memory.alarmsCheckedAt = at;
    if (!skipped.empty() || !due.empty()) {
        // On disk before the actions run: a kill after them must not find them due again.
        m_alarmsSavedAt = at;
        m_host->saveMemoryNow();
    } else if (std::abs(at - m_alarmsSavedAt) > 300) {
        // A quiet pass saves once more than 300 seconds separate it from the last save, not each
        // time; the absolute difference makes a clock set far back count too.
        m_alarmsSavedAt = at;
        m_host->saveMemory();
    }
    QPointer<SourceLoop> self(this);
    for (const Timers::End& end : due) {
        const QString action = end.action;
        const JSONObject args = end.args;
        // Each on its own, after this pass: the loop doesn't wait for them.
        QTimer::singleShot(0, this, [self, action, args] {
            if (self)
                self->fire(action, args);
        });
    }
    const std::optional<Timers::End> next = Timers::next(armed.ends, at, m_alarmsRun);
    if (!next)
        return 30;
    // The clock is read again to take off the time this pass used. An end 12 seconds away gives
    // 12, one 5 minutes away gives 30, and one just past gives 0.05, which keeps the loop from
    // spinning.
    return std::clamp(next->at - now(), 0.05, 30.0);
}

void SourceLoop::armKeepDays()
{
    if (m_keepDaysTask || !KeepDays::declared(m_host->document()))
        return;
    CancelToken token;
    m_keepDaysTask = token;
    runKeepDays(token);
}

QCoro::Task<void> SourceLoop::runKeepDays(CancelToken token)
{
    QPointer<SourceLoop> self(this);
    double wait = 0;
    for (;;) {
        try {
            // A cancelled sleep needs no answer in the catch, as the token check right after it
            // ends the task before anything is pruned.
            co_await BootClock::sleep(wait, token);
        } catch (const TaskCancelled&) {
        }
        if (!self || token.isCancelled())
            co_return;
        pruneKeepDays();
        wait = KeepDays::interval;
    }
}

void SourceLoop::pruneKeepDays()
{
    const JSONObject changes = KeepDays::prune(m_host->document(), m_host->state(), m_host->scope(), now());
    // Going through a map makes the changes reach setState() in key order, whatever order prune()
    // gives them.
    std::map<QString, JSONValue> sorted;
    for (const JSONObject::Member& change : changes)
        sorted.emplace(change.key, change.value);
    for (auto& [key, value] : sorted)
        m_host->setState(key, value, false);
}

// One run of a source, from status to value to on-change action. A cancelled run records neither
// value nor failure, a failed one raises the count that dueIn() reads, and a good one sets it back
// to zero.
QCoro::Task<void> SourceLoop::runOnce(QString key, CancelToken token)
{
    QPointer<SourceLoop> self(this);
    const std::optional<JSONValue> found = source(key);
    if (!found)
        co_return;
    // A folder whose watch died (moved, deleted, not there yet) is watched anew before its read.
    if (SourceKinds::held(*found, SourceFamily::Folder))
        watchFolders();
    const Origin origin = Origin::source(key);
    const int stops = m_stops;
    auto& flight = m_inFlight[key];
    // Runs may overlap, so a count goes with the status from before the first; a later run would
    // read "running" there. With two runs the count reaches 2, the first to end leaves 1 and the
    // second removes the entry.
    if (flight.first++ == 0)
        flight.second = m_host->sourceStatus(key);
    m_host->noteSource(key, QStringLiteral("running"), std::nullopt);

    std::optional<Fetch::Outcome> outcome;
    std::exception_ptr failure;
    try {
        Sources::Inputs inputs = co_await m_host->inputs(key, *found, origin);
        if (!self)
            co_return;
        // Cancelled meanwhile: no run, but the run still ends below so it stops counting.
        if (!token.isCancelled())
            outcome = co_await m_host->run(*found, std::move(inputs));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Comes before the cancel check so that a cancelled run is counted off too. After a stop the
    // entry is gone or belongs to newer runs, and is left alone.
    if (auto it = m_inFlight.find(key); stops == m_stops && it != m_inFlight.end() && --it->first <= 0)
        m_inFlight.erase(it);
    if (token.isCancelled())
        co_return;

    if (failure) {
        const int count = m_failures.value(key) + 1;
        m_failures.insert(key, count);
        const Failed reason = failureOf(failure);
        const QString& text = reason.message;
        m_host->noteSource(key, QStringLiteral("error"), reason);
        // When the document has clipboard-private keys, the event log gets the hiddenError() text,
        // because an error could repeat what was copied; the status noted above keeps the full
        // reason.
        const QString detail =
            ClipboardPrivacy::keys(m_host->document()).isEmpty() ? text : ClipboardPrivacy::hiddenError();
        m_host->eventLog().append(QStringLiteral("source.error"), m_host->appID(), key,
                                  JSONValue{{"error", detail}, {"failures", count}}, origin.text(),
                                  QDateTime::currentDateTime());
        qCInfo(lcRuntime) << "source" << key << "of" << m_host->appID() << "failed" << count << "times";
        m_host->recheckSignIns();
        co_return;
    }

    m_failures.insert(key, 0);
    if (!outcome->isNotModified()) {
        // An equal value isn't written again, which spares the app a state change; its tag is
        // still brought up to date below.
        const JSONValue* current = m_host->state().find(key);
        // A value kept from coming again by its entity tag is on disk before the tag is.
        if (!current || !(*current == outcome->value))
            m_host->setState(key, outcome->value, !outcome->etag);
        // An outcome without a tag removes the old one, which would otherwise stand for a value it
        // doesn't belong to.
        if (outcome->etag)
            m_host->memory().etags.insert(key, *outcome->etag);
        else
            m_host->memory().etags.remove(key);
    }
    m_host->noteSource(key, QStringLiteral("ok"), std::nullopt);
    co_await checkOnChange(key, *found, false, 0);
}

// Compares what the source watches with the value remembered under its key and runs the action on
// a change. A source without such an action returns early and leaves the memory untouched.
QCoro::Task<void> SourceLoop::checkOnChange(QString key, JSONValue source, bool replay, int hops)
{
    const std::optional<QString> action = Sources::onChangeAction(source);
    if (!action)
        co_return;
    const JSONValue watched = Sources::watched(source, key, m_host->scope());
    SourceMemory& memory = m_host->memory();
    const JSONValue* before = memory.watched.find(key);
    // Copied out of the map, because the insert below overwrites the value that before points to.
    const std::optional<JSONValue> previous = before ? std::optional<JSONValue>(*before) : std::nullopt;
    if (!Sources::changed(watched, previous))
        co_return;
    memory.watched.insert(key, watched);
    // On disk before the action runs: a kill after it must not find the old value and run it
    // again at the next launch.
    m_host->saveMemoryNow();
    RunningActions::Request request;
    request.action = *action;
    request.args =
        JSONObject{{QStringLiteral("value"), watched}, {QStringLiteral("previous"), previous.value_or(JSONValue())}};
    request.via = Origin::source(key);
    request.replay = replay;
    request.hops = hops;
    // runOnce() waits for this, so a timed source's next interval starts after runAction() has
    // finished.
    co_await m_host->runAction(std::move(request));
}

// Holds an alarm's action back while the same action is running, looking again every 0.2 seconds.
// Nothing cancels the token made here, so a stop is noticed through m_stopped after the current
// sleep.
QCoro::Task<void> SourceLoop::fire(QString action, JSONObject args)
{
    QPointer<SourceLoop> self(this);
    CancelToken token;
    while (self && m_host->isRunning(action)) {
        if (m_stopped)
            co_return;
        try {
            co_await BootClock::sleep(0.2, token);
        } catch (const TaskCancelled&) {
            co_return;
        }
    }
    if (!self || m_stopped)
        co_return;
    RunningActions::Request request;
    request.action = action;
    request.args = std::move(args);
    request.via = Origin::alarm();
    co_await m_host->runAction(std::move(request));
}

} // namespace merrowby
