#include "app/runtime/RunningState.h"

#include "app/runtime/Logging.h"
#include "app/runtime/RunningApp.h"
#include "core/agent/AgentRules.h"
#include "core/expr/AppScope.h"
#include "core/messaging/Inbox.h"
#include "core/platform/Platforms.h"
#include "core/store/KeptFiles.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <utility>

namespace merrowby {

RunningState::RunningState(RunningApp& app, const JSONObject& seed) : m_app(app)
{
    // The declared keys with their defaults, saved values over them; keys the document no
    // longer declares are dropped.
    JSONObject defaults = AppScope::defaults(app.document());
    JSONObject saved;
    JSONObject applied;
    if (app.store()) {
        if (std::optional<StoreFiles::SavedState> stored = app.store()->savedState(app.id())) {
            saved = std::move(stored->values);
            applied = std::move(stored->applied);
        }
    } else if (const JSONValue* given = seed.find(QStringLiteral("state")); given && given->objectValue()) {
        saved = *given->objectValue();
    }
    for (const JSONObject::Member& member : saved)
        if (defaults.contains(member.key))
            defaults.insert(member.key, member.value);
    m_values = std::move(defaults);

    // The marks of inboxes the document still declares.
    for (const Inbox::Declared& inbox : Inbox::inboxes(app.document(), Platforms::macos)) {
        const JSONValue* ids = applied.find(inbox.name);
        if (!ids || !ids->arrayValue() || m_applied.contains(inbox.name))
            continue;
        QStringList& kept = m_applied[inbox.name];
        for (const JSONValue& id : *ids->arrayValue())
            if (const std::optional<QString> text = id.stringValue())
                kept.append(*text);
        if (kept.size() > appliedPerInbox)
            kept.remove(0, kept.size() - appliedPerInbox);
        m_stored.insert(inbox.name, QSet<QString>(kept.cbegin(), kept.cend()));
    }

    m_holdEnds.setSingleShot(true);
    connect(&m_holdEnds, &QTimer::timeout, this, &RunningState::flushAll);
    m_paced.setSingleShot(true);
    connect(&m_paced, &QTimer::timeout, this, [this] {
        m_dirty = true;
        flush();
    });
    // A paced value still waiting when the program quits is handed over before the writer ends.
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, [this] {
            if (m_paced.isActive())
                flushAll();
        });
}

void RunningState::replace(JSONObject state)
{
    if (state == m_values)
        return;
    m_values = std::move(state);
    Q_EMIT changed();
}

void RunningState::set(const QString& key, JSONValue value, bool publish, Write write)
{
    const JSONValue* current = m_values.find(key);
    const std::optional<JSONValue> previous = current ? std::optional<JSONValue>(*current) : std::nullopt;
    JSONValue stored = KeptSync::keepingKeys(value, m_values);
    m_values.insert(key, stored);
    Q_EMIT changed();
    if (m_app.store()) {
        // The steps of a run that follow each other without waiting share one write: it comes
        // when the run ends or at the next turn of the event loop, whichever is first. A paced
        // value goes with that write, or within a second.
        if (write == Write::Paced) {
            if (!m_dirty && !m_paced.isActive())
                m_paced.start(pacedWrite);
        } else if (!m_dirty) {
            m_dirty = true;
            QMetaObject::invokeMethod(this, &RunningState::flush, Qt::QueuedConnection);
        }
        // A synced key changed here gets a new stamp and waits to be sent.
        if (publish)
            m_app.sync().noteChange(key, previous, stored);
    }
    m_app.timers().schedule();
    if (AppSources* loop = m_app.sources().loop())
        loop->replanAlarms();
}

void RunningState::setAt(const QString& key, const QStringList& path, JSONValue value)
{
    // A card writes only the state keys the app declares; roots such as "running" or "meta"
    // are the program's own.
    const JSONValue* declared = m_app.document().member(QStringLiteral("state"));
    if (!declared || !declared->objectValue() || !declared->objectValue()->contains(key)) {
        qCWarning(lcRuntime) << "A card tried to write the state key" << key << "that the app does not declare";
        return;
    }
    if (path.isEmpty()) {
        set(key, std::move(value), true);
        return;
    }
    const JSONValue* current = m_values.find(key);
    set(key, AgentRules::setting(current ? *current : JSONValue(), path, value), true);
}

void RunningState::flush()
{
    if (!m_dirty || !m_app.store())
        return;
    if (!m_running.empty()) {
        // Counted from the first write that waits, so that events that overlap can't hold the
        // state back for good.
        if (!m_holdEnds.isActive())
            m_holdEnds.start(longestHold);
        return;
    }
    write();
}

void RunningState::flushAll()
{
    if (m_paced.isActive())
        m_dirty = true;
    if (!m_dirty || !m_app.store())
        return;
    for (const Running& running : m_running)
        markApplied(running.inbox, running.id);
    m_running.clear();
    write();
}

void RunningState::writeNow()
{
    if (!m_app.store())
        return;
    m_dirty = true;
    flushAll();
    StoreFiles::flushWrites();
}

void RunningState::beginInboxEvent(const QString& inbox, const QString& id)
{
    m_running.push_back({inbox, id});
}

void RunningState::endInboxEvent(const QString& inbox, const QString& id, std::function<void()> written)
{
    std::erase_if(m_running, [&](const Running& running) { return running.inbox == inbox && running.id == id; });
    markApplied(inbox, id);
    if (!m_app.store())
        return;
    if (written)
        m_afterWrite.append(std::move(written));
    m_dirty = true;
    // The mark goes to the writer at once, however other writes may be paced.
    if (m_running.empty())
        write();
    else
        flush();
}

RunningState::Applied RunningState::applied(const QString& inbox, const QString& id) const
{
    const auto found = m_applied.constFind(inbox);
    if (found == m_applied.constEnd() || !found->contains(id))
        return Applied::No;
    return m_stored.value(inbox).contains(id) ? Applied::Stored : Applied::Since;
}

void RunningState::markApplied(const QString& inbox, const QString& id)
{
    QStringList& ids = m_applied[inbox];
    if (ids.contains(id))
        return;
    ids.append(id);
    if (ids.size() > appliedPerInbox)
        ids.removeFirst();
}

JSONObject RunningState::appliedRecord() const
{
    JSONObject record;
    for (auto it = m_applied.cbegin(); it != m_applied.cend(); ++it) {
        JSONArray ids;
        ids.reserve(size_t(it->size()));
        for (const QString& id : *it)
            ids.emplace_back(id);
        record.insert(it.key(), JSONValue(std::move(ids)));
    }
    return record;
}

void RunningState::write()
{
    m_dirty = false;
    m_holdEnds.stop();
    // The whole state goes: a paced value waiting goes with it.
    m_paced.stop();
    std::function<void()> written;
    if (!m_afterWrite.isEmpty())
        written = [after = std::exchange(m_afterWrite, {})] {
            for (const std::function<void()>& then : after)
                then();
        };
    try {
        // Off the main thread: the run's end doesn't wait for the disk's sync, and the store
        // reads the new state already.
        m_app.store()->saveStateSoon(m_app.id(), m_values, appliedRecord(), std::move(written));
    } catch (const std::exception& error) {
        qCWarning(lcRuntime) << "Couldn't save the state of" << m_app.id() << error.what();
    }
}

} // namespace merrowby
