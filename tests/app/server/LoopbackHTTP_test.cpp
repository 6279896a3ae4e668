#include "app/server/LoopbackHTTP.h"
#include "core/async/Cancellation.h"
#include "tests/app/server/TestHTTP.h"

#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace merrowby {

namespace {

using TestHTTP::Connection;
using TestHTTP::spinFor;
using TestHTTP::spinUntil;
using Parse = LoopbackHTTP::ParseState;

// A server whose answers the test chooses; it records every request the route was given.
// Requests for paths beginning with /hold wait until the test lets them go.
struct Served {
    struct Call {
        QString path;
        MCP::HTTPRequest request;
    };
    QList<Call> calls;
    std::function<MCP::HTTPResponse(const MCP::HTTPRequest&)> answer = [](const MCP::HTTPRequest&) {
        return MCP::HTTPResponse::makeData("hello", {{QStringLiteral("Content-Type"), QStringLiteral("text/plain")}});
    };
    // When set, the route waits this long before answering.
    int delayMs = 0;
    QList<Wakeup> held;
    std::shared_ptr<LoopbackHTTP> http;

    explicit Served(LoopbackLimits limits = {}, LoopbackHTTP::Busy busy = {})
    {
        TestLoop::ensureApp();
        http = std::make_shared<LoopbackHTTP>(
            0,
            [this](QString path, MCP::HTTPRequest request) { return route(this, std::move(path), std::move(request)); },
            nullptr, nullptr, limits, std::move(busy));
        const Result<> started = http->start();
        EXPECT_TRUE(started) << started.error().toStdString();
    }

    static QCoro::Task<MCP::HTTPResponse> route(Served* self, QString path, MCP::HTTPRequest request)
    {
        self->calls.append({path, request});
        if (path.startsWith(QLatin1String("/hold"))) {
            const Wakeup wakeup;
            self->held.append(wakeup);
            co_await wakeup;
        }
        if (self->delayMs > 0) {
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(self->delayMs);
            co_await timer;
        }
        co_return self->answer(request);
    }

    // Answers every held request.
    void letGo()
    {
        for (const Wakeup& wakeup : std::exchange(held, {}))
            wakeup.fire();
    }

    quint16 port() const { return http->port(); }
};

TEST(LoopbackHTTPParse, ReadsHeadAndBodyAsTheRulesSay)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        Parse state;
        QString path;
        QByteArray body;
    };
    const Case cases[] = {
        {"no blank line yet", "GET /mcp HTTP/1.1\r\nHost: x\r\n", Parse::incomplete, {}, {}},
        {"no content length: empty body at the end of the head", "GET /mcp?x=1 HTTP/1.1\r\n\r\n", Parse::complete,
         "/mcp", ""},
        {"target of question marks only", "GET ??? HTTP/1.1\r\n\r\n", Parse::complete, "", ""},
        {"body still arriving", "POST /a HTTP/1.1\r\nContent-Length: 5\r\n\r\nabc", Parse::incomplete, {}, {}},
        {"bytes beyond the length are ignored",
         "POST /a HTTP/1.1\r\nContent-Length: 3\r\n\r\nabcGET / HTTP/1.1\r\n\r\n", Parse::complete, "/a", "abc"},
        {"plus sign", "POST /a HTTP/1.1\r\ncontent-length: +5\r\n\r\nabcde", Parse::complete, "/a", "abcde"},
        {"two lengths that agree", "POST /a HTTP/1.1\r\nContent-Length: 2\r\nCONTENT-LENGTH : 2\r\n\r\nabcde",
         Parse::complete, "/a", "ab"},
        {"two lengths that differ",
         "POST /a HTTP/1.1\r\nContent-Length: 9\r\nCONTENT-LENGTH : 2\r\n\r\nabcde",
         Parse::unusableLength,
         {},
         {}},
        {"negative", "POST /a HTTP/1.1\r\nContent-Length: -1\r\n\r\n", Parse::unusableLength, {}, {}},
        {"over the limit", "POST /a HTTP/1.1\r\nContent-Length: 2097153\r\n\r\n", Parse::unusableLength, {}, {}},
        {"not a number", "POST /a HTTP/1.1\r\nContent-Length: 12a\r\n\r\n", Parse::unusableLength, {}, {}},
        {"empty", "POST /a HTTP/1.1\r\nContent-Length:\r\n\r\n", Parse::unusableLength, {}, {}},
        {"request line of one piece", "GET\r\n\r\n", Parse::badRequestLine, {}, {}},
        {"empty request line", "\r\n\r\n", Parse::badRequestLine, {}, {}},
        {"extra pieces of the request line are ignored", "GET  /p  HTTP/1.1 extra\r\n\r\n", Parse::complete, "/p", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LoopbackHTTP::Parsed parsed = LoopbackHTTP::parse(c.bytes);
        EXPECT_EQ(parsed.state, c.state);
        if (parsed.state != Parse::complete)
            continue;
        EXPECT_EQ(parsed.path, c.path);
        EXPECT_EQ(parsed.request.path, c.path);
        EXPECT_EQ(parsed.request.body, c.body);
    }
}

