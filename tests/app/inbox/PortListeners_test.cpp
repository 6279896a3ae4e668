#include "app/inbox/InboxEndpoint.h"
#include "app/inbox/PortListeners.h"
#include "app/server/LoopbackHTTP.h"
#include "core/messaging/Inbox.h"
#include "core/messaging/LoopbackProof.h"
#include "tests/app/inbox/InboxBodies.h"
#include "tests/app/library/LibraryOpsFixture.h"
#include "tests/app/server/TestHTTP.h"

#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace merrowby {
namespace {

using namespace LibraryOps;

// A port nothing listens on right now.
int freePort()
{
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    return probe.serverPort();
}

// An app whose inbox `inbox` listens on `port`; it counts its events.
QByteArray portApp(const QString& id, int port, const QString& inbox = QStringLiteral("events"))
{
    return document(id, QStringLiteral(R"("permissions": ["inbox:%2", "listen:%1"],
        "state": {"events": {"type": "list"}, "count": {"type": "number", "default": 0}},
        "sources": {"events": {"inbox": "%2", "port": %1, "mode": "push", "platforms": ["macos"], "on_receive": "tally"}},
        "actions": {"tally": {"steps": [{"increment": {"count": 1}}]}})")
                            .arg(port)
                            .arg(inbox));
}

class PortListenersTest : public Fixture {
protected:
    PortListenersTest() { services.syncPortListeners = &PortListeners::sync; }
    ~PortListenersTest() override
    {
        // Every listener goes with the test: a library with every app turned off claims nothing.
        if (library) {
            QSet<QString> all;
            for (const auto& app : library->apps())
                all.insert(app->id());
            library->setDisabled(all);
            PortListeners::sync(*library);
            TestLoop::run(inboxDeliveriesIdle());
        }
    }

    Library& start()
    {
        Library& lib = open();
        lib.reload();
        return lib;
    }

    // The (app, port, reason) of today's records of one type, in order.
    QStringList logged(const QString& type) const
    {
        QStringList found;
        for (const JSONValue& record : events(type)) {
            QString line = *record["app"].stringValue() + u'/' + *record["name"].stringValue() + u' '
                           + QString::number(*record["data"]["port"].numberValue());
            if (const std::optional<QString> why = record["data"]["reason"].stringValue())
                line += QStringLiteral(": ") + *why;
            found.append(line);
        }
        return found;
    }

