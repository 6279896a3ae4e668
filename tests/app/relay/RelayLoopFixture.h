#pragma once

// The relay suites that run the loop and the socket against the fake: the client signed in with
// its loop running, its waits shortened (each one recorded in seconds as asked), the events it
// delivers recorded, and the fake's socket read and driven through its controls.

#include "app/inbox/InboxEndpoint.h"
#include "app/relay/RelayClient.h"
#include "core/async/BootClock.h"
#include "tests/app/relay/FakeRelay.h"

#include <QSettings>

#include <functional>
#include <vector>

namespace merrowby {

class RelayLoopTest : public FakeRelayTest {
protected:
    // Every wait of the loop and the socket is cut short: the ping pause and the cycle to 2%,
    // the pong wait too, and the reconnect waits to 0.2% (300 s to 0.6 s), so that a test sees
    // many of them in a few seconds while a pong on loopback still comes in time.
    void shorten(RelayClient& relayClient)
    {
        relayClient.sleep = [this](double seconds, CancelToken cancel) {
            waits.push_back(seconds);
            const double scale = seconds == RelayClient::cycleWait  ? cycleScale
                                 : seconds == RelayClient::pongWait ? 0.02
                                                                    : 0.002;
            return BootClock::sleep(seconds * scale, cancel);
        };
        relayClient.deliverEvent = [this](const InboxDelivery& delivery) -> std::optional<Refusal> {
            delivered.push_back(delivery.payload);
            routes.push_back(delivery.app + u'/' + delivery.inbox);
            if (refuse)
                return refuse(delivery);
            return std::nullopt;
        };
    }
    // Signs in with the loop running and shortened.
    void start()
    {
        shorten(client());
        signIn(true);
    }

    // The fake's connections, oldest first.
    JSONArray connections()
    {
        const JSONValue answer = relay->control("GET", QStringLiteral("socket"));
        const JSONArray* list = answer["connections"].arrayValue();
        return list ? *list : JSONArray();
    }
    int openConnections()
    {
        int open = 0;
        for (const JSONValue& one : connections())
            if (one["open"] == JSONValue(true))
                ++open;
        return open;
    }
    void socketControl(const QString& what, const std::optional<JSONValue>& body = std::nullopt)
    {
        relay->control("POST", QStringLiteral("socket/") + what, body);
    }
    // The requests of the fake's log to a path (without its query).
    int requests(const QString& path)
    {
        int count = 0;
        for (const JSONValue& one : relay->log())
            if (one["path"].stringValue() == path)
                ++count;
        return count;
    }
    bool until(const std::function<bool()>& condition, int milliseconds = 10000)
    {
        return TestLoop::spinUntil(condition, milliseconds);
    }
    std::int64_t storedCursor() const
    {
        return QSettings(settingsPath(), QSettings::IniFormat)
            .value(QStringLiteral("relayCursor.") + host())
            .toLongLong();
    }
    // An event for the signed-in device: its sequence.
    std::int64_t inject(const QString& app, const QString& inbox, const QByteArray& payload)
    {
        return relay->inject(JSONValue{{QStringLiteral("app_id"), app},
                                       {QStringLiteral("inbox"), inbox},
                                       {QStringLiteral("payload"), QString::fromUtf8(payload)}});
    }

    // The cycle's share of its wait: 1 keeps cycles out of a test that counts requests.
    double cycleScale = 0.02;
    std::vector<double> waits;
    std::vector<QByteArray> delivered;
    std::vector<QString> routes;
    std::function<std::optional<Refusal>(const InboxDelivery&)> refuse;
};

} // namespace merrowby
