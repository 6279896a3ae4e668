/*
 * Checks what an HTTP client gets from MCP::StreamableHTTPTransport: statuses, headers, JSON
 * bodies and event streams. An Endpoint puts the transport and a real MCP::Server behind a
 * loopback listener, and requests travel through sockets to the listener, the transport, the
 * server and the tools of TestTools. A request that is answered without the test's help goes
 * through post() or send(), which return the reply; where a test must act while a request is
 * pending, it holds a Connection and waits for a state before it goes on. Headers start from one
 * well-formed set, and a test names just what differs.
 */
#include "app/mcp/StreamableHTTPTransport.h"
#include "app/server/LoopbackHTTP.h"
#include "tests/app/mcp/TestTools.h"
#include "tests/app/server/TestHTTP.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using Headers = QList<std::pair<QByteArray, QByteArray>>;
using TestHTTP::Connection;
using TestHTTP::Reply;

// Accepting both types leaves the choice to the transport: JSON when all is answered at once,
// events when a call is still running.
const QByteArray both = "application/json, text/event-stream";
// The version asked for here becomes the session's, and it decides whether the session takes
// batches.
QByteArray initializeFor(const QByteArray& version)
{
    return R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":")" + version
           + R"(","capabilities":{},"clientInfo":{"name":"test","version":"1"}}})";
}
const QByteArray initialize = initializeFor("2025-06-18");
// The last version that still takes batches.
const QByteArray batchVersion = "2025-03-26";

// The headers of a well-formed request of the session, with some changed; an empty value
// leaves that header out.
Headers headers(const Headers& changes = {})
{
    Headers base{{"Accept", both},
                 {"Content-Type", "application/json"},
                 {"MCP-Session-Id", "session-1"},
                 {"MCP-Protocol-Version", "2025-06-18"}};
    // Changes apply in order and match names in any letter case, so a later change of the same
    // header replaces an earlier one. A name outside the base, such as Host, is added;
    // {"MCP-Session-Id", ""} leaves the other three headers.
    for (const auto& change : changes) {
        const auto& name = change.first;
        const auto& value = change.second;
        base.removeIf([&](const auto& header) { return header.first.toLower() == name.toLower(); });
        if (!value.isEmpty())
            base.append({name, value});
    }
    return base;
}

// The message goes in unescaped, so it must hold nothing JSON would escape. The id is null because
// these errors refuse the HTTP request as a whole, not one message in it.
QByteArray errorBody(const char* message)
{
    return R"({"error":{"code":-32600,"message":"Invalid Request: )" + QByteArray(message)
           + R"("},"id":null,"jsonrpc":"2.0"})";
}

// One session's transport and server behind a real loopback listener.
struct Endpoint {
    // The members end in reverse order: the listener is let go first, then the server and the
    // transport, the tools last. The listener's handler reads transport through this, so an
    // Endpoint must not be moved.
    TestTools::Tools tools;
    std::shared_ptr<MCP::StreamableHTTPTransport> transport;
    std::shared_ptr<MCP::Server> server;
    std::shared_ptr<LoopbackHTTP> http;

    // With initialized false the session doesn't exist yet, for tests of what comes before it.
    // Otherwise the constructor makes the handshake over HTTP, so a test begins with an open
    // session of the given version.
    explicit Endpoint(bool initialized = true, const QByteArray& version = "2025-06-18")
    {
        TestLoop::ensureApp();
        // A fixed id in place of a generated one, so headers() can name the session before it
        // exists.
        transport = std::make_shared<MCP::StreamableHTTPTransport>([] { return QStringLiteral("session-1"); });
        server = std::make_shared<MCP::Server>(tools.setup());
        EXPECT_TRUE(server->start(transport, {}));
        // Port 0 lets the system pick a free port, which the requests read back from http->port();
        // two endpoints can so run side by side. The server is started before the listener, so the
        // transport is connected when the first request comes.
        http = std::make_shared<LoopbackHTTP>(
            0, [this](QString, MCP::HTTPRequest request) { return forward(transport, std::move(request)); });
        EXPECT_TRUE(http->start());
        if (initialized) {
            // The session header is left out, as the client has no id before this answer, and the
            // version header agrees with the version in the body.
            EXPECT_EQ(post(initializeFor(version), headers({{"MCP-Session-Id", ""}, {"MCP-Protocol-Version", version}}))
                          .status,
                      200);
        }
    }

