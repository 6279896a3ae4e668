// The real merrowby-mcp in bridge mode, run as the agent runs it, against a fake endpoint: what
// it forwards, what the agent reads back, how it keeps, replays and ends the session, how it
// refuses unproven listeners, and how it starts the program when nothing listens.

#include "app/server/LoopbackHTTP.h"
#include "core/async/Cancellation.h"
#include "core/json/JSONValue.h"
#include "core/messaging/Loopback.h"
#include "core/messaging/LoopbackProof.h"
#include "tests/app/bridge/FakeEndpoint.h"
#include "tests/core/json/TextCases.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>

namespace merrowby {

namespace {

const QString token = QStringLiteral("5f0c1d2e3a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9012a3b4c5d6");

const QByteArray initialize = R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})";
const QByteArray initialized = R"({"jsonrpc":"2.0","method":"notifications/initialized"})";
const QByteArray initializeAnswer =
    R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{},"protocolVersion":"2025-06-18"}})";

QByteArray bridgeError(const QByteArray& id, const QString& message)
{
    return R"({"error":{"code":-32000,"message":")" + message.toUtf8() + R"("},"id":)" + id + R"(,"jsonrpc":"2.0"})";
}

const QString stopped =
    QStringLiteral("Merrowby stopped while handling this call (it may have quit or crashed). Open Merrowby, "
                   "check its menu, then call the tool again.");

QString endedWithout(int status)
{
    return QStringLiteral("Merrowby ended the call without an answer (HTTP %1). Call the tool again.").arg(status);
}

// The JSON-RPC method named in a request body, or the HTTP method for a body without one.
QByteArray methodOf(const FakeEndpoint::Request& request)
{
    const qsizetype at = request.body.indexOf("\"method\":\"");
    if (at < 0)
        return request.method;
    const qsizetype start = at + 10;
    return request.body.mid(start, request.body.indexOf('"', start) - start);
}

struct BridgeRun {
    int status = -1;
    QList<QByteArray> lines;
    QByteArray err;
};

class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        QDir(home.path()).mkpath(QStringLiteral("bin"));
        QDir(home.path()).mkpath(QStringLiteral(".local/bin"));
    }

    QString dataHome() const { return home.filePath(QStringLiteral("data")); }

    void writeConfig(int port, const QString& configToken = token)
    {
        QDir().mkpath(dataHome() + QStringLiteral("/Merrowby"));
        QFile file(dataHome() + QStringLiteral("/Merrowby/config.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"port\":" + QByteArray::number(port) + ",\"token\":\"" + configToken.toUtf8() + "\"}");
    }

    // The bridge's whole environment: a fresh home and store, and a PATH of one folder.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
        env.insert(QStringLiteral("PATH"), home.filePath(QStringLiteral("bin")));
        return env;
    }

    void start(QProcess& bridge, const QByteArray& input) const
    {
        bridge.setProcessEnvironment(environment());
        // A copy in a folder of its own: the built program lies beside the original.
        const QString alone = home.filePath(QStringLiteral("alone"));
        QDir().mkpath(alone);
        const QString copy = alone + QStringLiteral("/merrowby-mcp");
        if (!QFile::exists(copy)) {
            ASSERT_TRUE(QFile::copy(QStringLiteral(MERROWBY_MCP_PATH), copy));
        }
        bridge.start(copy, {});
        ASSERT_TRUE(bridge.waitForStarted());
        bridge.write(input);
        // Written now: the test thread may block next without running an event loop.
        bridge.waitForBytesWritten();
        bridge.closeWriteChannel();
    }

    static BridgeRun finish(QProcess& bridge)
    {
        // (A bridge already seen to end, by an event loop, has nothing more to wait for.)
        EXPECT_TRUE(bridge.state() == QProcess::NotRunning || bridge.waitForFinished(60000));
        BridgeRun run;
        run.status = bridge.exitStatus() == QProcess::NormalExit ? bridge.exitCode() : -1;
        run.lines = bridge.readAllStandardOutput().split('\n');
        EXPECT_EQ(run.lines.takeLast(), QByteArray()) << "the output ends with a line feed";
        run.err = bridge.readAllStandardError();
        return run;
    }

    BridgeRun run(const QByteArray& input)
    {
        QProcess bridge;
        start(bridge, input);
        return finish(bridge);
    }

    // A stand-in program installed for the user (~/.local/bin). Each start notes how it was
    // started in "started.<pid>" in the home folder and talks on its standard output; then it
    // exits, or stays until the test ends.
    void writeStandIn(bool stays)
    {
        standInStays = stays;
        QFile file(home.filePath(QStringLiteral(".local/bin/merrowby")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n"
                   "PATH=/usr/bin:/bin\n"
                   "echo 'not for the agent'\n"
                   "{ echo \"arguments: $#\"; echo \"platform: $QT_QPA_PLATFORM\"; echo \"folder: $(pwd)\";"
                   "  echo \"session: $(cut -d' ' -f6 /proc/$$/stat)\"; } > \"$HOME/started.$$.part\"\n"
                   "mv \"$HOME/started.$$.part\" \"$HOME/started.$$\"\n");
        if (stays)
            file.write("exec sleep 60\n");
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }

    // The process ids of the stand-in's starts so far.
    QList<qint64> starts() const
    {
        QList<qint64> pids;
        for (const QString& name : QDir(home.path()).entryList({QStringLiteral("started.*")}, QDir::Files)) {
            bool number = false;
            const qint64 pid = name.mid(8).toLongLong(&number);
            if (number)
                pids.append(pid);
        }
        return pids;
    }

    // A stand-in that stays was started detached, in a session of its own: stop it here.
    void TearDown() override
    {
        if (standInStays) {
            for (const qint64 pid : starts())
                ::kill(pid_t(pid), SIGKILL);
        }
    }

    QTemporaryDir home;
    bool standInStays = false;
};

