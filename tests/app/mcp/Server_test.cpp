/*
 * Drives MCP::Server without a network. A Session starts a server on a FakeTransport; a test hands
 * JSON text to the transport, which reads it as a message and passes it to the callback the server
 * gave on connecting, and what the server sends back collects in a list. The tools come from
 * TestTools, whose "wait" tool holds a call open until the test fires its release. Answers to
 * quick requests are looked at straight after delivery, those of waiting calls after settle() has
 * turned the event loop.
 */
#include "app/mcp/Server.h"
#include "tests/app/mcp/TestTools.h"
#include "tests/core/async/TestLoop.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

// Records what the server sends and which requests it gives up.
struct FakeTransport : MCP::Transport {
    // Empty until the server connects, so deliver() may be called only after a start.
    std::function<void(const MCP::JSONRPC::Message&)> receive;
    QList<JSONObject> sent;
    QList<JSONValue> abandoned;

    Result<> connect(std::function<void(const MCP::JSONRPC::Message&)> r) override
    {
        receive = std::move(r);
        return {};
    }
    void send(const JSONObject& message) override { sent.append(message); }
    void abandon(const JSONValue& id) override { abandoned.append(id); }

    // Plays the client's side: the server's callback runs inside this call. The text must be valid
    // JSON, since the parsed value is used directly; the assertion below is for JSON that is no
    // JSON-RPC message, and it leaves only this method, not the test.
    void deliver(const QByteArray& json)
    {
        const std::optional<MCP::JSONRPC::Message> message = MCP::JSONRPC::read(*JSONValue::parse(json));
        ASSERT_TRUE(message) << json.toStdString();
        receive(*message);
    }
    // With nothing sent this is a default value, so a comparison fails instead of reading past an
    // empty list.
    JSONValue last() const { return sent.isEmpty() ? JSONValue() : JSONValue(sent.last()); }
};

// A started server that has had no initialize yet. The members' order matters: they end in
// reverse, so the session lets go of the server before the transport and the tools it was set up
// with. The hook below writes through this, so a Session has to stay where it was made.
struct Session {
    TestTools::Tools tools;
    JSONObject clientInfo;
    JSONObject capabilities;
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    std::shared_ptr<MCP::Server> server;

    Session()
    {
        TestLoop::ensureApp();
        server = std::make_shared<MCP::Server>(tools.setup());
        EXPECT_TRUE(server->start(transport, [this](const JSONObject& info, const JSONObject& caps) {
            clientInfo = info;
            capabilities = caps;
        }));
    }
};

// Turns the loop a fixed number of times instead of waiting for a condition, so it also returns
// where nothing is to come, as the tests that expect silence need.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

TEST(MCPServerObject, NegotiatesTheProtocolVersion)
{
    // A version the server knows comes back as asked; a later one or an empty text gets the newest
    // known, so "2099-01-01" is answered with "2025-11-25".
    const std::pair<QString, QString> cases[] = {
        {"2024-11-05", "2024-11-05"}, {"2025-03-26", "2025-03-26"}, {"2025-06-18", "2025-06-18"},
        {"2025-11-25", "2025-11-25"}, {"2099-01-01", "2025-11-25"}, {"", "2025-11-25"},
    };
    for (const auto& [asked, answered] : cases)
        EXPECT_EQ(MCP::negotiateProtocolVersion(asked), answered) << asked.toStdString();
}

TEST(MCPServerObject, InitializeAnswersWithServerInfoAndCallsTheHook)
{
    Session s;
    // Asks for an old version on purpose: had the server answered with its newest one, the
    // difference would show.
    s.transport->deliver(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05",
        "capabilities":{"roots":{}},"clientInfo":{"name":"claude-code","version":"2"}}})");
    // The whole text is compared, so an added or missing field shows too. The expected texts in
    // these tests have their keys in alphabetical order, whatever the order in the request.
    EXPECT_EQ(s.transport->last().encoded(),
              R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{"tools":{"listChanged":false}},)"
              R"("instructions":"Read the guide first.","protocolVersion":"2024-11-05",)"
              R"("serverInfo":{"name":"merrowby","version":"1.2"}}})");
    EXPECT_EQ(JSONValue(s.clientInfo)["name"].stringValue(), QStringLiteral("claude-code"));
    EXPECT_TRUE(s.capabilities.contains(QStringLiteral("roots")));
    EXPECT_EQ(s.server->protocolVersion(), QStringLiteral("2024-11-05"));
}

