#include "app/widgets/WidgetFeed.h"

#include "app/library/Library.h"
#include "app/library/LibraryGrants.h"
#include "app/runtime/RunningApp.h"
#include "core/network/Secrets.h"
#include "core/platform/Platforms.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDateTime>
#include <QLoggingCategory>

#include <cmath>
#include <limits>
#include <utility>

namespace merrowby {

namespace {

Q_LOGGING_CATEGORY(feedLog, "merrowby.widgets", QtWarningMsg)

std::chrono::milliseconds millisecondsOf(double seconds)
{
    return std::chrono::milliseconds(qint64(std::ceil(seconds * 1000)));
}

} // namespace

WidgetFeed& WidgetFeed::shared()
{
    static WidgetFeed* feed = new WidgetFeed();
    return *feed;
}

WidgetFeed::WidgetFeed(std::function<void()> reload, QObject* parent) : QObject(parent), m_reload(std::move(reload))
{
    m_flushing.setSingleShot(true);
    connect(&m_flushing, &QTimer::timeout, this, &WidgetFeed::flush);
    m_reloadLater.setSingleShot(true);
    connect(&m_reloadLater, &QTimer::timeout, this, [this] {
        m_reloadDue.reset();
        reloadTimelines(0);
    });
}

WidgetFeed::~WidgetFeed()
{
    for (Watch& watch : m_watched)
        forget(watch);
    for (Watch& watch : m_tracked)
        forget(watch);
}

void WidgetFeed::start(Library& library)
{
    // Test runs leave the desktop's shared folder alone.
    if (qEnvironmentVariableIsSet("MERROWBY_SANDBOX"))
        return;
    const std::optional<QString> folder = WidgetSnapshots::folder(Secrets::widgetGroup);
    if (!folder)
        return;
    start(library, *folder);
}

void WidgetFeed::start(Library& library, const QString& folder)
{
    if (m_library)
        return;
    m_library = &library;
    m_folder = folder;
    connect(&library, &Library::appsChanged, this, &WidgetFeed::queueRewrite);
    connect(&library, &Library::disabledChanged, this, &WidgetFeed::queueRewrite);
    trackLibrary();
    writeIndex();
}

std::vector<RunningApp*> WidgetFeed::offeredApps(const Library& library)
{
    std::vector<RunningApp*> offered;
    for (RunningApp* app : library.turnedOnApps())
        if (app->actions().canRun())
            offered.push_back(app);
    return offered;
}

void WidgetFeed::trackLibrary()
{
    if (!m_library)
        return;
    // What decides whether an app is offered: the library's list and, per app, what canRun reads.
    QSet<QString> installed;
    for (const std::shared_ptr<RunningApp>& handle : m_library->apps()) {
        RunningApp* app = handle.get();
        installed.insert(app->id());
        Watch& tracked = m_tracked[app->id()];
        if (tracked.app == app)
            continue;
        forget(tracked);
        tracked.app = app;
        const auto rewrite = [this] { queueRewrite(); };
        tracked.connections = {
            connect(&app->approval(), &RunningApproval::grantsChanged, this, rewrite),
            connect(&app->setup(), &RunningSetup::settingsChanged, this, rewrite),
            connect(&app->setup(), &RunningSetup::connectionsChanged, this, rewrite),
            connect(&app->setup(), &RunningSetup::signInsChanged, this, rewrite),
            connect(&app->actions(), &RunningActions::userRunStarted, this,
                    [this, id = app->id()](const QString&) { userRunStarted(id); }),
            connect(&app->actions(), &RunningActions::userRunEnded, this,
                    [this, app](const QString& action) { userRunEnded(*app, action); }),
        };
    }
    for (auto it = m_tracked.begin(); it != m_tracked.end();) {
        if (!installed.contains(it.key()) || !it->app) {
            forget(*it);
            it = m_tracked.erase(it);
        } else {
            ++it;
        }
    }
}

void WidgetFeed::queueRewrite()
{
    // Every change in one turn makes one rewrite.
    if (m_rewriteQueued)
        return;
    m_rewriteQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_rewriteQueued = false;
        trackLibrary();
        writeIndex();
    });
}

void WidgetFeed::forget(Watch& watch)
{
    for (const QMetaObject::Connection& connection : watch.connections)
        disconnect(connection);
    watch.connections.clear();
    watch.app = nullptr;
}

bool WidgetFeed::writeSnapshot(RunningApp& app)
{
    const std::optional<WidgetSnapshot> snapshot = WidgetSnapshots::make(
        app.document(), app.state().values(), app.setup().settings(), app.sources().meta(),
        Platforms::macUnavailableActions(app.document()), Platforms::current(), QDateTime::currentDateTimeUtc());
    if (!snapshot)
        return false;
    const std::optional<QByteArray> fingerprint = WidgetSnapshots::fingerprint(*snapshot);
    if (fingerprint && m_last.contains(app.id()) && m_last.value(app.id()) == *fingerprint)
        return false;
    const Result<bool> written = WidgetSnapshots::write(*snapshot, m_folder);
    if (!written) {
        qCWarning(feedLog, "The widget snapshot of %s wasn't written: %s", qPrintable(app.id()),
                  qPrintable(written.error()));
        m_last.remove(app.id());
        return false;
    }
    if (fingerprint)
        m_last.insert(app.id(), *fingerprint);
    else
        m_last.remove(app.id());
    return true;
}