    // A coroutine with the transport as a parameter by value: the copy lives in the coroutine's
    // frame and keeps the transport alive until the response is made. The handler lambda is no
    // coroutine itself, so no capture of it is needed after a suspension.
    static QCoro::Task<MCP::HTTPResponse> forward(std::shared_ptr<MCP::StreamableHTTPTransport> transport,
                                                  MCP::HTTPRequest request)
    {
        co_return co_await transport->handleRequest(std::move(request));
    }

    // Gives back a reply, so it suits requests that end by themselves. A call to the "wait" tool
    // goes through a Connection, or the test would never get to release it.
    Reply post(const QByteArray& body, const Headers& with = headers())
    {
        return TestHTTP::exchange(http->port(), TestHTTP::request("POST", "/mcp", with, body));
    }
    Reply send(const QByteArray& method, const Headers& with = headers())
    {
        return TestHTTP::exchange(http->port(), TestHTTP::request(method, "/mcp", with));
    }
};

TEST(StreamableHTTPTransport, RefusesBadRequestsWithTheirStatusAndError)
{
    Endpoint endpoint;
    JSONParseError parseError;
    // Takes the parser's own message for the same text that the malformed case sends, so the
    // expected answer follows the parser's wording.
    JSONValue::parse(QByteArray("{"), &parseError);
    const QByteArray ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";

    struct Case {
        const char* name;
        QByteArray method;
        Headers headers;
        QByteArray body;
        int status;
        QByteArray answer;
    };
    // Each case spoils one thing in a request that is otherwise well formed, so its status tells
    // which check refused it. Origins are judged by scheme as well as by name: https on localhost
    // is refused here, while http on localhost passes further down. Malformed JSON has a code of
    // its own, -32700; the other refusals share -32600.
    const Case cases[] = {
        // A web page that reached the port under a name of its own (the later Host line wins).
        {"a foreign host name", "POST", headers({{"Host", "rebound.example:47311"}}), ping, 421,
         errorBody("Misdirected Request: Host header not allowed")},
        {"a host with a port that is no number",
         "GET",
         headers({{"Host", "localhost:x"}}),
         {},
         421,
         errorBody("Misdirected Request: Host header not allowed")},
        {"a web page's origin", "POST", headers({{"Origin", "http://rebound.example"}}), ping, 403,
         errorBody("Forbidden: Origin not allowed")},
        {"a secure origin",
         "DELETE",
         headers({{"Origin", "https://localhost:47311"}}),
         {},
         403,
         errorBody("Forbidden: Origin not allowed")},
        {"an opaque origin", "POST", headers({{"Origin", "null"}}), ping, 403,
         errorBody("Forbidden: Origin not allowed")},
        {"accepts neither type", "POST", headers({{"Accept", "text/html"}}), ping, 406,
         errorBody("Not Acceptable: Client must accept application/json or text/event-stream")},
        {"no Accept", "POST", headers({{"Accept", ""}}), ping, 406,
         errorBody("Not Acceptable: Client must accept application/json or text/event-stream")},
        {"not JSON content", "POST", headers({{"Content-Type", "text/plain"}}), ping, 415,
         errorBody("Unsupported Media Type: Content-Type must be application/json")},
        {"unknown protocol version", "POST", headers({{"MCP-Protocol-Version", "1999-01-01"}}), ping, 400,
         errorBody("Bad Request: Unsupported protocol version: 1999-01-01. Supported: 2024-11-05, 2025-03-26, "
                   "2025-06-18, 2025-11-25")},
        {"no session header", "POST", headers({{"MCP-Session-Id", ""}}), ping, 400,
         errorBody("Bad Request: Missing MCP-Session-Id header")},
        {"another session", "POST", headers({{"MCP-Session-Id", "session-2"}}), ping, 404,
         errorBody("Not Found: Invalid or expired session ID")},
        {"malformed JSON", "POST", headers(), "{", 400,
         R"({"error":{"code":-32700,"message":"Parse error: )" + parseError.message.toUtf8()
             + R"("},"id":null,"jsonrpc":"2.0"})"},
        {"JSON that is no message", "POST", headers(), R"({"jsonrpc":"2.0","id":null,"method":"ping"})", 400,
         errorBody("Bad Request: not a JSON-RPC 2.0 message")},
        {"empty batch", "POST", headers(), "[]", 400, errorBody("Bad Request: the batch is empty")},
        {"second initialize", "POST", headers(), initialize, 400,
         errorBody("Bad Request: Session already initialized")},
        {"GET without event streams",
         "GET",
         headers({{"Accept", "application/json"}}),
         {},
         406,
         errorBody("Not Acceptable: Client must accept text/event-stream")},
        {"DELETE of another session",
         "DELETE",
         headers({{"MCP-Session-Id", "other"}}),
         {},
         404,
         errorBody("Not Found: Invalid or expired session ID")},
        {"other method", "PUT", headers(), {}, 405, errorBody("Method Not Allowed")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reply reply =
            TestHTTP::exchange(endpoint.http->port(), TestHTTP::request(c.method, "/mcp", c.headers, c.body));
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.body, c.answer);
        EXPECT_EQ(reply.header("Content-Type"), QStringLiteral("application/json"));
        // The session exists, so even a refusal carries its id; before initialize it must not.
        EXPECT_EQ(reply.header("MCP-Session-Id"), QStringLiteral("session-1"));
    }
    // A 405 also says which methods are served. It is asked for apart from the loop, which looks
    // at what all the cases share.
    EXPECT_EQ(endpoint.send("PUT").header("Allow"), QStringLiteral("GET, POST, DELETE"));
    // Without the version header the client is taken at its word; the session still works.
    EXPECT_EQ(endpoint.post(ping, headers({{"MCP-Protocol-Version", ""}})).status, 200);
    // The loopback names pass, with or without a port, in any letter case.
    for (const auto& [host, origin] : {std::pair<QByteArray, QByteArray>{"127.0.0.1:47311", "http://127.0.0.1:47311"},
                                       {"LocalHost", "http://localhost"},
                                       {"[::1]:1", "HTTP://[::1]:47311"}}) {
        // Only the names count, not the ports: Host "[::1]:1" passes with an Origin on port 47311,
        // though the two differ.
        SCOPED_TRACE(host.toStdString());
        EXPECT_EQ(endpoint.post(ping, headers({{"Host", host}, {"Origin", origin}})).status, 200);
    }
}

