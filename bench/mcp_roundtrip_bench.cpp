// Round trips of agent tool calls against a real merrowby, as an agent makes them: directly
// over HTTP on the loopback endpoint (one connection per request, each asking to be closed),
// and through merrowby-mcp over standard input and output (which also proves the endpoint
// afresh before every call). Two calls: validate_app on a 20 KiB document, and get_catalog for
// one entry of one section, whose answer is tiny. Real time, repeated; read the medians.

#include "bench/CountersDocument.h"
#include "core/json/JSONValue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <random>

namespace merrowby {

namespace {

// Starts one merrowby and one merrowby-mcp in a temporary home and times the same JSON-RPC tool
// call sent over either transport. The processes, token, session and id counter live in one shared
// object, made by the first benchmark that asks for it; a failed start stays there as an error
// text that later runs report. Start-up must keep its order: port and token go into the
// configuration, the program starts, a session is opened over HTTP, and only then the bridge
// starts. A timed call builds a request with a new id, sends it and takes the answer as raw bytes.
constexpr qsizetype documentBytes = 20 * 1024;
constexpr int waitMs = 30000;

QByteArray toolCall(int id, const QString& tool, const JSONValue& arguments)
{
    // The id goes out as a bare number, the form throughBridge searches for in the answer. The
    // bridge reads one message per line, so the encoded text must hold no line break.
    return JSONValue({{"jsonrpc", "2.0"},
                      {"id", id},
                      {"method", "tools/call"},
                      {"params", JSONValue({{"name", tool}, {"arguments", arguments}})}})
        .encoded(false);
}

// The first JSON-RPC message of an answer body, plain or as server-sent events.
std::optional<JSONValue> messageOf(const QByteArray& body)
{
    if (auto whole = JSONValue::parse(body))
        return whole;
    for (const QByteArray& line : body.split('\n')) {
        // The five characters of "data:" are cut off, and trimming takes the space after them and
        // the carriage return that splitting on the line feed leaves behind.
        if (line.startsWith("data:")) {
            if (auto message = JSONValue::parse(line.sliced(5).trimmed()))
                return message;
        }
    }
    return std::nullopt;
}

// A real merrowby with a store of its own, and one MCP session with it over each transport.
class Endpoint {
public:
    // Built on first use, before any timed loop, and kept until the process exits, so repetitions
    // don't pay for the start again.
    static Endpoint& shared()
    {
        static Endpoint endpoint;
        return endpoint;
    }

    // An empty error text is what marks a successful start.
    bool ready() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }

    // One POST of a JSON-RPC line with the session's headers; the answer's body.
    QByteArray post(const QByteArray& line)
    {
        // A new socket for each request puts the cost of connecting inside the measured time. An
        // empty result means no connection or no complete header.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        if (!socket.waitForConnected(waitMs))
            return {};
        QByteArray request = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                             "Accept: application/json, text/event-stream\r\nConnection: close\r\n"
                             "Authorization: Bearer "
                             + m_token + "\r\n";
        // Empty only until initialize has been answered, since that request is the one that opens
        // the session.
        if (!m_session.isEmpty())
            request += "MCP-Session-Id: " + m_session + "\r\nMCP-Protocol-Version: " + m_version + "\r\n";
        request += "Content-Length: " + QByteArray::number(line.size()) + "\r\n\r\n" + line;
        socket.write(request);
        QByteArray answer;
        // The request asks for the connection to be closed, so the end of the answer is the
        // server's disconnect, not a counted length. The read after the loop takes bytes that
        // arrived together with the close.
        while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(waitMs))
            answer += socket.readAll();
        answer += socket.readAll();
        const qsizetype head = answer.indexOf("\r\n\r\n");
        if (head < 0)
            return {};
        for (const QByteArray& header : answer.first(head).split('\n')) {
            // The name is compared in lower case because HTTP header names ignore case; the value
            // is cut from the untouched header after the 15 characters of the name and colon.
            if (header.toLower().startsWith("mcp-session-id:"))
                m_session = header.sliced(15).trimmed();
        }
        return answer.sliced(head + 4);
    }

    // One line to the bridge; the line that answers `id`.
    QByteArray throughBridge(const QByteArray& line, int id)
    {
        m_bridge.write(line + '\n');
        // The comma ends the number: the marker for id 1 is "id":1, and so doesn't match an answer
        // with "id":12, in it. Lines without the marker, such as notifications, are read and
        // dropped.
        const QByteArray marker = "\"id\":" + QByteArray::number(id) + ',';
        while (true) {
            while (m_bridge.canReadLine()) {
                const QByteArray answer = m_bridge.readLine();
                if (answer.contains(marker))
                    return answer;
            }
            // False when the bridge has ended or stayed silent for the whole wait; the caller then
            // gets an empty answer.
            if (!m_bridge.waitForReadyRead(waitMs))
                return {};
        }
    }

