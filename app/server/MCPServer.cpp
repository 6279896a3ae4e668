/*
 * Runs the MCP endpoint and its sessions. Starting binds the listener and gives it routes that
 * reach back through weak pointers, so a request that comes after the server is gone still gets an
 * answer. A request must carry the token; it then goes to the session its header names, or opens
 * one if it is an initialize POST. The session map is shared by coroutines, so an entry may vanish
 * during any wait and is found again by id afterwards.
 */
#include "app/server/MCPServer.h"

#include "app/agent/MCPTools.h"
#include "app/mcp/AgentActivity.h"
#include "app/server/Logging.h"
#include "app/server/LoopbackRoute_p.h"
#include "core/messaging/Loopback.h"
#include "core/messaging/LoopbackProof.h"

#include <QUuid>
#include <QtGlobal>

namespace merrowby {

namespace {

// A body that doesn't parse, or a JSON array with initialize inside it, doesn't count.
bool isInitializePost(const MCP::HTTPRequest& request)
{
    if (request.method.toUpper() != QLatin1String("POST"))
        return false;
    const std::optional<JSONValue> body = JSONValue::parse(request.body);
    return body && body->isObject() && (*body)[QStringLiteral("method")].stringValue() == QStringLiteral("initialize");
}

MCP::HTTPResponse invalidRequest(int status, const QString& text)
{
    return MCP::HTTPResponse::makeError(status, MCP::Error::invalidRequest(text));
}

// A request that finds every slot taken: the MCP endpoint's error form, or the inbox route's.
MCP::HTTPResponse busyAnswer(const QString& path)
{
    // An empty path, given when the head didn't come whole, has no pieces and so gets the MCP
    // form.
    const QStringList pieces = path.split(u'/', Qt::SkipEmptyParts);
    if (pieces.size() == 3 && pieces[0] == QLatin1String("inbox"))
        return MCP::HTTPResponse::makeError(503, MCP::Error::invalidRequest(Loopback::busySentence()));
    return MCP::HTTPResponse::makeError(503, MCP::Error::internalError(Loopback::busySentence()));
}

QCoro::Task<MCP::HTTPResponse> notFound(QString, QString, MCP::HTTPRequest)
{
    co_return notFoundResponse();
}

} // namespace

// The lambda holds a reference to the program and runs for each new session, so the program must
// outlive this server.
MCPServer::MCPServer(MCPConfig config, Program& program)
    : MCPServer(std::move(config), [&program](std::shared_ptr<ClientName> client) {
          return MCPTools::makeServer(program, std::move(client));
      })
{}

MCPServer::MCPServer(MCPConfig config, SetupMaker makeSetup, Clock now)
    : m_config(std::move(config)),
      m_makeSetup(std::move(makeSetup)),
      m_now(std::move(now)),
      m_inbox(&notFound)
{}

MCPServer::~MCPServer()
{
    // The map is emptied before the loop, so whatever these calls set off can't change the map
    // being walked.
    for (auto& [id, session] : std::exchange(m_sessions, {})) {
        session.server->stop();
        session.transport->disconnect();
    }
}

void MCPServer::setInboxHandler(InboxHandler handler)
{
    // An empty handler puts the 404 one back, so m_inbox stays callable.
    m_inbox = handler ? std::move(handler) : InboxHandler(&notFound);
}

quint16 MCPServer::port() const
{
    return m_http ? m_http->port() : 0;
}

Result<> MCPServer::start()
{
    if (m_http)
        return failed(QStringLiteral("The MCP server is already listening on port %1.").arg(m_http->port()));
    // Checked before the cast to quint16 below, which would turn 65536 into 0 and let the system
    // pick a port.
    if (m_config.port < 0 || m_config.port > 65535)
        return failed(QStringLiteral("Merrowby can't listen on port %1: config.json needs a port from 0 to 65535.")
                          .arg(m_config.port));

    // This server owns the listener, which owns the routes: a shared pointer here would be a cycle
    // that keeps both alive. A std::shared_ptr must already own this server, or the weak pointer
    // is empty and "/mcp" answers 503.
    std::weak_ptr<MCPServer> weak = weak_from_this();
    const QString token = m_config.token;
    LoopbackRoutes routes;
    routes.mcp = [weak](MCP::HTTPRequest request) { return handleIfAlive(weak, std::move(request)); };
    routes.proof = [token](const QString& nonce) -> std::optional<QString> {
        if (!LoopbackProof::isNonce(nonce))
            return std::nullopt;
        return LoopbackProof::proof(token, nonce);
    };
    routes.inbox = [weak](QString app, QString inbox, MCP::HTTPRequest request) {
        return inboxIfAlive(weak, std::move(app), std::move(inbox), std::move(request));
    };

    auto http = std::make_shared<LoopbackHTTP>(
        quint16(m_config.port),
        [routes](QString path, MCP::HTTPRequest request) {
            return routeLoopbackRequest(std::move(path), std::move(request), routes);
        },
        [](const QString& error) { qCWarning(lcMCP, "Merrowby MCP: listener failed: %s", qPrintable(error)); },
        std::function<void()>(), LoopbackLimits(), busyAnswer);
    if (const Result<> listening = http->start(); !listening)
        return failed(QStringLiteral("Merrowby couldn't listen on 127.0.0.1 port %1: %2.")
                          .arg(m_config.port)
                          .arg(listening.error()));
    // Stored only on success, so after a failed start port() stays 0 and start() can be called
    // again.
    m_http = std::move(http);
    return {};
}

QCoro::Task<MCP::HTTPResponse> MCPServer::handleIfAlive(std::weak_ptr<MCPServer> server, MCP::HTTPRequest request)
{
    // Held in the coroutine frame, so the server lives through each wait inside handle(), which
    // uses its members afterwards.
    std::shared_ptr<MCPServer> self = server.lock();
    if (!self)
        co_return MCP::HTTPResponse::makeError(503, MCP::Error::internalError(QStringLiteral("Merrowby is quitting")));
    co_return co_await self->handle(std::move(request));
}

QCoro::Task<MCP::HTTPResponse> MCPServer::inboxIfAlive(std::weak_ptr<MCPServer> server, QString app, QString inbox,
                                                       MCP::HTTPRequest request)
{
    std::shared_ptr<MCPServer> self = server.lock();
    if (!self)
        co_return notFoundResponse();
    // A copy, because setInboxHandler() may replace m_inbox during the wait, and a coroutine
    // lambda's captures live in the handler object.
    const InboxHandler handler = self->m_inbox;
    co_return co_await handler(std::move(app), std::move(inbox), std::move(request));
}

QCoro::Task<MCP::HTTPResponse> MCPServer::handle(MCP::HTTPRequest request)
{
    if (!hasBearerToken(request, m_config.token))
        co_return invalidRequest(
            401, QStringLiteral("Unauthorized: use the merrowby-mcp bridge, which sends the token from config.json"));
    // Bodies are read by their length only: a chunked one would arrive empty and be answered as
    // something else.
    if (request.header(QStringLiteral("Transfer-Encoding")))
        co_return invalidRequest(411, QStringLiteral("Send the body with a Content-Length"));

    const QString method = request.method.toUpper();
    const std::optional<QString> given = request.header(QString::fromLatin1(MCP::sessionHeader));
    if (given) {
        if (const auto it = m_sessions.find(*given); it != m_sessions.end()) {
            it->second.lastUsed = m_now();
            // The session may end while this request waits; the transport is kept until it answers.
            const std::shared_ptr<MCP::StreamableHTTPTransport> transport = it->second.transport;
            const QString id = *given;
            MCP::HTTPResponse response = co_await transport->handleRequest(std::move(request));
            // Ended by id, as the iterator may be stale after the wait; if the session is already
            // gone, this does nothing.
            if (method == QLatin1String("DELETE"))
                endSession(id);
            co_return response;
        }
    }

    // Reached with an unknown session id too, so a client whose session was pruned can initialize
    // again while still sending the old id. Other requests get 404 with a stale id and 400 with
    // none.
    if (isInitializePost(request))
        co_return co_await newSession(std::move(request));
    if (given)
        co_return invalidRequest(404, QStringLiteral("Not Found: session expired; reconnect"));
    co_return invalidRequest(400,
                             QStringLiteral("Bad Request: missing %1 header").arg(QLatin1String(MCP::sessionHeader)));
}

QCoro::Task<MCP::HTTPResponse> MCPServer::newSession(MCP::HTTPRequest request)
{
    // Clearing idle sessions here keeps those of clients that never sent DELETE from piling up as
    // new ones open.
    pruneSessions();

    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The id is chosen here, before the transport sees the initialize request.
    auto transport = std::make_shared<MCP::StreamableHTTPTransport>([id] { return id; });
    // One object shared by the setup, the callback that fills it in and the session entry; the
    // setup is made before the client's info is known.
    auto client = std::make_shared<ClientName>();
    auto server = std::make_shared<MCP::Server>(m_makeSetup(client));
    // The callback captures the client and a copy of the clock but not this, so it doesn't depend
    // on the MCPServer being alive.
    const Result<> started =
        server->start(transport, [client, now = m_now](const JSONObject& info, const JSONObject& capabilities) {
            recordClient(info, capabilities, *client, now());
        });
    if (!started)
        co_return MCP::HTTPResponse::makeError(
            500, MCP::Error::internalError(QStringLiteral("Couldn't start the session: ") + started.error()));

    // Stored before the wait, so a request that already carries the new id finds its session; an
    // error answer takes it out again.
    m_sessions.insert_or_assign(id, Session{server, transport, client, m_now()});
    MCP::HTTPResponse response = co_await transport->handleRequest(std::move(request));
    if (response.kind == MCP::HTTPResponse::Kind::error)
        endSession(id);
    co_return response;
}

void MCPServer::endSession(const QString& id)
{
    const auto it = m_sessions.find(id);
    if (it == m_sessions.end())
        return;
    // The copy keeps the server and transport alive once the entry is erased. Erasing first means
    // that a nested call for the same id finds nothing and returns.
    const Session session = it->second;
    m_sessions.erase(it);
    session.server->stop();
    session.transport->disconnect();
}

void MCPServer::pruneSessions()
{
    const QDateTime now = m_now();
    // Ids are collected first because endSession() erases from the map, which would invalidate the
    // iterator of the loop. A session idle for exactly idleSeconds is kept.
    QStringList idle;
    for (const auto& [id, session] : m_sessions)
        if (session.lastUsed.msecsTo(now) > idleSeconds * 1000)
            idle.append(id);
    for (const QString& id : idle)
        endSession(id);
}

void MCPServer::recordClient(const JSONObject& info, const JSONObject& /*capabilities*/, ClientName& client,
                             const QDateTime& now)
{
    client.setInfo(info);
    // The welcome window shows that an agent got through.
    AgentActivity::shared().connected(client.display(), now);
}
} // namespace merrowby