TEST(StreamableHTTPTransport, RefusesEverythingButInitializeBeforeTheSessionExists)
{
    Endpoint endpoint(false);
    // The default headers already name "session-1", the id this session will get, yet the ping is
    // refused: an id means nothing before initialize.
    const Reply early = endpoint.post(R"({"jsonrpc":"2.0","id":1,"method":"ping"})");
    EXPECT_EQ(early.status, 400);
    EXPECT_EQ(early.body, errorBody("Bad Request: Session not initialized"));
    EXPECT_FALSE(early.hasHeader("MCP-Session-Id"));

    // The version header here names a version without batches, but the refusal is about
    // initialize: that rule is the one reported.
    const Reply batched = endpoint.post("[" + initialize + "]", headers({{"MCP-Session-Id", ""}}));
    EXPECT_EQ(batched.status, 400);
    EXPECT_EQ(batched.body, errorBody("Bad Request: initialize must be sent on its own"));
    // A refused attempt must not create the session, or the proper initialize below would be
    // turned away as a second one.
    EXPECT_FALSE(endpoint.transport->sessionId());

    // Asked for JSON only, the answer to initialize is JSON, with the session id.
    const Reply reply = endpoint.post(initialize, headers({{"MCP-Session-Id", ""}, {"Accept", "application/json"}}));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("Content-Type"), QStringLiteral("application/json"));
    EXPECT_EQ(reply.header("MCP-Session-Id"), QStringLiteral("session-1"));
    EXPECT_EQ((*JSONValue::parse(reply.body))["result"]["protocolVersion"], JSONValue("2025-06-18"));
}