// One session takes all the cases with no successful initialize before them: refusing early
// requests is left to the transport. A tool that reports a failure ("bad") gives a result with
// isError true, while a tool that breaks ("fail") gives a JSON-RPC error.
TEST(MCPServerObject, RequestsAnsweredAtOnce)
{
    struct Case {
        const char* request;
        const char* answer;
    };
    const Case cases[] = {
        {R"({"jsonrpc":"2.0","id":"p","method":"ping"})", R"({"id":"p","jsonrpc":"2.0","result":{}})"},
        {R"({"jsonrpc":"2.0","id":2,"method":"tools/list","params":{"cursor":"x"}})",
         R"({"id":2,"jsonrpc":"2.0","result":{"tools":[{"inputSchema":{"type":"object"},"name":"echo"}]}})"},
        {R"({"jsonrpc":"2.0","id":3,"method":"resources/list"})",
         R"({"error":{"code":-32601,"message":"Method not found: resources/list"},"id":3,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","id":4,"method":"ping","params":[1]})",
         R"({"error":{"code":-32602,"message":"Invalid params: params must be an object"},"id":4,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","id":5,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})",
         R"({"error":{"code":-32602,"message":"Invalid params: initialize needs a clientInfo object"},"id":5,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","id":6,"method":"initialize","params":{"clientInfo":{}}})",
         R"({"error":{"code":-32602,"message":"Invalid params: initialize needs a protocolVersion text"},"id":6,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"arguments":{}}})",
         R"({"error":{"code":-32602,"message":"Invalid params: tools/call needs a tool name"},"id":7,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","id":8,"method":"tools/call","params":{"name":"echo","arguments":{"a":1}}})",
         R"({"id":8,"jsonrpc":"2.0","result":{"content":[{"text":"{\"a\":1}","type":"text"}],"isError":false}})"},
        {R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":{"name":"bad"}})",
         R"({"id":9,"jsonrpc":"2.0","result":{"content":[{"text":"none","type":"text"}],"isError":true}})"},
        {R"({"jsonrpc":"2.0","id":10,"method":"tools/call","params":{"name":"fail"}})",
         R"({"error":{"code":-32603,"message":"Internal error: the tool broke"},"id":10,"jsonrpc":"2.0"})"},
    };
    Session s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        // No loop is turned between deliver() and the check, so the answer must be sent within the
        // delivery itself.
        const qsizetype before = s.transport->sent.size();
        s.transport->deliver(c.request);
        EXPECT_EQ(s.transport->sent.size(), before + 1) << c.request;
        // Without a new answer last() would still hold the one of the case before, and comparing
        // it would only mislead.
        if (s.transport->sent.size() != before + 1)
            continue;
        EXPECT_EQ(s.transport->last().encoded(), QByteArray(c.answer));
    }
    // Notifications and responses get nothing back.
    s.transport->deliver(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
    s.transport->deliver(R"({"jsonrpc":"2.0","id":77,"result":{}})");
    // Still one answer a case: neither the notification nor the response added one.
    EXPECT_EQ(s.transport->sent.size(), std::size(cases));
}

TEST(MCPServerObject, CancelledCallGetsNoResponse)
{
    Session s;
    s.transport->deliver(R"({"jsonrpc":"2.0","id":"a","method":"tools/call","params":{"name":"wait"}})");
    s.transport->deliver(R"({"jsonrpc":"2.0","id":"b","method":"tools/call","params":{"name":"wait"}})");
    ASSERT_EQ(s.tools.waiting.size(), 2);
    // The call named no arguments, and the tool sees them as absent, not as an empty object.
    EXPECT_FALSE(s.tools.arguments.constFirst().has_value());

    // Another id, and a number that prints like the text id, cancel nothing.
    s.transport->deliver(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":"zzz"}})");
    s.transport->deliver(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":1}})");
    EXPECT_FALSE(s.tools.waiting[0].cancel.isCancelled());

    s.transport->deliver(
        R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":"a","reason":"x"}})");
    EXPECT_TRUE(s.tools.waiting[0].cancel.isCancelled());
    EXPECT_FALSE(s.tools.waiting[1].cancel.isCancelled());
    // One entry, though three cancellations came: the transport is told to give up a request only
    // when the id matched a running call.
    ASSERT_EQ(s.transport->abandoned.size(), 1);
    EXPECT_EQ(s.transport->abandoned[0], JSONValue("a"));

    // The client may reuse the cancelled id while the cancelled call is still winding down.
    s.transport->deliver(R"({"jsonrpc":"2.0","id":"a","method":"tools/call","params":{"name":"wait"}})");
    // The calls are kept in order of arrival: 0 is the cancelled "a", 1 is "b", 2 is the new "a".
    ASSERT_EQ(s.tools.waiting.size(), 3);

    s.tools.waiting[1].release.fire();
    settle();
    // Only the call that was let go answers; the cancelled one's late answer is dropped and
    // does not pass for the answer of the new call under its id.
    ASSERT_EQ(s.transport->sent.size(), 1);
    EXPECT_EQ(s.transport->last()["id"], JSONValue("b"));
    EXPECT_EQ(s.transport->last()["result"]["content"].arrayValue()->at(0)["text"], JSONValue("done"));

    // The new "a" must still be known to the server after its cancelled namesake, or its answer
    // would be dropped as well.
    s.tools.waiting[2].release.fire();
    settle();
    ASSERT_EQ(s.transport->sent.size(), 2);
    EXPECT_EQ(s.transport->last()["id"], JSONValue("a"));
    EXPECT_EQ(s.transport->last()["result"]["content"].arrayValue()->at(0)["text"], JSONValue("done"));
}

TEST(MCPServerObject, StopCancelsCallsInFlightAndSendsNothingMore)
{
    Session s;
    s.transport->deliver(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"wait"}})");
    ASSERT_EQ(s.tools.waiting.size(), 1);
    // Stopping cancels the call by itself, without a notification from the client; the ping
    // delivered afterwards must go unanswered too.
    s.server->stop();
    EXPECT_TRUE(s.tools.waiting[0].cancel.isCancelled());
    settle();
    s.transport->deliver(R"({"jsonrpc":"2.0","id":2,"method":"ping"})");
    EXPECT_TRUE(s.transport->sent.isEmpty());

    // A stopped server can't be started again, not even on a fresh transport.
    EXPECT_FALSE(s.server->start(std::make_shared<FakeTransport>(), {}));
}

TEST(MCPServerObject, ACallOutlivingItsServerIsDropped)
{
    Session s;
    s.transport->deliver(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"wait"}})");
    const Wakeup release = s.tools.waiting[0].release;
    // Drops the session's reference while the call still waits. The session keeps its own
    // reference to the transport, so what was sent can be read afterwards.
    s.server.reset();
    release.fire();
    settle();
    EXPECT_TRUE(s.transport->sent.isEmpty());
}

} // namespace
} // namespace merrowby
