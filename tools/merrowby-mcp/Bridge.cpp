#include "tools/merrowby-mcp/Bridge.h"

#include "core/async/Cancellation.h"
#include "core/json/JSONValue.h"
#include "core/messaging/AppLaunch.h"
#include "core/messaging/Loopback.h"
#include "tools/merrowby-mcp/Endpoint.h"
#include "tools/merrowby-mcp/LoopbackExchange.h"

#include <QSocketNotifier>
#include <QTimer>
#include <fcntl.h>
#include <qcorotimer.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace merrowby {

namespace Bridge {

namespace {

using namespace std::chrono_literals;

// The JSON-RPC error code of every failure the bridge answers itself, and the standard codes of
// lines it can't send at all.
constexpr int bridgeErrorCode = -32000;
constexpr int parseErrorCode = -32700;
constexpr int invalidRequestCode = -32600;
// A message is tried this many times while the program can't be found, proven or reached.
constexpr int maxAttempts = 20;
// The pause after an unproven endpoint or a refused connection.
constexpr auto retryWait = 500ms;
// How long one message waits in all while the endpoint says every connection it takes is busy
// (a burst of clients); those waits take no attempt. After them the agent has the endpoint's
// answer.
constexpr std::chrono::seconds busyBudget = 30s;
// Connecting and sending one request.
constexpr auto sendTimeout = 60s;
// Waiting for an answer and reading it, both without a byte and in all: longer than the
// longest call the program holds open (a question panel waits up to 3600 seconds).
constexpr auto answerTimeout = 3700s;
// One read of standard input.
constexpr qsizetype readChunk = 65536;

const QString initializeMethod = QStringLiteral("initialize");
const QString initializedMethod = QStringLiteral("notifications/initialized");

// The texts of the errors the bridge writes itself. (The program's name takes "'s" here, and
// on Linux the program is opened as "Merrowby", not as an application bundle.)
QString notRunningMessage()
{
    return QStringLiteral("Merrowby isn't running or didn't answer. Open Merrowby and try again.");
}

QString otherProgramMessage(int port)
{
    return QStringLiteral("Another program is listening on 127.0.0.1:%1, Merrowby's port, and couldn't "
                          "prove it's Merrowby, so the bridge didn't send it Merrowby's token. Quit that "
                          "program (or update Merrowby), then open Merrowby and try again.")
        .arg(port);
}

QString stoppedMessage()
{
    return QStringLiteral("Merrowby stopped while handling this call (it may have quit or "
                          "crashed). Open Merrowby, check its menu, then call the tool again.");
}

QString tooLargeMessage()
{
    return QStringLiteral("This message is larger than Merrowby accepts (%1 bytes in all). Send less at once, "
                          "for example fewer or smaller files.")
        .arg(Loopback::maxRequestBytes);
}

QString noAnswerMessage(int status)
{
    return QStringLiteral("Merrowby ended the call without an answer (HTTP %1). Call the tool "
                          "again.")
        .arg(status);
}

// The message after the last attempt; the configuration is read again to name the port.
QString finalMessage(bool otherProgram)
{
    if (otherProgram) {
        if (const std::optional<MCPConfig> config = Endpoint::readConfig())
            return otherProgramMessage(config->port);
    }
    return notRunningMessage();
}

bool isBlank(const QByteArray& line)
{
    for (const char c : line) {
        if (c != ' ' && c != '\t')
            return false;
    }
    return true;
}

QByteArray trimmedSpacesAndTabs(QByteArrayView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == ' ' || text[start] == '\t'))
        ++start;
    while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    return text.sliced(start, end - start).toByteArray();
}

// Waits no less than the endpoint asked: a coarse timer may fire a twentieth early.
QCoro::Task<void> pauseAtLeast(std::chrono::seconds wait)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    timer.start(wait);
    co_await timer;
}

std::optional<QString> methodOf(const std::optional<JSONValue>& message)
{
    if (!message)
        return std::nullopt;
    const JSONValue* method = message->member(QStringLiteral("method"));
    return method ? method->stringValue() : std::nullopt;
}

// One line of standard input; a line longer than the program accepts is not kept, only marked.
struct Line {
    QByteArray bytes;
    bool tooLong = false;
};