TEST(StreamableHTTPTransport, AnswersAsEventsOrAsJSON)
{
    // This test sends batches, so the session has to agree on a version that has them.
    Endpoint endpoint(true, batchVersion);
    // Hides the function of the same name for the rest of the test, so that headers() here says
    // the batch version; the call inside needs the full name to reach the function.
    const auto headers = [](const Headers& changes = {}) {
        Headers changed = changes;
        // Put first so that a test's own change of this header, coming later, still wins.
        changed.prepend({"MCP-Protocol-Version", batchVersion});
        return ::merrowby::headers(changed);
    };
    const QByteArray ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
    const QByteArray pingAnswer = R"({"id":1,"jsonrpc":"2.0","result":{}})";
    // Three messages but two answers: the notification in the middle gets none, and no gap or null
    // stands for it.
    const QByteArray batch = R"([{"jsonrpc":"2.0","id":1,"method":"ping"},{"jsonrpc":"2.0","method":"notifications/x"},
        {"jsonrpc":"2.0","id":"two","method":"tools/call","params":{"name":"echo"}}])";
    const QByteArray callAnswer =
        R"({"id":"two","jsonrpc":"2.0","result":{"content":[{"text":"none","type":"text"}],"isError":false}})";

    // Answered at once: one JSON body for a client that takes both, events for one that takes
    // only events.
    const Reply json = endpoint.post(ping);
    EXPECT_EQ(json.status, 200);
    EXPECT_EQ(json.header("Content-Type"), QStringLiteral("application/json"));
    EXPECT_EQ(json.header("MCP-Session-Id"), QStringLiteral("session-1"));
    EXPECT_EQ(json.body, pingAnswer);
    EXPECT_EQ(endpoint.post(ping, headers({{"Accept", "application/json"}})).body, pingAnswer);
    const Reply events = endpoint.post(ping, headers({{"Accept", "text/event-stream"}}));
    EXPECT_EQ(events.header("Content-Type"), QStringLiteral("text/event-stream"));
    // An event is a name line, a data line and an empty line that ends it; the data is the same
    // text as the JSON body.
    EXPECT_EQ(events.body, "event: message\ndata: " + pingAnswer + "\n\n");

    // The headers are passed even though nothing is changed: the default argument of post() means
    // the function above, whose version, 2025-06-18, would have the batch refused.
    EXPECT_EQ(endpoint.post(batch, headers()).body, "[" + pingAnswer + "," + callAnswer + "]");
    EXPECT_EQ(TestHTTP::eventData(endpoint.post(batch, headers({{"Accept", "text/event-stream"}})).body),
              (QList<QByteArray>{pingAnswer, callAnswer}));

    // A call still running: what is answered at once goes first, as an event, the rest as it ends.
    Connection running(endpoint.http->port());
    running.send(TestHTTP::request(
        "POST", "/mcp", headers(),
        R"([{"jsonrpc":"2.0","id":1,"method":"ping"},{"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"wait"}}])"));
    // Until the tool has been reached, waiting has no entry to release.
    ASSERT_TRUE(TestHTTP::spinUntil([&] { return endpoint.tools.waiting.size() == 1; }));
    // Seen before the release, which proves that the ping's answer isn't held back for the slow
    // call.
    ASSERT_TRUE(running.waitReceived("data: " + pingAnswer));
    endpoint.tools.waiting[0].release.fire();
    // The server closes the stream once the last request of the batch has its answer; the client
    // doesn't have to.
    ASSERT_TRUE(running.waitClosed());
    EXPECT_EQ(running.reply().header("Content-Type"), QStringLiteral("text/event-stream"));
    const QList<QByteArray> data = TestHTTP::eventData(running.reply().body);
    EXPECT_EQ(data,
              (QList<QByteArray>{
                  pingAnswer,
                  R"({"id":3,"jsonrpc":"2.0","result":{"content":[{"text":"done","type":"text"}],"isError":false}})"}));

    // Only notifications or responses: accepted, nothing to answer.
    for (const QByteArray& body :
         {QByteArray(R"({"jsonrpc":"2.0","method":"notifications/initialized"})"),
          QByteArray(R"([{"jsonrpc":"2.0","id":5,"result":{}},{"jsonrpc":"2.0","method":"n"}])")}) {
        // Accepted with 202 and an empty body. The second body shows that a batch without requests
        // is treated like a single notification.
        const Reply reply = endpoint.post(body, headers());
        EXPECT_EQ(reply.status, 202);
        EXPECT_TRUE(reply.body.isEmpty());
        EXPECT_EQ(reply.header("Content-Length"), QStringLiteral("0"));
        EXPECT_EQ(reply.header("MCP-Session-Id"), QStringLiteral("session-1"));
    }
}