    // Sets "config.json" to this MCP port.
    void setMCPPort(int port) const
    {
        QFile file(store.root + QStringLiteral("/config.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(MCPConfig(port, StoreFiles::newToken()).encoded());
    }
};

TEST_F(PortListenersTest, APortTwoAppsClaimGoesToTheFirstIdAndMovesWhenItIsGivenUp)
{
    const int port = freePort();
    put(QStringLiteral("a-app"), portApp(QStringLiteral("a-app"), port));
    put(QStringLiteral("b-app"), portApp(QStringLiteral("b-app"), port));
    Library& lib = start();

    ASSERT_TRUE(PortListeners::running().contains(port));
    EXPECT_EQ(PortListeners::running().at(port).app, QStringLiteral("a-app"));
    EXPECT_EQ(PortListeners::port(QStringLiteral("a-app"), QStringLiteral("events")), port);
    EXPECT_EQ(PortListeners::port(QStringLiteral("b-app"), QStringLiteral("events")), std::nullopt);
    EXPECT_EQ(logged("listen.started"), QStringList{QStringLiteral("a-app/events %1").arg(port)});
    const QStringList refused{QStringLiteral("b-app/events %1: port %1 is already 'a-app's").arg(port)};
    EXPECT_EQ(logged("listen.failed"), refused);

    // Later syncs say nothing more while the conflict lasts.
    PortListeners::sync(lib);
    lib.reloadApp(QStringLiteral("b-app"));
    EXPECT_EQ(logged("listen.failed"), refused);

    lib.turn(*lib.app(QStringLiteral("a-app")), false);
    EXPECT_EQ(logged("listen.stopped"), QStringList{QStringLiteral("a-app/events %1").arg(port)});
    EXPECT_EQ(PortListeners::running().at(port).app, QStringLiteral("b-app"));
    EXPECT_EQ(logged("listen.started").value(1), QStringLiteral("b-app/events %1").arg(port));

    // a-app takes it back when it comes on again; the refusal that comes back is written again.
    lib.turn(*lib.app(QStringLiteral("a-app")), true);
    EXPECT_EQ(PortListeners::running().at(port).app, QStringLiteral("a-app"));
    EXPECT_EQ(logged("listen.failed").size(), 2);
}

TEST_F(PortListenersTest, TheMCPPortAndUngrantedPortsGetNoListener)
{
    const int mcp = freePort();
    const int ungranted = freePort();
    put(QStringLiteral("mcp-app"), portApp(QStringLiteral("mcp-app"), mcp));
    setMCPPort(mcp);
    // Approved before the port was asked for: the permission is declared but not granted.
    const QByteArray bytes = portApp(QStringLiteral("quiet-app"), ungranted);
    store.install(QStringLiteral("quiet-app"), bytes, {}, false);
    GrantRecord grants = approval(bytes);
    grants.granted.removeAll(QStringLiteral("listen:%1").arg(ungranted));
    store.saveGrants(QStringLiteral("quiet-app"), grants);
    start();

    EXPECT_TRUE(PortListeners::running().empty());
    EXPECT_EQ(logged("listen.failed"),
              QStringList{QStringLiteral("mcp-app/events %1: port %1 is Merrowby's own MCP port").arg(mcp)});
    EXPECT_TRUE(logged("listen.started").isEmpty());
}

TEST_F(PortListenersTest, ANewInboxOnTheSamePortStopsTheOldListenerAndStartsTheNew)
{
    const int port = freePort();
    put(QStringLiteral("moving"), portApp(QStringLiteral("moving"), port));
    Library& lib = start();
    const QUuid first = PortListeners::running().at(port).id;

    put(QStringLiteral("moving"), portApp(QStringLiteral("moving"), port, QStringLiteral("builds")));
    lib.reloadApp(QStringLiteral("moving"));

    EXPECT_EQ(logged("listen.stopped"), QStringList{QStringLiteral("moving/events %1").arg(port)});
    EXPECT_EQ(logged("listen.started"), (QStringList{QStringLiteral("moving/events %1").arg(port),
                                                     QStringLiteral("moving/builds %1").arg(port)}));
    EXPECT_EQ(PortListeners::running().at(port).inbox, QStringLiteral("builds"));
    EXPECT_NE(PortListeners::running().at(port).id, first);
}

TEST_F(PortListenersTest, AStoppedListenerClosesItsPortWhileARequestIsStillAnswered)
{
    const int port = freePort();
    put(QStringLiteral("busy-app"), portApp(QStringLiteral("busy-app"), port));
    Library& lib = start();
    ASSERT_TRUE(PortListeners::running().contains(port));
    // What a request being answered holds on to.
    const std::shared_ptr<LoopbackHTTP> answering = PortListeners::running().at(port).server;

    lib.turn(*lib.app(QStringLiteral("busy-app")), false);
    EXPECT_EQ(logged("listen.stopped"), QStringList{QStringLiteral("busy-app/events %1").arg(port)});
    QTcpServer next;
    EXPECT_TRUE(next.listen(QHostAddress::LocalHost, quint16(port))) << "the port is free for the next listener";
}

TEST_F(PortListenersTest, APortAnotherProgramHoldsIsRetriedThenGivenUpUntilTheAppComesOnAgain)
{
    const int freed = freePort();
    const int held = freePort();
    auto blocker = std::make_unique<QTcpServer>();
    ASSERT_TRUE(blocker->listen(QHostAddress::LocalHost, held));
    auto shortBlock = std::make_unique<QTcpServer>();
    ASSERT_TRUE(shortBlock->listen(QHostAddress::LocalHost, freed));
    put(QStringLiteral("held-app"), portApp(QStringLiteral("held-app"), held));
    put(QStringLiteral("freed-app"), portApp(QStringLiteral("freed-app"), freed));
    Library& lib = start();
    EXPECT_TRUE(PortListeners::running().empty());

    // Freed within the first second: the first retry takes it and only "listen.started" is written.
    TestHTTP::spinFor(300);
    shortBlock.reset();
    ASSERT_TRUE(TestHTTP::spinUntil([&] { return PortListeners::running().contains(freed); }, 30000));
    EXPECT_EQ(logged("listen.started"), QStringList{QStringLiteral("freed-app/events %1").arg(freed)});

    // Still held after two retries a second apart: given up, once.
    ASSERT_TRUE(TestHTTP::spinUntil([&] { return !logged("listen.failed").isEmpty(); }, 30000));
    const QStringList givenUp{
        QStringLiteral("held-app/events %1: another program already listens on port %1").arg(held)};
    EXPECT_EQ(logged("listen.failed"), givenUp);
    EXPECT_TRUE(PortListeners::failed().contains(QStringLiteral("%1 held-app/events").arg(held)));

    // Syncs don't try it again; turning the app off and on does.
    blocker.reset();
    PortListeners::sync(lib);
    EXPECT_FALSE(PortListeners::running().contains(held));
    lib.turn(*lib.app(QStringLiteral("held-app")), false);
    lib.turn(*lib.app(QStringLiteral("held-app")), true);
    EXPECT_TRUE(PortListeners::running().contains(held));
    EXPECT_EQ(logged("listen.failed"), givenUp);
}

class PortRequestsTest : public PortListenersTest {
protected:
    PortRequestsTest()
    {
        put(id, portApp(id, port));
        start();
    }

    TestHTTP::Reply send(const QByteArray& method, const QByteArray& target,
                         const QList<std::pair<QByteArray, QByteArray>>& headers = {}, const QByteArray& body = {})
    {
        return TestHTTP::exchange(quint16(port), TestHTTP::request(method, target, headers, body));
    }

    static QString message(const TestHTTP::Reply& reply)
    {
        return JSONValue::parse(reply.body).value_or(JSONValue())["error"]["message"].stringValue().value_or(QString());
    }

    RunningApp& app() { return *library->app(id); }

    const QString id = QStringLiteral("port-app-%1").arg(++made);
    const int port = freePort();
    static inline int made = 0;
};

TEST_F(PortRequestsTest, RefusalsComeInOrderAndBeforeTheBody)
{
    const QByteArray nonce = LoopbackProof::newNonce().toLatin1();
    struct Case {
        const char* name;
        TestHTTP::Reply reply;
        int status;
        const char* text;
    };
    const Case cases[] = {
        {"PUT", send("PUT", "/", {}, "{}"), 405, "POST the event as the body"},
        {"GET /", send("GET", "/"), 405, "POST the event as the body"},
        {"from a web page", send("POST", "/", {{"Origin", "https://example.com"}}, "{}"), 403,
         "Web pages can't post here"},
        {"fetch metadata", send("POST", "/", {{"Sec-Fetch-Mode", "no-cors"}}, "{}"), 403, "Web pages can't post here"},
        {"another host", send("POST", "/", {{"Host", "example.com"}}, "{}"), 403, "Send to 127.0.0.1 or localhost"},
        {"chunked", send("POST", "/", {{"Transfer-Encoding", "chunked"}}), 411, "Send the body with a Content-Length"},
        {"proof from a web page",
         send("GET", "/proof", {{"Origin", "https://example.com"}, {"X-Merrowby-Nonce", nonce}}), 403,
         "Web pages can't post here"},
        {"proof with 63 digits", send("GET", "/proof", {{"X-Merrowby-Nonce", nonce.first(63)}}), 400,
         "Bad Request: X-Merrowby-Nonce is 64 hex characters"},
        {"proof without a token", send("GET", "/proof", {{"x-merrowby-nonce", nonce}}), 503,
         "Merrowby listens here, but '"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.reply.status, c.status);
        EXPECT_TRUE(message(c.reply).contains(QString::fromUtf8(c.text))) << message(c.reply).toStdString();
    }
    EXPECT_TRUE(events("inbox.received").empty());
}

TEST_F(PortRequestsTest, APostToAnyPathDeliversToTheListenersInbox)
{
    EXPECT_EQ(send("POST", "/", {}, R"({"n": 1})").status, 202);
    EXPECT_EQ(send("POST", "/hooks/x", {{"User-Agent", "build-watch"}}, "{}").status, 202);
    TestLoop::run(inboxDeliveriesIdle());

    EXPECT_EQ(app().state().values().value("count"), JSONValue(2));
    EXPECT_EQ(app().state().values().value("events"), json(R"([{}, {"n": 1}])"));
    const std::vector<JSONValue> received = events("inbox.received");
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0]["data"]["sender"], JSONValue(QStringLiteral("127.0.0.1:%1").arg(port)));
    EXPECT_EQ(received[0]["via"], JSONValue(QStringLiteral("listen:%1").arg(port)));
    EXPECT_EQ(received[1]["data"]["sender"], JSONValue("build-watch"));