TEST(LoopbackHTTPParse, HeadersKeepCaseAndEverythingAfterTheFirstColon)
{
    const LoopbackHTTP::Parsed parsed = LoopbackHTTP::parse(
        "post /x HTTP/1.1\r\nX-Thing:  a:b:c  \r\nno colon here\r\nX-Thing: later\r\nx-Other:1\r\n\r\n");
    ASSERT_EQ(parsed.state, Parse::complete);
    EXPECT_EQ(parsed.request.method, QStringLiteral("post"));
    EXPECT_EQ(parsed.request.headers.value(QStringLiteral("X-Thing")), QStringLiteral("later"));
    EXPECT_EQ(parsed.request.headers.value(QStringLiteral("x-Other")), QStringLiteral("1"));
    EXPECT_EQ(parsed.request.headers.size(), 2);
    EXPECT_EQ(parsed.request.header(QStringLiteral("X-OTHER")), QStringLiteral("1"));

    const LoopbackHTTP::Parsed colon = LoopbackHTTP::parse("GET / HTTP/1.1\r\nHost: 127.0.0.1:47311\r\n\r\n");
    EXPECT_EQ(colon.request.header(QStringLiteral("host")), QStringLiteral("127.0.0.1:47311"));
}

TEST(LoopbackHTTP, AnswersEachKindWithItsStatusAndHeaders)
{
    Served served;
    struct Case {
        const char* name;
        MCP::HTTPResponse response;
        int status;
        QByteArray body;
    };
    const Case cases[] = {
        {"accepted", MCP::HTTPResponse::accepted(), 202, ""},
        {"ok", MCP::HTTPResponse::ok({{QStringLiteral("Connection"), QStringLiteral("keep-alive")}}), 200, ""},
        {"data",
         MCP::HTTPResponse::makeData("{}", {{QStringLiteral("Content-Type"), QStringLiteral("application/json")}}), 200,
         "{}"},
        {"error",
         MCP::HTTPResponse::makeError(418, MCP::Error::invalidRequest(QStringLiteral("Teapot")), QStringLiteral("s1")),
         418, R"({"error":{"code":-32600,"message":"Invalid Request: Teapot"},"id":null,"jsonrpc":"2.0"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        served.answer = [&](const MCP::HTTPRequest&) { return c.response; };
        const TestHTTP::Reply reply = TestHTTP::exchange(served.port(), TestHTTP::request("GET", "/x", {}));
        EXPECT_TRUE(reply.answered);
        if (!reply.answered)
            continue;
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.body, c.body);
        EXPECT_EQ(reply.header("Connection"), QStringLiteral("keep-alive"));
        EXPECT_EQ(reply.header("Keep-Alive"), QStringLiteral("timeout=5"));
        EXPECT_EQ(reply.header("Content-Length"), QString::number(c.body.size()));
    }
    const TestHTTP::Reply error = TestHTTP::exchange(served.port(), TestHTTP::request("GET", "/x", {}));
    EXPECT_EQ(error.header("Content-Type"), QStringLiteral("application/json"));
    EXPECT_EQ(error.header("MCP-Session-Id"), QStringLiteral("s1"));
}

TEST(LoopbackHTTP, StreamsChunksAsTheyComeAndClosesAtTheEnd)
{
    Served served;
    auto stream = std::make_shared<MCP::ByteStream>();
    stream->push("first\n");
    served.answer = [&](const MCP::HTTPRequest&) { return MCP::HTTPResponse::makeStream(stream); };

    Connection client(served.port());
    client.send(TestHTTP::request("GET", "/events", {}));
    ASSERT_TRUE(client.waitReceived("first\n"));
    const TestHTTP::Reply head = client.reply();
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.header("Cache-Control"), QStringLiteral("no-cache"));
    EXPECT_EQ(head.header("Connection"), QStringLiteral("close"));
    EXPECT_FALSE(head.hasHeader("Content-Length"));

    stream->push("second\n");
    ASSERT_TRUE(client.waitReceived("second\n"));
    EXPECT_FALSE(client.closed());
    stream->finish();
    ASSERT_TRUE(client.waitClosed());
    EXPECT_EQ(client.reply().body, "first\nsecond\n");
}

TEST(LoopbackHTTP, TellsTheStreamWhenThePeerLeaves)
{
    Served served;
    auto stream = std::make_shared<MCP::ByteStream>();
    bool closed = false;
    stream->onClosed([&] { closed = true; });
    served.answer = [&](const MCP::HTTPRequest&) { return MCP::HTTPResponse::makeStream(stream); };

    Connection client(served.port());
    client.send(TestHTTP::request("GET", "/events", {}));
    ASSERT_TRUE(client.waitReceived("\r\n\r\n"));
    client.close();
    EXPECT_TRUE(spinUntil([&] { return closed; }));
    EXPECT_TRUE(stream->hasEnded());
}

TEST(LoopbackHTTP, ClosesWithoutAnswerOnBadReads)
{
    Served served;
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"unusable content length, as soon as the head is complete",
         "POST /x HTTP/1.1\r\nContent-Length: 2097153\r\n\r\n"},
        {"negative content length", "POST /x HTTP/1.1\r\nContent-Length: -1\r\n\r\n"},
        // Head and body together pass the limit before the last byte has come.
        {"a buffer past the limit", "POST /x HTTP/1.1\r\nContent-Length: 2097152\r\n\r\n" + QByteArray(2097151, 'a')},
        {"a head that never ends", "GET /x HTTP/1.1\r\nX-Long: " + QByteArray(2097152, 'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Connection client(served.port());
        client.send(c.bytes);
        EXPECT_TRUE(client.waitClosed());
        EXPECT_TRUE(client.received().isEmpty());
    }
    EXPECT_TRUE(served.calls.isEmpty());

    // The server goes on serving.
    EXPECT_EQ(TestHTTP::exchange(served.port(), TestHTTP::request("GET", "/x", {})).status, 200);
}

