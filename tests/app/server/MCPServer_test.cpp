/*
 * Drives a real MCPServer over loopback HTTP and checks its replies byte for byte, along with the
 * session map and the state it leaves behind. Most tests build an Endpoint, which starts a server
 * on a free port with test tools and a movable clock, then open a session with initialize and send
 * its id with later requests. Endpoint::headers supplies a request the server accepts, and each
 * test spoils one part of it to see which check answers. Tests that need a connection kept open,
 * or a reply that may not come, use Connection instead of a single exchange. The last tests build
 * servers directly, for the program's own tools and for ports that can't be listened on.
 */
#include "app/mcp/AgentActivity.h"
#include "app/program/Program.h"
#include "app/server/MCPServer.h"
#include "core/messaging/LoopbackProof.h"
#include "tests/app/mcp/TestTools.h"
#include "tests/app/server/TestHTTP.h"
#include "tests/core/json/TextCases.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using Headers = QList<std::pair<QByteArray, QByteArray>>;
using TestHTTP::Connection;
using TestHTTP::Reply;

// The same bytes go into the server's config and into the Authorization header, so a change here
// keeps both sides in step.
const QByteArray token = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
const QByteArray both = "application/json, text/event-stream";

// clientInfo is spliced in as raw JSON, so it has to be a complete JSON object; the default names
// a plain client.
QByteArray initializeBody(const QByteArray& clientInfo = R"({"name":"test","version":"1"})")
{
    return R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18",)"
           R"("capabilities":{},"clientInfo":)"
           + clientInfo + "}}";
}

// Replies are compared as bytes, so the member order matters: error, id, jsonrpc, with code before
// message. The text goes in unescaped, so a caller must pass text that needs no JSON escaping. For
// example, kind "Parse error" and code -32700 give a message that starts with "Parse error: ".
QByteArray errorBody(const char* kind, int code, const QByteArray& text)
{
    return R"({"error":{"code":)" + QByteArray::number(code) + R"(,"message":")" + kind + ": " + text
           + R"("},"id":null,"jsonrpc":"2.0"})";
}
QByteArray invalidRequest(const QByteArray& text)
{
    return errorBody("Invalid Request", -32600, text);
}

// A started endpoint on a port of the system's choosing, with the test tools, a clock the test
// moves, and the clients the sessions were made for.
struct Endpoint {
    // The server reads the time through a callback that returns this field, so a test ages
    // sessions by assigning to it, without waiting. It starts at a fixed moment, which keeps the
    // expected times exact.
    QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    TestTools::Tools tools;
    QList<std::shared_ptr<ClientName>> clients;
    // Copied as text while the setup callback runs, because the ClientName object itself changes
    // once the initialize message is read. Looking at clients later would show the final names.
    QStringList displaysAtSetup;
    QStringList idsAtSetup;
    // Declared last so that it is released first: the callbacks given to the server use this
    // Endpoint's tools, lists and clock, which must still exist while the server does.
    std::shared_ptr<MCPServer> server;

    Endpoint()
    {
        TestLoop::ensureApp();
        // Both callbacks capture this, so an Endpoint must stay where it was built; a copy would
        // share a server that still writes to the first one. Port 0 lets the system pick a free
        // port, which port() then reports.
        server = std::make_shared<MCPServer>(
            MCPConfig(0, QString::fromLatin1(token)),
            [this](std::shared_ptr<ClientName> client) {
                clients.append(client);
                displaysAtSetup.append(client->display());
                idsAtSetup.append(client->id());
                return tools.setup();
            },
            [this] { return now; });
        const Result<> started = server->start();
        // The error text is read only when the expectation fails, since the streamed part isn't
        // evaluated for a started server.
        EXPECT_TRUE(started) << started.error().toStdString();
    }

    quint16 port() const { return server->port(); }

