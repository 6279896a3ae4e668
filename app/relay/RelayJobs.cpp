// The relay loop's jobs besides the catch-up: once per start, the syncing apps' inbox
// registrations and state published again; every cycle and on the socket's news, the offers
// and Directory requests waiting for this device asked about one at a time; after each resume
// and whenever a catch-up finds the last one stale, the kept-file passes.

#include "app/library/Library.h"
#include "app/relay/RelayClient.h"
#include "app/runtime/RunningApp.h"
#include "app/runtime/RunningSync.h"
#include "core/messaging/DeviceSyncRules.h"
#include "core/platform/DeviceSync.h"
#include "core/store/StoreFiles.h"

#include <QTimer>

#include <algorithm>

namespace merrowby {

namespace {

// Whether the user turned Sync to My Devices on for the app here.
bool syncOn(const RunningApp& app)
{
    const std::optional<GrantRecord>& grants = app.approval().grants();
    return grants && grants->sync;
}

// Runs a task on the next turn of the event loop, on its own: the caller doesn't wait for it.
void startSoon(std::function<QCoro::Task<void>()> work)
{
    QTimer::singleShot(0, [work = std::move(work)] { (void)work(); });
}

// Clears the running mark on every way out of an offers check.
struct CheckingMark {
    QPointer<RelayClient> client;
    ~CheckingMark()
    {
        if (client)
            client->checkingOffers = false;
    }
};

} // namespace

QCoro::Task<void> RelayClient::resumeSync()
{
    const QPointer<RelayClient> alive(this);
    co_await retryPendingStops();
    if (!alive)
        co_return;
    // The apps as they are now; each is looked up again after every wait, as it may be gone.
    Library* apps = library ? library() : nullptr;
    std::vector<QPointer<RunningApp>> syncing;
    if (apps)
        for (const std::shared_ptr<RunningApp>& app : apps->apps())
            if (syncOn(*app) && app->store() && DeviceSync::current()->offers(app->document()))
                syncing.emplace_back(app.get());
    for (const QPointer<RunningApp>& app : syncing) {
        if (!app)
            continue;
        const QString id = app->id();
        for (const QString& inbox : DeviceSyncRules::registered(app->document())) {
            try {
                co_await startInboxSync(id, inbox, false);
            } catch (const std::exception&) {
                // The next start of the loop registers it again.
            }
            if (!alive)
                co_return;
        }
        if (app)
            co_await app->sync().publishState();
        if (!alive)
            co_return;
    }
    checkFiles();
}

QCoro::Task<void> RelayClient::checkOffers()
{
    if (!isConnected() || checkingOffers || !library || !library())
        co_return;
    checkingOffers = true;
    const QPointer<RelayClient> alive(this);
    const CheckingMark mark{alive};

    co_await refreshOtherDevices();
    if (!alive)
        co_return;
    QByteArray listed;
    try {
        listed = co_await relayRequest(QStringLiteral("devices/apps/offers"), QStringLiteral("GET"), std::nullopt,
                                       QStringLiteral("application/json"), 20);
    } catch (const std::exception&) {
        // Quietly: the next check, a cycle later, asks again.
        co_return;
    }
    if (!alive)
        co_return;
    for (const AppOffers::Offer& offer : AppOffers::offers(listed)) {
        if (offersLater.contains(offer.id))
            continue;
        if (!isConnected())
            co_return;
        if (!receiveOffer)
            break;
        const bool putOff = co_await receiveOffer(offer);
        if (!alive)
            co_return;
        if (putOff)
            offersLater.insert(offer.id);
    }

    const std::vector<DirectorySubmit::Request> requests = co_await directoryRequests();
    if (!alive)
        co_return;
    for (const DirectorySubmit::Request& request : requests) {
        if (asksLater.contains(request.key()))
            continue;
        if (!isConnected())
            co_return;
        // Answered on another device since the list was read: not asked about.
        const std::vector<DirectorySubmit::Request> waiting = co_await directoryRequests();
        if (!alive)
            co_return;
        if (std::find(waiting.begin(), waiting.end(), request) == waiting.end())
            continue;
        if (!answerSubmitRequest)
            break;
        const bool settled = co_await answerSubmitRequest(request);
        if (!alive)
            co_return;
        if (!settled)
            asksLater.insert(request.key());
    }
}

void RelayClient::checkFiles()
{
    filesCheckedAt = now();
    Library* apps = library ? library() : nullptr;
    if (!apps)
        return;
    for (const std::shared_ptr<RunningApp>& app : apps->apps())
        if (syncOn(*app))
            startSoon([app = QPointer<RunningApp>(app.get())]() -> QCoro::Task<void> {
                if (app)
                    co_await app->sync().syncKeptFiles();
            });
    const QString leftover = apps->store().leftoverKeptFolder();
    if (encrypted() && KeptSync::owesDeletes(leftover))
        startSoon([leftover, transport = keptTransport()]() -> QCoro::Task<void> {
            (void)co_await KeptSync::pass({}, leftover, false, true, transport);
        });
}

} // namespace merrowby