TEST(LoopbackHTTP, AnswersABadRequestLineAtOnce)
{
    LoopbackLimits limits;
    limits.requestDeadlineMs = 60'000;
    Served served(limits);
    Connection client(served.port());
    client.send("GET\r\nHost: x\r\n\r\n");
    ASSERT_TRUE(client.waitClosed(3000));
    EXPECT_EQ(client.reply().status, 400);
    EXPECT_TRUE(served.calls.isEmpty());
    EXPECT_TRUE(spinUntil([&] { return served.http->openConnections() == 0; }));
}

// Slow clients sending large heads byte by byte must not hold up the others: each read looks
// only at what is new.
TEST(LoopbackHTTP, SlowLargeHeadsDoNotStallOthers)
{
    Served served;
    QList<std::shared_ptr<Connection>> slow;
    const QByteArray head =
        "POST /x HTTP/1.1\r\nX-Pad: " + QByteArray(1'900'000, 'a') + "\r\nContent-Length: 100000\r\n\r\n";
    for (int i = 0; i < 8; ++i) {
        slow.append(std::make_shared<Connection>(served.port()));
        slow.back()->send(head);
    }
    spinFor(200);
    // The processor time the reads take, which a loaded machine doesn't stretch: a read that
    // looked at the whole head each time would scan gigabytes.
    const std::clock_t started = std::clock();
    for (int round = 0; round < 1000; ++round) {
        for (const auto& connection : slow)
            connection->send("b");
        spinFor(1);
    }
    EXPECT_EQ(TestHTTP::exchange(served.port(), TestHTTP::request("GET", "/x", {})).status, 200);
    EXPECT_LT(double(std::clock() - started) / CLOCKS_PER_SEC, 4);
}

TEST(LoopbackHTTP, KeepsAConnectionForRequestAfterRequest)
{
    Served served;
    served.answer = [](const MCP::HTTPRequest& request) { return MCP::HTTPResponse::makeData(request.body); };
    Connection client(served.port());

    // One after the other.
    for (const QByteArray body : {"first", "second"}) {
        SCOPED_TRACE(body.constData());
        client.clearReceived();
        client.send(TestHTTP::request("POST", "/" + body, {}, body));
        ASSERT_TRUE(client.waitReply());
        EXPECT_FALSE(client.closed());
        EXPECT_EQ(client.reply().body, body);
        EXPECT_EQ(client.reply().header("Connection"), QStringLiteral("keep-alive"));
    }

    // Sent together, and the last one cut in two: answered in order, each with its own body.
    client.clearReceived();
    const QByteArray last = TestHTTP::request("POST", "/fifth", {}, "fifth");
    client.send(TestHTTP::request("POST", "/third", {}, "third") + TestHTTP::request("GET", "/fourth", {})
                + last.first(20));
    ASSERT_TRUE(client.waitReplies(2));
    spinFor(50);
    client.send(last.sliced(20));
    ASSERT_TRUE(client.waitReplies(3));
    const QList<TestHTTP::Reply> replies = client.replies();
    ASSERT_EQ(replies.size(), 3);
    EXPECT_EQ(replies[0].body, "third");
    EXPECT_EQ(replies[1].body, "");
    EXPECT_EQ(replies[2].body, "fifth");

    ASSERT_EQ(served.calls.size(), 5);
    QStringList paths;
    for (const Served::Call& call : served.calls)
        paths.append(call.path);
    EXPECT_EQ(paths, (QStringList{"/first", "/second", "/third", "/fourth", "/fifth"}));
    EXPECT_FALSE(client.closed());
    EXPECT_EQ(served.http->openConnections(), 1);
}

TEST(LoopbackHTTP, AKeptConnectionClosesAfterItsIdleTimeOrTheRequestDeadline)
{
    LoopbackLimits limits;
    limits.idleMs = 300;
    limits.requestDeadlineMs = 1000;
    Served served(limits);

    // Nothing more comes: closed after the idle time, not before.
    Connection idle(served.port());
    idle.send(TestHTTP::request("GET", "/x", {}));
    ASSERT_TRUE(idle.waitReply());
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(idle.waitClosed(3000));
    EXPECT_GE(timer.elapsed(), 200);
    EXPECT_EQ(served.http->openConnections(), 0);
    // A request after the time-out finds the connection gone; a new one is answered.
    idle.send(TestHTTP::request("GET", "/late", {}));
    spinFor(100);
    EXPECT_EQ(served.calls.size(), 1);
    EXPECT_EQ(TestHTTP::exchange(served.port(), TestHTTP::request("GET", "/new", {})).status, 200);

    // A next request begun within the idle time has the request deadline to finish.
    Connection slow(served.port());
    slow.send(TestHTTP::request("GET", "/x", {}));
    ASSERT_TRUE(slow.waitReply());
    slow.clearReceived();
    const QByteArray next = TestHTTP::request("GET", "/slow", {});
    slow.send(next.first(5));
    spinFor(500);
    EXPECT_FALSE(slow.closed());
    slow.send(next.sliced(5));
    ASSERT_TRUE(slow.waitReply());
    EXPECT_EQ(slow.reply().status, 200);
    EXPECT_EQ(served.calls.constLast().path, QStringLiteral("/slow"));

    // One that never finishes is closed unanswered at the deadline.
    slow.clearReceived();
    slow.send("GET /never HTTP/1.1\r\n");
    EXPECT_TRUE(slow.waitClosed(3000));
    EXPECT_TRUE(slow.received().isEmpty());
}