    // Starts from a set of headers the server accepts and applies the changes in order. Each
    // change first removes the header of that name in any letter case, then adds the new one
    // unless its value is empty, so an empty value means "leave this header out". Being static, it
    // also serves tests that have no Endpoint.
    static Headers headers(const QByteArray& session, const Headers& changes = {})
    {
        Headers base{{"Authorization", "Bearer " + token},
                     {"Accept", both},
                     {"Content-Type", "application/json"},
                     {"MCP-Protocol-Version", "2025-06-18"}};
        if (!session.isEmpty())
            base.append({"MCP-Session-Id", session});
        // Order counts when two changes name the same header: an empty "Authorization" followed by
        // a filled "authorization" leaves one header, spelled in lower case.
        for (const auto& change : changes) {
            const auto& name = change.first;
            const auto& value = change.second;
            base.removeIf([&](const auto& header) { return header.first.toLower() == name.toLower(); });
            if (!value.isEmpty())
                base.append({name, value});
        }
        return base;
    }

    Reply send(const QByteArray& method, const QByteArray& target, const Headers& with, const QByteArray& body = {})
    {
        return TestHTTP::exchange(port(), TestHTTP::request(method, target, with, body));
    }
    Reply post(const QByteArray& session, const QByteArray& body, const Headers& changes = {})
    {
        return send("POST", "/mcp", headers(session, changes), body);
    }
    // A new session's id (empty when initialize failed).
    QByteArray initialize(const QByteArray& clientInfo = R"({"name":"test","version":"1"})",
                          const QByteArray& sent = {})
    {
        const Reply reply = post(sent, initializeBody(clientInfo));
        EXPECT_EQ(reply.status, 200);
        return reply.header("MCP-Session-Id").toUtf8();
    }
    // Reads the map directly and sends no request, so asking doesn't refresh the session's idle
    // time. The pruning tests rely on that.
    bool hasSession(const QByteArray& id) const { return server->sessions().contains(QString::fromUtf8(id)); }
};

const QByteArray ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";

TEST(MCPServer, ChecksTheTokenBeforeAnythingElse)
{
    Endpoint endpoint;
    const QByteArray unauthorized =
        invalidRequest("Unauthorized: use the merrowby-mcp bridge, which sends the token from config.json");
    QByteArray oneByteOff = token;
    // Keeps the length and changes one byte inside, so this case fails on content, while the
    // shortened token below fails on length.
    oneByteOff[5] = 'x';

    struct Case {
        const char* name;
        Headers changes;
    };
    // Each case alters only the Authorization header of an otherwise good initialize. If the token
    // check let one through, a session would appear, which the header check and the empty map
    // would both show.
    const Case refused[] = {
        {"scheme in lower case", {{"Authorization", "bearer " + token}}},
        {"one byte differs", {{"Authorization", "Bearer " + oneByteOff}}},
        {"one byte short", {{"Authorization", "Bearer " + token.chopped(1)}}},
        {"no token at all", {{"Authorization", ""}}},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        const Reply reply = endpoint.post({}, initializeBody(), c.changes);
        EXPECT_EQ(reply.status, 401);
        EXPECT_EQ(reply.body, unauthorized);
        EXPECT_FALSE(reply.hasHeader("MCP-Session-Id"));
    }
    EXPECT_TRUE(endpoint.server->sessions().empty());

    // The header name may be written in any letter case.
    const Reply lower =
        endpoint.post({}, initializeBody(), {{"Authorization", ""}, {"authorization", "Bearer " + token}});
    EXPECT_EQ(lower.status, 200);
    const QByteArray id = lower.header("MCP-Session-Id").toUtf8();
    ASSERT_TRUE(endpoint.hasSession(id));

    // Every method, a session's own DELETE included.
    const Reply del = endpoint.send("DELETE", "/mcp", Endpoint::headers(id, {{"Authorization", "Bearer nope"}}));
    // The session id is valid and only the token is wrong, so the session surviving shows that the
    // token is checked before DELETE takes effect.
    EXPECT_EQ(del.status, 401);
    EXPECT_TRUE(endpoint.hasSession(id));
    // A request without any header at all.
    const Reply bare = TestHTTP::exchange(endpoint.port(), "POST /mcp HTTP/1.1\r\n\r\n");
    EXPECT_EQ(bare.status, 401);
    EXPECT_EQ(bare.body, unauthorized);
}

