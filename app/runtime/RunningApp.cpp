#include "app/runtime/RunningApp.h"

#include "app/runtime/Logging.h"
#include "core/actions/Jobs.h"
#include "core/expr/AppScope.h"
#include "core/platform/AppSettings.h"
#include "core/platform/Platforms.h"
#include "core/review/AppDiff.h"
#include "core/shell/Notch.h"
#include "core/store/AppFiles.h"
#include "core/store/KeptFiles.h"
#include "core/store/SyncedState.h"
#include "core/validate/Validator.h"

#include <QDateTime>
#include <QLocale>
#include <QMetaObject>
#include <QTimeZone>

#include <cmath>

namespace merrowby {

std::unique_ptr<RunningApp> RunningApp::load(const QString& id, const StoreFiles& store, RuntimeServices services)
{
    const std::optional<QByteArray> data = store.document(id);
    if (!data)
        return nullptr;
    std::optional<JSONValue> document = JSONValue::parse(*data);
    if (!document)
        return nullptr;
    ValidationResult checked = Validator::check(*data, store.validationFiles(id, *document));
    auto [held, validation] = AppFiles::asFolder(id, std::move(*document), std::move(checked));
    auto app =
        std::make_unique<RunningApp>(std::move(held), std::move(validation), JSONObject(), store, std::move(services));
    return app;
}

namespace {

JSONObject objectAt(const JSONObject& seed, const char* key)
{
    const JSONValue* value = seed.find(QString::fromLatin1(key));
    return value && value->objectValue() ? *value->objectValue() : JSONObject();
}

} // namespace

RunningApp::RunningApp(JSONValue document, ValidationResult validation, const JSONObject& seed,
                       std::optional<StoreFiles> store, RuntimeServices services)
    : m_id(document["app"].stringValue().value_or(QStringLiteral("unknown"))),
      m_document(std::move(document)),
      m_validation(std::move(validation)),
      m_store(std::move(store)),
      m_services(std::move(services))
{
    m_liveStatus = MenubarStatus::isLive(m_document) || NotchCompact::isLive(m_document);

    // State: the declared keys with their defaults, saved values over them; keys the document
    // no longer declares are dropped.
    JSONObject defaults = AppScope::defaults(m_document);
    JSONObject saved;
    if (m_store) {
        if (std::optional<JSONObject> stored = m_store->state(m_id))
            saved = std::move(*stored);
    } else {
        saved = objectAt(seed, "state");
    }
    for (const JSONObject::Member& member : saved)
        if (defaults.contains(member.key))
            defaults.insert(member.key, member.value);
    m_state = std::move(defaults);

    if (m_store)
        m_settings = AppSettings::initial(m_document, m_store->settings(m_id).value_or(JSONObject()));
    else
        m_settings = objectAt(seed, "settings");

    if (m_store) {
        SourceMemory read = m_store->runtime(m_id);
        SourceMemory primed = SyncedState::prime(m_document, m_state, read, m_services.deviceID);
        if (!(primed == read))
            m_store->saveRuntime(m_id, primed);
        m_memory = std::move(primed);
        m_meta = m_memory.meta;
    } else {
        m_meta = objectAt(seed, "meta");
    }

    if (m_store) {
        // An approval of another behaviour than the document's waits for approval again.
        std::optional<GrantRecord> record = m_store->grants(m_id);
        if (record && record->behaviour && *record->behaviour != AppDiff::fingerprint(m_document))
            record.reset();
        m_grants = std::move(record);
    }
    refreshChanges();

    if (m_services.makeSources)
        m_sources = m_services.makeSources(*this);
    if (m_services.makeTimers)
        m_timers = m_services.makeTimers(*this);

    refreshMissing();
    reloadIcon();
}

RunningApp::~RunningApp()
{
    // The loop, timers and runs refer to this object: end them before the fields they read go.
    m_runsCancel.cancel();
    flushState();
    // Nothing of this app's state is left in the writer's queue once it has gone.
    if (m_store)
        StoreFiles::flushWrites();
    if (m_sources)
        m_sources->stop();
    if (m_timers)
        m_timers->stop();
    m_sources.reset();
    m_timers.reset();
}

// ---- observable fields ------------------------------------------------------------------

void RunningApp::setGrants(std::optional<GrantRecord> grants)
{
    if (grants == m_grants)
        return;
    m_grants = std::move(grants);
    announce(Field::Grants);
}

void RunningApp::setWholeState(JSONObject state)
{
    if (state == m_state)
        return;
    m_state = std::move(state);
    announce(Field::State);
}

void RunningApp::setSettings(JSONObject settings)
{
    if (settings == m_settings)
        return;
    m_settings = std::move(settings);
    announce(Field::Settings);
}

QStringList RunningApp::setSettingsFromAgent(const JSONObject& settings)
{
    // An agent may not point an app at a folder or a file on its own: the sandbox opens what
    // they name to the app's runs (sandboxFolders), so that would hand it those files.
    const JSONObject* declared = m_document["settings"].objectValue();
    JSONObject next = m_settings;
    QStringList waiting;
    for (const JSONObject::Member& member : settings) {
        const std::optional<QString> type =
            declared ? declared->value(member.key)["type"].stringValue() : std::optional<QString>();
        const bool place =
            type == QLatin1String("folder") || type == QLatin1String("storage") || type == QLatin1String("file");
        if (place && m_settings.value(member.key) != member.value) {
            m_pendingFolders.insert(member.key, member.value);
            waiting.append(member.key);
            continue;
        }
        next.insert(member.key, member.value);
    }
    setSettings(std::move(next));
    return waiting;
}

void RunningApp::settlePendingFolders(bool confirmed)
{
    if (confirmed) {
        JSONObject next = m_settings;
        for (const JSONObject::Member& member : m_pendingFolders)
            next.insert(member.key, member.value);
        setSettings(std::move(next));
    }
    m_pendingFolders = JSONObject();
}

void RunningApp::advanceStatusTick()
{
    ++m_statusTick;
    announce(Field::StatusTick);
}

void RunningApp::start()
{
    if (m_started)
        return;
    m_started = true;
    m_timersOn = true;
    if (m_sources)
        m_sources->start();
    if (m_timers)
        m_timers->start();
}

void RunningApp::stop()
{
    if (!m_started)
        return;
    m_started = false;
    m_timersOn = false;
    flushState();
    if (m_sources)
        m_sources->stop();
    if (m_timers)
        m_timers->stop();
    Jobs::shared().reset(m_id);
}

// ---- state, sources and memory ----------------------------------------------------------

void RunningApp::setState(const QString& key, JSONValue value, bool publish)
{
    const JSONValue* current = m_state.find(key);
    const std::optional<JSONValue> previous = current ? std::optional<JSONValue>(*current) : std::nullopt;
    JSONValue stored = KeptSync::keepingKeys(value, m_state);
    m_state.insert(key, stored);
    announce(Field::State);
    if (m_store) {
        // The steps of a run that follow each other without waiting share one write: it comes
        // when the run ends or at the next turn of the event loop, whichever is first.
        if (!m_stateDirty) {
            m_stateDirty = true;
            QMetaObject::invokeMethod(this, &RunningApp::flushState, Qt::QueuedConnection);
        }
        if (publish) {
            // A synced key changed here gets a new stamp and waits to be sent.
            if (std::optional<SourceMemory> next =
                    SyncedState::changed(key, previous, stored, m_document, m_memory, m_services.deviceID,
                                         QDateTime::currentDateTimeUtc())) {
                m_memory = std::move(*next);
                m_store->saveRuntime(m_id, m_memory);
            }
        }
    }
    if (m_timersOn && m_timers)
        m_timers->schedule();
    if (m_sources)
        m_sources->replanAlarms();
}

void RunningApp::flushState()
{
    if (!m_stateDirty || !m_store)
        return;
    m_stateDirty = false;
    try {
        // Off the main thread: the run's end doesn't wait for the disk's sync, and the store
        // reads the new state already.
        m_store->saveStateSoon(m_id, m_state);
    } catch (const std::exception& error) {
        qCWarning(lcRuntime) << "Couldn't save the state of" << m_id << error.what();
    }
}

JSONValue RunningApp::setting(JSONValue value, const QStringList& path, const JSONValue& root)
{
    if (path.isEmpty())
        return value;
    JSONObject object = root.objectValue() ? *root.objectValue() : JSONObject();
    const QString& first = path.first();
    const JSONValue* inner = object.find(first);
    object.insert(first, setting(std::move(value), path.mid(1), inner ? *inner : JSONValue()));
    return JSONValue(std::move(object));
}

void RunningApp::noteSource(const QString& key, const QString& status, const std::optional<Failed>& error)
{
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
            refreshChanges();
    }
    m_meta.insert(key, JSONValue(std::move(entry)));
    announce(Field::Meta);
    if (status != QLatin1String("running"))
        saveMemory();
}

void RunningApp::saveMemory()
{
    m_memory.meta = m_meta;
    if (m_store)
        m_store->saveRuntime(m_id, m_memory);
}

void RunningApp::reloadIcon()
{
    QImage icon;
    if (m_store)
        if (std::optional<QByteArray> bytes = m_store->icon(m_id))
            icon = QImage::fromData(*bytes);
    if (icon == m_customIcon)
        return;
    m_customIcon = std::move(icon);
    announce(Field::CustomIcon);
}

} // namespace merrowby