TEST(LoopbackHTTP, AKeptConnectionEndsWithABadNextRequestOrItsLastRequest)
{
    struct Case {
        const char* name;
        QByteArray next;
        int status; // of the answer to the next request, 0 for none
    };
    const Case cases[] = {
        {"a request line without a target", "GET\r\nHost: x\r\n\r\n", 400},
        {"an unusable length", "POST /x HTTP/1.1\r\nContent-Length: nine\r\n\r\n", 0},
        {"a request past the size limit", "POST /x HTTP/1.1\r\nContent-Length: 2097152\r\n\r\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Served served;
        Connection client(served.port());
        // Sent behind a good request, and behind it a good one that is never read.
        client.send(TestHTTP::request("GET", "/first", {}) + c.next + TestHTTP::request("GET", "/after", {}));
        ASSERT_TRUE(client.waitClosed());
        const QList<TestHTTP::Reply> replies = client.replies();
        ASSERT_EQ(replies.size(), c.status ? 2 : 1);
        EXPECT_EQ(replies[0].status, 200);
        if (c.status) {
            EXPECT_EQ(replies[1].status, c.status);
            EXPECT_EQ(replies[1].header("Connection"), QStringLiteral("close"));
        }
        ASSERT_EQ(served.calls.size(), 1);
        EXPECT_TRUE(spinUntil([&] { return served.http->openConnections() == 0; }));
    }

    // At most so many requests per connection: the last answer says so and closes it.
    LoopbackLimits limits;
    limits.requestsPerConnection = 3;
    Served served(limits);
    Connection client(served.port());
    QByteArray five;
    for (int i = 0; i < 5; ++i)
        five += TestHTTP::request("GET", "/n", {});
    client.send(five);
    ASSERT_TRUE(client.waitClosed());
    const QList<TestHTTP::Reply> replies = client.replies();
    ASSERT_EQ(replies.size(), 3);
    EXPECT_EQ(replies[1].header("Connection"), QStringLiteral("keep-alive"));
    EXPECT_EQ(replies[2].header("Connection"), QStringLiteral("close"));
    EXPECT_EQ(served.calls.size(), 3);
}

TEST(LoopbackHTTP, ClosesAfterTheAnswerWhenTheRequestCantKeepTheConnection)
{
    struct Case {
        const char* name;
        QByteArray request;
    };
    const Case cases[] = {
        {"Connection: close", "GET /x HTTP/1.1\r\nConnection: close\r\n\r\n"},
        {"close among other options", "GET /x HTTP/1.1\r\nconnection: Upgrade, CLOSE\r\n\r\n"},
        {"HTTP/1.0", "GET /x HTTP/1.0\r\n\r\n"},
        {"no version", "GET /x\r\n\r\n"},
        // Its body isn't read by a length, so what follows the head can't be taken as a request.
        {"a chunked body", "POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
                           "21\r\nGET /smuggled HTTP/1.1\r\nHost: x\r\n\r\n\r\n0\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Served served;
        Connection client(served.port());
        client.send(c.request + TestHTTP::request("GET", "/next", {}));
        ASSERT_TRUE(client.waitClosed());
        const QList<TestHTTP::Reply> replies = client.replies();
        ASSERT_EQ(replies.size(), 1);
        EXPECT_EQ(replies[0].status, 200);
        EXPECT_EQ(replies[0].header("Connection"), QStringLiteral("close"));
        EXPECT_FALSE(replies[0].hasHeader("Keep-Alive"));
        ASSERT_EQ(served.calls.size(), 1);
        EXPECT_EQ(served.calls[0].path, QStringLiteral("/x"));
    }
}

TEST(LoopbackHTTP, StoppingClosesKeptConnectionsAndEndsTheOthersAfterTheirAnswer)
{
    Served served;
    Connection kept(served.port());
    kept.send(TestHTTP::request("GET", "/x", {}));
    ASSERT_TRUE(kept.waitReply());

    served.delayMs = 200;
    Connection answering(served.port());
    answering.send(TestHTTP::request("GET", "/slow", {}));
    ASSERT_TRUE(spinUntil([&] { return served.calls.size() == 2; }));

    served.http->stop();
    EXPECT_TRUE(kept.waitClosed(1000));
    ASSERT_TRUE(answering.waitClosed());
    EXPECT_EQ(answering.reply().status, 200);
    EXPECT_EQ(answering.reply().header("Connection"), QStringLiteral("close"));
}

TEST(LoopbackHTTP, ABodyInManyPiecesIsReadWhole)
{
    Served served;
    const QByteArray body(300000, 'b');
    const QByteArray bytes = TestHTTP::request("POST", "/big", {}, body);
    Connection client(served.port());
    for (qsizetype at = 0; at < bytes.size(); at += 70000) {
        client.send(bytes.mid(at, 70000));
        spinFor(5);
    }
    ASSERT_TRUE(client.waitReply());
    EXPECT_EQ(client.reply().status, 200);
    ASSERT_EQ(served.calls.size(), 1);
    EXPECT_EQ(served.calls[0].request.body, body);
}

TEST(LoopbackHTTP, ClosesARequestThatNeverCompletesAfterTheDeadline)
{
    LoopbackLimits limits;
    limits.requestDeadlineMs = 300;
    Served served(limits);

    Connection slow(served.port());
    slow.send("POST /x HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc");
    spinFor(100);
    EXPECT_FALSE(slow.closed());
    EXPECT_TRUE(slow.waitClosed(3000));
    EXPECT_TRUE(slow.received().isEmpty());
    EXPECT_TRUE(served.calls.isEmpty());

    // The deadline covers reading only: a route that takes longer still answers.
    served.delayMs = 600;
    const TestHTTP::Reply reply = TestHTTP::exchange(served.port(), TestHTTP::request("GET", "/x", {}));
    EXPECT_EQ(reply.status, 200);
}

// What a connection that finds no slot is told: 503, come back in a second, in the JSON-RPC
// error form, and the connection closes after it.
void expectBusy(const TestHTTP::Reply& reply)
{
    EXPECT_EQ(reply.status, 503);
    EXPECT_EQ(reply.header("Retry-After"), QStringLiteral("1"));
    EXPECT_EQ(reply.header("Connection"), QStringLiteral("close"));
    EXPECT_EQ(reply.body, R"({"error":{"code":-32603,"message":"Internal error: Merrowby is busy with other )"
                          R"(requests: try again in a second"},"id":null,"jsonrpc":"2.0"})");
}