TEST_F(BridgeTest, ForwardsEachLineAndKeepsTheSession)
{
    FakeEndpoint endpoint(token);
    writeConfig(endpoint.port());
    endpoint.setScript([](const FakeEndpoint::Request& request) {
        const QByteArray method = methodOf(request);
        if (method == "initialize")
            return FakeEndpoint::json(initializeAnswer, 200, {{"MCP-Session-Id", "s-1"}});
        if (method == "tools/list")
            return FakeEndpoint::json(R"({"jsonrpc":"2.0","id":"seven","result":{"tools":[]}})");
        if (method == "POST" && request.body == "not json")
            return FakeEndpoint::json(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})",
                                      400);
        return FakeEndpoint::accepted();
    });

    const QByteArray list = R"(  {"jsonrpc":"2.0","id":"seven","method":"tools/list"})";
    // The agent's answer to a request of the program's: accepted without a body, and no
    // request of the agent's waits for it.
    const QByteArray response = R"({"jsonrpc":"2.0","id":"p-1","result":{}})";
    const BridgeRun result = run(initialize + "\n \t\n\n" + initialized + "\r\nnot json\n" + response + "\n" + list);

    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, QByteArray());
    ASSERT_EQ(result.lines.size(), 3);
    EXPECT_EQ(result.lines[0], initializeAnswer);
    QList<QByteArray> rest = result.lines.mid(1);
    std::sort(rest.begin(), rest.end());
    EXPECT_EQ(rest, (QList<QByteArray>{R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})",
                                       R"({"id":"seven","jsonrpc":"2.0","result":{"tools":[]}})"}));

    // Blank lines are not sent; every other line is sent exactly as written.
    const std::vector<FakeEndpoint::Request> requests = endpoint.requests();
    ASSERT_EQ(requests.size(), 6u);
    const FakeEndpoint::Request& first = requests[0];
    EXPECT_EQ(first.method, "POST");
    EXPECT_EQ(first.path, "/mcp");
    EXPECT_EQ(first.body, initialize);
    EXPECT_EQ(first.headers.value("authorization"), "Bearer " + token.toUtf8());
    EXPECT_EQ(first.headers.value("content-type"), "application/json");
    EXPECT_EQ(first.headers.value("accept"), "application/json, text/event-stream");
    EXPECT_FALSE(first.headers.contains("mcp-session-id"));
    EXPECT_FALSE(first.headers.contains("mcp-protocol-version"));

    QList<QByteArray> bodies;
    for (size_t i = 1; i < 5; ++i) {
        EXPECT_EQ(requests[i].headers.value("mcp-session-id"), "s-1");
        EXPECT_EQ(requests[i].headers.value("mcp-protocol-version"), "2025-06-18");
        bodies.append(requests[i].body);
    }
    QList<QByteArray> expected{list, initialized, "not json", response};
    std::sort(bodies.begin(), bodies.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(bodies, expected);

    // The end of input ends the session.
    const FakeEndpoint::Request& last = requests[5];
    EXPECT_EQ(last.method, "DELETE");
    EXPECT_EQ(last.path, "/mcp");
    EXPECT_EQ(last.headers.value("mcp-session-id"), "s-1");
    EXPECT_EQ(last.headers.value("authorization"), "Bearer " + token.toUtf8());
}