// A kept connection carries each request through every check on its own: what one request
// passed says nothing about the next.
TEST(MCPServer, EveryRequestOnAKeptConnectionIsCheckedOnItsOwn)
{
    Endpoint endpoint;
    const QByteArray id = endpoint.initialize();
    Connection client(endpoint.port());
    struct Case {
        const char* name;
        Headers changes;
        int status;
    };
    // Accepted requests stand between the refused ones, so both directions are covered: a pass
    // doesn't carry over to the next request, and a refusal doesn't spoil it. The statuses differ,
    // so each refusal shows which check made it.
    const Case cases[] = {
        {"accepted", {}, 200},
        {"no token", {{"Authorization", ""}}, 401},
        {"accepted again", {}, 200},
        {"another host", {{"Host", "evil.example"}}, 421},
        {"a web page's origin", {{"Origin", "https://evil.example"}}, 403},
        {"another session", {{"MCP-Session-Id", "not-a-session"}}, 404},
        {"accepted at the end", {}, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the previous reply first; otherwise waitReply could be satisfied by bytes already
        // received and the status would belong to the wrong request.
        client.clearReceived();
        client.send(TestHTTP::request("POST", "/mcp", Endpoint::headers(id, c.changes), ping));
        ASSERT_TRUE(client.waitReply());
        EXPECT_EQ(client.reply().status, c.status);
        // A refusal must leave the connection open too, or the next case would have nothing to
        // send on.
        EXPECT_FALSE(client.closed());
    }
}

TEST(MCPServer, SessionsBeginWithInitializeAndEndWithDelete)
{
    Endpoint endpoint;
    const QByteArray first = endpoint.initialize();
    EXPECT_EQ(first.size(), 36);
    EXPECT_TRUE(endpoint.hasSession(first));

    // An unknown id: a new session with a new id, not the one sent.
    const QByteArray second = endpoint.initialize(R"({"name":"b"})", "not-a-session");
    EXPECT_FALSE(second.isEmpty());
    EXPECT_NE(second, first);
    EXPECT_NE(second, "not-a-session");
    EXPECT_EQ(endpoint.server->sessions().size(), 2u);

    const QByteArray call = R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"echo"}})";
    // With no session header the answer is 400, while an id the server doesn't know gets 404
    // further down. A client can tell from this whether it forgot the id or has to reconnect.
    const Reply missing = endpoint.post({}, call);
    EXPECT_EQ(missing.status, 400);
    EXPECT_EQ(missing.body, invalidRequest("Bad Request: missing MCP-Session-Id header"));
    // A body that is no initialize never makes a session.
    EXPECT_EQ(endpoint.post({}, "not json").status, 400);
    // Valid JSON whose method merely begins with "initialize": looking for the word in the body
    // would not be enough to make a session.
    EXPECT_EQ(endpoint.post({}, R"({"method":"initialize!"})").status, 400);
    EXPECT_EQ(endpoint.server->sessions().size(), 2u);

    // Methods count in any letter case.
    const Reply used = endpoint.send("post", "/mcp", Endpoint::headers(first), call);
    EXPECT_EQ(used.status, 200);
    EXPECT_EQ((*JSONValue::parse(used.body))["id"], JSONValue(2));

    const Reply deleted = endpoint.send("delete", "/mcp", Endpoint::headers(first));
    EXPECT_EQ(deleted.status, 200);
    EXPECT_FALSE(endpoint.hasSession(first));
    EXPECT_TRUE(endpoint.hasSession(second));

    const QByteArray expired = invalidRequest("Not Found: session expired; reconnect");
    // DELETE isn't repeatable: the first one removed the session, so the second gets the same
    // "session expired" answer as any other request with that id.
    const Reply again = endpoint.send("DELETE", "/mcp", Endpoint::headers(first));
    EXPECT_EQ(again.status, 404);
    EXPECT_EQ(again.body, expired);
    EXPECT_EQ(endpoint.post(first, call).body, expired);
}

