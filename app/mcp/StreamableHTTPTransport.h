#pragma once

// The stateful streamable HTTP transport of one MCP session. It takes one HTTP request at a
// time and answers it: a POST carries JSON-RPC messages and is answered with 202 when it holds
// no request, else with the responses as a server-sent-event stream (when the client accepts
// text/event-stream) or as JSON; a GET opens the session's one idle event stream for messages
// of the server's own; a DELETE ends the session. Every request first passes the request
// validation (host and origin, accepted types, content type, protocol version, session id).

#include "app/mcp/HTTP.h"
#include "app/mcp/Server.h"
#include "core/async/Cancellation.h"

#include <QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace merrowby {

namespace MCP {

class StreamableHTTPTransport : public Transport, public std::enable_shared_from_this<StreamableHTTPTransport> {
public:
    // Messages one batch may hold; a larger batch is refused whole, before any is read.
    static constexpr qsizetype maxBatchMessages = 100;
    // The first protocol version without batches: from it on, a POST holds one message.
    static constexpr char firstVersionWithoutBatches[] = "2025-06-18";
    // The bytes of the responses one POST is answered with, all together. A response that
    // would pass it is replaced by an error for its request, so no request grows the
    // program's memory by more than a bounded amount, however many large answers it asks for.
    static constexpr qsizetype maxAnswerBytes = 16 * 1024 * 1024;

    // `sessionIdGenerator` gives the session id when the initialize request arrives.
    explicit StreamableHTTPTransport(std::function<QString()> sessionIdGenerator);
    ~StreamableHTTPTransport() override;
    StreamableHTTPTransport(const StreamableHTTPTransport&) = delete;
    StreamableHTTPTransport& operator=(const StreamableHTTPTransport&) = delete;

    // Keep the transport alive until the returned task has finished.
    QCoro::Task<HTTPResponse> handleRequest(HTTPRequest request);
    // Ends the session: every open stream ends (so its connection closes), a request waiting
    // for JSON answers 404, and later requests get 404 too.
    void disconnect();

    std::optional<QString> sessionId() const { return m_sessionId; }
    bool isTerminated() const { return m_terminated; }

    // Transport
    Result<> connect(std::function<void(const JSONRPC::Message&)> receive) override;
    void send(const JSONObject& message) override;
    void abandon(const JSONValue& requestId) override;
    void agreed(const QString& protocolVersion) override { m_protocolVersion = protocolVersion; }

private:
    // One POST that holds requests, until each is answered or abandoned.
    struct Exchange {
        std::set<QString> waiting;          // id keys
        std::shared_ptr<ByteStream> stream; // answered as events; else as JSON
        QList<QByteArray> answers;          // each response encoded, until they are written
        qsizetype bytes = 0;                // of every response so far, against the bound
        bool batch = false;
        Wakeup done;
    };

    QCoro::Task<HTTPResponse> handlePost(HTTPRequest request);
    HTTPResponse handleGet(const HTTPRequest& request);
    HTTPResponse handleDelete(const HTTPRequest& request);
    std::optional<HTTPResponse> validate(const HTTPRequest& request, const QString& method, bool initialization) const;
    HTTPResponse error(int status, Error error, Headers extra = {}) const;
    Headers sessionHeaders() const;
    void deliver(const JSONRPC::Message& message);
    void settle(const QString& key, const std::optional<JSONObject>& answer);

    std::function<QString()> m_sessionIdGenerator;
    std::function<void(const JSONRPC::Message&)> m_receive;
    std::optional<QString> m_sessionId;
    std::optional<QString> m_protocolVersion;
    std::map<QString, std::shared_ptr<Exchange>> m_exchanges; // by request id key
    std::shared_ptr<ByteStream> m_idleStream;
    bool m_connected = false;
    bool m_terminated = false;
};

// One server-sent event carrying a JSON-RPC message, given encoded.
QByteArray eventBytes(const QByteArray& message);

} // namespace MCP
} // namespace merrowby