    // The delivery's own refusals come back as they are.
    const TestHTTP::Reply tooBig = send("POST", "/", {}, QByteArray(Inbox::maxPayload + 1, 'x'));
    EXPECT_EQ(tooBig.status, 413);
}

// A port takes every body as the loopback route does (InboxBodies.h): accepted, and held as
// the same value.
TEST_F(PortRequestsTest, BodiesThatAreNoJSONOrNoUTF8ReadAsOnTheLoopbackRoute)
{
    for (const InboxBodies::Body& body : InboxBodies::bodies()) {
        SCOPED_TRACE(body.name);
        // Paced under the inbox's limit of 10 a second.
        QThread::msleep(100);
        const TestHTTP::Reply reply = send("POST", "/", {}, body.bytes);
        ASSERT_EQ(reply.status, 202) << message(reply).toStdString();
        EXPECT_TRUE(reply.body.isEmpty());
        TestLoop::run(inboxDeliveriesIdle());
        const JSONValue held = app().state().values().value("events");
        ASSERT_TRUE(held.isArray());
        EXPECT_EQ(held.arrayValue()->front(), body.held) << held.encoded().toStdString();
    }
    EXPECT_EQ(events("inbox.received").size(), InboxBodies::bodies().size());
}

TEST_F(PortRequestsTest, TheProofIsMadeWithTheInboxToken)
{
    const QString token = *store.inboxToken(id, QStringLiteral("events"), false);
    const QString nonce = LoopbackProof::newNonce();
    const TestHTTP::Reply reply = send("GET", "/proof", {{"X-Merrowby-Nonce", nonce.toLatin1()}});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("Content-Type"), QStringLiteral("application/json"));
    const JSONValue body = JSONValue::parse(reply.body).value_or(JSONValue());
    EXPECT_TRUE(LoopbackProof::check(body["proof"].stringValue().value_or(QString()), token, nonce));
}

