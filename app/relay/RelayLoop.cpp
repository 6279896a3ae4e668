// The relay loop: while connected, one task reads the profile, opens the socket, sends again the
// inbox-sync stops still owed, then catches up every cycle; a wake from sleep (logind's
// PrepareForSleep(false)) rebuilds the socket and catches up at once.

#include "app/relay/RelayClient.h"
#include "core/async/Cancellation.h"
#include "ui/desktop/DBusSignal.h"

#include <QDBusMessage>
#include <QTimer>
#include <QWebSocket>

namespace merrowby {

namespace {

const QString login = QStringLiteral("org.freedesktop.login1");

QCoro::Task<void> afterWake(QPointer<RelayClient> client)
{
    if (!client)
        co_return;
    co_await client->reconnectSocket();
    if (client)
        co_await client->requestCatchUp();
}

// The site's profile, none when the request or its reading fails.
QCoro::Task<std::optional<JSONValue>> profile(RelayClient& client)
{
    try {
        const QByteArray bytes = co_await client.relayRequest(QStringLiteral("devices/me"), QStringLiteral("GET"),
                                                              std::nullopt, QStringLiteral("application/json"), 20);
        co_return JSONValue::parse(bytes);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

bool hasRealtime(const JSONValue& answer)
{
    const JSONValue* realtime = answer.member(QStringLiteral("realtime"));
    return realtime && !realtime->isNull();
}

// Opens a socket from the known settings, reading them from the site when none are known.
QCoro::Task<void> reopen(QPointer<RelayClient> client)
{
    if (!client->realtimeConfig) {
        const std::optional<JSONValue> answer = co_await profile(*client);
        if (!client)
            co_return;
        if (answer && hasRealtime(*answer))
            client->realtimeConfig = (*answer)["realtime"];
    }
    if (client->loopRunning() && !client->socket && client->realtimeConfig)
        client->openSocket(*client->realtimeConfig);
}

QCoro::Task<void> run(QPointer<RelayClient> client, CancelToken cancel)
{
    if (!client)
        co_return;
    const std::optional<JSONValue> answer = co_await profile(*client);
    if (answer && client) {
        const std::optional<Relay::Device> device = Relay::device((*answer)["device"]);
        client->setDeviceName((*answer)["device"]["name"].stringValue());
        client->setDeviceID(device ? device->id : std::nullopt);
        if (client->deviceID() && !client->secrets().exists(Relay::lastDeviceKey(client->host())))
            client->saveLastDevice(client->deviceID());
        client->setOtherDevices(Relay::others(*answer));
        client->applyProfile(*answer);
        co_await client->maintainKeysIfNeeded();
        if (client && !cancel.isCancelled() && hasRealtime(*answer))
            client->openSocket((*answer)["realtime"]);
    }
    if (!client || cancel.isCancelled())
        co_return;
    client->resumeSync();

    for (;;) {
        if (!client || cancel.isCancelled())
            co_return;
        // A socket missing without a reopen under way (its settings known, or the profile not
        // read at the start) is opened again here rather than only at the next wake.
        if (!client->socket && !client->reopening && (client->realtimeConfig || !answer))
            co_await reopen(client);
        if (!client || cancel.isCancelled())
            co_return;
        co_await client->requestCatchUp();
        // Both run beside the loop, which doesn't wait for them.
        if (client)
            client->checkOffers();
        if (client && client->syncSharedApps)
            client->syncSharedApps();
        try {
            co_await client->sleep(RelayClient::cycleWait, cancel);
        } catch (const TaskCancelled&) {
            co_return;
        }
    }
}

} // namespace

void RelayClient::startLoop()
{
    if (!isConnected() || loop)
        return;
    if (!sleep)
        sleep = &BootClock::sleep;
    const QPointer<RelayClient> client(this);
    wakeObserver = DBusSignal::listen(
        wakeBus.value_or(QDBusConnection::systemBus()), login, QStringLiteral("/org/freedesktop/login1"),
        login + QStringLiteral(".Manager"), QStringLiteral("PrepareForSleep"), [client](const QDBusMessage& message) {
            const QList<QVariant> arguments = message.arguments();
            // True as the machine goes to sleep, false as it wakes.
            if (arguments.isEmpty() || arguments[0].typeId() != QMetaType::Bool || arguments[0].toBool())
                return;
            afterWake(client);
        });
    // The task begins on the next turn, as a task does: a stop within this one sends nothing.
    loop = CancelToken();
    QTimer::singleShot(0, this, [client, cancel = *loop] {
        if (!cancel.isCancelled())
            run(client, cancel);
    });
}

void RelayClient::stopLoop()
{
    // Work begun before the stop stores nothing once it resumes.
    ++generation;
    wakeObserver.reset();
    if (loop)
        loop->cancel();
    loop.reset();
    if (pinger)
        pinger->cancel();
    pinger.reset();
    if (QPointer<QWebSocket> old = socket) {
        socket = nullptr;
        old->close(QWebSocketProtocol::CloseCodeGoingAway);
    }
    setRealtime(false);
}

QCoro::Task<void> RelayClient::reconnectSocket()
{
    if (!loop)
        co_return;
    retry = firstRetry;
    if (QPointer<QWebSocket> old = socket) {
        socket = nullptr;
        setRealtime(false);
        old->close(QWebSocketProtocol::CloseCodeGoingAway);
    }
    co_await reopen(QPointer<RelayClient>(this));
}

} // namespace merrowby