// Standard input as lines, read as it arrives without holding up the event loop. A line ends
// at a line feed; a carriage return before it is part of the terminator. The bytes are kept
// as they came, valid UTF-8 or not. A line is held up to the program's request limit: past
// it the rest of the line is read and dropped, so memory stays bounded.
class LineReader {
public:
    explicit LineReader(int fd) : m_fd(fd)
    {
        if (::fcntl(fd, F_GETFD) == -1) {
            m_ended = true;
            return;
        }
        m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        m_notifier->setEnabled(false);
    }

    // The next line, or none once input has ended (a last line without a line feed counts).
    QCoro::Task<std::optional<Line>> next()
    {
        while (true) {
            const qsizetype end = m_buffer.indexOf('\n', m_searched);
            if (end >= 0) {
                QByteArray line = m_buffer.left(end);
                m_buffer.remove(0, end + 1);
                m_searched = 0;
                co_return finished(std::move(line));
            }
            m_searched = m_buffer.size();
            if (m_buffer.size() > Loopback::maxRequestBytes) {
                m_tooLong = true;
                m_buffer.clear();
                m_searched = 0;
            }
            if (m_ended) {
                if (m_buffer.isEmpty() && !m_tooLong)
                    co_return std::nullopt;
                m_searched = 0;
                co_return finished(std::exchange(m_buffer, {}));
            }
            co_await readable();
            m_chunk.resize(readChunk);
            const ssize_t count = ::read(m_fd, m_chunk.data(), size_t(m_chunk.size()));
            if (count > 0)
                m_buffer.append(m_chunk.constData(), qsizetype(count));
            else if (count == 0 || (errno != EINTR && errno != EAGAIN))
                m_ended = true;
        }
    }

private:
    Line finished(QByteArray line)
    {
        if (std::exchange(m_tooLong, false))
            return {{}, true};
        if (line.endsWith('\r'))
            line.chop(1);
        return {std::move(line), false};
    }

    QCoro::Task<void> readable()
    {
        Wakeup wakeup;
        const auto connection =
            QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [wakeup] { wakeup.fire(); });
        m_notifier->setEnabled(true);
        co_await wakeup;
        m_notifier->setEnabled(false);
        QObject::disconnect(connection);
    }

    int m_fd;
    bool m_ended = false;
    bool m_tooLong = false;
    QByteArray m_buffer;
    qsizetype m_searched = 0; // bytes of the buffer known to hold no line feed
    QByteArray m_chunk;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

using Failure = LoopbackExchange::Failure;

// Waiting for an answer is bounded only by the longest call; sending is not.
constexpr LoopbackExchange::Limits postLimits{sendTimeout, answerTimeout, answerTimeout};
constexpr LoopbackExchange::Limits deleteLimits{sendTimeout, sendTimeout, sendTimeout};

// The answer of one POST once its head has come, or the transport's failure.
struct Forwarded {
    std::unique_ptr<LoopbackExchange> answer;
    Failure failure = Failure::none;
};

class Session {
public:
    QCoro::Task<void> run();

private:
    QCoro::Task<void> handleMessage(QByteArray line, std::optional<JSONValue> message);
    QCoro::Task<Forwarded> forwardToApp(QByteArray line, Endpoint::Found endpoint);
    QCoro::Task<Failure> relayAnswer(LoopbackExchange& answer, JSONValue id);
    QCoro::Task<void> replay();
    QCoro::Task<void> endSession();

    void writeAnswer(JSONValue message, const JSONValue& id, bool& answered);
    void writeError(const JSONValue& id, const QString& text);
    void emitError(const JSONValue& id, int code, const QString& text);
    void emitMessage(const JSONValue& message);

    std::optional<QByteArray> m_sessionID;
    std::optional<QByteArray> m_protocolVersion;
    std::vector<QByteArray> m_replayList;
};

QCoro::Task<void> Session::run()
{
    LineReader reader(STDIN_FILENO);
    std::vector<QCoro::Task<void>> tasks;
    while (const std::optional<Line> line = co_await reader.next()) {
        if (line->tooLong) {
            // Its id can't be read: the error goes out with none, as for a line that isn't JSON.
            emitError(JSONValue(), invalidRequestCode, QStringLiteral("Invalid Request: ") + tooLargeMessage());
            continue;
        }
        if (isBlank(line->bytes))
            continue;
        // Parsed once here: a large document costs as much to parse as to send.
        JSONParseError parseError;
        std::optional<JSONValue> message = JSONValue::parse(line->bytes, &parseError);
        if (!message && !m_sessionID) {
            // With no session the program would refuse it for that; the agent is told what the
            // program tells it within one: the line is not JSON.
            emitError(JSONValue(), parseErrorCode, QStringLiteral("Parse error: ") + parseError.message);
            continue;
        }
        // The session must exist before any later line is read.
        if (methodOf(message) == initializeMethod) {
            co_await handleMessage(line->bytes, std::move(message));
            continue;
        }
        std::erase_if(tasks, [](const QCoro::Task<void>& task) { return task.isReady(); });
        tasks.push_back(handleMessage(line->bytes, std::move(message)));
    }
    for (QCoro::Task<void>& task : tasks)
        co_await task;
    co_await endSession();
}

