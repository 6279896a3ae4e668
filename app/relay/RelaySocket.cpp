// The realtime socket: opened from the site's realtime settings, its private channel authorised
// by the site and subscribed, the protocol's pings answered and our own sent, reopened after a
// failure with a wait that doubles. A frame only says that something changed; what changed is
// fetched (a catch-up).

#include "app/relay/RelayClient.h"
#include "core/async/Cancellation.h"
#include "core/messaging/RelayFrames.h"

#include <QWebSocket>

#include <deque>
#include <memory>

namespace merrowby {

namespace {

// One socket's life: the frames it brought that wait their turn, and whether its failure was
// already handled (a failed socket reports it more than once).
struct SocketRun {
    QPointer<QWebSocket> webSocket;
    JSONValue config;
    QString channel;
    std::deque<QString> frames;
    bool handling = false;
    bool failed = false;
};

bool current(const RelayClient& client, const std::shared_ptr<SocketRun>& run)
{
    return client.socket && client.socket == run->webSocket;
}

// Sends a text and waits for it to leave; a failed send is dropped.
void sendText(const std::shared_ptr<SocketRun>& run, const QString& text)
{
    if (run->webSocket)
        run->webSocket->sendTextMessage(text);
}

QCoro::Task<void> authorise(QPointer<RelayClient> client, std::shared_ptr<SocketRun> run, QString socketID)
{
    const JSONValue body{{QStringLiteral("channel_name"), run->channel}, {QStringLiteral("socket_id"), socketID}};
    std::optional<JSONValue> answer;
    try {
        const QByteArray bytes =
            co_await client->relayRequest(QStringLiteral("devices/broadcasting/auth"), QStringLiteral("POST"),
                                          body.encoded(false), QStringLiteral("application/json"), 20);
        answer = JSONValue::parse(bytes);
    } catch (const std::exception&) {
        // The socket stays open but unsubscribed until it fails or the machine wakes; this
        // failure is not the relay's problem text.
        co_return;
    }
    if (!client || !current(*client, run) || !answer)
        co_return;
    const std::optional<QString> auth = (*answer)["auth"].stringValue();
    if (!auth)
        co_return;
    sendText(run, Relay::subscribe(run->channel, *auth));
}

QCoro::Task<void> handleFrame(QPointer<RelayClient> client, std::shared_ptr<SocketRun> run, QString text)
{
    const std::optional<std::pair<QString, JSONValue>> frame = Relay::frame(text);
    if (!frame)
        co_return;
    const auto& [event, data] = *frame;
    if (event == u"pusher:connection_established") {
        if (const std::optional<QString> socketID = data["socket_id"].stringValue())
            co_await authorise(client, run, *socketID);
    } else if (event == u"pusher_internal:subscription_succeeded") {
        client->setRealtime(true);
        client->retry = RelayClient::firstRetry;
        co_await client->requestCatchUp();
    } else if (event == u"pusher:ping") {
        sendText(run, QString::fromLatin1(Relay::pong));
    } else if (event == u"inbox.updated") {
        const std::optional<QString> kind = data["kind"].stringValue();
        // An app added elsewhere to sync here is in the next device-library answer.
        if (kind == u"app.added" && client->syncSharedApps)
            client->syncSharedApps();
        // An offer or a Directory request waits: asked about beside the socket's frames.
        if (kind == u"app.offered" || kind == u"directory.asked")
            client->checkOffers();
        // Offers, directory requests and apps added elsewhere are fetched above, and a change of
        // the app list needs nothing; every other notice means events wait.
        static const QStringList quiet{QStringLiteral("app.offered"), QStringLiteral("directory.asked"),
                                       QStringLiteral("app.added"), QStringLiteral("apps.changed")};
        if (!kind || !quiet.contains(*kind))
            co_await client->requestCatchUp();
    }
}

// Handles the socket's frames one at a time, in the order they came.
QCoro::Task<void> drain(QPointer<RelayClient> client, std::shared_ptr<SocketRun> run)
{
    run->handling = true;
    while (client && current(*client, run) && !run->frames.empty()) {
        const QString text = std::move(run->frames.front());
        run->frames.pop_front();
        co_await handleFrame(client, run, text);
    }
    run->handling = false;
}

QCoro::Task<void> reopenAfter(QPointer<RelayClient> client, std::shared_ptr<SocketRun> run)
{
    const double wait = client->retry;
    client->retry = std::min(RelayClient::mostRetry, 2 * wait);
    client->reopening = true;
    try {
        co_await client->sleep(wait, client->loop.value_or(CancelToken()));
    } catch (const TaskCancelled&) {
        // A stop: no reopen follows.
    }
    if (!client)
        co_return;
    client->reopening = false;
    if (client->loopRunning() && !client->socket)
        client->openSocket(run->config);
}

void failed(QPointer<RelayClient> client, const std::shared_ptr<SocketRun>& run)
{
    if (run->failed)
        return;
    run->failed = true;
    run->frames.clear();
    if (run->webSocket)
        run->webSocket->deleteLater();
    // A socket that was replaced or closed on purpose fails quietly.
    if (!client || !current(*client, run))
        return;
    client->setRealtime(false);
    client->socket = nullptr;
    reopenAfter(client, run);
}

QCoro::Task<void> ping(QPointer<RelayClient> client, std::shared_ptr<SocketRun> run, CancelToken cancel)
{
    try {
        for (;;) {
            co_await client->sleep(RelayClient::pingPause, cancel);
            if (!client || !current(*client, run))
                co_return;
            auto answered = std::make_shared<bool>(false);
            const QMetaObject::Connection heard =
                QObject::connect(run->webSocket, &QWebSocket::pong, run->webSocket, [answered] { *answered = true; });
            run->webSocket->ping();
            co_await client->sleep(RelayClient::pongWait, cancel);
            QObject::disconnect(heard);
            if (!client || !current(*client, run))
                co_return;
            if (!*answered) {
                // No pong in time: the socket is closed, and its failure reopens it after the wait.
                run->webSocket->close(QWebSocketProtocol::CloseCodeGoingAway);
                co_return;
            }
        }
    } catch (const TaskCancelled&) {
    }
}

} // namespace

void RelayClient::openSocket(const JSONValue& config)
{
    const std::optional<QUrl> url = Relay::socketURL(config);
    if (!url)
        return;
    const std::optional<QString> channel = config["channel"].stringValue();
    if (!channel)
        return;
    realtimeConfig = config;
    // A socket still open is closed before its place is taken, so no two sockets hear the
    // channel; its failure then finds it is no longer current and stays quiet.
    if (QPointer<QWebSocket> old = socket) {
        socket = nullptr;
        setRealtime(false);
        old->close(QWebSocketProtocol::CloseCodeGoingAway);
    }

    auto run = std::make_shared<SocketRun>();
    run->config = config;
    run->channel = *channel;
    auto* webSocket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    webSocket->setMaxAllowedIncomingMessageSize(quint64(maxSocketMessage));
    webSocket->setMaxAllowedIncomingFrameSize(quint64(maxSocketMessage));
    run->webSocket = webSocket;
    socket = webSocket;

    const QPointer<RelayClient> client(this);
    QObject::connect(webSocket, &QWebSocket::textMessageReceived, webSocket, [client, run](const QString& text) {
        if (!client || !current(*client, run) || run->failed)
            return;
        if (run->frames.size() >= size_t(maxWaitingFrames))
            return;
        run->frames.push_back(text);
        if (!run->handling)
            drain(client, run);
    });
    QObject::connect(webSocket, &QWebSocket::disconnected, webSocket, [client, run] { failed(client, run); });
    QObject::connect(webSocket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), webSocket,
                     [client, run](QAbstractSocket::SocketError) {
                         // Errors of a socket that is still up (a refused message) end in its disconnection.
                         if (run->webSocket && run->webSocket->state() == QAbstractSocket::UnconnectedState)
                             failed(client, run);
                     });
    webSocket->open(*url);

    if (pinger)
        pinger->cancel();
    pinger = loop ? loop->child() : CancelToken();
    ping(client, run, *pinger);
}

} // namespace merrowby
