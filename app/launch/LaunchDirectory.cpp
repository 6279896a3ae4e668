/*
 * Turns the relay client, the shared apps and the library into callbacks for the Directory's flows
 * and for device offers. The two sets differ in lifetime: directoryServices() captures plain
 * pointers and relies on the client and shared apps outliving the callbacks, while offersRelay()
 * tests a weak pointer at each call. Turning sync on looks up the library only when asked.
 */
#include "app/launch/LaunchDirectory_p.h"
#include "app/library/Library.h"
#include "app/library/LibrarySync.h"
#include "app/relay/RelayClient.h"
#include "app/relay/RelaySharedApps.h"
#include "app/runtime/RunningApp.h"
#include "core/store/Bundles.h"

#include <QPointer>

namespace merrowby {

namespace {

// Both parameters are taken by value so the coroutine's frame owns them while it waits. A missing
// library or an app already deleted ends the task quietly, with nothing switched on.
QCoro::Task<void> turnSyncOn(std::function<Library*()> library, QPointer<RunningApp> app)
{
    // An empty std::function throws when called, so it is tested before the library it returns is.
    Library* apps = library ? library() : nullptr;
    if (apps && app)
        // The card came from one of the user's devices that syncs it: no question, and the
        // inboxes' history so it catches up with them.
        co_await apps->sync().setSync(*app, true, true, true);
}

} // namespace

std::shared_ptr<const DirectoryCards::Services> directoryServices(RelayClient& relay, SharedApps* shared,
                                                                  std::function<Library*()> library)
{
    RelayClient* client = &relay;
    auto services = std::make_shared<DirectoryCards::Services>();
    services->isConnected = [client] { return client->isConnected(); };
    services->host = [client] { return client->host(); };
    services->elsewhereApps = [client] { return client->appsElsewhere(); };
    services->elsewhereBundle = [client](DeviceApps::Listing listing) {
        return client->fetchElsewhere(std::move(listing));
    };
    services->markElsewhereAdded = [client](DeviceApps::Listing listing) {
        return client->markElsewhereAdded(std::move(listing));
    };
    services->submit = [client](QString app, QByteArray bundle, QString note) {
        return client->submit(std::move(app), std::move(bundle), std::move(note));
    };
    services->directoryRequests = [client] { return client->directoryRequests(); };
    services->answerRequest = [client](DirectorySubmit::Request request, bool submit) {
        return client->answerDirectoryRequest(std::move(request), submit);
    };
    services->logFailure = [client](const std::exception& error) { client->logFailure(error); };
    // This lambda isn't a coroutine itself: it passes copies on, so the running task doesn't
    // depend on the services object staying alive.
    services->turnOnSync = [library](QPointer<RunningApp> app) { return turnSyncOn(library, std::move(app)); };
    // With no shared apps the member keeps its default, so the null pointer is never captured.
    if (shared)
        services->syncSharedApps = [shared] { return shared->syncNow(); };
    return services;
}

DeviceOffersRelay offersRelay(RelayClient& relay)
{
    // Each callback below copies this QPointer, which becomes null when the client is destroyed.
    // From then on isConnected and encrypted give false, the names come back empty and a refresh
    // finishes at once.
    const QPointer<RelayClient> client(&relay);
    DeviceOffersRelay made;
    made.isConnected = [client] { return client && client->isConnected(); };
    made.encrypted = [client] { return client && client->encrypted(); };
    made.otherDeviceNames = [client] { return client ? client->otherDeviceNames() : QStringList(); };
    made.refreshOtherDevices = [client]() -> QCoro::Task<void> {
        if (client)
            co_await client->refreshOtherDevices();
    };
    // An offer has to return a number, so a client that is gone is reported as a failure. Thrown
    // inside a coroutine, it reaches the caller when the task is awaited.
    made.offer = [client](QString app, QString name, QByteArray bundle) -> QCoro::Task<std::int64_t> {
        if (!client)
            throw Bundles::Failure(RelayClient::notConnectedText);
        co_return co_await client->offerApp(std::move(app), std::move(name), std::move(bundle));
    };
    return made;
}

} // namespace merrowby