TEST(MCPServer, AnInitializeRefusedByTheTransportKeepsNoSession)
{
    Endpoint endpoint;
    // The token is good and the body is a proper initialize; only the Accept header is unusable.
    // The refusal must leave nothing in the session map, or failed attempts would pile up there.
    const Reply reply = endpoint.post({}, initializeBody(), {{"Accept", "text/html"}});
    EXPECT_EQ(reply.status, 406);
    EXPECT_EQ(reply.body, invalidRequest("Not Acceptable: Client must accept application/json or text/event-stream"));
    EXPECT_TRUE(endpoint.server->sessions().empty());
}

TEST(MCPServer, IdleSessionsEndOnlyWhenTheNextOneIsMade)
{
    Endpoint endpoint;
    const QByteArray a = endpoint.initialize();
    // Making b prunes while a has been idle for exactly 3600 s. The limit has to be exceeded, so a
    // stays; the next test covers 3601 s.
    endpoint.now = endpoint.now.addSecs(3600);
    const QByteArray b = endpoint.initialize();
    EXPECT_TRUE(endpoint.hasSession(a)) << "idle for exactly 3600 s";

    // Nothing prunes between new sessions, and a request refreshes its session.
    endpoint.now = endpoint.now.addSecs(5000);
    EXPECT_TRUE(endpoint.hasSession(a));
    // This ping at 8600 s resets b's idle time. When c is made at 8601 s, b has been idle for 1 s
    // and stays, while a, unused since 0 s, is pruned.
    EXPECT_EQ(endpoint.post(b, ping).status, 200);

    endpoint.now = endpoint.now.addSecs(1);
    const QByteArray c = endpoint.initialize();
    EXPECT_FALSE(endpoint.hasSession(a)) << "idle for 8601 s";
    EXPECT_TRUE(endpoint.hasSession(b));
    EXPECT_TRUE(endpoint.hasSession(c));
    EXPECT_EQ(endpoint.post(a, ping).body, invalidRequest("Not Found: session expired; reconnect"));
}

TEST(MCPServer, PruningAtTheSecond)
{
    Endpoint endpoint;
    const QByteArray a = endpoint.initialize();
    endpoint.now = endpoint.now.addSecs(3601);
    endpoint.initialize();
    EXPECT_FALSE(endpoint.hasSession(a)) << "idle for 3601 s";
}

TEST(MCPServer, NamesEachSessionsClient)
{
    Endpoint endpoint;
    const QByteArray code = endpoint.initialize(R"({"name":"claude-code","version":"1.0"})");
    const QByteArray titled = endpoint.initialize(R"({"name":"zed","title":"Zed Editor","version":"0.1"})");
    ASSERT_EQ(endpoint.clients.size(), 2);
    // The client is made before its initialize arrives.
    EXPECT_EQ(endpoint.displaysAtSetup, (QStringList{"an MCP client", "an MCP client"}));
    EXPECT_EQ(endpoint.idsAtSetup, (QStringList{"unknown", "unknown"}));

    // The list in endpoint.clients shares ownership of these objects, so the references hold for
    // the rest of the test.
    const ClientName& first = *endpoint.server->sessions().at(QString::fromUtf8(code)).client;
    const ClientName& second = *endpoint.server->sessions().at(QString::fromUtf8(titled)).client;
    // No title was sent for this client, so the display name comes from its name; the second
    // client's title is used as it was sent. The id stays the sent name in either case.
    EXPECT_EQ(first.display(), QStringLiteral("Claude Code"));
    EXPECT_EQ(first.key(), QStringLiteral("mcp:claude-code"));
    EXPECT_EQ(second.display(), QStringLiteral("Zed Editor"));
    EXPECT_EQ(second.id(), QStringLiteral("zed"));
    // Compares addresses: the session uses the very object handed to the setup callback, so
    // whoever kept that pointer sees the name once initialize has filled it in.
    EXPECT_EQ(endpoint.clients[1].get(), &second);
}