TEST(LoopbackHTTP, CapsOpenConnectionsButNotEventStreams)
{
    LoopbackLimits limits;
    limits.maxConnections = 2;
    Served served(limits);
    auto stream = std::make_shared<MCP::ByteStream>();
    served.answer = [&](const MCP::HTTPRequest& request) {
        if (request.path == QLatin1String("/events"))
            return MCP::HTTPResponse::makeStream(stream);
        return MCP::HTTPResponse::ok();
    };

    // An open event stream does not count.
    Connection events(served.port());
    events.send(TestHTTP::request("GET", "/events", {}));
    ASSERT_TRUE(events.waitReceived("\r\n\r\n"));

    // Two requests being answered fill the slots: a third connection is told to come back,
    // without its request reaching the route.
    Connection first(served.port());
    Connection second(served.port());
    first.send(TestHTTP::request("GET", "/hold/first", {}));
    second.send(TestHTTP::request("GET", "/hold/second", {}));
    ASSERT_TRUE(spinUntil([&] { return served.calls.size() == 3; }));
    EXPECT_EQ(served.http->openConnections(), 2);
    Connection refused(served.port());
    refused.send(TestHTTP::request("POST", "/refused", {}, "{}"));
    ASSERT_TRUE(refused.waitClosed());
    expectBusy(refused.reply());
    EXPECT_EQ(served.calls.size(), 3);

    served.letGo();
    ASSERT_TRUE(first.waitReply());
    ASSERT_TRUE(second.waitReply());
    EXPECT_EQ(first.reply().status, 200);
    EXPECT_EQ(second.reply().status, 200);
    // Kept for a next request, they still count.
    EXPECT_EQ(served.http->openConnections(), 2);
    EXPECT_FALSE(events.closed());
    stream->finish();
    EXPECT_TRUE(events.waitClosed());
}

// A full listener takes a slot only from a connection that has nothing to lose: one kept for a
// next request that hasn't begun, or one stalled past the read time-out. Connections whose
// request is arriving or being answered keep theirs, and the newcomer is told to come back.
TEST(LoopbackHTTP, AFullListenerTakesSlotsOnlyFromConnectionsWithNothingToLose)
{
    LoopbackLimits limits;
    limits.maxConnections = 2;
    limits.readIdleMs = 200;
    limits.idleMs = 60'000;
    limits.idleGraceMs = 200;
    limits.requestDeadlineMs = 60'000;
    Served served(limits);
    const QByteArray closing = TestHTTP::request("GET", "/x", {{"Connection", "close"}});

    // Kept and waiting past the grace time, beside one being answered: the newcomer takes the
    // kept one's slot.
    Connection kept(served.port());
    kept.send(TestHTTP::request("GET", "/x", {}));
    ASSERT_TRUE(kept.waitReply());
    Connection answering(served.port());
    answering.send(TestHTTP::request("GET", "/hold", {}));
    ASSERT_TRUE(spinUntil([&] { return served.calls.size() == 2; }));
    spinFor(2 * limits.idleGraceMs);
    Connection newcomer(served.port());
    newcomer.send(closing);
    ASSERT_TRUE(newcomer.waitClosed());
    EXPECT_EQ(newcomer.reply().status, 200);
    EXPECT_TRUE(kept.waitClosed());
    EXPECT_EQ(kept.replies().size(), 1);
    ASSERT_TRUE(spinUntil([&] { return served.http->openConnections() == 1; }));

    // Stalled half-way, and past the read time-out once this wait is over: it gives way.
    Connection stalled(served.port());
    stalled.send("POST /stalled HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc");
    spinFor(2 * limits.readIdleMs);
    Connection second(served.port());
    second.send(closing);
    ASSERT_TRUE(second.waitClosed());
    EXPECT_EQ(second.reply().status, 200);
    EXPECT_TRUE(stalled.waitClosed());
    EXPECT_TRUE(stalled.received().isEmpty());

    // Arriving, kept but just answered, and being answered: none gives way.
    limits.maxConnections = 3;
    limits.readIdleMs = 60'000;
    limits.idleGraceMs = 60'000;
    Served patient(limits);
    Connection arriving(patient.port());
    const QByteArray request = TestHTTP::request("POST", "/arriving", {}, "0123456789");
    arriving.send(request.first(10));
    Connection answered(patient.port());
    answered.send(TestHTTP::request("GET", "/first", {}));
    ASSERT_TRUE(answered.waitReply());
    Connection held(patient.port());
    held.send(TestHTTP::request("GET", "/hold", {}));
    ASSERT_TRUE(spinUntil([&] { return patient.calls.size() == 2 && patient.http->openConnections() == 3; }));
    Connection late(patient.port());
    late.send(closing);
    ASSERT_TRUE(late.waitClosed());
    expectBusy(late.reply());
    answered.clearReceived();
    answered.send(TestHTTP::request("GET", "/next", {}));
    ASSERT_TRUE(answered.waitReply());
    EXPECT_EQ(answered.reply().status, 200);
    arriving.send(request.sliced(10));
    ASSERT_TRUE(arriving.waitReply());
    EXPECT_EQ(arriving.reply().status, 200);
    EXPECT_EQ(patient.calls.constLast().request.body, "0123456789");
    patient.letGo();
    served.letGo();
    ASSERT_TRUE(held.waitReply());
    EXPECT_EQ(held.reply().status, 200);
    EXPECT_TRUE(answering.waitReply());
}