TEST_F(BridgeTest, RelaysEventsOneMessageAtATime)
{
    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "chunked" : "until the connection closes");
        FakeEndpoint endpoint(token);
        writeConfig(endpoint.port());
        endpoint.setScript([chunked](const FakeEndpoint::Request&) {
            FakeEndpoint::Answer answer = FakeEndpoint::events({
                {0, "event: message\nid: 1\ndata: {\"jsonrpc\":\"2.0\",\"method\":\"notifications/progress\","
                    "\"params\":{\"progress\":1}}\n\n"},
                // One message split over two data lines, with a comment between them.
                {100, ": still working\r\ndata: {\"jsonrpc\":\"2.0\",\"id\":1,\r\n"},
                {100, "data: \t\"result\":{\"protocolVersion\":\"2025-06-18\",\"capabilities\":{}}}\r\n\r\n"},
            });
            answer.chunked = chunked;
            return answer;
        });

        const BridgeRun result = run(initialize + "\n");

        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.lines,
                  (QList<QByteArray>{R"({"jsonrpc":"2.0","method":"notifications/progress","params":{"progress":1}})",
                                     initializeAnswer}));
    }
}

TEST_F(BridgeTest, AnswersARequestTheProgramLeftUnanswered)
{
    const QByteArray call = R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"get_guide"}})";
    struct Case {
        const char* name;
        FakeEndpoint::Answer answer;
        QList<QByteArray> expected;
    };
    const Case cases[] = {
        {"an error made before the id was known goes to the request",
         FakeEndpoint::json(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}})", 400),
         {R"({"error":{"code":-32600,"message":"Invalid Request"},"id":7,"jsonrpc":"2.0"})"}},
        {"an answer to another id is written, then the request's own error",
         FakeEndpoint::json(R"({"jsonrpc":"2.0","id":8,"result":{}})"),
         {R"({"id":8,"jsonrpc":"2.0","result":{}})", bridgeError("7", endedWithout(200))}},
        {"a body that is not JSON", FakeEndpoint::json("Internal trouble", 500), {bridgeError("7", endedWithout(500))}},
        {"an event stream that ends without the answer",
         FakeEndpoint::events(
             {{0, "event: message\ndata: {\"jsonrpc\":\"2.0\",\"method\":\"notifications/message\"}\n\n"}}),
         {R"({"jsonrpc":"2.0","method":"notifications/message"})", bridgeError("7", endedWithout(200))}},
        {"a connection closed without an answer", FakeEndpoint::hangUp(), {bridgeError("7", stopped)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeEndpoint endpoint(token);
        writeConfig(endpoint.port());
        endpoint.setScript([&c](const FakeEndpoint::Request&) { return c.answer; });
        const BridgeRun result = run(call + "\n");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.lines, c.expected);
        EXPECT_EQ(endpoint.requests().size(), 1u) << "no session, so no DELETE";
    }
}

TEST_F(BridgeTest, ReplaysTheSessionOnceWhenTheProgramForgotIt)
{
    const QByteArray list = R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})";
    const QByteArray expired =
        R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request: Not Found: session expired; reconnect"}})";
    struct Case {
        const char* name;
        bool forgetsAgain;
        FakeEndpoint::Answer secondMiss;
        QByteArray expected;
    };
    const Case cases[] = {
        {"the new session answers", false, {}, R"({"id":2,"jsonrpc":"2.0","result":{"tools":[]}})"},
        {"a second 404 is relayed", true, FakeEndpoint::json(expired, 404),
         R"({"error":{"code":-32600,"message":"Invalid Request: Not Found: session expired; reconnect"},"id":2,"jsonrpc":"2.0"})"},
        {"a second 404 without JSON ends the call", true, FakeEndpoint::json("gone", 404),
         bridgeError("2", endedWithout(404))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeEndpoint endpoint(token);
        writeConfig(endpoint.port());
        int sessions = 0;
        endpoint.setScript([&](const FakeEndpoint::Request& request) {
            const QByteArray method = methodOf(request);
            if (method == "initialize")
                return FakeEndpoint::json(initializeAnswer, 200,
                                          {{"MCP-Session-Id", "s-" + QByteArray::number(++sessions)}});
            if (method == "tools/list") {
                if (request.headers.value("mcp-session-id") == "s-1") {
                    FakeEndpoint::Answer miss = FakeEndpoint::json(expired, 404);
                    miss.delayMs = 200; // lets the first notifications/initialized go first
                    return miss;
                }
                if (c.forgetsAgain)
                    return c.secondMiss;
                return FakeEndpoint::json(R"({"jsonrpc":"2.0","id":2,"result":{"tools":[]}})");
            }
            return FakeEndpoint::accepted();
        });

        const BridgeRun result = run(initialize + "\n" + initialized + "\n" + list + "\n");

        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.lines, (QList<QByteArray>{initializeAnswer, c.expected}))
            << "the replayed initialize is not written again";
        const std::vector<FakeEndpoint::Request> requests = endpoint.requests();
        EXPECT_EQ(requests.size(), 7u);
        if (requests.size() != 7u)
            continue;
        const std::pair<QByteArray, QByteArray> expectedTail[] = {
            {"initialize", ""}, {"notifications/initialized", "s-2"}, {"tools/list", "s-2"}, {"DELETE", "s-2"}};
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(methodOf(requests[3 + i]), expectedTail[i].first);
            EXPECT_EQ(requests[3 + i].headers.value("mcp-session-id"), expectedTail[i].second);
        }
    }
}