TEST_F(PortRequestsTest, AWithdrawnPermissionOrAGoneAppRefusesThePost)
{
    GrantRecord grants = *app().approval().grants();
    grants.granted.removeAll(QStringLiteral("listen:%1").arg(port));
    app().approval().setGrants(grants);
    const MCP::HTTPResponse denied = TestLoop::run(
        PortListeners::handle(library.get(), QStringLiteral("/"), {QStringLiteral("POST"), {}, "{}", "/"}, port));
    EXPECT_EQ(denied.errorStatus, 403);
    EXPECT_EQ(events("permission.denied").size(), 1u);

    const MCP::HTTPResponse gone = TestLoop::run(
        PortListeners::handle(nullptr, QStringLiteral("/"), {QStringLiteral("POST"), {}, "{}", "/"}, port));
    EXPECT_EQ(gone.errorStatus, 404);
    EXPECT_TRUE(gone.error.message.endsWith(QStringLiteral("Nothing listens on port %1 now").arg(port)));
}

TEST_F(PortRequestsTest, NoOtherSocketCanShareThePort)
{
    // A socket that asks to share the port (as SO_REUSEPORT would let it take half the
    // connections) is refused.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    const int error = errno;
    ::close(fd);
    EXPECT_EQ(bound, -1);
    EXPECT_EQ(error, EADDRINUSE);
}