    // Counts from 1, as 0 is taken by initialize.
    int nextID() { return ++m_id; }

private:
    Endpoint()
    {
        // QCoreApplication keeps references to argc and argv, so these are static too. The
        // application is complete before this constructor returns, so it is destroyed after the
        // endpoint, whose destructor still waits on processes.
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "mcp_roundtrip_bench";
            static char* argv[] = {name, nullptr};
            static QCoreApplication app(argc, argv);
        }
        m_error = start();
    }

    ~Endpoint()
    {
        // End of input lets the bridge finish by itself while the program it talks to is still
        // running; the program is stopped after it.
        m_bridge.closeWriteChannel();
        m_bridge.waitForFinished(waitMs);
        m_program.terminate();
        m_program.waitForFinished(waitMs);
    }

    // Returns an empty string on success, otherwise the reason that becomes m_error.
    QString start()
    {
        if (!m_home.isValid())
            return QStringLiteral("no temporary folder");
        // Port 0 lets the system pick a free port. The probe is closed at once so that the program
        // can listen on that number.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        m_port = probe.serverPort();
        probe.close();
        std::random_device random;
        // Each byte becomes two hex digits, 10 giving "0a", so the token has 64 characters.
        for (int i = 0; i < 32; ++i)
            m_token += QByteArray::number(random() % 256, 16).rightJustified(2, '0');

        const QString store = m_home.filePath(QStringLiteral("data/Merrowby"));
        QDir().mkpath(store);
        QFile config(store + QStringLiteral("/config.json"));
        if (!config.open(QIODevice::WriteOnly))
            return QStringLiteral("can't write config.json");
        config.write("{\"port\":" + QByteArray::number(m_port) + ",\"token\":\"" + m_token + "\"}");
        // Closing flushes the file, which must be complete before the program starts and reads it.
        config.close();

        // Begins empty, so the children get these variables and nothing of the caller's
        // environment. Both get the same set and so the same folders.
        QProcessEnvironment env;
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        m_program.setProcessEnvironment(env);
        m_program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_program.start(QStringLiteral(MERROWBY_PATH), {});
        if (!m_program.waitForStarted(waitMs))
            return QStringLiteral("merrowby didn't start");

        const QByteArray initialize =
            R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"bench","version":"1"}}})";
        std::optional<JSONValue> answer;
        // A started process may not be listening yet. When connections are refused at once, the
        // 100 tries with their pauses give it about ten seconds.
        for (int i = 0; i < 100 && !answer; ++i) {
            answer = messageOf(post(initialize));
            if (!answer)
                QThread::msleep(100);
        }
        if (!answer || m_session.isEmpty())
            return QStringLiteral("merrowby didn't answer initialize over HTTP");
        // Set before the next post, which already sends it as a header.
        m_version = (*answer)["result"]["protocolVersion"].stringValue().value_or(QString()).toUtf8();
        post(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");

        m_bridge.setProcessEnvironment(env);
        // Errors go to the benchmark's own error output, which keeps them out of the answer lines
        // read from standard output.
        m_bridge.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_bridge.start(QStringLiteral(MERROWBY_MCP_PATH), {});
        if (!m_bridge.waitForStarted(waitMs))
            return QStringLiteral("merrowby-mcp didn't start");
        if (throughBridge(initialize, 0).isEmpty())
            return QStringLiteral("merrowby-mcp didn't answer initialize");
        // A notification has no id and gets no answer, so nothing is waited for.
        m_bridge.write(R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
                       "\n");
        return {};
    }

    // Declared before the processes, so it is destroyed after them and the folder outlives their
    // use of it.
    QTemporaryDir m_home;
    QProcess m_program;
    QProcess m_bridge;
    quint16 m_port = 0;
    QByteArray m_token;
    QByteArray m_session;
    QByteArray m_version;
    QString m_error;
    int m_id = 0;
};

// Unscoped, so the values convert to the integers that Arg takes and range returns.
enum Transport { http = 0, bridge = 1 };

// The call's round trip, each iteration a new request id; the first answer is checked.
void roundTrip(benchmark::State& state, const QString& tool, const JSONValue& arguments)
{
    Endpoint& endpoint = Endpoint::shared();
    if (!endpoint.ready()) {
        state.SkipWithError(endpoint.error().toStdString().c_str());
        return;
    }
    const bool viaBridge = state.range(0) == bridge;
    const auto call = [&] {
        const int id = endpoint.nextID();
        const QByteArray line = toolCall(id, tool, arguments);
        return viaBridge ? endpoint.throughBridge(line, id) : endpoint.post(line);
    };
    // Made before the loop and left out of the times and byte count. A tool can report failure
    // inside a result, hence the look at isError as well; answers in the loop are not parsed.
    const std::optional<JSONValue> first = messageOf(call());
    if (!first || !first->member(QStringLiteral("result")) || (*first)["result"]["isError"].isTruthy()) {
        state.SkipWithError("the call got no result");
        return;
    }
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray answer = call();
        benchmark::DoNotOptimize(answer.data());
        bytes += answer.size();
    }
    state.SetLabel(viaBridge ? "bridge" : "http");
    // The mean size: answers of 200 and 220 bytes over two iterations give 210.
    state.counters["answer_bytes"] = benchmark::Counter(double(bytes) / double(state.iterations()));
}

void BM_ValidateApp20KiB(benchmark::State& state)
{
    // Static, so the document is made once and not again for each repetition.
    static const JSONValue arguments{{QStringLiteral("app"), CountersDocument::make(documentBytes)}};
    roundTrip(state, QStringLiteral("validate_app"), arguments);
}

void BM_TinyAnswer(benchmark::State& state)
{
    static const JSONValue arguments{{QStringLiteral("section"), QStringLiteral("permissions")},
                                     {QStringLiteral("names"), JSONValue::array({QStringLiteral("notify")})}};
    roundTrip(state, QStringLiteral("get_catalog"), arguments);
}

// The work happens in other processes, which this process's CPU time wouldn't show, so real time
// is used.
BENCHMARK(BM_ValidateApp20KiB)
    ->Arg(http)
    ->Arg(bridge)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_TinyAnswer)
    ->Arg(http)
    ->Arg(bridge)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace
} // namespace merrowby
