// The device library: the passes of SharedApps over the library's apps, and the relay client's
// three requests that carry it to the site (the report, a bundle's upload, the mark of an app
// another device added that now syncs here).

#include "app/relay/RelaySharedApps.h"

#include "app/library/Library.h"
#include "app/library/LibrarySync.h"
#include "app/relay/RelayClient.h"
#include "core/async/BootClock.h"
#include "core/messaging/E2EBundles.h"
#include "core/platform/DeviceSync.h"
#include "core/shell/DirectorySubmit.h"
#include "core/store/BundleFiles.h"
#include "core/store/StoreFiles.h"

#include <QLoggingCategory>
#include <QTimer>

namespace merrowby {

namespace {

// Keeps the site's list of this device's apps up to date, one pass at a time. A pass describes the
// installed apps, reports them, uploads the bundles the site asks for, then turns sync on for apps
// added elsewhere and marks them as synced. scheduleSync waits for changes to settle before it
// calls syncNow, which starts the pass or asks the running one to go round again. The pass object,
// the library and the client may each disappear during a wait, so they are held by QPointer and
// tested again before use.
Q_LOGGING_CATEGORY(sharedLog, "merrowby.relay")

QString libraryPath(const QString& app)
{
    return QStringLiteral("devices/apps/library/") + app;
}

} // namespace

// ---- The relay client's requests ----------------------------------------------------------

QCoro::Task<DeviceApps::Reply> RelayClient::reportApps(std::vector<DeviceApps::Entry> entries)
{
    const QPointer<RelayClient> alive(this);
    const QByteArray answer =
        co_await relayRequest(QStringLiteral("devices/apps/library"), QStringLiteral("POST"),
                              DeviceApps::reportBody(entries), QStringLiteral("application/json"), 30);
    // The directory statuses follow the site without a request of their own.
    if (alive) {
        // The whole map is replaced, so an app the answer has no status for loses its old one. The
        // reply below is read from the same bytes and is returned even when the client has gone.
        directory = DirectorySubmit::statuses(answer);
        Q_EMIT directoryChanged();
    }
    co_return DeviceApps::reply(answer);
}

QCoro::Task<void> RelayClient::uploadApp(QString app, QString hash, QByteArray bundle)
{
    const QPointer<RelayClient> alive(this);
    const bool strict = co_await pairedKeys();
    // Must come before strict is used, as pairedKeys answers false for a client that has gone. The
    // keys are read only after it because it may load or replace them.
    if (!alive)
        co_return;
    // Sealed for the account's devices when this one must seal; never in the clear then.
    const QString text = E2ESync::bundleText(bundle, e2eKeys(), strict, app, hash);
    co_await relayRequest(libraryPath(app), QStringLiteral("PUT"), DeviceApps::uploadBody(hash, text),
                          QStringLiteral("application/json"), 60);
}

QCoro::Task<void> RelayClient::markSynced(QString app)
{
    co_await relayRequest(libraryPath(app) + QStringLiteral("/synced"), QStringLiteral("POST"), QByteArray("{}"),
                          QStringLiteral("application/json"), 20);
}

// ---- SharedApps ---------------------------------------------------------------------------

SharedApps::SharedApps(RelayClient& relay, std::function<Library*()> library, QObject* parent)
    : QObject(parent),
      sleep(&BootClock::sleep),
      m_relay(&relay),
      m_library(std::move(library))
{}

SharedApps::~SharedApps()
{
    if (m_pending)
        m_pending->cancel();
}

void SharedApps::scheduleSync()
{
    if (!m_relay || !m_relay->isConnected())
        return;
    // A new call ends the wait of the one before, so three calls in quick succession give one
    // pass, settleSeconds after the last. A pass already running isn't stopped by this.
    if (m_pending)
        m_pending->cancel();
    const CancelToken cancel;
    m_pending = cancel;
    const QPointer<SharedApps> self(this);
    const auto wait = sleep;
    // The lambda captures nothing and takes all it needs as parameters: the closure is gone at the
    // end of this statement, while parameters are copied into the coroutine's frame and outlast
    // the wait. The sleep function is copied for the same reason, as this object may be gone by
    // then.
    [](QPointer<SharedApps> self, CancelToken cancel, auto wait) -> QCoro::Task<void> {
        try {
            co_await wait(settleSeconds, cancel);
        } catch (const TaskCancelled&) {
            co_return;
        }
        if (self && !cancel.isCancelled())
            co_await self->syncNow();
    }(self, cancel, wait);
}

QCoro::Task<void> SharedApps::syncNow()
{
    Library* library = m_library ? m_library() : nullptr;
    if (!m_relay || !m_relay->isConnected() || !library)
        co_return;
    // Calls made during a pass fold into one flag: three of them lead to one more pass, not three.
    // That further pass is needed because the running one may have read the apps before the change
    // that prompted the call.
    if (m_syncing) {
        m_syncAgain = true;
        co_return;
    }
    m_syncing = true;
    m_syncAgain = false;
    const QPointer<SharedApps> self(this);
    co_await sync(*library);
    while (self && m_syncAgain) {
        m_syncAgain = false;
        library = m_library ? m_library() : nullptr;
        if (!library)
            break;
        co_await sync(*library);
    }
    if (self)
        m_syncing = false;
}

// The app must have a store, which is dereferenced unchecked; sync tests that first. m_made counts
// the bundles built here, so an entry taken from the cache doesn't raise it.
std::optional<DeviceApps::Entry> SharedApps::entryOf(RunningApp& app)
{
    const StoreFiles& store = *app.store();
    const std::optional<QByteArray> data = store.document(app.id());
    const std::optional<JSONValue> document = data ? JSONValue::parse(*data) : std::nullopt;
    if (!document)
        return std::nullopt;
    const Result<Bundles::Files> bundle =
        Bundles::exportApp(*data, store.validationFiles(app.id(), *document), store.icon(app.id()), std::nullopt,
                           QDateTime::currentDateTimeUtc());
    if (!bundle)
        return std::nullopt;
    ++m_made;
    const Result<QByteArray> single = Bundles::json(*bundle);
    return DeviceApps::entry(app.document(), *bundle, single ? single->size() : 0);
}

QCoro::Task<void> SharedApps::sync(Library& library)
{
    const QPointer<SharedApps> self(this);
    const QPointer<Library> lib(&library);
    std::vector<DeviceApps::Entry> entries;
    QSet<QString> listed;
    for (RunningApp* app : library.installedApps()) {
        if (!app->store() || app->store()->isScratch(app->id()) || !app->validation().ok)
            continue;
        const auto cached = m_cache.constFind(app->id());
        // The entry is reused only while the same RunningApp object stands behind the id. If the
        // app was reopened as another object, or the old one is gone and the pointer null, the
        // bundle is exported again.
        if (cached != m_cache.constEnd() && cached->app == app) {
            entries.push_back(cached->entry);
            listed.insert(app->id());
            continue;
        }
        std::optional<DeviceApps::Entry> entry = entryOf(*app);
        if (!entry)
            continue;
        m_cache.insert(app->id(), Cached{QPointer<RunningApp>(app), *entry});
        listed.insert(entry->appID);
        entries.push_back(std::move(*entry));
    }
    // Drops what is cached for apps that weren't listed this time, such as removed ones or those
    // whose validation now fails.
    for (auto it = m_cache.begin(); it != m_cache.end();)
        it = listed.contains(it.key()) ? std::next(it) : m_cache.erase(it);
    // The site takes the first hundred; the rest go unlisted, which is said once, not every cycle.
    if (entries.size() > std::size_t(DeviceApps::maxApps)) {
        if (!m_toldBeyond)
            qCWarning(sharedLog,
                      "Merrowby: the device library lists the first %d of %d apps; the rest can't be "
                      "added on your other devices",
                      DeviceApps::maxApps, int(entries.size()));
        m_toldBeyond = true;
    } else {
        // Back within the limit, so going beyond it later is told again.
        m_toldBeyond = false;
    }

    DeviceApps::Reply reply;
    // A copy in the coroutine's frame: m_relay can't be read once this object is gone, but the
    // copy can still be tested after each wait.
    const QPointer<RelayClient> relay = m_relay;
    if (!relay)
        co_return;
    try {
        reply = co_await relay->reportApps(entries);
    } catch (const std::exception&) {
        // Tried again at the next pass; nothing of it reaches the person.
        co_return;
    }

    for (const DeviceApps::Entry& entry : entries) {
        if (!self || !lib || !relay)
            co_return;
        if (!reply.needed.contains(entry.appID) || entry.blocker == QString(DeviceApps::tooBig))
            continue;
        // The bundle is exported afresh, and its hash must equal the reported one. If the app went
        // from hash A to hash B during the report, uploading now would store B's contents under A.
        const Result<Bundles::Files> contents =
            BundleFiles::exportContents(lib->store(), entry.appID, QDateTime::currentDateTimeUtc());
        // Changed since its entry was made: the site asks again after the next report.
        if (!contents || DeviceApps::hash(*contents) != entry.hash)
            continue;
        const Result<QByteArray> single = Bundles::json(*contents);
        if (!single)
            continue;
        try {
            co_await relay->uploadApp(entry.appID, entry.hash, *single);
        } catch (const std::exception&) {
            // The site names it as needed again.
        }
    }

    for (const QString& id : reply.added) {
        if (!self || !lib || !relay)
            co_return;
        RunningApp* app = lib->app(id);
        if (!app)
            continue;
        const bool installed = app->store().has_value();
        const bool offers = DeviceSync::current()->offers(app->document());
        const std::optional<GrantRecord> grants = app->approval().grants();
        if (installed && offers && (!grants || !grants->sync))
            co_await lib->sync().setSync(*app, true, true, false, true);
        if (!self || !lib || !relay)
            co_return;
        // Looked up again because the app may have been closed during setSync, leaving the earlier
        // pointer dangling; installed and offers were copied before that wait.
        RunningApp* now = lib->app(id);
        const std::optional<GrantRecord> after = now ? now->approval().grants() : std::nullopt;
        // An app that isn't installed or doesn't offer sync is marked at once, as there is nothing
        // to turn on. One that is installed and offers it is marked only if its grants now say
        // sync is on; if setSync left it off, or the app has gone, the mark isn't sent.
        if ((after && after->sync) || !installed || !offers) {
            try {
                co_await relay->markSynced(id);
            } catch (const std::exception&) {
                // The site lists it again.
            }
        }
    }
}

} // namespace merrowby
