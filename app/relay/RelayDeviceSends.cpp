/*
 * Turns each send of an app into one call on the relay client. Sends to the app's own inboxes and
 * to another app's meet in `post`, which waits for the paired keys, builds the record and posts
 * it. Sends with a file skip `post` and hand everything to the client.
 */
#include "app/relay/RelayDeviceSends.h"

#include "app/relay/RelayClient.h"
#include "core/store/Bundles.h"

namespace merrowby {

namespace {

// An answer with no integer "delivered" counts as no devices reached: {"delivered": 2} gives 2, {}
// gives 0.
int delivered(const QByteArray& answer)
{
    return int(RelayClient::answerJSON(answer)["delivered"].intValue().value_or(0));
}

} // namespace

RelayDeviceSends::RelayDeviceSends(RelayClient* client, QString app) : m_client(client), m_app(std::move(app)) {}

QCoro::Task<int> RelayDeviceSends::send(QString inbox, JSONValue value, std::optional<QString> device,
                                        std::optional<QString> alert)
{
    return post(m_app, std::move(inbox), std::move(value), std::move(device), std::move(alert), std::nullopt, 0);
}

QCoro::Task<int> RelayDeviceSends::sendApp(QString app, QString inbox, JSONValue value, std::optional<QString> device,
                                           std::optional<QString> alert, int hops)
{
    // The target is another app here, so `m_app` goes along as the sender; `send` leaves the
    // sender empty and hops at 0.
    return post(std::move(app), std::move(inbox), std::move(value), std::move(device), std::move(alert), m_app, hops);
}

QCoro::Task<int> RelayDeviceSends::sendFile(QString inbox, JSONValue value, QString file, std::optional<QString> device,
                                            std::optional<QString> alert)
{
    if (!m_client)
        throw Bundles::Failure(RelayClient::notConnectedText);
    co_return int(co_await m_client->sendFile(m_app, std::move(inbox), std::move(value), std::move(file),
                                              std::move(alert), std::move(device)));
}

QCoro::Task<int> RelayDeviceSends::post(QString target, QString inbox, JSONValue value, std::optional<QString> device,
                                        std::optional<QString> alert, std::optional<QString> fromApp, int hops)
{
    if (!m_client)
        throw Bundles::Failure(RelayClient::notConnectedText);
    // The result is dropped; the record below takes its keys from `e2eKeys()`, so this wait must
    // come first.
    co_await m_client->pairedKeys();
    // The client can be destroyed during the wait, which turns the pointer null, so the first test
    // no longer holds.
    if (!m_client)
        throw Bundles::Failure(RelayClient::notConnectedText);
    // Sealed exactly when the device must seal; never in the clear instead.
    const QByteArray record = E2ESync::sendRecord(m_client->e2e(), m_client->e2eKeys(), target, inbox, value, alert,
                                                  std::nullopt, device, fromApp, hops, m_client->now());
    const QByteArray answer = co_await m_client->relayRequest(QStringLiteral("devices/send"), QStringLiteral("POST"),
                                                              record, QStringLiteral("application/json"), 20);
    co_return delivered(answer);
}

} // namespace merrowby
