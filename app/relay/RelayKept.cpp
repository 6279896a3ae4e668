// The transport of kept-file passes: one request of the relay client per member.

#include "app/relay/RelayClient.h"
#include "core/store/Bundles.h"

#include <QPointer>

namespace merrowby {

namespace {

// One request of a member. The client comes as a parameter, so the request's frame holds its
// own copy and never reaches back into the member's closure once it waits.
QCoro::Task<QByteArray> request(QPointer<RelayClient> client, QString path, QString method,
                                std::optional<QByteArray> body, QString type, double timeout)
{
    if (!client)
        throw Bundles::Failure(RelayClient::notConnectedText);
    co_return co_await client->relayRequest(std::move(path), std::move(method), std::move(body), std::move(type),
                                            timeout);
}

// The same request with its answer dropped.
QCoro::Task<void> dropped(QCoro::Task<QByteArray> sent)
{
    co_await std::move(sent);
}

} // namespace

KeptSync::Transport RelayClient::keptTransport()
{
    // Every pass shares the one client, and so the one device token of the site's host; a pass
    // that outlives the client fails as a device that isn't connected.
    const QPointer<RelayClient> client(this);
    KeptSync::Transport transport;
    transport.put = [client](QString path, QByteArray body) -> QCoro::Task<void> {
        return dropped(request(client, std::move(path), QStringLiteral("PUT"), std::move(body),
                               QStringLiteral("application/octet-stream"), 120));
    };
    transport.get = [client](QString path) {
        return request(client, std::move(path), QStringLiteral("GET"), std::nullopt, {}, 120);
    };
    transport.remove = [client](QString path) -> QCoro::Task<void> {
        return dropped(request(client, std::move(path), QStringLiteral("DELETE"), std::nullopt, {}, 20));
    };
    transport.post = [client](QString path, QByteArray body) {
        return request(client, std::move(path), QStringLiteral("POST"), std::move(body),
                       QStringLiteral("application/json"), 20);
    };
    return transport;
}

} // namespace merrowby
