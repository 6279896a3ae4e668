#pragma once

// The program's MCP endpoint: the loopback server of "config.json"'s port, the bearer-token
// check of every "/mcp" request, and one MCP session per connected agent, each with its own
// server object (made from the program's tools for that session's client) and transport.
// Sessions end when the agent deletes them, when their initialize fails, or, once idle for
// more than an hour, when the next session is made.

#include "app/mcp/ClientName.h"
#include "app/mcp/HTTP.h"
#include "app/mcp/Server.h"
#include "app/mcp/ServerSetup.h"
#include "app/mcp/StreamableHTTPTransport.h"
#include "app/server/LoopbackHTTP.h"
#include "core/store/MCPConfig.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace merrowby {

struct Program;

class MCPServer : public std::enable_shared_from_this<MCPServer> {
public:
    // Makes the server object of a new session for its client.
    using SetupMaker = std::function<MCP::ServerSetup(std::shared_ptr<ClientName> client)>;
    using Clock = std::function<QDateTime()>;
    using InboxHandler =
        std::function<QCoro::Task<MCP::HTTPResponse>(QString app, QString inbox, MCP::HTTPRequest request)>;

    struct Session {
        std::shared_ptr<MCP::Server> server;
        std::shared_ptr<MCP::StreamableHTTPTransport> transport;
        std::shared_ptr<ClientName> client;
        QDateTime lastUsed; // when a request of this session last arrived
    };

    // A session with no request for longer than this is ended when the next one is made.
    static constexpr qint64 idleSeconds = 3600;

    // Always held by a std::shared_ptr (make it with std::make_shared): requests being
    // answered keep it alive, the listener only refers to it. Without a maker the sessions
    // serve the program's agent tools (MCPTools::makeServer) in `program`, which outlives them.
    MCPServer(MCPConfig config, Program& program);
    MCPServer(MCPConfig config, SetupMaker makeSetup, Clock now = &QDateTime::currentDateTimeUtc);
    ~MCPServer();
    MCPServer(const MCPServer&) = delete;
    MCPServer& operator=(const MCPServer&) = delete;

    // Listens on 127.0.0.1 at the configured port (0: one the system picks); fails with one
    // sentence saying why it can't. A listener that fails later is only logged.
    Result<> start();
    // The port listened on; 0 before start.
    quint16 port() const;
    const MCPConfig& config() const { return m_config; }

    // What answers "/inbox/<app>/<inbox>"; until one is set, the same 404 as an unknown path.
    // Set it before start.
    void setInboxHandler(InboxHandler handler);

    // Every "/mcp" request.
    QCoro::Task<MCP::HTTPResponse> handle(MCP::HTTPRequest request);
    // Ends the session if there is one with this id.
    void endSession(const QString& id);
    const std::map<QString, Session>& sessions() const { return m_sessions; }

private:
    QCoro::Task<MCP::HTTPResponse> newSession(MCP::HTTPRequest request);
    void pruneSessions();
    // The initialize hook of every session's server: the client's description, and the agent
    // that connected last.
    static void recordClient(const JSONObject& info, const JSONObject& capabilities, ClientName& client,
                             const QDateTime& now);

    static QCoro::Task<MCP::HTTPResponse> handleIfAlive(std::weak_ptr<MCPServer> server, MCP::HTTPRequest request);
    static QCoro::Task<MCP::HTTPResponse> inboxIfAlive(std::weak_ptr<MCPServer> server, QString app, QString inbox,
                                                       MCP::HTTPRequest request);

    MCPConfig m_config;
    SetupMaker m_makeSetup;
    Clock m_now;
    InboxHandler m_inbox;
    std::map<QString, Session> m_sessions;
    std::shared_ptr<LoopbackHTTP> m_http;
};
} // namespace merrowby
