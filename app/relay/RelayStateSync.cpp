/*
 * Builds a link of closures that share one weak pointer to the client and check it on each call,
 * so the link may outlive the client.
 */
#include "app/relay/RelayStateSync.h"

#include "app/relay/RelayClient.h"
#include "app/relay/RelayDeviceSends.h"

#include <QPointer>

namespace merrowby {

StateSyncLink relayStateSync(RelayClient* client, std::function<RunningApp*(const QString& id)> lookup)
{
    QPointer<RelayClient> held(client);
    StateSyncLink link;
    link.app = std::move(lookup);
    link.connected = [held] { return held && held->isConnected(); };
    link.sealed = [held] { return held && held->encrypted(); };
    link.deviceID = [held] { return held ? held->deviceID() : std::nullopt; };
    link.send = [held](QString app, QString inbox, JSONValue value) -> QCoro::Task<int> {
        // Lives in the coroutine's own frame, so it lasts until the awaited send has ended.
        RelayDeviceSends sends(held.data(), std::move(app));
        co_return co_await sends.send(std::move(inbox), std::move(value), std::nullopt, std::nullopt);
    };
    link.files = [held]() -> KeptSync::Transport {
        // A client that is gone yields an empty transport.
        if (!held)
            return {};
        return held->keptTransport();
    };
    return link;
}

} // namespace merrowby
