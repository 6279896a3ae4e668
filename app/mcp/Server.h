#pragma once

// The MCP server object of one session: answers initialize (with protocol version
// negotiation), ping, tools/list and tools/call from a ServerSetup, and cancels a call in
// flight when the client sends notifications/cancelled for it.

#include "app/mcp/JSONRPC.h"
#include "app/mcp/ServerSetup.h"
#include "core/async/Cancellation.h"
#include "core/base/Result.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace merrowby {

namespace MCP {

// The published protocol versions this server speaks, oldest first.
const QStringList& supportedProtocolVersions();
// The client's version when it is supported, else the latest.
QString negotiateProtocolVersion(const QString& requested);

// What carries a server's messages to and from its client.
class Transport {
public:
    virtual ~Transport() = default;
    // Starts handing the client's messages to `receive`; why it can't, when it can't.
    virtual Result<> connect(std::function<void(const JSONRPC::Message&)> receive) = 0;
    // A response, or a message of the server's own.
    virtual void send(const JSONObject& message) = 0;
    // The request with this id will get no response (the client cancelled it).
    virtual void abandon(const JSONValue& requestId) = 0;
    // The protocol version agreed at initialize, for the rules that differ between versions.
    virtual void agreed(const QString& /*protocolVersion*/) {}
};

class Server : public std::enable_shared_from_this<Server> {
public:
    // Receives the client's implementation record and capabilities from its initialize.
    using InitializeHook = std::function<void(const JSONObject& clientInfo, const JSONObject& capabilities)>;

    // Always held by a std::shared_ptr: calls in flight keep only a weak reference.
    explicit Server(ServerSetup setup);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Connects to the transport; fails with a sentence when the server was already started or
    // the transport refused.
    Result<> start(std::shared_ptr<Transport> transport, InitializeHook onInitialize);
    // Cancels every call in flight and sends nothing more.
    void stop();

    // The version agreed with the client, once it has initialized.
    std::optional<QString> protocolVersion() const { return m_protocolVersion; }

private:
    struct Call {
        CancelToken cancel;
        JSONValue id;
        // Tells this call from a later one under the same id (a client may reuse the id of a
        // call it cancelled while that call is still winding down).
        quint64 serial = 0;
    };

    void receive(const JSONRPC::Message& message);
    void answerRequest(const JSONRPC::Message& message);
    // The answer to initialize, or why its params don't do (a sentence of invalid params).
    Result<JSONValue> initialize(const JSONObject& params);
    void startCall(const JSONValue& id, const JSONObject& params);
    void cancelCall(const JSONValue& requestId);
    void send(const JSONObject& message);

    static QCoro::Task<void> runCall(std::weak_ptr<Server> server, QString key, quint64 serial,
                                     QCoro::Task<ToolResult> call);

    ServerSetup m_setup;
    std::shared_ptr<Transport> m_transport;
    InitializeHook m_onInitialize;
    std::optional<QString> m_protocolVersion;
    std::map<QString, Call> m_calls; // in flight, by id key
    quint64 m_nextSerial = 0;
    bool m_started = false;
    bool m_stopped = false;
};

} // namespace MCP
} // namespace merrowby
