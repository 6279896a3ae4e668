/*
 * Forwards the library's relay calls to a client that may be destroyed at any time, so every use
 * of the pointer is preceded by a null test. With the client gone, starting a sync and the public
 * address calls throw the not-connected failure, while stopping, catching up and logging finish
 * quietly. Publishing doesn't touch the client and depends only on the callback given at
 * construction.
 */
#include "app/relay/RelayClientLink.h"

#include "app/relay/RelayClient.h"
#include "core/store/Bundles.h"

namespace merrowby {

RelayClientLink::RelayClientLink(RelayClient& client, Publisher publish)
    : m_client(&client),
      m_publish(std::move(publish))
{}

bool RelayClientLink::isConnected() const
{
    return m_client && m_client->isConnected();
}

QCoro::Task<void> RelayClientLink::startInboxSync(QString app, QString inbox, bool history)
{
    if (!m_client)
        throw Bundles::Failure(RelayClient::notConnectedText);
    co_await m_client->startInboxSync(std::move(app), std::move(inbox), history);
}

QCoro::Task<void> RelayClientLink::stopInboxSync(QString app, QString inbox)
{
    // With no client the stop is dropped here; a live client records one that doesn't arrive and
    // sends it again.
    if (m_client)
        co_await m_client->stopInboxSync(std::move(app), std::move(inbox));
}

QCoro::Task<void> RelayClientLink::catchUpEvents()
{
    // The client merges this with its loop's and its socket's catch-ups.
    if (m_client)
        co_await m_client->requestCatchUp();
}

QCoro::Task<void> RelayClientLink::publishState(QPointer<RunningApp> app)
{
    if (m_publish)
        co_await m_publish(std::move(app));
}

QString RelayClientLink::host() const
{
    return m_client ? m_client->host() : RelayLink::host();
}

void RelayClientLink::logFailure(const std::exception& error)
{
    if (m_client)
        m_client->logFailure(error);
}

QCoro::Task<RelayLink::PublicInbox> RelayClientLink::publicInboxURL(QString app, QString inbox, bool rotate,
                                                                    std::optional<QString> deliver)
{
    if (!m_client)
        throw Bundles::Failure(RelayClient::notConnectedText);
    // The client ignores `deliver` when `rotate` is true: rotating with "here" sends just the app
    // and inbox.
    const RelayClient::InboxURL answer =
        co_await m_client->inboxURL(std::move(app), std::move(inbox), rotate, std::move(deliver));
    co_return PublicInbox{answer.url, answer.deliver};
}

void RelayClientLink::onConnectedChanged(QObject* context, std::function<void()> changed)
{
    // Without a client nothing is connected, so `changed` never runs. Destroying `context` ends
    // the connection.
    if (m_client)
        QObject::connect(m_client, &RelayClient::connectedChanged, context, std::move(changed));
}

QCoro::Task<void> RelayClientLink::removePublicInbox(QString app, QString inbox)
{
    if (!m_client)
        throw Bundles::Failure(RelayClient::notConnectedText);
    co_await m_client->removeInboxURL(std::move(app), std::move(inbox));
}

} // namespace merrowby