TEST(MCPServer, EachInitializeIsTheLatestAgentConnection)
{
    // This object is shared by the whole process and other tests' initializes write to it too, so
    // it is cleared before observing starts and again at the end.
    AgentActivity& activity = AgentActivity::shared();
    activity.clear();
    // Declared before the subscription, whose callback refers to it, so it is destroyed after it.
    int told = 0;
    const Subscription watching = activity.observe([&] { ++told; });
    Endpoint endpoint;
    const QDateTime first = endpoint.now;
    endpoint.initialize(R"({"name":"claude-code","version":"1.0"})");
    EXPECT_EQ(activity.lastName(), std::optional<QString>("Claude Code"));
    EXPECT_EQ(activity.lastAt(), std::optional<QDateTime>(first));
    EXPECT_EQ(told, 1);

    // Another client later takes its place; requests of a live session aren't connections.
    endpoint.now = endpoint.now.addSecs(90);
    const QByteArray zed = endpoint.initialize(R"({"name":"zed","title":"Zed Editor","version":"0.1"})");
    EXPECT_EQ(endpoint.post(zed, ping).status, 200);
    EXPECT_EQ(activity.lastName(), std::optional<QString>("Zed Editor"));
    EXPECT_EQ(activity.lastAt(), std::optional<QDateTime>(first.addSecs(90)));
    EXPECT_EQ(told, 2);

    // The same client at the same moment again changes nothing, and tells nobody.
    endpoint.initialize(R"({"name":"zed","title":"Zed Editor","version":"0.1"})");
    EXPECT_EQ(told, 2);
    // A refused initialize is no connection.
    endpoint.now = endpoint.now.addSecs(5);
    EXPECT_EQ(endpoint.post({}, initializeBody(), {{"Authorization", "Bearer wrong"}}).status, 401);
    EXPECT_EQ(activity.lastAt(), std::optional<QDateTime>(first.addSecs(90)));
    activity.clear();
}

TEST(MCPServer, EndingASessionCancelsItsCallsAndClosesItsStreams)
{
    Endpoint endpoint;
    const QByteArray id = endpoint.initialize();
    // Two kinds of open connection belong to the session: a POST whose tool doesn't finish, and a
    // GET stream with nothing to say. Ending the session has to close both.
    Connection call(endpoint.port());
    call.send(TestHTTP::request("POST", "/mcp", Endpoint::headers(id),
                                R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"wait"}})"));
    Connection idle(endpoint.port());
    idle.send(TestHTTP::request("GET", "/mcp", Endpoint::headers(id, {{"Content-Type", ""}})));
    // Waits until the tool is really running and, below, until the stream's headers have arrived.
    // A DELETE sent earlier could overtake them, and there would be nothing to cancel or close.
    ASSERT_TRUE(TestHTTP::spinUntil([&] { return endpoint.tools.waiting.size() == 1; }));
    ASSERT_TRUE(idle.waitReceived("\r\n\r\n"));
    EXPECT_EQ(idle.reply().status, 200);

    EXPECT_EQ(endpoint.send("DELETE", "/mcp", Endpoint::headers(id)).status, 200);
    EXPECT_TRUE(endpoint.tools.waiting[0].cancel.isCancelled());
    EXPECT_TRUE(call.waitClosed());
    EXPECT_TRUE(idle.waitClosed());
    // The cancelled call ends without a result event: its stream closes with no data in it.
    EXPECT_TRUE(TestHTTP::eventData(call.reply().body).isEmpty());
}