// No byte for longer than the read time-out doesn't end a request by itself: only the request
// deadline does.
TEST(LoopbackHTTP, ASlowClientIsCutOffOnlyAtTheRequestDeadline)
{
    LoopbackLimits limits;
    limits.readIdleMs = 100;
    limits.requestDeadlineMs = 60'000;
    Served served(limits);
    Connection slow(served.port());
    const QByteArray request = TestHTTP::request("POST", "/slow", {}, "0123456789");
    // Each pause is longer than the read time-out.
    qsizetype sent = 0;
    for (const qsizetype cut : {8, 30, 40}) {
        slow.send(request.sliced(sent, cut - sent));
        sent = cut;
        spinFor(3 * limits.readIdleMs);
        EXPECT_FALSE(slow.closed());
    }
    slow.send(request.sliced(sent));
    ASSERT_TRUE(slow.waitReply());
    EXPECT_EQ(slow.reply().status, 200);
    EXPECT_EQ(served.calls.constLast().request.body, "0123456789");

    // Silent from the start, or silent after a first part: closed unanswered at the deadline,
    // never before it.
    limits.requestDeadlineMs = 600;
    Served strict(limits);
    QElapsedTimer clock;
    clock.start();
    Connection silent(strict.port());
    Connection stalled(strict.port());
    stalled.send("POST /x HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc");
    ASSERT_TRUE(silent.waitClosed(10'000));
    ASSERT_TRUE(stalled.waitClosed(10'000));
    EXPECT_GE(clock.elapsed(), limits.requestDeadlineMs);
    EXPECT_TRUE(silent.received().isEmpty());
    EXPECT_TRUE(stalled.received().isEmpty());
    EXPECT_TRUE(strict.calls.isEmpty());
}

// A connection that finds every slot taken is read within bounds and answered 503 in the
// owner's form, and closed so that the answer reaches the peer whatever it still sends.
TEST(LoopbackHTTP, AConnectionThatFindsNoSlotIsToldToComeBack)
{
    LoopbackLimits limits;
    limits.maxConnections = 1;
    limits.busyReadMs = 300;
    limits.readIdleMs = 60'000;
    QStringList busyPaths;
    Served served(limits, [&](const QString& path) {
        busyPaths.append(path);
        return MCP::HTTPResponse::makeError(503, MCP::Error::invalidRequest(Loopback::busySentence()));
    });
    Connection held(served.port());
    held.send(TestHTTP::request("GET", "/hold", {}));
    ASSERT_TRUE(spinUntil([&] { return served.calls.size() == 1; }));

    struct Case {
        const char* name;
        QByteArray bytes;
        int status;
        QString path;
    };
    const QByteArray large(1'500'000, 'a');
    const Case cases[] = {
        {"a whole request", TestHTTP::request("POST", "/inbox/a/b?x=1", {}, "{}"), 503, "/inbox/a/b"},
        {"a large body, answered after the head and read to its end", TestHTTP::request("POST", "/large", {}, large),
         503, "/large"},
        {"a head longer than a busy connection may send", "GET /x HTTP/1.1\r\nX-Pad: " + large, 503, ""},
        {"nothing within the busy read time", "", 503, ""},
        {"a head that never ends within it", "GET /x HTTP/1.1\r\n", 503, ""},
        {"a bad request line, answered as always", "GET\r\n\r\n", 400, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        busyPaths.clear();
        Connection client(served.port());
        if (!c.bytes.isEmpty())
            client.send(c.bytes);
        ASSERT_TRUE(client.waitClosed(10'000));
        const TestHTTP::Reply reply = client.reply();
        EXPECT_EQ(reply.status, c.status);
        if (c.status != 503)
            continue;
        EXPECT_EQ(reply.header("Retry-After"), QStringLiteral("1"));
        EXPECT_EQ(reply.body, R"({"error":{"code":-32600,"message":"Invalid Request: Merrowby is busy with other )"
                              R"(requests: try again in a second"},"id":null,"jsonrpc":"2.0"})");
        EXPECT_EQ(busyPaths, QStringList{c.path});
    }
    EXPECT_EQ(served.calls.size(), 1);
    EXPECT_TRUE(spinUntil([&] { return served.http->busyConnections() == 0; }));
    served.letGo();
    ASSERT_TRUE(held.waitReply());
    EXPECT_EQ(held.reply().status, 200);
}

// Connections beyond the busy ones wait in the system's queue; a busy connection whose head
// comes once a slot is free is served after all.
TEST(LoopbackHTTP, BusyConnectionsAreBoundedAndServedWhenASlotFrees)
{
    LoopbackLimits limits;
    limits.maxConnections = 1;
    limits.busyConnections = 1;
    limits.busyReadMs = 60'000;
    limits.readIdleMs = 60'000;
    Served served(limits);
    Connection held(served.port());
    held.send(TestHTTP::request("GET", "/hold", {{"Connection", "close"}}));
    ASSERT_TRUE(spinUntil([&] { return served.calls.size() == 1; }));

    Connection waiting(served.port());
    ASSERT_TRUE(spinUntil([&] { return served.http->busyConnections() == 1; }));
    Connection queued(served.port());
    queued.send(TestHTTP::request("GET", "/queued", {{"Connection", "close"}}));
    spinFor(200);
    EXPECT_TRUE(queued.received().isEmpty());

    // The busy one's answer lets the queued one in, busy in its turn.
    waiting.send(TestHTTP::request("GET", "/waiting", {{"Connection", "close"}}));
    ASSERT_TRUE(waiting.waitClosed());
    expectBusy(waiting.reply());
    ASSERT_TRUE(queued.waitClosed());
    expectBusy(queued.reply());

    Connection promoted(served.port());
    ASSERT_TRUE(spinUntil([&] { return served.http->busyConnections() == 1; }));
    served.letGo();
    ASSERT_TRUE(held.waitClosed());
    EXPECT_EQ(held.reply().status, 200);
    ASSERT_TRUE(spinUntil([&] { return served.http->openConnections() == 0; }));
    promoted.send(TestHTTP::request("GET", "/promoted", {{"Connection", "close"}}));
    ASSERT_TRUE(promoted.waitClosed());
    EXPECT_EQ(promoted.reply().status, 200);
    EXPECT_EQ(served.calls.constLast().path, QStringLiteral("/promoted"));
}

// A client on a plain socket that reads only when told to, with a receive buffer as small as
// the system allows: an answer larger than that waits in the server's own send queue until read.
class SlowReader {
public:
    explicit SlowReader(quint16 port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int smallest = 2048;
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &smallest, sizeof smallest);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~SlowReader() { ::close(m_fd); }
    SlowReader(const SlowReader&) = delete;
    SlowReader& operator=(const SlowReader&) = delete;

    bool connected() const { return m_connected; }
    // Writes all the bytes, then waits until the server's system holds every one of them; the
    // server, on this thread, reads none of them meanwhile.
    bool send(const QByteArray& bytes)
    {
        for (qsizetype at = 0; at < bytes.size();) {
            const ssize_t wrote = ::send(m_fd, bytes.constData() + at, size_t(bytes.size() - at), MSG_NOSIGNAL);
            if (wrote <= 0)
                return false;
            at += wrote;
        }
        const QDeadlineTimer guard(5000);
        for (int unsent = 1; unsent > 0 && !guard.hasExpired(); QThread::msleep(1))
            ::ioctl(m_fd, TIOCOUTQ, &unsent);
        int unsent = 0;
        ::ioctl(m_fd, TIOCOUTQ, &unsent);
        return unsent == 0;
    }
    // Bytes that have come and wait to be read.
    int waiting() const
    {
        int count = 0;
        ::ioctl(m_fd, FIONREAD, &count);
        return count;
    }
    // Reads until the server ends the connection (or, unless `untilClosed`, until a whole answer
    // has come), running the event loop meanwhile: what came, and whether the connection ended
    // in an orderly close rather than a reset.
    std::pair<QByteArray, bool> readToEnd(bool untilClosed, qsizetype bodyBytes)
    {
        QByteArray got;
        bool orderly = false;
        spinUntil(
            [&] {
                char chunk[65536];
                const ssize_t count = ::recv(m_fd, chunk, sizeof chunk, MSG_DONTWAIT);
                if (count > 0) {
                    got.append(chunk, qsizetype(count));
                    return !untilClosed && got.size() > bodyBytes && TestHTTP::wholeReplies(got) == 1;
                }
                if (count == 0) {
                    orderly = true;
                    return true;
                }
                return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
            },
            30'000);
        return {got, orderly};
    }

private:
    int m_fd = -1;
    bool m_connected = false;
};

// A connection that gives its slot up to a newcomer never loses its answer to a reset: one
// closing after its answer while bytes it sent afterwards wait unread, and one kept for a next
// request whose answer is still going out, each read its whole answer afterwards and see the
// connection end in an orderly close.
TEST(LoopbackHTTP, AConnectionGivingUpItsSlotKeepsItsAnswer)
{
    struct Case {
        const char* name;
        QByteArray request;
        qsizetype bodyBytes;
        // What the peer sends once the answer has begun to come.
        QByteArray after;
        // Whether the newcomer takes the slot (and the connection ends), or is told to come back.
        int newcomer;
    };
    // More than the server reads at once, and no more than its system holds unread.
    const QByteArray afterwards(100'000, 'z');
    const Case cases[] = {
        {"closing after its answer, more sent after the request",
         TestHTTP::request("GET", "/big", {{"Connection", "close"}}), 8'000, afterwards, 200},
        // More than the system takes into its send queue at once: the rest waits in the program.
        {"kept, its answer still going out", TestHTTP::request("GET", "/big", {}), 8'000'000, {}, 503},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackLimits limits;
        limits.maxConnections = 1;
        limits.idleGraceMs = 0;
        limits.idleMs = 60'000;
        limits.lingerMs = 60'000;
        Served served(limits);
        const QByteArray body(c.bodyBytes, 'a');
        served.answer = [&](const MCP::HTTPRequest&) { return MCP::HTTPResponse::makeData(body, {}); };

        SlowReader reader(served.port());
        ASSERT_TRUE(reader.connected());
        ASSERT_TRUE(reader.send(c.request));
        ASSERT_TRUE(spinUntil([&] { return reader.waiting() > 0; }));
        if (!c.after.isEmpty()) {
            ASSERT_TRUE(reader.send(c.after));
        }

        // Connected before the server has read what came after the request.
        SlowReader newcomer(served.port());
        ASSERT_TRUE(newcomer.connected());
        ASSERT_TRUE(newcomer.send(TestHTTP::request("GET", "/new", {{"Connection", "close"}})));
        EXPECT_EQ(TestHTTP::parseReply(newcomer.readToEnd(true, 0).first).status, c.newcomer);

        const bool ends = c.newcomer == 200;
        const auto [received, orderly] = reader.readToEnd(ends, body.size());
        const TestHTTP::Reply reply = TestHTTP::parseReply(received);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body.size(), body.size());
        if (ends) {
            EXPECT_TRUE(orderly) << "the connection was reset";
        }
    }
}

// A next request sent before the answer to the one before it must be whole within the request
// deadline of its own first byte: once that has passed while the first was answered, the
// connection closes after the answer, without waiting a deadline more.
TEST(LoopbackHTTP, APipelinedRequestsDeadlineCountsFromItsFirstByte)
{
    LoopbackLimits limits;
    limits.requestDeadlineMs = 1'000;
    Served served(limits);
    Connection client(served.port());
    QElapsedTimer sent;
    sent.start();
    client.send(TestHTTP::request("GET", "/hold", {}) + "GET /next HTTP/1.1\r\n");
    ASSERT_TRUE(spinUntil([&] { return served.held.size() == 1; }));
    spinUntil([&] { return sent.elapsed() > limits.requestDeadlineMs; }, 10 * limits.requestDeadlineMs);
    served.letGo();
    ASSERT_TRUE(client.waitReply());
    EXPECT_EQ(client.reply().status, 200);
    // Closed by the time another client has had a whole exchange.
    EXPECT_EQ(TestHTTP::exchange(served.port(), TestHTTP::request("GET", "/other", {})).status, 200);
    EXPECT_TRUE(client.closed());
    EXPECT_EQ(client.replies().size(), 1);
    EXPECT_EQ(served.calls.size(), 2);
}

// Hundreds of clients at once, with requests held long: each is answered, served or told to
// come back, and none is closed unanswered; silent peers don't keep the others out for long.
TEST(LoopbackHTTP, HundredsOfClientsAtOnceAreAllAnswered)
{
    Served served;
    QList<std::shared_ptr<Connection>> holding;
    for (int i = 0; i < 40; ++i) {
        holding.append(std::make_shared<Connection>(served.port()));
        holding.back()->send(TestHTTP::request("GET", "/hold", {}));
    }
    ASSERT_TRUE(spinUntil([&] { return served.calls.size() == 40; }));

    QList<std::shared_ptr<Connection>> burst;
    for (int i = 0; i < 300; ++i) {
        burst.append(std::make_shared<Connection>(served.port()));
        burst.back()->send(TestHTTP::request("POST", "/burst", {}, QByteArray::number(i)));
    }
    int served200 = 0;
    for (const auto& client : burst) {
        ASSERT_TRUE(client->waitReply(30'000));
        const TestHTTP::Reply reply = client->reply();
        ASSERT_TRUE(reply.answered);
        EXPECT_TRUE(reply.status == 200 || reply.status == 503) << reply.status;
        if (reply.status == 503) {
            EXPECT_EQ(reply.header("Retry-After"), QStringLiteral("1"));
        }
        served200 += reply.status == 200;
    }
    EXPECT_GT(served200, 0);

    // Peers that connect and send nothing, or stop half-way: once they have stalled past the
    // read time-out, a client that comes back after being told to is served.
    LoopbackLimits limits;
    limits.readIdleMs = 300;
    Served quick(limits);
    QList<std::shared_ptr<Connection>> idle;
    for (int i = 0; i < 200; ++i) {
        idle.append(std::make_shared<Connection>(quick.port()));
        if (i % 2)
            idle.back()->send("POST /stalled HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc");
    }
    ASSERT_TRUE(spinUntil([&] { return quick.http->openConnections() == LoopbackLimits::defaultMaxConnections; }));
    TestHTTP::Reply reply;
    for (int attempt = 0; attempt < 100 && reply.status != 200; ++attempt) {
        if (attempt > 0)
            spinFor(100);
        reply = TestHTTP::exchange(quick.port(), TestHTTP::request("POST", "/event", {}, "{}"), 10'000);
        ASSERT_TRUE(reply.answered);
        EXPECT_TRUE(reply.status == 200 || reply.status == 503) << reply.status;
    }
    EXPECT_EQ(reply.status, 200);
    EXPECT_LE(quick.http->openConnections(), LoopbackLimits::defaultMaxConnections);

    served.letGo();
    for (const auto& client : holding)
        EXPECT_TRUE(client->waitReply());
}

TEST(LoopbackHTTP, BearerTokenCheck)
{
    const QString token = QStringLiteral("0123abcd");
    struct Case {
        const char* name;
        QString headerName;
        QString value;
        bool accepted;
    };
    const Case cases[] = {
        {"exact", "Authorization", "Bearer 0123abcd", true},
        {"header name in lower case", "authorization", "Bearer 0123abcd", true},
        {"scheme in lower case", "Authorization", "bearer 0123abcd", false},
        {"two spaces", "Authorization", "Bearer  0123abcd", false},
        {"one byte differs", "Authorization", "Bearer 0123abce", false},
        {"one byte longer", "Authorization", "Bearer 0123abcde", false},
        {"one byte shorter", "Authorization", "Bearer 0123abc", false},
        {"no token", "Authorization", "Bearer", false},
        {"other header", "X-Authorization", "Bearer 0123abcd", false},
    };
    for (const Case& c : cases) {
        MCP::HTTPRequest request;
        request.headers.insert(c.headerName, c.value);
        EXPECT_EQ(hasBearerToken(request, token), c.accepted) << c.name;
    }
    EXPECT_FALSE(hasBearerToken(MCP::HTTPRequest{}, token));
}

TEST(LoopbackHTTP, StartFailsOnAPortInUse)
{
    Served first;
    auto second = std::make_shared<LoopbackHTTP>(first.port(), LoopbackHTTP::Route());
    const Result<> started = second->start();
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), QStringLiteral("another program already listens on port %1").arg(first.port()));
    EXPECT_EQ(second->port(), 0);
}

} // namespace
} // namespace merrowby