// `message` is the line parsed, none when it is not JSON.
QCoro::Task<void> Session::handleMessage(QByteArray line, std::optional<JSONValue> message)
{
    const std::optional<QString> method = methodOf(message);
    // Only a request gets an answer, so only a request gets the bridge's errors: the agent's
    // own answers to the program (no method) count as having no id, like notifications.
    const JSONValue* idMember = method ? message->member(QStringLiteral("id")) : nullptr;
    const JSONValue id = idMember ? *idMember : JSONValue();
    if (method == initializeMethod || method == initializedMethod)
        m_replayList.push_back(line);

    bool replayed = false;
    bool otherProgram = false;
    std::chrono::seconds busyWaited{0};
    // The pause the endpoint asked for, within what is left of the budget, counted as waited.
    const auto pauseFor = [&busyWaited](std::chrono::seconds asked) {
        const std::chrono::seconds pause = std::min(asked, busyBudget - busyWaited);
        busyWaited += pause;
        return pause;
    };
    for (int attempt = 0;;) {
        const bool last = attempt == maxAttempts - 1;
        const Endpoint::Lookup found = co_await Endpoint::findEndpoint();
        if (!found.endpoint && found.busy) {
            if (busyWaited >= busyBudget) {
                writeError(id, Loopback::busySentence());
                co_return;
            }
            co_await pauseAtLeast(pauseFor(*found.busy));
            continue;
        }
        if (!found.endpoint) {
            if (attempt == 0 && found.answer == LoopbackProof::Answer::notRunning) {
                if (const Result<> launched = AppLaunch::launchAppIfNeeded(); !launched) {
                    writeError(id, launched.error());
                    co_return;
                }
            }
            co_await QCoro::sleepFor(retryWait);
            otherProgram = found.answer == LoopbackProof::Answer::other;
            if (last) {
                writeError(id, finalMessage(otherProgram));
                co_return;
            }
            ++attempt;
            continue;
        }

        Forwarded forwarded = co_await forwardToApp(line, *found.endpoint);
        Failure failure = forwarded.failure;
        if (failure == Failure::tooLarge) {
            writeError(id, tooLargeMessage());
            co_return;
        }
        if (failure == Failure::none) {
            const std::optional<std::chrono::seconds> busy = Endpoint::busyPause(*forwarded.answer);
            if (busy && busyWaited < busyBudget) {
                // Refused before it was read: the same line goes again once the endpoint says.
                co_await forwarded.answer->readAll();
                forwarded.answer.reset();
                co_await pauseAtLeast(pauseFor(*busy));
                continue;
            }
            if (forwarded.answer->status() == 404 && m_sessionID && method != initializeMethod && !replayed) {
                forwarded.answer.reset();
                co_await replay();
                if (last) {
                    writeError(id, finalMessage(otherProgram));
                    co_return;
                }
                replayed = true;
                ++attempt;
                continue;
            }
            failure = co_await relayAnswer(*forwarded.answer, id);
            if (failure == Failure::none)
                co_return;
        }

        if (failure == Failure::refused) {
            if (attempt == 0) {
                if (const Result<> launched = AppLaunch::launchAppIfNeeded(); !launched) {
                    writeError(id, launched.error());
                    co_return;
                }
            }
            co_await QCoro::sleepFor(retryWait);
            if (last) {
                writeError(id, finalMessage(otherProgram));
                co_return;
            }
            ++attempt;
            continue;
        }
        writeError(id, stoppedMessage());
        co_return;
    }
}

// A new session for the program that forgot ours: the saved initialize lines are sent again
// and their answers dropped; the session id comes back in their heads.
QCoro::Task<void> Session::replay()
{
    m_sessionID.reset();
    const std::vector<QByteArray> lines = m_replayList;
    for (const QByteArray& saved : lines) {
        const Endpoint::Lookup found = co_await Endpoint::findEndpoint();
        if (!found.endpoint)
            co_return;
        Forwarded forwarded = co_await forwardToApp(saved, *found.endpoint);
        if (forwarded.answer)
            co_await forwarded.answer->readAll();
    }
}

