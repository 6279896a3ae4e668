// The relay loop against the fake relay: one loop however often it is started, a stop that ends
// everything it started, a wake from sleep (logind's PrepareForSleep on a bus of the test's own,
// python3-dbusmock's logind template) that rebuilds the socket and catches up, and a socket that
// a failed start left closed opened again by a later cycle.

#include "tests/app/MockService.h"
#include "tests/app/TestBus.h"
#include "tests/app/relay/RelayLoopFixture.h"

#include <QDBusMessage>
#include <QWebSocket>

namespace merrowby {
namespace {

class RelayFakeLoop : public RelayLoopTest {};

TEST_F(RelayFakeLoop, StartingTwiceRunsOneLoopAndAStopEndsItAll)
{
    cycleScale = 1;
    shorten(client());
    signIn(false);
    relay->clearLog();
    client().startLoop();
    client().startLoop();
    ASSERT_TRUE(until([&] { return client().realtime(); }));
    TestLoop::spinUntil([] { return false; }, 300);
    // One profile read, one socket, one authorisation.
    EXPECT_EQ(requests(QStringLiteral("devices/me")), 1);
    EXPECT_EQ(requests(QStringLiteral("devices/broadcasting/auth")), 1);
    EXPECT_EQ(openConnections(), 1);

    const std::int64_t generation = client().generation;
    client().stopLoop();
    EXPECT_FALSE(client().realtime());
    EXPECT_FALSE(client().loopRunning());
    EXPECT_EQ(client().socket, nullptr);
    EXPECT_GT(client().generation, generation);
    ASSERT_TRUE(until([&] { return openConnections() == 0; }));
    EXPECT_EQ(connections().back()["close_code"], JSONValue(1001));
    // Nothing more is sent or opened, a wake's reconnect included.
    relay->clearLog();
    TestLoop::wait(client().reconnectSocket(), 5000);
    TestLoop::spinUntil([] { return false; }, 500);
    EXPECT_TRUE(relay->log().empty());
    EXPECT_EQ(connections().size(), 1u);
}

TEST_F(RelayFakeLoop, AStopWhileEventsAreFetchedStoresNothing)
{
    cycleScale = 1;
    start();
    ASSERT_TRUE(until([&] { return client().realtime() && !client().catchingUp; }));
    inject(QStringLiteral("notes"), QStringLiteral("in"), "{}");
    ASSERT_TRUE(until([&] { return storedCursor() > 0; }));
    const std::int64_t cursor = storedCursor();
    relay->fail(QStringLiteral("GET"), QStringLiteral("devices/events"), JSONObject{{"stall", true}});
    inject(QStringLiteral("notes"), QStringLiteral("in"), "{}");
    ASSERT_TRUE(until([&] { return requests(QStringLiteral("devices/events")) >= 2; }));
    client().stopLoop();
    // The stalled request ends by its time-out; the pass that outlived the stop stores nothing.
    ASSERT_TRUE(until([&] { return !client().catchingUp; }, 30000));
    EXPECT_EQ(storedCursor(), cursor);
    EXPECT_EQ(delivered.size(), 1u);
}

TEST_F(RelayFakeLoop, AFailedStartStillCatchesUpAndALaterCycleOpensTheSocket)
{
    shorten(client());
    // The profile read of the loop's start fails, and so does the next.
    relay->fail(QStringLiteral("GET"), QStringLiteral("devices/me"), JSONObject{{"status", 503}}, 3);
    signIn(true);
    inject(QStringLiteral("notes"), QStringLiteral("in"), R"({"n":1})");
    ASSERT_TRUE(until([&] { return delivered.size() == 1; }));
    ASSERT_TRUE(until([&] { return client().realtime(); }, 15000)) << "the socket was never opened";
    EXPECT_EQ(openConnections(), 1);
}

TEST_F(RelayFakeLoop, AWakeRebuildsTheSocketAndCatchesUp)
{
    TestBus bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon didn't start";
    const QDBusConnection connection = bus.connect(QStringLiteral("relay-wake"));
    MockService logind(bus.address);
    ASSERT_TRUE(logind.start(connection, QStringLiteral("org.freedesktop.login1"), QStringLiteral("logind")));
    const auto prepareForSleep = [&](bool sleeping) {
        QDBusMessage emit = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("EmitSignal"));
        emit.setArguments({QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
                           QStringLiteral("b"), QVariantList{sleeping}});
        const QDBusMessage reply = connection.call(emit, QDBus::Block, 5000);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    };

    cycleScale = 1;
    client().wakeBus = connection;
    start();
    ASSERT_TRUE(until([&] { return client().realtime() && !client().catchingUp; }));
    client().retry = 64;
    relay->clearLog();

    // Going to sleep changes nothing.
    prepareForSleep(true);
    TestLoop::spinUntil([] { return false; }, 500);
    EXPECT_EQ(connections().size(), 1u);
    EXPECT_TRUE(relay->log().empty());

    // Waking closes the socket going away, opens a new one from the known settings without
    // reading the profile, and catches up.
    prepareForSleep(false);
    ASSERT_TRUE(until([&] { return connections().size() == 2 && client().realtime(); }));
    EXPECT_EQ(connections()[0]["close_code"], JSONValue(1001));
    EXPECT_EQ(client().retry, RelayClient::firstRetry);
    EXPECT_EQ(requests(QStringLiteral("devices/me")), 0);
    ASSERT_TRUE(until([&] { return requests(QStringLiteral("devices/events")) >= 1; }));
    // A stopped loop hears no wake.
    client().stopLoop();
    relay->clearLog();
    prepareForSleep(false);
    TestLoop::spinUntil([] { return false; }, 500);
    EXPECT_TRUE(relay->log().empty());
    EXPECT_EQ(connections().size(), 2u);
}

} // namespace
} // namespace merrowby
