// The realtime socket against the fake relay's: its channel authorised and subscribed, pings
// answered, a missing pong closing it, reopening with doubling waits, one socket at a time, and
// frames that are wrong, huge or of every kind.

#include "core/messaging/RelayFrames.h"
#include "tests/app/relay/RelayLoopFixture.h"

#include <QFile>
#include <QWebSocket>

#include <algorithm>

namespace merrowby {
namespace {

class RelayFakeSocket : public RelayLoopTest {
protected:
    // The waits that were reconnect waits (every wait but the cycle's, the ping pause's and
    // the pong's), in order.
    std::vector<double> retries() const
    {
        std::vector<double> found;
        for (const double wait : waits)
            if (wait != RelayClient::cycleWait && wait != RelayClient::pongWait)
                found.push_back(wait);
        return found;
    }
    // The peak of this process's resident memory, in bytes.
    static qint64 peakMemory()
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
        return 0;
    }
};

TEST_F(RelayFakeSocket, SubscribesToItsChannelAnswersPingsAndCatchesUpOnNews)
{
    start();
    ASSERT_TRUE(until([&] { return client().realtime(); })) << "no subscription";
    const JSONArray log = relay->log();
    const auto auth = std::find_if(log.begin(), log.end(), [](const JSONValue& one) {
        return one["path"].stringValue() == QStringLiteral("devices/broadcasting/auth");
    });
    ASSERT_NE(auth, log.end());
    EXPECT_EQ(requests(QStringLiteral("devices/broadcasting/auth")), 1);
    const JSONArray open = connections();
    ASSERT_EQ(open.size(), 1u);
    const QString channel = QStringLiteral("private-device.") + client().deviceID().value_or(QString());
    // Exactly the two members, in this order, with no spaces.
    EXPECT_EQ((*auth)["body"].stringValue(),
              QStringLiteral(R"({"channel_name":")") + channel + QStringLiteral(R"(","socket_id":")")
                  + open[0]["socket_id"].stringValue().value_or(QString()) + QStringLiteral(R"("})"));
    EXPECT_EQ(open[0]["channels"], JSONValue::array({JSONValue(channel)}));
    EXPECT_TRUE(open[0]["url"].stringValue().value_or(QString()).contains(QStringLiteral("protocol=7")));

    // The protocol's ping gets the pong text exactly.
    socketControl(QStringLiteral("ping"));
    ASSERT_TRUE(until([&] { return connections()[0]["pongs"] == JSONValue(1); }));
    const JSONArray frames = *connections()[0]["frames"].arrayValue();
    EXPECT_NE(std::find(frames.begin(), frames.end(), JSONValue(QString::fromLatin1(Relay::pong))), frames.end());

    // An event queued for this device is announced on the channel and fetched at once, long
    // before the next cycle.
    waits.clear();
    inject(QStringLiteral("notes"), QStringLiteral("in"), R"({"text":"hi"})");
    ASSERT_TRUE(until([&] { return delivered.size() == 1; }));
    EXPECT_EQ(delivered[0], QByteArray(R"({"text":"hi"})"));
    EXPECT_EQ(std::count(waits.begin(), waits.end(), RelayClient::cycleWait), 0);
}

TEST_F(RelayFakeSocket, NoticesCatchUpOnlyForKindsThatMeanEvents)
{
    cycleScale = 1; // no cycle's catch-up within the test
    start();
    ASSERT_TRUE(until([&] { return client().realtime() && !client().catchingUp; }));
    struct Case {
        const char* name;
        std::optional<JSONValue> data; // none: no data at all
        bool catchesUp;
    };
    const std::vector<Case> cases = {
        {"the app list changed", JSONValue{{"kind", "apps.changed"}}, false},
        {"an app was added elsewhere", JSONValue{{"kind", "app.added"}}, false},
        {"an app was offered", JSONValue{{"kind", "app.offered"}}, false},
        {"a directory request", JSONValue{{"kind", "directory.asked"}}, false},
        {"a kind not known", JSONValue{{"kind", "message"}}, true},
        {"a kind that isn't text", JSONValue{{"kind", 7}}, true},
        {"no kind", JSONValue(JSONObject()), true},
        {"no data", std::nullopt, true},
        {"data as JSON text in a string", JSONValue(R"({"kind":"message"})"), true},
        {"data as JSON text of a quiet kind", JSONValue(R"({"kind":"apps.changed"})"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        relay->clearLog();
        const std::int64_t pongs = connections().back()["pongs"].intValue().value_or(0);
        JSONObject frame{{"event", "inbox.updated"}};
        if (c.data)
            frame.insert(QStringLiteral("data"),
                         c.data->isString() ? *c.data : JSONValue(QString::fromUtf8(c.data->encoded())));
        socketControl(QStringLiteral("send"),
                      JSONValue{{"text", JSONValue(QString::fromUtf8(JSONValue(frame).encoded()))}});
        // Frames are handled one after another, a catch-up included: the pong to a ping sent
        // after the notice comes once the notice is done with.
        socketControl(QStringLiteral("ping"));
        ASSERT_TRUE(until([&] { return connections().back()["pongs"].intValue().value_or(0) > pongs; }));
        EXPECT_EQ(requests(QStringLiteral("devices/events")), c.catchesUp ? 1 : 0);
    }
}

TEST_F(RelayFakeSocket, AMissingPongClosesTheSocketAndItReopens)
{
    start();
    ASSERT_TRUE(until([&] { return client().realtime(); }));
    socketControl(QStringLiteral("pong"), JSONValue{{"auto", false}});
    // No pong within the wait: the socket is closed going away, and a new one subscribes.
    ASSERT_TRUE(until([&] { return connections().size() >= 2; }, 15000));
    EXPECT_EQ(connections()[0]["close_code"], JSONValue(1001));
    ASSERT_TRUE(until([&] { return client().realtime(); }));
    // The first ping came after the pause, the close after the pong wait, the reopen after the
    // first back-off wait.
    const auto ping = std::find(waits.begin(), waits.end(), RelayClient::pingPause);
    ASSERT_NE(ping, waits.end());
    EXPECT_NE(std::find(ping, waits.end(), RelayClient::pongWait), waits.end());
    EXPECT_EQ(retries().front(), RelayClient::firstRetry);
    // With pongs answered again the new socket stays.
    socketControl(QStringLiteral("pong"), JSONValue{{"auto", true}});
    const size_t count = connections().size();
    TestLoop::spinUntil([] { return false; }, 3000); // two ping rounds
    EXPECT_EQ(connections().size(), count);
    EXPECT_EQ(openConnections(), 1);
}

// A dead link answers neither the ping nor the closing handshake: the socket must still be
// given up after the pong wait and a new one opened, not left closing for good.
TEST_F(RelayFakeSocket, ASocketOverADeadLinkIsGivenUpAndReplaced)
{
    start();
    ASSERT_TRUE(until([&] { return client().realtime(); }));
    socketControl(QStringLiteral("stall"));
    ASSERT_TRUE(until([&] { return connections().size() >= 2 && openConnections() == 1; }, 15000))
        << "no new socket after a dead link";
    ASSERT_TRUE(until([&] { return client().realtime(); }));
    EXPECT_EQ(retries().front(), RelayClient::firstRetry);
}

TEST_F(RelayFakeSocket, FailuresWaitLongerEachTimeUpToTheMostAndASubscriptionResetsIt)
{
    start();
    ASSERT_TRUE(until([&] { return client().realtime(); }));
    // Eleven reopens refused in a row after a drop.
    socketControl(QStringLiteral("refuse"), JSONValue{{"times", 11}});
    socketControl(QStringLiteral("drop"));
    ASSERT_TRUE(until([&] { return !client().realtime(); }));
    ASSERT_TRUE(until([&] { return client().realtime(); }, 30000)) << "never reopened";
    const std::vector<double> ladder{1, 2, 4, 8, 16, 32, 64, 128, 256, 300, 300, 300};
    EXPECT_EQ(retries(), ladder);
    // Subscribed again, so the next failure waits the first wait again.
    waits.clear();
    socketControl(QStringLiteral("drop"));
    ASSERT_TRUE(until([&] { return !retries().empty(); }));
    EXPECT_EQ(retries().front(), RelayClient::firstRetry);
    ASSERT_TRUE(until([&] { return client().realtime(); }));
}

TEST_F(RelayFakeSocket, AReplacedSocketIsClosedBeforeTheNewOneOpens)
{
    start();
    ASSERT_TRUE(until([&] { return client().realtime(); }));
    const JSONValue settings = *client().realtimeConfig;
    for (int round = 0; round < 3; ++round) {
        client().openSocket(settings);
        EXPECT_FALSE(client().realtime());
        ASSERT_TRUE(until([&] { return client().realtime(); }));
        EXPECT_EQ(openConnections(), 1);
    }
    TestLoop::wait(client().reconnectSocket(), 10000);
    ASSERT_TRUE(until([&] { return client().realtime(); }));
    const JSONArray all = connections();
    ASSERT_EQ(all.size(), 5u);
    for (size_t i = 0; i + 1 < all.size(); ++i)
        EXPECT_EQ(all[i]["close_code"], JSONValue(1001)) << "connection " << i;
    EXPECT_EQ(openConnections(), 1);
    // The old sockets' failures started no reopen of their own.
    TestLoop::spinUntil([] { return false; }, 500);
    EXPECT_EQ(connections().size(), 5u);
}

TEST_F(RelayFakeSocket, BadFramesAreIgnoredAndAHugeMessageClosesTheSocketUnread)
{
    start();
    ASSERT_TRUE(until([&] { return client().realtime(); }));
    for (const char* text : {"{not json", "[1,2]", R"({"event":7})", R"({"event":"pusher:error","data":{}})",
                             R"({"event":"pusher:subscribe","data":{}})", ""})
        socketControl(QStringLiteral("send"), JSONValue{{"text", text}});
    socketControl(QStringLiteral("ping"));
    ASSERT_TRUE(until([&] { return connections().back()["pongs"].intValue().value_or(0) >= 1; }));
    EXPECT_TRUE(client().realtime());
    EXPECT_EQ(connections().size(), 1u);

    // 100 MB in one message: refused by its size before it is read, the socket closed and
    // opened again, and this process's memory stays far below the message.
    const qint64 before = peakMemory();
    socketControl(QStringLiteral("send"), JSONValue{{"huge", 100 * 1024 * 1024}});
    ASSERT_TRUE(until([&] { return connections().size() >= 2 && client().realtime(); }, 20000));
    EXPECT_NE(connections()[0]["open"], JSONValue(true));
    EXPECT_LT(peakMemory() - before, 40 * 1024 * 1024);
}

TEST_F(RelayFakeSocket, NoSocketWithoutAChannelOrForAPlainRemoteHost)
{
    start();
    ASSERT_TRUE(until([&] { return client().realtime(); }));
    client().stopLoop();
    ASSERT_TRUE(until([&] { return openConnections() == 0; }));
    client().startLoop();
    const JSONValue good = *client().realtimeConfig;
    for (const JSONValue& settings :
         {good.merging(JSONObject{{"channel", JSONValue()}}), good.merging(JSONObject{{"host", "ws.example.com"}})}) {
        client().openSocket(settings);
        EXPECT_EQ(client().socket, nullptr);
        EXPECT_EQ(*client().realtimeConfig, good);
    }
}

} // namespace
} // namespace merrowby