TEST(StreamableHTTPTransport, OneIdleStreamUntilTheSessionIsDeleted)
{
    Endpoint endpoint;
    // The Content-Type is left out, as a GET has no body.
    const QByteArray get =
        TestHTTP::request("GET", "/mcp", headers({{"Accept", "text/event-stream"}, {"Content-Type", ""}}));

    auto idle = std::make_unique<Connection>(endpoint.http->port());
    idle->send(get);
    // Waits just for the empty line after the headers: the stream stays open with nothing to say,
    // so waiting for its end would not return.
    ASSERT_TRUE(idle->waitReceived("\r\n\r\n"));
    EXPECT_EQ(idle->reply().status, 200);
    EXPECT_EQ(idle->reply().header("Content-Type"), QStringLiteral("text/event-stream"));

    // Sent while idle still holds its stream; the session allows one at a time.
    const Reply second = TestHTTP::exchange(endpoint.http->port(), get);
    EXPECT_EQ(second.status, 409);
    EXPECT_EQ(second.body, errorBody("Conflict: Only one SSE stream is allowed per session"));

    // Once the client lets its stream go it may open another.
    idle->close();
    // The server learns of the closed socket only as the loop turns, so the first attempts may
    // still get 409. Each attempt uses a new connection until one is answered with 200.
    ASSERT_TRUE(TestHTTP::spinUntil([&] {
        auto again = std::make_unique<Connection>(endpoint.http->port());
        again->send(get);
        again->waitReceived("\r\n\r\n");
        if (again->reply().status != 200)
            return false;
        // The accepted connection is kept beyond the lambda, since the DELETE below needs an open
        // stream to end.
        idle = std::move(again);
        return true;
    }));

    const Reply deleted = endpoint.send("DELETE");
    EXPECT_EQ(deleted.status, 200);
    EXPECT_EQ(deleted.header("Content-Length"), QStringLiteral("0"));
    // Deleting the session ends its idle stream from the server's side.
    EXPECT_TRUE(idle->waitClosed());
    EXPECT_TRUE(endpoint.transport->isTerminated());

    const Reply after = endpoint.post(R"({"jsonrpc":"2.0","id":1,"method":"ping"})");
    EXPECT_EQ(after.status, 404);
    // Also a 404, but worded differently from the answer to an id that was never this session's.
    EXPECT_EQ(after.body, errorBody("Not Found: Session has been terminated"));
}

TEST(StreamableHTTPTransport, CancelledCallsEndTheirExchange)
{
    Endpoint endpoint(true, batchVersion);
    const auto headers = [](const Headers& changes = {}) {
        Headers changed = changes;
        changed.prepend({"MCP-Protocol-Version", batchVersion});
        return ::merrowby::headers(changed);
    };
    const quint16 port = endpoint.http->port();
    // The id goes in as raw JSON, so "7" becomes the number 7. cancel() writes it the same way, as
    // a text "7" would be another id.
    auto call = [](const char* id) {
        return R"({"jsonrpc":"2.0","id":)" + QByteArray(id) + R"(,"method":"tools/call","params":{"name":"wait"}})";
    };
    // The cancellation comes as a request of its own, on another connection than the call it ends.
    // It holds only a notification, so it gets 202 itself.
    auto cancel = [&](const char* id) {
        return endpoint.post(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":)"
                             + QByteArray(id) + "}}");
    };

    // As events: the stream ends with no response.
    Connection events(port);
    events.send(TestHTTP::request("POST", "/mcp", headers(), call("7")));
    ASSERT_TRUE(TestHTTP::spinUntil([&] { return endpoint.tools.waiting.size() == 1; }));
    // The status line has gone out by now, so the cancellation can no longer change it: the stream
    // can only end, with status 200 and no event.
    ASSERT_TRUE(events.waitReceived("\r\n\r\n"));
    EXPECT_EQ(cancel("7").status, 202);
    EXPECT_TRUE(endpoint.tools.waiting[0].cancel.isCancelled());
    ASSERT_TRUE(events.waitClosed());
    EXPECT_EQ(events.reply().status, 200);
    EXPECT_TRUE(events.reply().body.isEmpty());

    // As JSON: with nothing left to answer, the request is accepted.
    Connection json(port);
    json.send(TestHTTP::request("POST", "/mcp", headers({{"Accept", "application/json"}}), call("8")));
    ASSERT_TRUE(TestHTTP::spinUntil([&] { return endpoint.tools.waiting.size() == 2; }));
    // A JSON client has been sent nothing while the call runs, so its status is still open and can
    // become 202 on the cancellation.
    EXPECT_FALSE(json.closed());
    EXPECT_EQ(cancel("8").status, 202);
    ASSERT_TRUE(json.waitReply());
    EXPECT_EQ(json.reply().status, 202);

    // A batch: the call let go answers, the cancelled one doesn't, then the stream ends.
    Connection batch(port);
    batch.send(TestHTTP::request("POST", "/mcp", headers(), "[" + call("9") + "," + call("10") + "]"));
    // The list goes on from the earlier parts: 0 and 1 were the calls 7 and 8, 2 is call 9 and 3
    // is call 10.
    ASSERT_TRUE(TestHTTP::spinUntil([&] { return endpoint.tools.waiting.size() == 4; }));
    EXPECT_EQ(cancel("9").status, 202);
    // One cancelled call must not end the exchange of a batch that still has another one running.
    EXPECT_FALSE(batch.closed());
    endpoint.tools.waiting[3].release.fire();
    ASSERT_TRUE(batch.waitClosed());
    const QList<QByteArray> data = TestHTTP::eventData(batch.reply().body);
    ASSERT_EQ(data.size(), 1);
    EXPECT_EQ((*JSONValue::parse(data[0]))["id"], JSONValue(10));
}

