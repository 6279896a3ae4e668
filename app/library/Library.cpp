#include "app/library/Library.h"

#include "app/library/LibraryArchive.h"
#include "app/library/LibraryAwake.h"
#include "app/library/LibraryChanges.h"
#include "app/library/LibraryChoices.h"
#include "app/library/LibraryGrants.h"
#include "app/library/LibraryInstalls.h"
#include "app/library/LibraryReviews.h"
#include "app/library/LibrarySettings.h"
#include "app/library/LibrarySync.h"
#include "app/library/Logging.h"
#include "app/runtime/AppClock.h"
#include "app/runtime/AppsFolderWatch.h"
#include "app/runtime/SourceLoop.h"
#include "core/actions/Jobs.h"
#include "core/expr/AppScope.h"
#include "core/fetch/OAuthSignIn.h"
#include "core/grants/EventLog.h"
#include "core/grants/GrantRecord.h"
#include "core/network/OAuth.h"
#include "core/review/AppDiff.h"
#include "core/shell/CardStacks.h"
#include "core/shell/ThemeStore.h"
#include "core/store/KeptFiles.h"
#include "core/store/TempFiles.h"
#include "core/system/ClipboardPrivacy.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace merrowby {

namespace {

// Temporary files of an app older than this go at each load.
constexpr double tempFileAge = 86400;

// The app objects the library loads are deleted on the next turn of the event loop once nothing
// holds them, so a caller inside one of them when the library lets it go returns safely. They
// are the library's children too: whatever still waits to be deleted goes with the library.
std::shared_ptr<RunningApp> shared(std::unique_ptr<RunningApp> app, QObject* owner)
{
    RunningApp* object = app.release();
    object->setParent(owner);
    return std::shared_ptr<RunningApp>(object, [guard = QPointer<RunningApp>(object)](RunningApp*) {
        if (guard)
            guard->deleteLater();
    });
}

QStringList sortedList(const QSet<QString>& set)
{
    QStringList list(set.begin(), set.end());
    std::sort(list.begin(), list.end());
    return list;
}

// "scheme://user:password@host" loses the part before its last "@": validation messages quote
// values of the document, and a URL there may carry a password. A quoted value cut short ("…")
// before its host begins may end inside the password, so that part goes too.
QString withoutUserInfo(QString text)
{
    static const QRegularExpression userInfo(QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://)[^/?#\\s'\"…]*([@…])"));
    return text.replace(userInfo, QStringLiteral("\\1•••\\2"));
}

// One error as the system log shows it: its code, where it is, and its message.
QString logged(const Issue& issue)
{
    const QString where = issue.path.isEmpty() ? QString() : QStringLiteral(" at ") + issue.path;
    // The path too: it names the document's own keys, which may be anything.
    return withoutUserInfo(issue.code + where + QStringLiteral(": ") + issue.message);
}

} // namespace

Library::Defaults Library::Defaults::standard()
{
    const QString settings = userSettingsPath();
    const QString config = QFileInfo(settings).dir().absolutePath();
    return {settings, QFileInfo(config).dir().absolutePath() + QStringLiteral("/Pellinor/Pellinor.conf"),
            StoreFiles::legacyRoot()};
}

Library::Library(StoreFiles store, RuntimeServices runtime, LibraryServices services, Defaults defaults,
                 QObject* parent)
    : QObject(parent),
      m_store(std::move(store)),
      m_runtime(std::move(runtime)),
      m_services(std::move(services)),
      m_foldersWatch(std::make_unique<AppsFolderWatch>())
{
    // Every app this library loads asks it, and no other, whether it may run.
    QPointer<Library> self(this);
    m_runtime.startOrStop = [self](RunningApp& app) {
        if (self)
            self->startOrStop(app);
    };
    shownElsewhere = [](const RunningApp&) { return false; };
    m_changes = std::make_unique<LibraryChanges>();
    m_grants = std::make_unique<LibraryGrants>(*this, m_store, *m_changes);

    // The former name's store and choices are carried over once; each does nothing once the
    // former one is gone or taken over.
    StoreFiles::migrateLegacy(defaults.formerRoot, m_store.root, QDateTime::currentDateTimeUtc());
    m_settings = std::make_unique<LibrarySettings>(defaults.settingsPath, defaults.formerSettingsPath);
    const std::optional<QStringList> turnedOff = m_settings->readList(LibrarySettings::turnedOffKey);
    m_disabled = turnedOff ? QSet<QString>(turnedOff->begin(), turnedOff->end()) : QSet<QString>();

    m_choices = std::make_unique<LibraryChoices>(*this, *m_settings);
    m_sync = std::make_unique<LibrarySync>(*this, m_store);
    m_installs = std::make_unique<LibraryInstalls>(*this, m_store, *m_choices, *m_sync);
    m_archive = std::make_unique<LibraryArchive>(*this, m_store, *m_changes, *m_choices);
    m_reviews = std::make_unique<LibraryReviews>(*this, m_store, *m_changes, *m_sync);
    m_awake = std::make_unique<LibraryAwake>(*this);
}

Library::~Library()
{
    m_foldersWatch->stop();
    for (const std::shared_ptr<RunningApp>& app : m_apps)
        app->stop();
}

// ---- observable members -----------------------------------------------------------------

void Library::setApps(std::vector<std::shared_ptr<RunningApp>> apps)
{
    m_apps = std::move(apps);
    Q_EMIT appsChanged();
}

void Library::setAgentUpdates(QMap<QString, JSONValue> updates)
{
    if (updates == m_agentUpdates)
        return;
    m_agentUpdates = std::move(updates);
    Q_EMIT agentUpdatesChanged();
}

void Library::setDisabled(QSet<QString> disabled)
{
    if (disabled == m_disabled)
        return;
    m_disabled = std::move(disabled);
    Q_EMIT disabledChanged();
}

void Library::setMenuIsOpen(bool open)
{
    if (open == m_menuIsOpen)
        return;
    m_menuIsOpen = open;
    Q_EMIT menuIsOpenChanged();
}

void Library::setNewApps(QSet<QString> apps)
{
    if (apps == m_newApps)
        return;
    m_newApps = std::move(apps);
    Q_EMIT newAppsChanged();
}

// ---- lookups ----------------------------------------------------------------------------

RunningApp* Library::app(const QString& id) const
{
    return appHandle(id).get();
}

std::shared_ptr<RunningApp> Library::appHandle(const QString& id) const
{
    for (const std::shared_ptr<RunningApp>& app : m_apps)
        if (app->id() == id)
            return app;
    return nullptr;
}

std::vector<RunningApp*> Library::installedApps() const
{
    std::vector<RunningApp*> installed;
    for (const std::shared_ptr<RunningApp>& app : m_apps)
        if (app->store())
            installed.push_back(app.get());
    return installed;
}

std::vector<RunningApp*> Library::turnedOnApps() const
{
    std::vector<RunningApp*> on;
    for (const std::shared_ptr<RunningApp>& app : m_apps)
        if (!m_disabled.contains(app->id()))
            on.push_back(app.get());
    return on;
}

// ---- helpers ----------------------------------------------------------------------------

void Library::appendEvent(const QString& type, const std::optional<QString>& app, const std::optional<QString>& name,
                          const JSONValue& data, const QString& via) const
{
    m_store.events().append(type, app, name, data, via);
}

std::shared_ptr<RunningApp> Library::loadApp(const QString& id)
{
    // The object in place writes what it has not written yet first: the new one would otherwise
    // miss it, and the old one's late write would land over what the new one saved.
    if (RunningApp* current = app(id))
        current->state().flushAll();
    // The app starts from its initial state; what the damaged file still holds stays readable.
    if (m_store.keepDamagedState(id))
        qCWarning(lcLibrary, "Merrowby: %s: its damaged state file was kept aside in its folder", qUtf8Printable(id));
    std::unique_ptr<RunningApp> app = RunningApp::load(id, m_store, m_runtime);
    return app ? shared(std::move(app), this) : nullptr;
}

void Library::release(RunningApp& app, AwakeHold awake)
{
    if (app.isStarted())
        app.stop();
    else if (AppTimers* clock = app.timers().clock())
        clock->stop(); // the live-status clock of an app that waits for approval
    if (awake == AwakeHold::Forget && m_services.forgetAwake)
        m_services.forgetAwake(app.id());
    CardStacks::shared().reset(app.id());
    Jobs::shared().reset(app.id());
}

void Library::place(std::shared_ptr<RunningApp> app)
{
    const auto same = std::find_if(m_apps.begin(), m_apps.end(),
                                   [&](const std::shared_ptr<RunningApp>& held) { return held->id() == app->id(); });
    if (same != m_apps.end()) {
        *same = std::move(app);
    } else {
        const auto example = std::find_if(m_apps.begin(), m_apps.end(),
                                          [](const std::shared_ptr<RunningApp>& held) { return !held->store(); });
        m_apps.insert(example, std::move(app));
    }
    Q_EMIT appsChanged();
}

void Library::takeOver(std::shared_ptr<RunningApp> fresh)
{
    const QString id = fresh->id();
    if (const std::shared_ptr<RunningApp> old = appHandle(id)) {
        if (!OAuth::changed(old->document(), fresh->document()).isEmpty()) {
            if (m_runtime.signInTokens)
                OAuth::forgetChanged(*m_runtime.signInTokens, old->document(), fresh->document(), id);
            fresh->setup().refreshMissing();
        }
        clearClipboardKeys(old->document(), *fresh);
        old->stop();
        if (AppTimers* clock = old->timers().clock())
            clock->stop();
        if (AppSources* loop = old->sources().loop())
            loop->stop();

        const QStringList granted = fresh->approval().grants() ? fresh->approval().grants()->granted : QStringList();
        if (!granted.contains(QStringLiteral("mic.record")) && m_services.cancelMicRecordings)
            m_services.cancelMicRecordings(id);
        if (!granted.contains(QStringLiteral("screen.record")))
            stopScreenRecording(id);
        // A hold belongs to the version that asked for it: an update lets it go, as a reload of
        // the same document doesn't.
        const bool updated = old->document() != fresh->document();
        if ((updated || !granted.contains(QStringLiteral("power.control"))) && m_services.forgetAwake)
            m_services.forgetAwake(id);
        CardStacks::shared().reset(id);
        Jobs::shared().reset(id);
    }
    place(std::move(fresh));
}

void Library::remove(const RunningApp& app)
{
    const auto removed =
        std::erase_if(m_apps, [&](const std::shared_ptr<RunningApp>& held) { return held.get() == &app; });
    if (removed > 0)
        Q_EMIT appsChanged();
}

// ---- loading all apps -------------------------------------------------------------------

void Library::reload()
{
    const QDateTime started = QDateTime::currentDateTimeUtc();
    if (m_services.agentUpdates)
        setAgentUpdates(m_services.agentUpdates(m_store, started));

    const std::vector<AwakeSession> saved =
        m_services.adoptAwakeSessions ? m_services.adoptAwakeSessions(m_store) : std::vector<AwakeSession>();

    // The old objects let go of everything but their recordings and keep-awake sessions, which
    // the new ones take up again below.
    for (const std::shared_ptr<RunningApp>& app : m_apps)
        release(*app, AwakeHold::Keep);

    QPointer<Library> self(this);
    m_foldersWatch->start({m_store.appsFolder(), m_store.scratchFolder()}, [self] {
        if (self)
            self->dropRemovedApps();
    });

    m_grants->verifyOnLoad();

    // A folder without a readable JSON document is left out until it has one.
    std::vector<std::shared_ptr<RunningApp>> loaded;
    for (const QString& id : m_store.installedIDs())
        if (std::shared_ptr<RunningApp> app = loadApp(id))
            loaded.push_back(std::move(app));
    setApps(std::move(loaded));
    const std::vector<std::shared_ptr<RunningApp>> apps = m_apps;

    for (const std::shared_ptr<RunningApp>& app : apps) {
        if (!app->store())
            continue;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        if (const std::optional<QString> temp = m_store.tmpFolder(app->id()))
            TempFiles::clean(*temp, tempFileAge, now);
        if (app->validation().ok)
            if (const std::optional<QString> kept = m_store.keptFolder(app->id()))
                KeptFiles::sweep(*kept, KeptFiles::referenced(app->state().values()), now);
        if (!m_store.preview(app->id()) && m_services.snapshotCardPNG)
            if (const std::optional<QByteArray> png = m_services.snapshotCardPNG(*app))
                m_store.savePreview(app->id(), *png);
    }

    for (const std::shared_ptr<RunningApp>& app : apps) {
        if (!app->store())
            continue;
        for (const QString& file : app->approval().changedOutside())
            appendEvent(QStringLiteral("integrity.changed"), app->id(), file, JSONValue(), QStringLiteral("launch"));
    }
    if (!m_store.connectionsTrusted())
        appendEvent(QStringLiteral("integrity.changed"), std::nullopt, QString(StoreFiles::connectionsFileName),
                    JSONValue(), QStringLiteral("launch"));

    for (const std::shared_ptr<RunningApp>& app : apps) {
        if (app->validation().ok)
            continue;
        QStringList errors;
        for (const Issue& issue : app->validation().errors)
            errors.append(logged(issue));
        qCWarning(lcLibrary, "Merrowby: %s failed validation: %s", qUtf8Printable(app->id()),
                  qUtf8Printable(errors.join(QStringLiteral("; "))));
    }

    for (const std::shared_ptr<RunningApp>& app : apps)
        startOrStopUnsynced(*app, AwakeHold::Keep);
    // Once for them all, and also when no app is left to start or stop: a listener of an app
    // that no longer loads closes.
    if (m_services.syncPortListeners)
        m_services.syncPortListeners(*this);
    m_choices->reconcileWorkspaces();

    // Whether an app may keep the machine awake is known only once its approval can be read: over
    // a keyring that hasn't answered, the sessions stay saved for the load that follows its answer.
    if (!m_grants->waitsForKeyring())
        m_awake->resumeAwakeSessions(saved);
}

// ---- running or not ---------------------------------------------------------------------

void Library::startOrStop(RunningApp& app)
{
    startOrStopUnsynced(app);
    if (m_services.syncPortListeners)
        m_services.syncPortListeners(*this);
}

void Library::startOrStopUnsynced(RunningApp& app, AwakeHold awake)
{
    if (auto* loop = dynamic_cast<SourceLoop*>(app.sources().loop())) {
        QPointer<Library> self(this);
        QPointer<RunningApp> held(&app);
        loop->isVisible = [self, held] { return self && held && self->isVisible(*held); };
    }

    if (app.actions().canRun() && !m_disabled.contains(app.id())) {
        app.timers().schedule(); // already running: its timers are armed again
        app.start();
        return;
    }

    release(app, awake);
    if (m_services.cancelMicRecordings)
        m_services.cancelMicRecordings(app.id());
    stopScreenRecording(app.id());
    // A valid app that waits for approval, setup or a sign-in keeps a live tray status.
    if (!m_disabled.contains(app.id()) && app.validation().ok)
        if (auto* clock = dynamic_cast<AppClock*>(app.timers().clock()))
            clock->startClock();
}

void Library::turn(RunningApp& app, bool on)
{
    QSet<QString> disabled = m_disabled;
    if (on)
        disabled.remove(app.id());
    else
        disabled.insert(app.id());
    saveDisabled(std::move(disabled));
    startOrStop(app);
}

void Library::saveDisabled(QSet<QString> disabled)
{
    setDisabled(std::move(disabled));
    m_settings->writeList(LibrarySettings::turnedOffKey, sortedList(m_disabled));
}

// ---- one app ----------------------------------------------------------------------------

void Library::reloadApp(const QString& id)
{
    if (m_services.agentUpdates)
        setAgentUpdates(m_services.agentUpdates(m_store, QDateTime::currentDateTimeUtc()));
    m_store.pinLegacyFiles(id);
    m_store.pinLegacyBehaviour(id);

    const std::shared_ptr<RunningApp> old = appHandle(id);
    const std::shared_ptr<RunningApp> fresh = loadApp(id);
    if (!fresh) {
        // The document no longer loads, but what the store now grants still counts: a
        // revocation takes effect on the object that stays.
        if (old && old->store()) {
            std::optional<GrantRecord> record = m_store.grants(id);
            if (record && record->behaviour && *record->behaviour != AppDiff::fingerprint(old->document()))
                record.reset();
            old->approval().setGrants(std::move(record));
            startOrStop(*old);
        }
        return;
    }

    takeOver(fresh);
    startOrStop(*fresh);
    if (m_services.scheduleSharedSync)
        m_services.scheduleSharedSync();
}

void Library::clearClipboardKeys(const JSONValue& oldDocument, RunningApp& app)
{
    const QSet<QString> dropped = ClipboardPrivacy::dropped(oldDocument, app.document());
    if (dropped.isEmpty())
        return;
    const JSONObject initial = AppScope::defaults(app.document());
    JSONObject state = app.state().values();
    for (const QString& key : dropped)
        if (state.contains(key)) {
            const JSONValue* value = initial.find(key);
            state.insert(key, value ? *value : JSONValue());
        }
    app.state().replace(state);
    app.state().writeNow();
    JSONArray keys;
    for (const QString& key : sortedList(dropped))
        keys.push_back(JSONValue(key));
    appendEvent(QStringLiteral("clipboard.cleared"), app.id(), std::nullopt, JSONValue(keys), Origin::user().text());
}

void Library::dropRemovedApps()
{
    const QStringList held = m_store.installedIDs();
    const std::vector<std::shared_ptr<RunningApp>> apps = m_apps;
    for (const std::shared_ptr<RunningApp>& app : apps) {
        if (!app->store() || held.contains(app->id()))
            continue;
        release(*app);
        if (m_services.cancelMicRecordings)
            m_services.cancelMicRecordings(app->id());
        if (const std::optional<QString> temp = m_store.tmpFolder(app->id()))
            cancelScreenRecording(app->id(), *temp);
        remove(*app);
        appendEvent(QStringLiteral("app.removed"), app->id(), std::nullopt, JSONValue(), QStringLiteral("outside"));
    }
    if (m_services.syncPortListeners)
        m_services.syncPortListeners(*this);
    if (m_services.scheduleSharedSync)
        m_services.scheduleSharedSync();
}

// ---- held things ------------------------------------------------------------------------

void Library::stopScreenRecording(const QString& id)
{
    if (!m_services.stopScreenRecording)
        return;
    auto stop = m_services.stopScreenRecording;
    QTimer::singleShot(0, [stop, id] { stop(id, QStringLiteral("off")); });
}

void Library::cancelScreenRecording(const QString& id, const QString& folder)
{
    if (!m_services.cancelScreenRecording)
        return;
    auto cancel = m_services.cancelScreenRecording;
    QTimer::singleShot(0, [cancel, id, folder] { cancel(id, folder); });
}

bool Library::isVisible(const RunningApp& app) const
{
    return m_menuIsOpen || m_choices->isShownInMenuBar(app) || (shownElsewhere && shownElsewhere(app));
}

} // namespace merrowby