TEST(MCPServer, RoutesByPath)
{
    Endpoint endpoint;
    QList<QStringList> inboxCalls;
    const QString nonce = LoopbackProof::newNonce();
    const QByteArray notFound = invalidRequest("Not Found");
    const QByteArray badNonce = invalidRequest("Bad Request: X-Merrowby-Nonce is 64 hex characters");

    struct Case {
        const char* name;
        QByteArray method;
        QByteArray target;
        Headers headers;
        int status;
        QByteArray body;
    };
    const QByteArray unauthorized =
        invalidRequest("Unauthorized: use the merrowby-mcp bridge, which sends the token from config.json");
    // These requests carry no token, so the status shows where each one was routed. A 401 means it
    // reached the MCP endpoint; a 404 means no route matched, which is decided before any token is
    // asked for.
    const Case cases[] = {
        {"the MCP endpoint, query cut off", "GET", "/mcp?x=1", {}, 401, unauthorized},
        {"a trailing slash", "POST", "/mcp/", {}, 404, notFound},
        {"upper case", "POST", "/MCP", {}, 404, notFound},
        {"a 63-digit nonce", "GET", "/proof", {{"X-Merrowby-Nonce", nonce.left(63).toLatin1()}}, 400, badNonce},
        {"an upper-case nonce", "GET", "/proof", {{"X-Merrowby-Nonce", nonce.toUpper().toLatin1()}}, 400, badNonce},
        {"no nonce", "GET", "/proof", {}, 400, badNonce},
        {"a proof asked by POST", "POST", "/proof", {{"X-Merrowby-Nonce", nonce.toLatin1()}}, 404, notFound},
        {"no inbox handler yet", "POST", "/inbox/a/b", {}, 404, notFound},
        {"unknown", "GET", "/", {}, 404, notFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reply reply = endpoint.send(c.method, c.target, c.headers);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.body, c.body);
    }

    // The method in any letter case, the nonce header name too.
    const Reply proof = endpoint.send("get", "/proof", {{"x-merrowby-nonce", nonce.toLatin1()}});
    EXPECT_EQ(proof.status, 200);
    EXPECT_EQ(proof.header("Content-Type"), QStringLiteral("application/json"));
    const std::optional<JSONValue> answer = JSONValue::parse(proof.body);
    ASSERT_TRUE(answer && answer->isObject());
    EXPECT_EQ(answer->objectValue()->size(), 1);
    EXPECT_TRUE(
        LoopbackProof::check((*answer)["proof"].stringValue().value_or(QString()), QString::fromLatin1(token), nonce));

    // An endpoint with an inbox handler gets exactly the three-piece inbox paths.
    auto inbox = std::make_shared<MCPServer>(MCPConfig(0, QString::fromLatin1(token)),
                                             [&](std::shared_ptr<ClientName>) { return endpoint.tools.setup(); });
    // The outer lambda is no coroutine: it records the call at once and returns a task made by an
    // inner lambda without captures. The response is passed as a parameter because parameters are
    // copied into the coroutine's frame, while captures stay in the lambda object, which may be
    // gone when the task resumes.
    inbox->setInboxHandler([&](QString app, QString name, MCP::HTTPRequest request) -> QCoro::Task<MCP::HTTPResponse> {
        inboxCalls.append({app, name, request.method});
        return [](MCP::HTTPResponse response) -> QCoro::Task<MCP::HTTPResponse> {
            co_return response;
        }(MCP::HTTPResponse::accepted());
    });
    ASSERT_TRUE(inbox->start());
    auto send = [&](const QByteArray& method, const QByteArray& target) {
        return TestHTTP::exchange(inbox->port(), TestHTTP::request(method, target, {})).status;
    };
    // Empty pieces between slashes are dropped, so this path counts as inbox, a, b. The query is
    // cut off in the next request, and GET is passed on as well as POST.
    EXPECT_EQ(send("POST", "//inbox//a//b"), 202);
    EXPECT_EQ(send("GET", "/inbox/app-1/hook?x=1"), 202);
    EXPECT_EQ(send("POST", "/inbox/a/b/c"), 404);
    EXPECT_EQ(send("POST", "/Inbox/a/b"), 404);
    // The exact list also shows that the two refused paths didn't reach the handler.
    EXPECT_EQ(inboxCalls, (QList<QStringList>{{"a", "b", "POST"}, {"app-1", "hook", "GET"}}));
}