TEST(StreamableHTTPTransport, AnIdWaitsOnlyOnceAndDeleteEndsWaitingRequests)
{
    Endpoint endpoint;
    const QByteArray call = R"({"jsonrpc":"2.0","id":11,"method":"tools/call","params":{"name":"wait"}})";
    Connection waiting(endpoint.http->port());
    waiting.send(TestHTTP::request("POST", "/mcp", headers({{"Accept", "application/json"}}), call));
    ASSERT_TRUE(TestHTTP::spinUntil([&] { return endpoint.tools.waiting.size() == 1; }));

    // The id is taken while its first call waits, as the answers are told apart by id alone. The
    // refusal must leave the waiting call as it was, which the DELETE below then ends.
    const Reply again = endpoint.post(call);
    EXPECT_EQ(again.status, 400);
    EXPECT_EQ(again.body, errorBody("Bad Request: request id 11 is already in use"));

    EXPECT_EQ(endpoint.send("DELETE").status, 200);
    ASSERT_TRUE(waiting.waitReply());
    // The waiting client had no status yet, so it is told of the ended session instead of being
    // left to wait.
    EXPECT_EQ(waiting.reply().status, 404);
    EXPECT_EQ(waiting.reply().body, errorBody("Not Found: Session has been terminated"));
}

// Builds a batch of tools/list requests with ids counted from 0: a count of 2 gives ids 0 and 1.
// Even a count of 1 is an array, which the case of a batch of one needs.
QByteArray pings(int count)
{
    QList<QByteArray> items;
    for (int i = 0; i < count; ++i)
        items.append(R"({"jsonrpc":"2.0","id":)" + QByteArray::number(i) + R"(,"method":"tools/list"})");
    return "[" + items.join(',') + "]";
}