TEST_F(BridgeTest, NeverReplaysAnInitialize)
{
    FakeEndpoint endpoint(token);
    writeConfig(endpoint.port());
    int initializes = 0;
    endpoint.setScript([&](const FakeEndpoint::Request& request) {
        if (methodOf(request) == "initialize" && ++initializes == 1)
            return FakeEndpoint::json(initializeAnswer, 200, {{"MCP-Session-Id", "s-1"}});
        return FakeEndpoint::json("no such session", 404);
    });

    const BridgeRun result = run(initialize + "\n" + initialize + "\n");

    EXPECT_EQ(result.lines, (QList<QByteArray>{initializeAnswer, bridgeError("1", endedWithout(404))}));
    const std::vector<FakeEndpoint::Request> requests = endpoint.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(methodOf(requests[2]), "DELETE");
}

TEST_F(BridgeTest, InitializeHoldsBackInputAndTheEndWaitsForCallsInFlight)
{
    FakeEndpoint endpoint(token);
    writeConfig(endpoint.port());
    endpoint.setScript([](const FakeEndpoint::Request& request) {
        const QByteArray method = methodOf(request);
        FakeEndpoint::Answer answer = FakeEndpoint::accepted();
        if (method == "initialize") {
            answer = FakeEndpoint::json(initializeAnswer, 200, {{"MCP-Session-Id", "s-1"}});
            answer.delayMs = 300;
        } else if (method == "tools/call") {
            const bool slow = request.body.contains("\"id\":2");
            answer = FakeEndpoint::json(slow ? R"({"jsonrpc":"2.0","id":2,"result":{}})"
                                             : R"({"jsonrpc":"2.0","id":3,"result":{}})");
            answer.delayMs = slow ? 800 : 100;
        }
        return answer;
    });

    const BridgeRun result = run(initialize + "\n" + R"({"jsonrpc":"2.0","id":2,"method":"tools/call"})" + "\n"
                                 + R"({"jsonrpc":"2.0","id":3,"method":"tools/call"})" + "\n");

    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.lines, (QList<QByteArray>{initializeAnswer, R"({"id":3,"jsonrpc":"2.0","result":{}})",
                                               R"({"id":2,"jsonrpc":"2.0","result":{}})"}));
    const std::vector<FakeEndpoint::Request> requests = endpoint.requests();
    const auto answered = endpoint.answeredAt();
    ASSERT_EQ(requests.size(), 4u);
    ASSERT_EQ(answered.size(), 4u);
    EXPECT_GE(requests[1].arrived, answered[0]) << "nothing was read before initialize's answer";
    EXPECT_EQ(methodOf(requests[3]), "DELETE");
    EXPECT_GE(requests[3].arrived, answered[2]) << "the session ends after the last answer";
}

// What an agent reads when the port never proves to be the program, and that the token never
// went there.
void expectRefusedByOtherProgram(const BridgeRun& result, const FakeEndpoint& endpoint)
{
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(
        result.lines,
        (QList<QByteArray>{bridgeError("3", QStringLiteral("Another program is listening on 127.0.0.1:%1, Merrowby's "
                                                           "port, and couldn't prove it's Merrowby, so the bridge "
                                                           "didn't send it Merrowby's token. Quit that program (or "
                                                           "update Merrowby), then open Merrowby and try again.")
                                                .arg(endpoint.port()))}));
    EXPECT_TRUE(endpoint.requests().empty());
    EXPECT_EQ(endpoint.proofsAsked(), 20);
}

TEST_F(BridgeTest, AListenerWithAWrongProofNeverGetsTheToken)
{
    FakeEndpoint endpoint(token, FakeEndpoint::Proof::wrong);
    writeConfig(endpoint.port());
    const BridgeRun result = run(R"({"jsonrpc":"2.0","id":3,"method":"tools/list"})");
    expectRefusedByOtherProgram(result, endpoint);
}

TEST_F(BridgeTest, AListenerWithoutTheProofNeverGetsTheToken)
{
    FakeEndpoint endpoint(token, FakeEndpoint::Proof::notFound);
    writeConfig(endpoint.port());
    const BridgeRun result = run(R"({"jsonrpc":"2.0","id":3,"method":"tools/list"})");
    expectRefusedByOtherProgram(result, endpoint);
}