TEST(MCPServer, BadInputIsRefusedAndOthersAreStillServed)
{
    Endpoint endpoint;
    const QByteArray id = endpoint.initialize();
    // The expected message is taken from the same JSON reader, so the test holds the server to
    // passing that message on, not to its wording.
    JSONParseError parseError;
    JSONValue::parse(QByteArray("{\"jsonrpc\":"), &parseError);

    const Reply malformed = endpoint.post(id, "{\"jsonrpc\":");
    EXPECT_EQ(malformed.status, 400);
    EXPECT_EQ(malformed.body, errorBody("Parse error", -32700, parseError.message.toUtf8()));

    const Reply noHeaders = TestHTTP::exchange(endpoint.port(), "POST /mcp HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}");
    EXPECT_EQ(noHeaders.status, 401);

    Connection oversized(endpoint.port());
    // A body this large gets no status at all: the connection closes with nothing sent back. A
    // client sees a dropped connection, not an HTTP error.
    oversized.send(TestHTTP::request("POST", "/mcp", Endpoint::headers(id), QByteArray(3'000'000, ' ')));
    EXPECT_TRUE(oversized.waitClosed());
    EXPECT_TRUE(oversized.received().isEmpty());

    // A chunked body is refused as such, after the token.
    const Reply chunked = endpoint.send("POST", "/mcp", {{"Transfer-Encoding", "chunked"}});
    EXPECT_EQ(chunked.status, 401);
    const Reply chunkedWithToken =
        TestHTTP::exchange(endpoint.port(), "POST /mcp HTTP/1.1\r\nAuthorization: Bearer " + QByteArray(token)
                                                + "\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n");
    EXPECT_EQ(chunkedWithToken.status, 411);
    EXPECT_EQ(chunkedWithToken.body, invalidRequest("Send the body with a Content-Length"));

    Connection unusable(endpoint.port());
    // Without a usable length the server can't tell where the body ends, so it closes the
    // connection without a reply, even though no token was sent either.
    unusable.send("POST /mcp HTTP/1.1\r\nContent-Length: lots\r\n\r\n");
    EXPECT_TRUE(unusable.waitClosed());
    EXPECT_TRUE(unusable.received().isEmpty());

    // A slow client holds its own connection only; the session answers others meanwhile.
    Connection slow(endpoint.port());
    // Promises 100 bytes and sends one, so this request stays unfinished while the next one is
    // served on another connection.
    slow.send("POST /mcp HTTP/1.1\r\nContent-Length: 100\r\n\r\n{");
    const Reply reply = endpoint.post(id, ping, {{"Accept", "application/json"}});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, R"({"id":1,"jsonrpc":"2.0","result":{}})");
    EXPECT_FALSE(slow.closed());
}