TEST(StreamableHTTPTransport, BatchesAreCappedAndOnlyForTheVersionsThatHaveThem)
{
    // Two sessions side by side, alike except for the version they agreed on.
    Endpoint older(true, batchVersion);
    Endpoint newer(true, "2025-06-18");
    const QByteArray tooMany = errorBody("Bad Request: a batch holds at most 100 messages");
    struct Case {
        const char* name;
        Endpoint* endpoint;
        QByteArray header; // the request's version header; empty: none
        int messages;
        int status;
        QByteArray error; // empty: answered, one response per message
    };
    // The version header decides for its request, and the session's version stands in where there
    // is none. So the older session refuses a batch sent as 2025-11-25, and the newer one refuses
    // a batch without the header. The limit is exact: 100 messages pass, 101 don't, and 30,000 get
    // one error instead of an answer each.
    const Case cases[] = {
        {"the most a batch holds", &older, batchVersion, 100, 200, {}},
        {"one message too many", &older, batchVersion, 101, 400, tooMany},
        {"thousands of calls get one small error", &older, batchVersion, 30'000, 400, tooMany},
        {"a session agreed on a version without batches", &newer, "", 2, 400,
         errorBody("Bad Request: protocol version 2025-06-18 has no batches; send one message per request")},
        {"a request that says such a version", &older, "2025-11-25", 2, 400,
         errorBody("Bad Request: protocol version 2025-11-25 has no batches; send one message per request")},
        {"a batch of one is still a batch", &newer, "2025-06-18", 1, 400,
         errorBody("Bad Request: protocol version 2025-06-18 has no batches; send one message per request")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reply reply = c.endpoint->post(pings(c.messages), headers({{"MCP-Protocol-Version", c.header}}));
        EXPECT_EQ(reply.status, c.status);
        // A refused batch has one error object as its body, not an array, so the count below is
        // for answered batches only.
        if (!c.error.isEmpty()) {
            EXPECT_EQ(reply.body, c.error);
            continue;
        }
        const std::optional<JSONValue> answers = JSONValue::parse(reply.body);
        ASSERT_TRUE(answers && answers->isArray());
        EXPECT_EQ(answers->arrayValue()->size(), size_t(c.messages));
    }
    // One message on its own is what the newer versions take.
    EXPECT_EQ(newer.post(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})").status, 200);
}

TEST(StreamableHTTPTransport, AnAnswerStaysWithinItsBound)
{
    Endpoint endpoint(true, batchVersion);
    constexpr qsizetype bound = MCP::StreamableHTTPTransport::maxAnswerBytes;
    // The bytes argument tells the "big" tool how much text to return, so a short request can ask
    // for an answer of a chosen size.
    const auto big = [](int id, qsizetype bytes) {
        return R"({"jsonrpc":"2.0","id":)" + QByteArray::number(id)
               + R"(,"method":"tools/call","params":{"name":"big","arguments":{"bytes":)" + QByteArray::number(bytes)
               + "}}}";
    };
    // Ends just before the id, so that a test can add the one it expects: with "1," it matches the
    // error of request 1 and not that of request 10.
    const QByteArray tooLarge = R"({"error":{"code":-32603,"message":"Internal error: the answer would pass 16 MB; )"
                                R"(ask for less at a time"},"id":)";

    // One answer larger than the bound is its request's error, as JSON and as events.
    for (const QByteArray& accept : {QByteArray("application/json"), QByteArray("text/event-stream")}) {
        SCOPED_TRACE(accept.toStdString());
        // The text alone is as large as the bound, so with the JSON around it the answer must pass
        // it.
        const Reply one =
            endpoint.post(big(1, bound), headers({{"Accept", accept}, {"MCP-Protocol-Version", batchVersion}}));
        // The HTTP exchange itself went well, so the status is 200 and the error belongs to the
        // request. The small body shows that the large text was not sent along.
        EXPECT_EQ(one.status, 200);
        EXPECT_LT(one.body.size(), 1024);
        // Looked for inside the body instead of compared with it, because the event form has its
        // own lines around the same JSON.
        EXPECT_TRUE(one.body.contains(tooLarge + "1,"));
    }

    // A batch of answers that fit one by one: those that still fit are answered, the rest
    // are errors, and the whole stays within the bound.
    constexpr qsizetype each = 1024 * 1024;
    // Forty answers of 1 MiB each come to well over twice the bound, though each of them would fit
    // alone.
    QList<QByteArray> calls;
    for (int i = 0; i < 40; ++i)
        calls.append(big(i, each));
    const Reply batch = endpoint.post("[" + calls.join(',') + "]", headers({{"MCP-Protocol-Version", batchVersion}}));
    EXPECT_EQ(batch.status, 200);
    EXPECT_LE(batch.body.size(), bound + 1024);
    const std::optional<JSONValue> answers = JSONValue::parse(batch.body);
    ASSERT_TRUE(answers && answers->isArray());
    // Every request still gets its own entry, an answer or an error; none is dropped to save room.
    ASSERT_EQ(answers->arrayValue()->size(), 40u);
    int answered = 0;
    for (const JSONValue& answer : *answers->arrayValue())
        answered += answer.objectValue()->contains(QStringLiteral("result"));
    // The 200 bytes leave room for the JSON around each text. With the 16 MB that the error names,
    // 16,777,216 / 1,048,776 is just under 16, so 15 calls are answered and the other 25 are
    // errors.
    EXPECT_EQ(answered, int(bound / (each + 200)));
}

} // namespace
} // namespace merrowby
