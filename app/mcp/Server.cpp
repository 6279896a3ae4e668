/*
 * Runs the server side of one MCP session on top of a transport. start() connects a handler that
 * passes each message to receive(); requests are answered through send(), and tool calls run as
 * coroutines that answer when the tool is done. m_calls lists the calls still owed an answer, and
 * taking an entry out settles who deals with it: runCall() to answer, cancelCall() or stop() to
 * cancel. A call that no longer finds its own entry sends nothing. Once stopped, the server
 * neither reads nor sends.
 */
#include "app/mcp/Server.h"

#include <exception>

namespace merrowby {

namespace MCP {

const QStringList& supportedProtocolVersions()
{
    static const QStringList versions{QStringLiteral("2024-11-05"), QStringLiteral("2025-03-26"),
                                      QStringLiteral("2025-06-18"), QStringLiteral("2025-11-25")};
    return versions;
}

QString negotiateProtocolVersion(const QString& requested)
{
    if (supportedProtocolVersions().contains(requested))
        return requested;
    // The list runs from oldest to newest and its last entry is the fallback, so a request for
    // "2024-01-01" is answered with "2025-11-25". A newer version belongs at the end.
    return supportedProtocolVersions().constLast();
}

Server::Server(ServerSetup setup) : m_setup(std::move(setup)) {}

Server::~Server()
{
    stop();
}

Result<> Server::start(std::shared_ptr<Transport> transport, InitializeHook onInitialize)
{
    // A stopped server can't be started again, but a failed connect leaves both flags unset, so
    // start() may then be tried once more.
    if (m_started || m_stopped)
        return failed(QStringLiteral("The session's server has already been started."));
    // The handler holds only a weak pointer, so the transport doesn't keep the server alive. The
    // server must be owned by a shared_ptr; otherwise the pointer is empty and every message is
    // dropped.
    std::weak_ptr<Server> weak = weak_from_this();
    Result<> connected = transport->connect([weak](const JSONRPC::Message& message) {
        if (auto server = weak.lock())
            server->receive(message);
    });
    if (!connected)
        return connected;
    m_started = true;
    m_transport = std::move(transport);
    m_onInitialize = std::move(onInitialize);
    return {};
}

void Server::stop()
{
    // Set before cancelling, so that send() drops whatever a cancelled call might still cause to
    // be sent.
    m_stopped = true;
    // Cancelling may run a tool's own clean-up, which must not find the call still listed.
    const auto calls = std::exchange(m_calls, {});
    for (const auto& [key, call] : calls)
        call.cancel.cancel();
}

void Server::send(const JSONObject& message)
{
    if (!m_stopped && m_transport)
        m_transport->send(message);
}

void Server::receive(const JSONRPC::Message& message)
{
    if (m_stopped)
        return;
    switch (message.kind) {
    case JSONRPC::Kind::request:
        answerRequest(message);
        break;
    case JSONRPC::Kind::notification:
        // notifications/initialized and every other notice need nothing from this server.
        if (message.method == QLatin1String("notifications/cancelled") && message.params)
            if (const JSONValue* id = message.params->member(QStringLiteral("requestId")))
                cancelCall(*id);
        break;
    case JSONRPC::Kind::response:
        // This server asks its client nothing, so there is nothing to match an answer to.
        break;
    }
}

void Server::answerRequest(const JSONRPC::Message& message)
{
    // JSONRPC::read() gives the kind request only to a message with an id, so the optional is
    // filled here.
    const JSONValue id = *message.id;
    // JSONRPC::read() also lets arrays through, but the methods below look their params up by
    // name.
    if (message.params && !message.params->isObject()) {
        send(JSONRPC::errorMessage(id, Error::invalidParams(QStringLiteral("params must be an object"))));
        return;
    }
    const JSONObject params = message.params ? *message.params->objectValue() : JSONObject{};

    if (message.method == QLatin1String("initialize")) {
        const Result<JSONValue> answer = initialize(params);
        send(answer ? JSONRPC::resultMessage(id, *answer)
                    : JSONRPC::errorMessage(id, Error::invalidParams(answer.error())));
    } else if (message.method == QLatin1String("ping")) {
        send(JSONRPC::resultMessage(id, JSONObject{}));
    } else if (message.method == QLatin1String("tools/list")) {
        send(JSONRPC::resultMessage(
            id, JSONObject{{QStringLiteral("tools"), m_setup.listTools ? m_setup.listTools() : JSONArray{}}}));
    } else if (message.method == QLatin1String("tools/call")) {
        startCall(id, params);
    } else {
        send(JSONRPC::errorMessage(id, Error::methodNotFound(message.method)));
    }
}

Result<JSONValue> Server::initialize(const JSONObject& params)
{
    const std::optional<QString> requested = params.value(QStringLiteral("protocolVersion")).stringValue();
    const JSONValue clientInfo = params.value(QStringLiteral("clientInfo"));
    // Both checks come before any change, so a refused initialize leaves the agreed version as it
    // was and doesn't run the hook.
    if (!requested)
        return failed(QStringLiteral("initialize needs a protocolVersion text"));
    if (!clientInfo.isObject())
        return failed(QStringLiteral("initialize needs a clientInfo object"));
    const JSONValue capabilities = params.value(QStringLiteral("capabilities"));

    // The transport learns the version before the hook runs and before the answer is sent.
    m_protocolVersion = negotiateProtocolVersion(*requested);
    if (m_transport)
        m_transport->agreed(*m_protocolVersion);
    if (m_onInitialize)
        m_onInitialize(*clientInfo.objectValue(), capabilities.isObject() ? *capabilities.objectValue() : JSONObject{});

    JSONObject result{
        {QStringLiteral("protocolVersion"), *m_protocolVersion},
        {QStringLiteral("capabilities"),
         JSONValue{{QStringLiteral("tools"), JSONValue{{QStringLiteral("listChanged"), false}}}}},
        {QStringLiteral("serverInfo"),
         JSONValue{{QStringLiteral("name"), m_setup.name}, {QStringLiteral("version"), m_setup.version}}},
    };
    if (!m_setup.instructions.isEmpty())
        result.insert(QStringLiteral("instructions"), m_setup.instructions);
    return JSONValue(std::move(result));
}

void Server::startCall(const JSONValue& id, const JSONObject& params)
{
    const std::optional<QString> name = params.value(QStringLiteral("name")).stringValue();
    if (!name) {
        send(JSONRPC::errorMessage(id, Error::invalidParams(QStringLiteral("tools/call needs a tool name"))));
        return;
    }
    if (!m_setup.callTool) {
        send(JSONRPC::errorMessage(id, Error::internalError(QStringLiteral("this server has no tools"))));
        return;
    }
    // Stays empty when "arguments" is missing, so the tool can tell that from an explicit null.
    std::optional<JSONValue> arguments;
    if (const JSONValue* given = params.find(QStringLiteral("arguments")))
        arguments = *given;

    const QString key = JSONRPC::idKey(id);
    CancelToken cancel;
    // The serial tells apart calls that use the same id. If id 7 runs as serial 1, is cancelled
    // and is sent again as serial 2, the first call's late result finds serial 2 under the key and
    // is dropped.
    const quint64 serial = ++m_nextSerial;
    // Listed before callTool runs, because with a tool that answers at once runCall() looks for
    // this entry before startCall() returns.
    m_calls.insert_or_assign(key, Call{cancel, id, serial});
    // The call runs on by itself; a tool that answers at once is finished before this returns.
    QCoro::Task<void> running = runCall(weak_from_this(), key, serial, m_setup.callTool(*name, arguments, cancel));
}

// Parameters are taken by value because the coroutine can outlive startCall(). The weak pointer
// lets the server go while a tool is still working.
QCoro::Task<void> Server::runCall(std::weak_ptr<Server> server, QString key, quint64 serial,
                                  QCoro::Task<ToolResult> call)
{
    std::optional<ToolResult> result;
    QString failure;
    try {
        result = co_await std::move(call);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("the tool failed");
    }
    // Locked only after the wait; from here the shared pointer keeps the server alive until the
    // answer is sent.
    std::shared_ptr<Server> self = server.lock();
    if (!self)
        co_return;
    const auto it = self->m_calls.find(key);
    if (it == self->m_calls.end() || it->second.serial != serial)
        co_return; // cancelled by the client, or the session ended
    // The id is copied because erase destroys the entry. Unlisting before the send means that a
    // later cancel for this id finds nothing.
    const JSONValue id = it->second.id;
    self->m_calls.erase(it);
    // An exception becomes a JSON-RPC internal error, while a failure the tool reports itself
    // travels as a normal result with isError true.
    if (!result) {
        self->send(JSONRPC::errorMessage(id, Error::internalError(failure)));
        co_return;
    }
    const JSONValue content = JSONValue::array(
        {JSONValue{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), result->text}}});
    self->send(JSONRPC::resultMessage(
        id, JSONValue{{QStringLiteral("content"), content}, {QStringLiteral("isError"), result->isError}}));
}

void Server::cancelCall(const JSONValue& requestId)
{
    // A cancel for an unknown or already answered id is ignored.
    const auto it = m_calls.find(JSONRPC::idKey(requestId));
    if (it == m_calls.end())
        return;
    // The copy outlives the erase. Unlisting comes before cancel(), so if cancelling makes the
    // tool finish at once, runCall() finds no entry and sends no answer.
    const Call call = it->second;
    m_calls.erase(it);
    call.cancel.cancel();
    // The protocol sends no response to a cancelled request; the transport lets its exchange go.
    if (m_transport)
        m_transport->abandon(call.id);
}

} // namespace MCP
} // namespace merrowby