// Tool arguments are read as the JSON reader reads them (TextCases.h): an unpaired surrogate
// reaches the tool and comes back as it was sent; a body that is no UTF-8 is a parse error and
// reaches no tool.
TEST(MCPServer, ToolArgumentsAreReadAsTheJSONReaderReadsThem)
{
    Endpoint endpoint;
    const QByteArray id = endpoint.initialize();
    int called = 0;
    for (const TextCases::Case& text : TextCases::cases()) {
        SCOPED_TRACE(text.name);
        const QByteArray body =
            R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"echo","arguments":{"name":)"
            + text.literal + "}}}";
        const Reply reply = endpoint.post(id, body, {{"Accept", "application/json"}});
        // An empty kept marks a text the reader refuses. The count of recorded arguments must then
        // stay as it was, which shows that the tool wasn't run.
        if (!text.kept) {
            EXPECT_EQ(reply.status, 400);
            const JSONValue error = JSONValue::parse(reply.body).value_or(JSONValue());
            EXPECT_EQ(error["error"]["code"], JSONValue(-32700));
            EXPECT_TRUE(error["error"]["message"].stringValue().value_or(QString()).startsWith(
                QStringLiteral("Parse error: Invalid UTF-8")))
                << reply.body.toStdString();
            EXPECT_EQ(endpoint.tools.arguments.size(), called);
            continue;
        }
        ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
        // Raises the expected count and requires exactly one new call, which also guarantees that
        // last() below has an entry to read.
        ASSERT_EQ(endpoint.tools.arguments.size(), ++called);
        EXPECT_EQ(endpoint.tools.arguments.last().value_or(JSONValue())["name"], JSONValue(*text.kept));
        const JSONValue answer = JSONValue::parse(reply.body).value_or(JSONValue());
        const JSONValue content = answer["result"]["content"];
        ASSERT_TRUE(content.isArray() && !content.arrayValue()->empty()) << reply.body.toStdString();
        const QString echoed = content.arrayValue()->front()["text"].stringValue().value_or(QString());
        // The echoed text is itself JSON, so it is parsed a second time. Comparing the parsed
        // values checks the name through both layers of escaping.
        EXPECT_EQ(JSONValue::parse(echoed.toUtf8()).value_or(JSONValue())["name"], JSONValue(*text.kept))
            << reply.body.toStdString();
    }
}

TEST(MCPServer, ServesTheProgramsToolsByDefault)
{
    TestLoop::ensureApp();
    // Declared before the server that is given it, so it is destroyed after the server's handle is
    // released.
    Program program;
    auto server = std::make_shared<MCPServer>(MCPConfig(0, QString::fromLatin1(token)), program);
    ASSERT_TRUE(server->start());
    const Reply init =
        TestHTTP::exchange(server->port(), TestHTTP::request("POST", "/mcp", Endpoint::headers({}), initializeBody()));
    const QByteArray id = init.header("MCP-Session-Id").toUtf8();
    ASSERT_FALSE(id.isEmpty());
    const Reply list = TestHTTP::exchange(
        server->port(), TestHTTP::request("POST", "/mcp", Endpoint::headers(id, {{"Accept", "application/json"}}),
                                          R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"));
    const JSONValue tools = (*JSONValue::parse(list.body))["result"]["tools"];
    ASSERT_TRUE(tools.isArray());
    // The number of tools the program offers; adding or removing one means changing it here.
    EXPECT_EQ(tools.arrayValue()->size(), 13u);
}

TEST(MCPServer, StartSaysWhyItCannotListen)
{
    Endpoint running;
    // Asks for the port that running already listens on, so the start must fail while running is
    // alive.
    auto taken = std::make_shared<MCPServer>(MCPConfig(running.port(), QString::fromLatin1(token)),
                                             [&](std::shared_ptr<ClientName>) { return running.tools.setup(); });
    const Result<> started = taken->start();
    ASSERT_FALSE(started);
    // The reason after the port comes from the system and may vary, so only the start of the
    // sentence and its closing full stop are fixed.
    EXPECT_TRUE(started.error().startsWith(
        QStringLiteral("Merrowby couldn't listen on 127.0.0.1 port %1: ").arg(running.port())))
        << started.error().toStdString();
    EXPECT_TRUE(started.error().endsWith(u'.'));

    // The port must be checked before it is narrowed to 16 bits: 70000 would wrap to 70000 - 65536
    // = 4464, and the server would listen on a port nobody configured.
    auto outOfRange = std::make_shared<MCPServer>(MCPConfig(70000, QString::fromLatin1(token)),
                                                  [&](std::shared_ptr<ClientName>) { return running.tools.setup(); });
    EXPECT_EQ(outOfRange->start().error(),
              QStringLiteral("Merrowby can't listen on port 70000: config.json needs a port from 0 to 65535."));
    // A server that didn't start reports port 0.
    EXPECT_EQ(outOfRange->port(), 0);
}

} // namespace
} // namespace merrowby
