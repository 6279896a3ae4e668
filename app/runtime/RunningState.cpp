#include "app/runtime/RunningState.h"

#include "app/runtime/Logging.h"
#include "app/runtime/RunningApp.h"
#include "core/agent/AgentRules.h"
#include "core/expr/AppScope.h"
#include "core/store/KeptFiles.h"

#include <QMetaObject>

namespace merrowby {

RunningState::RunningState(RunningApp& app, const JSONObject& seed) : m_app(app)
{
    // The declared keys with their defaults, saved values over them; keys the document no
    // longer declares are dropped.
    JSONObject defaults = AppScope::defaults(app.document());
    JSONObject saved;
    if (app.store()) {
        if (std::optional<JSONObject> stored = app.store()->state(app.id()))
            saved = std::move(*stored);
    } else if (const JSONValue* given = seed.find(QStringLiteral("state")); given && given->objectValue()) {
        saved = *given->objectValue();
    }
    for (const JSONObject::Member& member : saved)
        if (defaults.contains(member.key))
            defaults.insert(member.key, member.value);
    m_values = std::move(defaults);
}

void RunningState::replace(JSONObject state)
{
    if (state == m_values)
        return;
    m_values = std::move(state);
    Q_EMIT changed();
}

void RunningState::set(const QString& key, JSONValue value, bool publish)
{
    const JSONValue* current = m_values.find(key);
    const std::optional<JSONValue> previous = current ? std::optional<JSONValue>(*current) : std::nullopt;
    JSONValue stored = KeptSync::keepingKeys(value, m_values);
    m_values.insert(key, stored);
    Q_EMIT changed();
    if (m_app.store()) {
        // The steps of a run that follow each other without waiting share one write: it comes
        // when the run ends or at the next turn of the event loop, whichever is first.
        if (!m_dirty) {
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
    const std::optional<StoreFiles>& store = m_app.store();
    if (!m_dirty || !store)
        return;
    m_dirty = false;
    try {
        // Off the main thread: the run's end doesn't wait for the disk's sync, and the store
        // reads the new state already.
        store->saveStateSoon(m_app.id(), m_values);
    } catch (const std::exception& error) {
        qCWarning(lcRuntime) << "Couldn't save the state of" << m_app.id() << error.what();
    }
}

} // namespace merrowby