// Why a plain connection to `address` on the port isn't taken; none when it is.
std::optional<QAbstractSocket::SocketError> connectError(int port, const char* address)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QString::fromLatin1(address)), quint16(port));
    if (socket.waitForConnected(5000))
        return std::nullopt;
    return socket.error();
}

TEST_F(PortRequestsTest, OnlyTheLoopbackAddressIsListenedOn)
{
    // Every 127/8 address and ::1 reach this machine; a listener on any address but 127.0.0.1
    // would take them too.
    EXPECT_EQ(connectError(port, "127.0.0.1"), std::nullopt);
    EXPECT_EQ(connectError(port, "127.0.0.2"), QAbstractSocket::ConnectionRefusedError);
    // Refused too, or unreachable where the machine has no IPv6.
    EXPECT_NE(connectError(port, "::1"), std::nullopt);
}

TEST_F(PortRequestsTest, ProgramsOfAnotherUserAreRefused)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "posting as another user needs root to switch users";
    // curl run as nobody: the listener sees a peer socket owned by another user.
    QProcess curl;
    curl.start(QStringLiteral("setpriv"),
               {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                QStringLiteral("curl"), QStringLiteral("-s"), QStringLiteral("--noproxy"), QStringLiteral("*"),
                QStringLiteral("-o"), QStringLiteral("-"), QStringLiteral("-w"), QStringLiteral("\n%{http_code}"),
                QStringLiteral("--data"), QStringLiteral("{}"), QStringLiteral("http://127.0.0.1:%1/").arg(port)});
    ASSERT_TRUE(curl.waitForStarted());
    ASSERT_TRUE(TestHTTP::spinUntil([&] { return curl.state() == QProcess::NotRunning; }, 30000));
    const QByteArray output = curl.readAllStandardOutput();
    EXPECT_TRUE(output.endsWith("\n403")) << output.toStdString();
    EXPECT_TRUE(output.contains("Only programs of this user can post here")) << output.toStdString();
    EXPECT_TRUE(events("inbox.received").empty());

    // The same request from this user goes through.
    EXPECT_EQ(send("POST", "/", {}, "{}").status, 202);
}

TEST_F(PortListenersTest, AReloadThatNoLongerLoadsThePortsAppClosesItsListener)
{
    const int port = freePort();
    put(QStringLiteral("spoilt-app"), portApp(QStringLiteral("spoilt-app"), port));
    Library& lib = start();
    ASSERT_TRUE(PortListeners::running().contains(port));

    // Its folder stays, so nothing counts it as removed; its document just doesn't read.
    spoil(QStringLiteral("spoilt-app"));
    lib.reload();

    EXPECT_TRUE(lib.apps().empty());
    EXPECT_FALSE(PortListeners::running().contains(port));
    EXPECT_EQ(logged("listen.stopped"), QStringList{QStringLiteral("spoilt-app/events %1").arg(port)});
    EXPECT_EQ(connectError(port, "127.0.0.1"), QAbstractSocket::ConnectionRefusedError)
        << "nothing answers its proof any more";
}

} // namespace
} // namespace merrowby