void WidgetFeed::writeIndex()
{
    m_flushing.stop();
    m_pending.clear();
    // Over a keyring that hasn't answered no app's approval can be read, so none would be
    // offered: the widgets keep the pictures they have until the apps have loaded with it.
    if (!m_library || m_library->grants().waitsForKeyring())
        return;
    const std::vector<RunningApp*> offered = offeredApps(*m_library);
    bool wrote = false;
    QSet<QString> ids;
    std::vector<WidgetSnapshots::Entry> index;
    for (RunningApp* app : offered) {
        wrote = writeSnapshot(*app) || wrote;
        watch(*app);
        ids.insert(app->id());
        index.push_back({app->id(), app->document()[QStringLiteral("name")].stringValue().value_or(app->id())});
    }
    for (auto it = m_watched.begin(); it != m_watched.end();) {
        if (!ids.contains(it.key()) || !it->app) {
            forget(*it);
            it = m_watched.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_last.begin(); it != m_last.end();)
        it = ids.contains(it.key()) ? std::next(it) : m_last.erase(it);

    if (!m_lastIndex || *m_lastIndex != index) {
        const Result<void> written = WidgetSnapshots::writeIndex(index, m_folder);
        if (written) {
            m_lastIndex = index;
            wrote = true;
        } else {
            // The next rewrite tries again.
            qCWarning(feedLog, "The widget index wasn't written: %s", qPrintable(written.error()));
        }
    }
    if (wrote)
        reloadTimelines(ordinarySpacing);
}

void WidgetFeed::watch(RunningApp& app)
{
    Watch& watch = m_watched[app.id()];
    if (watch.app == &app)
        return;
    // The library replaced the app's object: the old one's changes no longer count.
    forget(watch);
    watch.app = &app;
    const auto changed = [this, id = app.id()] { markChanged(id); };
    watch.connections = {
        connect(&app.state(), &RunningState::changed, this, changed),
        connect(&app.setup(), &RunningSetup::settingsChanged, this, changed),
        connect(&app.sources(), &RunningSources::metaChanged, this, changed),
    };
}

void WidgetFeed::markChanged(const QString& app)
{
    m_pending.insert(app);
    // Changes while the flush waits join it.
    if (!m_flushing.isActive())
        m_flushing.start(flushDelay);
}

void WidgetFeed::flush()
{
    m_flushing.stop();
    const QSet<QString> ids = std::exchange(m_pending, {});
    if (!m_library)
        return;
    bool changed = false;
    bool urgent = false;
    for (RunningApp* app : offeredApps(*m_library)) {
        if (!ids.contains(app->id()) || !writeSnapshot(*app))
            continue;
        // A click's run reloads when it ends.
        const QString prefix = app->id() + u'/';
        bool clickedApp = false;
        for (const QString& key : std::as_const(m_clicked))
            if (key.startsWith(prefix)) {
                m_clickedChanged.insert(key);
                clickedApp = true;
            }
        if (clickedApp)
            continue;
        changed = true;
        urgent = urgent || m_userRuns.contains(app->id());
    }
    if (changed)
        reloadTimelines(urgent ? urgentSpacing : ordinarySpacing);
}

void WidgetFeed::reloadTimelines(double spacing)
{
    const Clock::time_point at = now();
    const double since = m_lastReload ? std::chrono::duration<double>(at - *m_lastReload).count()
                                      : std::numeric_limits<double>::infinity();
    const double wait = spacing - since;
    if (!(wait > 0)) {
        m_reloadLater.stop();
        m_reloadDue.reset();
        m_lastReload = at;
        sendReload();
        return;
    }
    const Clock::time_point due = at + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(wait));
    // An earlier or equal reload is already on its way.
    if (m_reloadDue && *m_reloadDue <= due)
        return;
    m_reloadDue = due;
    m_reloadLater.start(millisecondsOf(wait));
}

void WidgetFeed::sendReload()
{
    if (m_reload) {
        m_reload();
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(WidgetSnapshots::signalPath, WidgetSnapshots::signalInterface,
                                                     WidgetSnapshots::reloadSignal);
    signal << QString(WidgetSnapshots::kind);
    bus.send(signal);
}

void WidgetFeed::userRunStarted(const QString& app)
{
    m_userRuns[app] += 1;
}

void WidgetFeed::userRunEnded(RunningApp& app, const QString& action)
{
    const int left = m_userRuns.value(app.id(), 1) - 1;
    if (left <= 0)
        m_userRuns.remove(app.id());
    else
        m_userRuns.insert(app.id(), left);
    const auto watched = m_watched.constFind(app.id());
    if (!m_library || watched == m_watched.constEnd() || watched->app != &app)
        return;
    m_pending.remove(app.id());
    if (!writeSnapshot(app))
        return;
    const QString key = app.id() + u'/' + action;
    if (m_clicked.contains(key))
        m_clickedChanged.insert(key);
    else
        reloadTimelines(urgentSpacing);
}

} // namespace merrowby