QCoro::Task<Forwarded> Session::forwardToApp(QByteArray line, Endpoint::Found endpoint)
{
    LoopbackExchange::Headers headers = {
        {"Content-Type", "application/json"},
        {"Accept", "application/json, text/event-stream"},
        {"Authorization", "Bearer " + endpoint.token.toUtf8()},
    };
    if (m_sessionID)
        headers.append({"MCP-Session-Id", *m_sessionID});
    if (m_protocolVersion)
        headers.append({"MCP-Protocol-Version", *m_protocolVersion});

    auto answer = std::make_unique<LoopbackExchange>(quint16(endpoint.url.port()), "POST", endpoint.url.path().toUtf8(),
                                                     headers, line, postLimits);
    if (!co_await answer->head())
        co_return Forwarded{nullptr, answer->failure()};
    if (const std::optional<QByteArray> session = answer->header("MCP-Session-Id"))
        m_sessionID = *session;
    co_return Forwarded{std::move(answer), Failure::none};
}

QCoro::Task<Failure> Session::relayAnswer(LoopbackExchange& answer, JSONValue id)
{
    bool answered = false;
    const std::optional<QByteArray> contentType = answer.header("Content-Type");
    if (contentType && contentType->contains("text/event-stream")) {
        // Each message is written as soon as its data lines make whole JSON, so progress
        // reaches the agent during a long call.
        QByteArray data;
        while (const std::optional<QByteArray> line = co_await answer.readLine()) {
            if (!line->startsWith("data:"))
                continue;
            data += trimmedSpacesAndTabs(QByteArrayView(*line).sliced(5));
            if (const std::optional<JSONValue> message = JSONValue::parse(data)) {
                writeAnswer(*message, id, answered);
                data.clear();
            }
        }
    } else if (const std::optional<QByteArray> body = co_await answer.readAll()) {
        if (const std::optional<JSONValue> message = JSONValue::parse(*body))
            writeAnswer(*message, id, answered);
    }
    if (answer.failure() != Failure::none)
        co_return answer.failure();
    if (!id.isNull() && !answered)
        writeError(id, noAnswerMessage(answer.status()));
    co_return Failure::none;
}

QCoro::Task<void> Session::endSession()
{
    if (!m_sessionID)
        co_return;
    const Endpoint::Lookup found = co_await Endpoint::findEndpoint();
    if (!found.endpoint)
        co_return;
    LoopbackExchange answer(
        quint16(found.endpoint->url.port()), "DELETE", found.endpoint->url.path().toUtf8(),
        {{"Authorization", "Bearer " + found.endpoint->token.toUtf8()}, {"MCP-Session-Id", *m_sessionID}}, {},
        deleteLimits);
    co_await answer.readAll();
}

void Session::writeAnswer(JSONValue message, const JSONValue& id, bool& answered)
{
    // An error the program made before it knew the request's id goes to that request.
    if (const JSONObject* object = message.objectValue()) {
        const JSONValue* messageID = object->find(QStringLiteral("id"));
        if (messageID && messageID->isNull() && object->contains(QStringLiteral("error")) && !id.isNull()) {
            JSONObject changed = *object;
            changed.insert(QStringLiteral("id"), id);
            message = JSONValue(std::move(changed));
        }
    }
    const JSONValue* messageID = message.member(QStringLiteral("id"));
    if (messageID && *messageID == id)
        answered = true;
    emitMessage(message);
}

void Session::writeError(const JSONValue& id, const QString& text)
{
    if (id.isNull())
        return;
    emitError(id, bridgeErrorCode, text);
}

void Session::emitError(const JSONValue& id, int code, const QString& text)
{
    emitMessage(JSONValue({{"jsonrpc", "2.0"}, {"id", id}, {"error", JSONValue({{"code", code}, {"message", text}})}}));
}

void Session::emitMessage(const JSONValue& message)
{
    if (const JSONValue* result = message.member(QStringLiteral("result"))) {
        const JSONValue* version = result->member(QStringLiteral("protocolVersion"));
        if (const std::optional<QString> text = version ? version->stringValue() : std::nullopt)
            m_protocolVersion = text->toUtf8();
    }
    const QByteArray line = message.encoded(false) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

} // namespace

QCoro::Task<void> runBridge()
{
    Session session;
    co_await session.run();
}

} // namespace Bridge
} // namespace merrowby