// What can't be sent is answered by the bridge: a line that is not JSON before there is a
// session, a line longer than the program reads (its id unknown), and a request whose HTTP
// message would pass the program's limit (never sent, and not mistaken for a crash).
// Text the JSON reader keeps (TextCases.h) goes to the program byte for byte and comes back
// to the agent as the program wrote it, unpaired surrogates too; a line that is no UTF-8 gets
// the program's own parse error, from the bridge itself while there is no session.
TEST_F(BridgeTest, PassesTextOnAsTheJSONReaderReadsIt)
{
    FakeEndpoint endpoint(token);
    writeConfig(endpoint.port());
    // Answers as the program does: a parse error for what the reader refuses, else the
    // call's argument echoed.
    endpoint.setScript([](const FakeEndpoint::Request& request) {
        if (methodOf(request) == "initialize")
            return FakeEndpoint::json(initializeAnswer, 200, {{"MCP-Session-Id", "s-1"}});
        JSONParseError parseError;
        const std::optional<JSONValue> message = JSONValue::parse(request.body, &parseError);
        if (!message)
            return FakeEndpoint::json(
                JSONValue({{"jsonrpc", "2.0"},
                           {"id", JSONValue()},
                           {"error", JSONValue({{"code", -32700}, {"message", "Parse error: " + parseError.message}})}})
                    .encoded(),
                400);
        return FakeEndpoint::json(
            JSONValue({{"jsonrpc", "2.0"},
                       {"id", (*message)["id"]},
                       {"result", JSONValue({{"name", (*message)["params"]["arguments"]["name"]}})}})
                .encoded());
    });

    QByteArray input;
    QList<QByteArray> lines;
    const std::vector<TextCases::Case>& cases = TextCases::cases();
    for (size_t i = 0; i < cases.size(); ++i) {
        const QByteArray line = R"({"jsonrpc":"2.0","id":)" + QByteArray::number(qsizetype(i))
                                + R"(,"method":"tools/call","params":{"name":"set_state","arguments":{"name":)"
                                + cases[i].literal + "}}}";
        lines.append(line);
        // A line the reader refuses, once more before the session.
        if (!cases[i].kept && input.isEmpty())
            input = line + "\n" + initialize + "\n";
    }
    const QByteArray first = input.first(input.indexOf('\n'));
    for (const QByteArray& line : lines)
        input += line + "\n";
    const BridgeRun result = run(input);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, QByteArray());

    JSONParseError parseError;
    ASSERT_FALSE(JSONValue::parse(first, &parseError));
    const JSONValue ownError(
        {{"jsonrpc", "2.0"},
         {"id", JSONValue()},
         {"error", JSONValue({{"code", -32700}, {"message", "Parse error: " + parseError.message}})}});
    ASSERT_FALSE(result.lines.isEmpty());
    EXPECT_EQ(JSONValue::parse(result.lines[0]), ownError) << result.lines[0].toStdString();

    int parseErrors = 0;
    std::map<qsizetype, JSONValue> echoed;
    for (const QByteArray& line : result.lines.mid(1)) {
        const std::optional<JSONValue> message = JSONValue::parse(line);
        ASSERT_TRUE(message) << line.toStdString();
        if ((*message)["error"]["code"] == JSONValue(-32700)) {
            ++parseErrors;
            EXPECT_TRUE((*message)["error"]["message"].stringValue().value_or(QString()).startsWith(
                "Parse error: Invalid UTF-8"));
        } else if (const std::optional<double> id = (*message)["id"].numberValue())
            echoed[qsizetype(*id)] = (*message)["result"]["name"];
    }
    int refused = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        if (!cases[i].kept) {
            ++refused;
            EXPECT_FALSE(echoed.contains(qsizetype(i)));
        } else
            EXPECT_EQ(echoed[qsizetype(i)], JSONValue(*cases[i].kept));
    }
    EXPECT_EQ(parseErrors, refused);

    // Every line went as it was written.
    QList<QByteArray> bodies;
    for (const FakeEndpoint::Request& request : endpoint.requests())
        if (request.method == "POST" && request.body != initialize)
            bodies.append(request.body);
    std::sort(bodies.begin(), bodies.end());
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(bodies, lines);
}

