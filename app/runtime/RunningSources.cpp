/*
 * Tracks how each source's last run went and saves that with the rest of the source memory,
 * grouping writes behind a timer. Changes land in the live statuses first; saveMemory copies them
 * into the memory and starts the countdown, and writeMemory hands the memory to the store if it
 * differs from what was last handed over. Quitting and destruction flush a write that is still
 * held, and saveMemoryNow skips the wait.
 */
#include "app/runtime/RunningSources.h"

#include "app/runtime/RunningApp.h"
#include "core/grants/Grants.h"
#include "core/platform/Platforms.h"
#include "core/store/SyncedState.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>

#include <map>

namespace merrowby {

namespace {

// One source now, independent of the others; nothing once the app is gone.
QCoro::Task<void> runSourceNow(QPointer<RunningApp> self, QString name)
{
    // The name is a parameter by value, so the coroutine keeps its own copy after the caller's
    // list is gone.
    if (self && self->sources().loop())
        co_await self->sources().loop()->runNow(name);
}

} // namespace

RunningSources::RunningSources(RunningApp& app, const JSONObject& seed) : m_app(app)
{
    m_memoryWrite.setSingleShot(true);
    m_memoryWrite.setInterval(memoryWriteMilliseconds);
    connect(&m_memoryWrite, &QTimer::timeout, this, [this] { writeMemory(false); });
    if (const std::optional<StoreFiles>& store = app.store()) {
        // A write still held when the program quits is made before the store's writer ends.
        if (QCoreApplication* application = QCoreApplication::instance())
            connect(application, &QCoreApplication::aboutToQuit, this, &RunningSources::flushMemory);
        SourceMemory read = store->runtime(app.id());
        SourceMemory primed =
            SyncedState::prime(app.document(), app.state().values(), read, thisDeviceID(app.services()));
        // Written back only when priming changed something, so opening an app whose memory is up
        // to date costs no write.
        if (!(primed == read))
            store->saveRuntime(app.id(), primed);
        m_memory = std::move(primed);
        // From here on this copy stands for what the store was last given; later writes are
        // measured against it.
        m_saved = m_memory;
        m_meta = m_memory.meta;
    } else if (const JSONValue* given = seed.find(QStringLiteral("meta")); given && given->objectValue()) {
        m_meta = *given->objectValue();
    }
}

std::vector<std::pair<QString, JSONValue>> RunningSources::list() const
{
    // The map puts the sources in key order, whatever their order in the document. Sources with an
    // "inbox" member are left out, and so refresh doesn't run them.
    std::map<QString, JSONValue> sorted;
    for (const JSONObject::Member& source : Platforms::sources(m_app.document(), Platforms::current()))
        if (!source.value.member("inbox"))
            sorted.emplace(source.key, source.value);
    return {sorted.begin(), sorted.end()};
}

void RunningSources::refresh()
{
    if (!m_loop)
        return;
    for (const auto& [key, source] : list()) {
        Q_UNUSED(source);
        // The task isn't awaited: a QCoro task goes on after its handle is dropped, so one slow
        // source doesn't hold up the next.
        runSourceNow(QPointer<RunningApp>(&m_app), key);
    }
}

void RunningSources::note(const QString& key, const QString& status, const std::optional<Failed>& error)
{
    // Builds on the previous entry, so fields not set below survive. After an ok at 1000 and an
    // error at 1060, "updated" still says 1000 beside the error; a new start keeps both until the
    // run ends.
    const JSONValue* existing = m_meta.find(key);
    JSONObject entry = existing && existing->objectValue()
                           ? *existing->objectValue()
                           : JSONObject{{QStringLiteral("updated"), nullptr}, {QStringLiteral("error"), nullptr}};
    entry.insert(QStringLiteral("status"), status);
    if (status == QLatin1String("ok")) {
        entry.insert(QStringLiteral("updated"), double(QDateTime::currentSecsSinceEpoch()));
        entry.insert(QStringLiteral("error"), nullptr);
    } else if (status == QLatin1String("error")) {
        entry.insert(QStringLiteral("error"), error ? JSONValue(error->message) : JSONValue());
        // The card can then offer to approve the changed script.
        if (error && error->code == ErrorCode::ScriptChanged)
            m_app.approval().refreshChanges();
    }
    m_meta.insert(key, JSONValue(std::move(entry)));
    Q_EMIT metaChanged();
    // A start is announced but schedules no write; the outcome does.
    if (status != QLatin1String("running"))
        saveMemory();
}

void RunningSources::restore(const QString& key, const JSONValue& entry)
{
    if (entry.isObject())
        m_meta.insert(key, entry);
    else
        m_meta.remove(key);
    Q_EMIT metaChanged();
    saveMemory();
}

RunningSources::~RunningSources()
{
    // The flush uses the app's store and id, so the app must still have both when this object
    // goes.
    flushMemory();
}

void RunningSources::saveMemory()
{
    // The statuses as they are now: a run that starts meanwhile isn't written.
    m_memory.meta = m_meta;
    if (!m_app.store())
        return;
    const int wait = onlyRunTimesMoved() ? runTimesWriteMilliseconds : memoryWriteMilliseconds;
    // A countdown is only ever shortened. With 3000 ms left, a wait of 500 restarts it at 500 and
    // a wait of 5000 leaves it alone, so frequent saves can't keep pushing the write back.
    if (!m_memoryWrite.isActive() || m_memoryWrite.remainingTime() > wait)
        m_memoryWrite.start(wait);
}

bool RunningSources::onlyRunTimesMoved() const
{
    if (!m_saved)
        return false;
    const auto withoutTimes = [](const JSONObject& meta) {
        JSONObject out;
        for (const JSONObject::Member& entry : meta) {
            JSONObject status = entry.value.objectValue() ? *entry.value.objectValue() : JSONObject();
            status.remove(QStringLiteral("updated"));
            out.insert(entry.key, JSONValue(std::move(status)));
        }
        return out;
    };
    SourceMemory now = m_memory;
    SourceMemory saved = *m_saved;
    // Equal statuses mean that any change lies elsewhere in the memory, so it isn't a matter of
    // run times.
    if (now.meta == saved.meta)
        return false;
    // Compares with "updated" taken out of each entry. An ok source going from 100 to 160 gives
    // true; if its status also became "error", the entries still differ and the answer is false.
    now.meta = withoutTimes(now.meta);
    saved.meta = withoutTimes(saved.meta);
    return now == saved;
}

void RunningSources::saveMemoryNow()
{
    // Takes the statuses itself, since changes such as a start don't pass through saveMemory.
    m_memory.meta = m_meta;
    writeMemory(true);
}

void RunningSources::flushMemory()
{
    if (m_memoryWrite.isActive())
        writeMemory(false);
}

void RunningSources::writeMemory(bool wait)
{
    // This write covers the one being held, so the timer has nothing left to do, even when the
    // comparison below finds no difference.
    m_memoryWrite.stop();
    const std::optional<StoreFiles>& store = m_app.store();
    if (!store)
        return;
    if (m_saved && *m_saved == m_memory)
        return;
    if (wait)
        store->saveRuntimeNow(m_app.id(), m_memory);
    else
        store->saveRuntime(m_app.id(), m_memory);
    m_saved = m_memory;
}

} // namespace merrowby
