/*
 * Sends this device's changes of synced keys to the app's other devices, and applies the changes
 * that arrive from them. A local change is stamped, queued in the source memory and sent after a
 * short delay; a failed send stays queued for a retry. An arrival is parsed, gathered with its
 * group, merged by stamp into memory and state, and then handed to the app's `on_sync` action.
 * Files that values refer to are transferred alongside. Much of this runs in coroutines, and a
 * reload can replace or destroy the object while one waits, so after a wait they look at a
 * `QPointer` and `isCurrent` before going on.
 */
#include "app/runtime/RunningSync.h"

#include "app/runtime/Logging.h"
#include "app/runtime/RunningApp.h"
#include "core/grants/Origin.h"
#include "core/store/SyncedState.h"

#include <QDateTime>
#include <QDir>
#include <QPointer>

#include <algorithm>
#include <exception>

namespace merrowby {

namespace {

// An exception pointer can't be read directly, so it is thrown again here to reach its message.
QString describe(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
        return QString::fromUtf8(thrown.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// A sorted copy, so keys go out in the same order each round and the caller may take keys off the
// queue while looping over it.
QStringList unsentOf(const SourceMemory& memory)
{
    QStringList keys = memory.unsent.value_or(QStringList());
    std::sort(keys.begin(), keys.end());
    return keys;
}

} // namespace

RunningSync::RunningSync(RunningApp& app) : m_app(app)
{
    m_publishTimer.setSingleShot(true);
    m_publishTimer.setInterval(publishDelayMilliseconds);
    connect(&m_publishTimer, &QTimer::timeout, this, [this] { publishState(); });
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, [this] { publishState(); });
}

const StateSyncLink& RunningSync::link() const
{
    return m_app.services().stateSync;
}

// Compares addresses, not ids: after a reload the link gives another object for the same id, and
// this one must stop sending and applying. Also false when the link has no lookup.
bool RunningSync::isCurrent() const
{
    return link().app && link().app(m_app.id()) == &m_app;
}

// No grants at all counts as not allowed.
bool RunningSync::syncAllowed() const
{
    const std::optional<GrantRecord>& grants = m_app.approval().grants();
    return grants && grants->sync;
}

bool RunningSync::connected() const
{
    return link().connected && link().connected();
}

void RunningSync::logEvent(const QString& type, const std::optional<QString>& name, const JSONValue& data) const
{
    m_app.environment().appendEvent(type, name, data, Origin::device());
}

// MARK: - Publishing

void RunningSync::noteChange(const QString& key, const std::optional<JSONValue>& from, const JSONValue& to)
{
    SourceMemory& memory = m_app.sources().memory();
    // A memory that hasn't joined stamps with the lowest time; sync allowed here joins it.
    if (syncAllowed() && memory.joined != true)
        memory.joined = true;
    const std::optional<QString> device = thisDeviceID(m_app.services());
    // Works on the memory as it stands and gives back a whole new one, or nothing when the change
    // needs no stamp; then neither the queue nor the timer is touched.
    std::optional<SourceMemory> next =
        SyncedState::changed(key, from, to, m_app.document(), memory, device, QDateTime::currentDateTimeUtc());
    if (!next)
        return;
    memory = std::move(*next);
    // Keeps the value this stamp was made for, so that `publishState` sends the two together.
    m_stampedValues.insert(key, to);
    m_app.sources().saveMemory();
    schedulePublish();
}

void RunningSync::schedulePublish()
{
    // A running timer is not started again: the delay counts from the first change, so steady
    // changes can't put the sending off, and those made within it share one round.
    if (!m_publishTimer.isActive())
        m_publishTimer.start();
}

void RunningSync::scheduleRetry()
{
    // Doubles from the first wait up to the longest: with a first wait f the waits are f, 2f, 4f
    // and so on. Zero means that the last run had no failure.
    m_retryMilliseconds =
        m_retryMilliseconds == 0 ? firstRetryMilliseconds : std::min(m_retryMilliseconds * 2, longestRetryMilliseconds);
    m_retryTimer.start(m_retryMilliseconds);
}

// Sends the queued keys in rounds until a round leaves nothing new to do. Returning at the first
// check leaves the queue as it is, for a later call.
QCoro::Task<void> RunningSync::publishState()
{
    if (!m_app.store() || !isCurrent() || !syncAllowed() || !connected())
        co_return;
    // One run at a time. A call that comes while another run waits on a send only asks that run
    // for one more round.
    if (m_publishing) {
        m_publishAgain = true;
        co_return;
    }
    QPointer<RunningSync> self(this);
    m_publishing = true;
    SourceMemory& memory = m_app.sources().memory();
    if (memory.joined != true) {
        memory.joined = true;
        m_app.sources().saveMemory();
    }

    struct Item {
        QString key;
        JSONValue value;
        SyncedState::Stamp stamp;
    };
    bool anyFailed = false;
    for (;;) {
        // Cleared before the queue is read, so a request made during this round's waits is still
        // seen at its end.
        m_publishAgain = false;
        if (!syncAllowed() || !isCurrent())
            break;
        std::vector<Item> items;
        for (const QString& key : unsentOf(m_app.sources().memory())) {
            SourceMemory& held = m_app.sources().memory();
            const std::optional<SyncedState::Stamp> stamp =
                held.synced && held.synced->contains(key) ? std::optional(held.synced->value(key)) : std::nullopt;
            if (!stamp) {
                // Queued without a stamp: nothing to send for it.
                held.unsent->removeAll(key);
                m_app.sources().saveMemory();
                continue;
            }
            // The stamped value goes first. A queue read back from the saved memory has stamps but
            // no values here, so the state's current value stands in, or null when the key is
            // gone.
            const JSONValue* current = m_app.state().values().find(key);
            const JSONValue value =
                m_stampedValues.contains(key) ? m_stampedValues.value(key) : (current ? *current : JSONValue());
            // Measured before the group and the number of records are known, hence the headroom on
            // top. A value too big leaves the queue, or it would come up again each round.
            const qsizetype size = SyncedState::body(value, *stamp, std::nullopt, 1).encoded().size() + headroom;
            if (size > SyncedState::maxBody) {
                held.unsent->removeAll(key);
                m_stampedValues.remove(key);
                m_app.sources().saveMemory();
                logEvent(QStringLiteral("state.too_big"), key, JSONValue({{QStringLiteral("size"), double(size)}}));
                continue;
            }
            items.push_back({key, value, *stamp});
        }

        QList<JSONValue> values;
        for (const Item& item : items)
            values.append(item.value);
        // Files go before the records that refer to them, so that a receiver of the value can
        // already find them.
        co_await uploadKeptFiles(values);
        if (!self)
            co_return;

        bool failed = false;
        bool stopped = false;
        // Everything read was dropped, or nothing was queued; a key queued during the upload gets
        // a round of its own.
        if (items.empty()) {
            if (!unsentOf(m_app.sources().memory()).isEmpty())
                m_publishAgain = true;
        } else {
            // Keys sent together carry one group and their number, so the receiver can gather
            // them: three keys make three records that each say 3, a single key has no group and
            // says 1.
            const std::optional<QString> group =
                items.size() >= 2 ? std::optional<QString>(SyncedState::newGroup()) : std::nullopt;
            for (const Item& item : items) {
                // Asked before each send, since the grant or the app may have changed while the
                // last one was on its way. The remaining keys stay queued.
                if (!syncAllowed() || !isCurrent() || !link().send) {
                    stopped = true;
                    break;
                }
                const JSONValue record = SyncedState::body(item.value, item.stamp, group, int(items.size()));
                std::exception_ptr error;
                try {
                    co_await link().send(m_app.id(), SyncedState::inbox(item.key), record);
                } catch (...) {
                    error = std::current_exception();
                }
                if (!self)
                    co_return;
                if (!isCurrent()) {
                    m_publishing = false;
                    co_return;
                }
                // One failed key doesn't hold back the others; it stays queued with its stamp.
                if (error) {
                    logEvent(QStringLiteral("state.unsent"), item.key,
                             JSONValue({{QStringLiteral("reason"), describe(error)}}));
                    failed = true;
                    continue;
                }
                // Off the queue only when what went out is still the key's latest stamp: a change
                // made while the record was on its way waits for the next cycle.
                SourceMemory& now = m_app.sources().memory();
                if (now.synced && now.synced->contains(item.key) && now.synced->value(item.key) == item.stamp) {
                    if (now.unsent)
                        now.unsent->removeAll(item.key);
                    m_stampedValues.remove(item.key);
                    m_app.sources().saveMemory();
                }
            }
        }
        if (stopped)
            break;
        // A failed round doesn't ask for another by itself, or the loop would spin while the other
        // side can't be reached; the retry timer takes over.
        anyFailed = anyFailed || failed;
        if (!failed && !unsentOf(m_app.sources().memory()).isEmpty())
            m_publishAgain = true;
        if (!m_publishAgain || !isCurrent())
            break;
    }
    m_publishing = false;
    // The keys that failed are tried again later, waiting longer after each failed run.
    if (anyFailed)
        scheduleRetry();
    else
        m_retryMilliseconds = 0;
}

// MARK: - Arrivals

QCoro::Task<void> RunningSync::receiveState(QString inbox, QByteArray body, std::optional<QString> from, bool replay)
{
    if (!isCurrent())
        co_return;
    const std::optional<QString> key = SyncedState::key(inbox, m_app.document());
    const std::optional<SyncedState::Parsed> parsed = SyncedState::parse(body);
    // Refused unless the inbox belongs to a synced key, the body parses and the value fits what
    // the document declares. The log entry carries neither key nor value.
    if (!key || !parsed || !SyncedState::fits(parsed->value, *key, m_app.document())) {
        logEvent(QStringLiteral("state.dropped"), std::nullopt, JSONValue(JSONObject()));
        co_return;
    }
    // A batch comes back when it can be applied now; otherwise the value is held and the timer
    // takes care of it.
    const SyncedState::Held held{*key, parsed->value, parsed->stamp, from, replay};
    if (std::optional<SyncedState::Batch> batch =
            m_gather.add(held, SyncedState::group(body), QDateTime::currentDateTimeUtc()))
        co_await applyArrived(std::move(*batch));
    else
        scheduleGather();
}

void RunningSync::scheduleGather()
{
    // The pointer doubles as the sign that a timer is armed.
    if (m_gatherTimer)
        return;
    const std::optional<QDateTime> due = m_gather.nextDue();
    if (!due)
        return;
    // In seconds, with a floor: due in 2500 ms gives 2.5, while a time already past gives the
    // shortest wait instead of a negative one.
    const double seconds =
        std::max(double(QDateTime::currentDateTimeUtc().msecsTo(*due)), double(shortestGatherMilliseconds)) / 1000;
    QPointer<RunningSync> self(this);
    m_gatherTimer = std::make_unique<BootClock::Timer>(seconds, [self] {
        // The timer goes once its call has returned; a group opened meanwhile arms a new one.
        QTimer::singleShot(0, self, [self] {
            if (!self)
                return;
            // Must come before `gatherDue`, which ends in `scheduleGather`, and that does nothing
            // while the pointer is set.
            self->m_gatherTimer.reset();
            self->gatherDue();
        });
    });
}

QCoro::Task<void> RunningSync::gatherDue()
{
    QPointer<RunningSync> self(this);
    // Batches are applied one after another, each finished before the next; groups not yet due get
    // a new timer at the end.
    std::vector<SyncedState::Batch> batches = m_gather.due(QDateTime::currentDateTimeUtc());
    for (SyncedState::Batch& batch : batches) {
        co_await applyArrived(std::move(batch));
        if (!self)
            co_return;
    }
    scheduleGather();
}

QCoro::Task<void> RunningSync::applyArrived(SyncedState::Batch batch)
{
    if (!isCurrent()) {
        // A reload replaced this object: the batch belongs to its successor.
        if (RunningApp* successor = link().app ? link().app(m_app.id()) : nullptr)
            co_await successor->sync().applyArrived(std::move(batch));
        co_return;
    }
    QPointer<RunningSync> self(this);
    std::vector<SyncedState::Arrived::Change> changes;
    for (const SyncedState::Held& held : batch) {
        // Copied before `set` overwrites it: the merge needs it, and `on_sync` is told the value
        // before.
        const JSONValue* current = m_app.state().values().find(held.key);
        const std::optional<JSONValue> before = current ? std::optional<JSONValue>(*current) : std::nullopt;
        std::optional<SourceMemory> next =
            SyncedState::received(held.key, held.stamp, held.value, before, m_app.sources().memory());
        if (!next)
            continue;
        m_app.sources().memory() = std::move(*next);
        // `publishState` prefers this value to the state's, so one left behind could go out under
        // the stamp that just arrived.
        m_stampedValues.remove(held.key);
        changes.push_back({held.key, before.value_or(JSONValue()), held.from, held.replay});
        // Stored with publishing off: an arrival is never sent back out.
        m_app.state().set(held.key, held.value, false);
    }
    if (changes.empty())
        co_return;
    m_app.sources().saveMemory();
    // One value with a file reference is enough, as `syncKeptFiles` goes through the values of all
    // synced keys. It starts from the event loop, so `on_sync` doesn't wait for the transfer.
    for (const SyncedState::Arrived::Change& change : changes)
        if (const JSONValue* value = m_app.state().values().find(change.key);
            value && !KeptSync::refs(*value).isEmpty()) {
            QTimer::singleShot(0, this, [this] { syncKeptFiles(); });
            break;
        }
    co_await runOnSync(SyncedState::Arrived(changes));
}

QCoro::Task<void> RunningSync::runOnSync(SyncedState::Arrived arrival)
{
    const std::optional<QString> action = m_app.document()[QStringLiteral("on_sync")].stringValue();
    if (!action || arrival.keys.isEmpty())
        co_return;
    // Adds to what already waits for the action, then returns only when the runner is idle, so the
    // caller's wait covers the run. The busy flag is set before the runner starts, which keeps it
    // to one.
    m_arrived = m_arrived ? m_arrived->adding(arrival) : arrival;
    QPointer<RunningSync> self(this);
    if (!m_onSyncBusy) {
        m_onSyncBusy = true;
        onSyncRunner(*action);
    }
    while (self && m_onSyncBusy)
        co_await BootClock::sleep(double(onSyncPollMilliseconds) / 1000, CancelToken());
}

QCoro::Task<void> RunningSync::onSyncRunner(QString action)
{
    QPointer<RunningSync> self(this);
    for (;;) {
        if (!self)
            co_return;
        if (!m_arrived) {
            m_onSyncBusy = false;
            co_return;
        }
        // Arrivals close together make one run, and none starts while the action runs already.
        co_await BootClock::sleep(double(onSyncDelayMilliseconds) / 1000, CancelToken());
        if (!self)
            co_return;
        // What arrived stays in `m_arrived`, where later arrivals join it, and the delay starts
        // over.
        if (isCurrent() && m_app.actions().running().contains(action))
            continue;
        // Taken out before the run, so arrivals during it collect anew: if A starts a run and B
        // and C come meanwhile, the next run gets B and C together.
        std::optional<SyncedState::Arrived> taken = std::exchange(m_arrived, std::nullopt);
        if (!taken) {
            m_onSyncBusy = false;
            co_return;
        }
        if (isCurrent()) {
            RunningActions::Request request;
            request.action = action;
            request.args = taken->args();
            request.via = Origin::device();
            request.synced = true;
            co_await m_app.actions().runRequest(std::move(request));
            continue;
        }
        // After a reload the successor runs the action with what was taken, in its own turn of the
        // event loop; this runner ends without waiting for it.
        if (RunningApp* successor = link().app ? link().app(m_app.id()) : nullptr) {
            QPointer<RunningApp> next(successor);
            const SyncedState::Arrived handed = *taken;
            QTimer::singleShot(0, successor, [next, handed] {
                if (next)
                    next->sync().runOnSync(handed);
            });
        }
        m_onSyncBusy = false;
        co_return;
    }
}

// MARK: - Kept files

bool RunningSync::keptGuards() const
{
    // Also what makes `keptFolder` and `link().files()` callable: the one needs a store, the other
    // a function that is set.
    return m_app.store() && isCurrent() && m_app.validation().ok && syncAllowed() && connected() && link().sealed
           && link().sealed() && link().files;
}

QString RunningSync::keptFolder() const
{
    return QDir(m_app.store()->root).filePath(QStringLiteral("files/") + m_app.id());
}

QCoro::Task<void> RunningSync::uploadKeptFiles(QList<JSONValue> values)
{
    if (!keptGuards())
        co_return;
    if (std::none_of(values.cbegin(), values.cend(),
                     [](const JSONValue& value) { return !KeptSync::refs(value).isEmpty(); }))
        co_return;
    QPointer<RunningSync> self(this);
    const KeptSync::Pass pass = co_await KeptSync::pass(std::move(values), keptFolder(), true, false, link().files());
    if (self && isCurrent())
        notePass(pass);
}

QCoro::Task<void> RunningSync::syncKeptFiles()
{
    if (!keptGuards())
        co_return;
    // As with publishing, a call during a pass only asks for another, which reads the values
    // afresh.
    if (m_syncingFiles) {
        m_syncFilesAgain = true;
        co_return;
    }
    QPointer<RunningSync> self(this);
    m_syncingFiles = true;
    for (;;) {
        m_syncFilesAgain = false;
        QList<JSONValue> values;
        for (const QString& key : SyncedState::keys(m_app.document()))
            if (const JSONValue* value = m_app.state().values().find(key))
                values.append(*value);
        const KeptSync::Pass pass =
            co_await KeptSync::pass(std::move(values), keptFolder(), true, true, link().files());
        if (!self)
            co_return;
        // Leaves the loop rather than the method, so that the busy flag is still cleared below.
        if (!isCurrent())
            break;
        notePass(pass);
        if (!m_syncFilesAgain || !isCurrent())
            break;
    }
    m_syncingFiles = false;
}

void RunningSync::notePass(const KeptSync::Pass& pass)
{
    // Only files that came to this device raise the version; uploads change nothing here. A pass
    // that restored two files and did nothing else raises it by one, yet logs no "files.synced".
    if (pass.downloaded + pass.restored > 0) {
        ++m_filesVersion;
        Q_EMIT filesVersionChanged();
    }
    if (pass.uploaded + pass.downloaded + pass.deleted > 0)
        logEvent(QStringLiteral("files.synced"), std::nullopt,
                 JSONValue({{QStringLiteral("uploaded"), double(pass.uploaded)},
                            {QStringLiteral("downloaded"), double(pass.downloaded)},
                            {QStringLiteral("deleted"), double(pass.deleted)}}));
    // Can follow "files.synced" for the same pass when only some files failed. The count covers
    // all failures, the reason just the first, cut to 200 characters.
    if (!pass.failures.isEmpty())
        logEvent(QStringLiteral("files.unsynced"), std::nullopt,
                 JSONValue({{QStringLiteral("failed"), double(pass.failures.size())},
                            {QStringLiteral("reason"), pass.failures.first().left(200)}}));
}

} // namespace merrowby