TEST_F(BridgeTest, AnswersWhatItCannotSend)
{
    FakeEndpoint endpoint(token);
    writeConfig(endpoint.port());
    endpoint.setScript([](const FakeEndpoint::Request& request) {
        if (methodOf(request) == "initialize")
            return FakeEndpoint::json(initializeAnswer, 200, {{"MCP-Session-Id", "s-1"}});
        return FakeEndpoint::accepted();
    });
    const QByteArray big(2'097'000, 'a');
    const QByteArray nearLimit = R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":{"x":")" + big + R"("}})";
    const QByteArray overLimit = R"({"jsonrpc":"2.0","id":10,"method":"x","params":")" + big + big + R"("})";
    const BridgeRun result = run("not json\n" + initialize + "\n" + overLimit + "\n" + nearLimit + "\n");

    const QString tooLarge = QStringLiteral("This message is larger than Merrowby accepts (2097152 bytes in all). Send "
                                            "less at once, for example fewer or smaller files.");
    EXPECT_EQ(result.status, 0);
    ASSERT_EQ(result.lines.size(), 4);
    EXPECT_EQ(result.lines[0], R"({"error":{"code":-32700,"message":"Parse error: Unexpected character 'n' at line 1, )"
                               R"(column 1."},"id":null,"jsonrpc":"2.0"})");
    EXPECT_EQ(result.lines[1], initializeAnswer);
    EXPECT_EQ(result.lines[2], R"({"error":{"code":-32600,"message":"Invalid Request: )" + tooLarge.toUtf8()
                                   + R"("},"id":null,"jsonrpc":"2.0"})");
    EXPECT_EQ(result.lines[3], bridgeError("9", tooLarge));
    for (const FakeEndpoint::Request& request : endpoint.requests())
        EXPECT_LT(request.body.size(), 1000) << "nothing too large was sent";
}

TEST_F(BridgeTest, WithoutTheProgramEveryRequestIsRefusedAtOnce)
{
    // No config.json, and no merrowby beside the bridge or installed.
    const auto started = std::chrono::steady_clock::now();
    const BridgeRun result =
        run(initialize + "\n" + initialized + "\n" + R"({"jsonrpc":"2.0","id":"x","method":"tools/list"})" + "\n");
    const QString refusal =
        QStringLiteral("Merrowby isn't running and isn't in /usr/local/bin or ~/.local/bin. Download it from "
                       "merrowby.app, install it there and open it, then call the tool again. (Working on Merrowby "
                       "itself: run scripts/install.)");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, QByteArray());
    EXPECT_EQ(result.lines, (QList<QByteArray>{bridgeError("1", refusal), bridgeError("\"x\"", refusal)}));
    // Not after the twenty half-second attempts a launch waits through (ten seconds a request).
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(9));
}

TEST_F(BridgeTest, StartsTheProgramOnceDetachedAndWaitsForIt)
{
    // Two requests meet the program not running at once; the stand-in stays running, and the
    // test then plays the program coming up.
    writeStandIn(true);
    QProcess bridge;
    start(bridge, R"({"jsonrpc":"2.0","id":4,"method":"tools/list"})"
                  "\n"
                  R"({"jsonrpc":"2.0","id":5,"method":"tools/list"})"
                  "\n");
    for (int i = 0; i < 100 && starts().isEmpty(); ++i)
        QThread::msleep(50);
    ASSERT_EQ(starts().size(), 1) << "the program was started at the first attempt";
    QThread::msleep(300); // both requests are past their first attempt

    FakeEndpoint endpoint(token);
    endpoint.setScript([](const FakeEndpoint::Request& request) {
        return FakeEndpoint::json(R"({"jsonrpc":"2.0","id":)"
                                  + QByteArray(request.body.contains("\"id\":4") ? "4" : "5") + R"(,"result":{}})");
    });
    writeConfig(endpoint.port());
    BridgeRun result = finish(bridge);

    EXPECT_EQ(result.status, 0);
    std::sort(result.lines.begin(), result.lines.end());
    EXPECT_EQ(result.lines, (QList<QByteArray>{R"({"id":4,"jsonrpc":"2.0","result":{}})",
                                               R"({"id":5,"jsonrpc":"2.0","result":{}})"}));
    const QList<qint64> pids = starts();
    ASSERT_EQ(pids.size(), 1) << "no second program while the first still runs";
    QFile noted(home.filePath(QStringLiteral("started.%1").arg(pids.front())));
    ASSERT_TRUE(noted.open(QIODevice::ReadOnly));
    const QList<QByteArray> facts = noted.readAll().trimmed().split('\n');
    ASSERT_EQ(facts.size(), 4);
    EXPECT_EQ(facts[0], "arguments: 0") << "nothing, the token least of all, on its command line";
    EXPECT_EQ(facts[1], "platform: offscreen") << "no display in the bridge's environment";
    EXPECT_EQ(facts[2], "folder: " + home.path().toUtf8()) << "the home folder as working folder";
    EXPECT_NE(facts[3], "session: " + QByteArray::number(::getsid(0))) << "a session of its own";
    // What it writes goes to its log file, never to the agent.
    QFile log(home.filePath(QStringLiteral(".local/state/merrowby/merrowby.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll(), "not for the agent\n");
}

TEST_F(BridgeTest, AnInstalledCopyOlderThanTheBridgeIsNotStarted)
{
    // The bridge's own install (its copy sits in <home>/alone, so <home>/share) and the user's
    // install in ~/.local each carry a stamp.
    const auto stamp = [&](const QString& prefix, const QByteArray& commit, int commitTime) {
        QDir().mkpath(home.filePath(prefix + QStringLiteral("share/merrowby")));
        QFile file(home.filePath(prefix + QStringLiteral("share/merrowby/build-stamp.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"MerrowbyGitCommit":")" + commit + R"(","MerrowbyGitCommitTime":)"
                   + QByteArray::number(commitTime) + R"(,"MerrowbyBuildTime":1766000000})");
    };
    stamp(QString(), "1111111aaaaaaa", 2000);
    stamp(QStringLiteral(".local/"), "2222222bbbbbbb-dirty", 1999);
    writeStandIn(false);
    const QByteArray call = R"({"jsonrpc":"2.0","id":4,"method":"tools/list"})"
                            "\n";
    EXPECT_EQ(run(call).lines,
              (QList<QByteArray>{bridgeError(
                  "4", QStringLiteral("Merrowby isn't running, and the copy at ~/.local/bin/merrowby (2222222-dirty) "
                                      "is older than this bridge (1111111), so it wasn't opened. Open the newest "
                                      "Merrowby, or run scripts/install in the Merrowby repo, then call the tool "
                                      "again."))}));
    EXPECT_TRUE(starts().isEmpty());

    // A copy of the same commit is started (it then never answers here).
    stamp(QStringLiteral(".local/"), "1111111aaaaaaa", 2000);
    QProcess bridge;
    start(bridge, call);
    for (int i = 0; i < 100 && starts().isEmpty(); ++i)
        QThread::msleep(50);
    EXPECT_EQ(starts().size(), 1);
    bridge.kill();
    bridge.waitForFinished();
}

// The program's own endpoint with one connection to give. Right before the chosen proof is
// answered, a client of the test's takes that connection with a request the endpoint holds, so
// the bridge's next connections find every one busy and are told to come back; the held request
// is answered once that has happened `releaseAfter` times, freeing the connection again.
class OneConnectionEndpoint {
public:
    OneConnectionEndpoint(int holdAtProof, int releaseAfter) : m_holdAtProof(holdAtProof), m_releaseAfter(releaseAfter)
    {
        TestLoop::ensureApp();
        LoopbackLimits limits;
        limits.maxConnections = 1;
        http = std::make_shared<LoopbackHTTP>(
            0,
            [this](QString path, MCP::HTTPRequest request) { return route(this, std::move(path), std::move(request)); },
            nullptr, nullptr, limits,
            [this](const QString&) {
                if (++busyAnswers == m_releaseAfter)
                    QTimer::singleShot(0, [release = m_release] { release.fire(); });
                return MCP::HTTPResponse::makeError(503, MCP::Error::internalError(Loopback::busySentence()));
            });
        EXPECT_TRUE(http->start());
    }
    ~OneConnectionEndpoint()
    {
        m_release.fire();
        if (m_holder >= 0)
            ::close(m_holder);
    }

    quint16 port() const { return http->port(); }

    // The bodies of the POSTs that reached the route, in order.
    QList<QByteArray> posts;
    int busyAnswers = 0;

private:
    static QCoro::Task<MCP::HTTPResponse> route(OneConnectionEndpoint* self, QString path, MCP::HTTPRequest request)
    {
        if (path == QLatin1String(LoopbackProof::path)) {
            if (++self->m_proofs == self->m_holdAtProof)
                self->hold();
            const QString nonce = request.header(QString::fromLatin1(LoopbackProof::header)).value_or(QString());
            co_return MCP::HTTPResponse::makeData(
                R"({"proof":")" + LoopbackProof::proof(token, nonce).toLatin1() + R"("})",
                {{QStringLiteral("Content-Type"), QStringLiteral("application/json")}});
        }
        if (path == QLatin1String("/hold")) {
            co_await self->m_release;
            co_return MCP::HTTPResponse::ok();
        }
        if (request.method != QLatin1String("POST"))
            co_return MCP::HTTPResponse::ok();
        self->posts.append(request.body);
        const MCP::Headers json{{QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
        if (request.body.contains(R"("method":"initialize")")) {
            MCP::Headers headers = json;
            headers.insert(QStringLiteral("MCP-Session-Id"), QStringLiteral("s-1"));
            co_return MCP::HTTPResponse::makeData(initializeAnswer, headers);
        }
        if (request.body.contains(R"("id":2)"))
            co_return MCP::HTTPResponse::makeData(R"({"jsonrpc":"2.0","id":2,"result":{"tools":[]}})", json);
        co_return MCP::HTTPResponse::accepted();
    }

    // Connected and sent before the proof's answer is written, so the endpoint takes this
    // connection before any the bridge makes after reading it.
    void hold()
    {
        m_holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(m_holder, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        const QByteArray request = "GET /hold HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        ASSERT_EQ(::send(m_holder, request.constData(), size_t(request.size()), MSG_NOSIGNAL), request.size());
    }

    std::shared_ptr<LoopbackHTTP> http;
    int m_holdAtProof;
    int m_releaseAfter;
    int m_proofs = 0;
    int m_holder = -1;
    Wakeup m_release;
};

// The endpoint's answer while every connection it takes is busy (503, Retry-After) is its own
// cap's, given before the request was read: the bridge waits as it says and sends the same line
// again, a request or a notification, so the agent never sees it and the program gets each line
// once.
TEST_F(BridgeTest, ABusyEndpointIsWaitedForAndTheSameLineSentAgain)
{
    const QByteArray list = R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})";
    const QByteArray listAnswer = R"({"id":2,"jsonrpc":"2.0","result":{"tools":[]}})";
    struct Case {
        const char* name;
        int holdAtProof;
        int releaseAfter;
        QByteArray input;
        QList<QByteArray> lines;
        QList<QByteArray> posts;
    };
    const Case cases[] = {
        {"initialize", 1, 1, initialize + "\n" + list + "\n", {initializeAnswer, listAnswer}, {initialize, list}},
        {"a request", 2, 1, initialize + "\n" + list + "\n", {initializeAnswer, listAnswer}, {initialize, list}},
        {"a notification", 2, 1, initialize + "\n" + initialized + "\n", {initializeAnswer}, {initialize, initialized}},
        // Sent again, it meets the busy endpoint at the proof: waited for the same way.
        {"a request, then its proof",
         2,
         2,
         initialize + "\n" + list + "\n",
         {initializeAnswer, listAnswer},
         {initialize, list}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OneConnectionEndpoint endpoint(c.holdAtProof, c.releaseAfter);
        writeConfig(endpoint.port());
        QProcess bridge;
        start(bridge, c.input);
        // The endpoint runs on this thread: its loop runs while the bridge does.
        ASSERT_TRUE(TestLoop::spinUntil([&] { return bridge.state() == QProcess::NotRunning; }, 60000));
        const BridgeRun result = finish(bridge);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.lines, c.lines);
        EXPECT_EQ(endpoint.posts, c.posts);
        EXPECT_EQ(endpoint.busyAnswers, c.releaseAfter) << "the bridge was told to come back";
    }
}

// An endpoint that stays busy is waited for about half a minute in all; then the agent has its
// answer, for the request's id.
TEST_F(BridgeTest, AnEndpointBusyForLongEndsInItsOwnAnswer)
{
    FakeEndpoint endpoint(token);
    writeConfig(endpoint.port());
    const QByteArray busy = R"({"jsonrpc":"2.0","id":null,"error":{"code":-32603,"message":"Internal error: )"
                            + Loopback::busySentence().toUtf8() + R"("}})";
    endpoint.setScript([&](const FakeEndpoint::Request&) {
        return FakeEndpoint::json(busy, 503, {{"Retry-After", "1"}});
    });

    const auto started = std::chrono::steady_clock::now();
    const BridgeRun result = run(R"({"jsonrpc":"2.0","id":4,"method":"tools/list"})"
                                 "\n");
    const auto took = std::chrono::steady_clock::now() - started;

    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.lines, (QList<QByteArray>{R"({"error":{"code":-32603,"message":"Internal error: )"
                                               + Loopback::busySentence().toUtf8() + R"("},"id":4,"jsonrpc":"2.0"})"}));
    EXPECT_GE(took, std::chrono::seconds(30));
    // Each second once, and not again after the half minute.
    const size_t posts = endpoint.requests().size();
    EXPECT_GE(posts, 2u);
    EXPECT_LE(posts, 31u);
}

TEST_F(BridgeTest, AProgramThatNeverComesUpEndsInTheFinalError)
{
    // Nothing listens on the configured port, and the installed program exits at once.
    int closedPort = 0;
    {
        FakeEndpoint gone(token);
        closedPort = gone.port();
    }
    writeConfig(closedPort);
    writeStandIn(false);

    const auto started = std::chrono::steady_clock::now();
    const BridgeRun result = run(R"({"jsonrpc":"2.0","id":4,"method":"tools/list"})"
                                 "\n");
    const auto took = std::chrono::steady_clock::now() - started;

    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.lines,
              (QList<QByteArray>{bridgeError(
                  "4", QStringLiteral("Merrowby isn't running or didn't answer. Open Merrowby and try again."))}));
    EXPECT_EQ(starts().size(), 1) << "started at the first attempt only";
    EXPECT_GE(took, std::chrono::milliseconds(9500)) << "twenty attempts, each followed by half a second";
}

} // namespace
} // namespace merrowby
