/*
 * Passes the JSON-RPC messages of HTTP requests to the receiver given to connect(), and brings
 * each response back to the POST that is waiting for it. handlePost() files one Exchange in
 * m_exchanges under the key of every request id it carries, then delivers the messages. The
 * receiver answers through send() or abandon(), both of which end in settle(); that takes the id
 * out, and once no id is left the exchange's stream or waiting coroutine is finished. connect()
 * has to come before the first request, since without a receiver messages are dropped.
 * disconnect() is final: it empties the shared state and later requests are turned away.
 */
#include "app/mcp/StreamableHTTPTransport.h"

#include <QStringList>

namespace merrowby {

namespace MCP {

namespace {

// Both have to stay in lower case, because they are compared with the lower-cased entries of
// mediaTypes().
const QString jsonType = QStringLiteral("application/json");
const QString eventStreamType = QStringLiteral("text/event-stream");

// The media types of an Accept or Content-Type value, without parameters, in lower case.
QStringList mediaTypes(const std::optional<QString>& value)
{
    QStringList types;
    if (!value)
        return types;
    // "Application/JSON; q=0.9, text/event-stream" gives application/json and text/event-stream.
    // Weights are cut off with the other parameters, and wildcards are not expanded, so a caller
    // only finds types that are named in full.
    for (const QString& item : value->split(u','))
        types.append(item.section(u';', 0, 0).trimmed().toLower());
    return types;
}

// Whether a Host value, or an Origin value after its "http://", names this loopback endpoint:
// 127.0.0.1, localhost or [::1], with or without a port. A web page that reaches the port
// through a name of its own (rebound to 127.0.0.1) carries that name instead.
bool isLoopbackAuthority(const QString& authority)
{
    const QString text = authority.toLower();
    // None of the three names is the beginning of another, so after a match the remainder decides
    // and no further name needs trying. "LOCALHOST:8080" leaves ":8080" and passes;
    // "localhost.test" leaves ".test" and fails, which is why a matching beginning alone is not
    // enough.
    for (const QLatin1String host : {QLatin1String("127.0.0.1"), QLatin1String("localhost"), QLatin1String("[::1]")}) {
        if (!text.startsWith(host))
            continue;
        const QStringView rest = QStringView(text).sliced(host.size());
        if (rest.isEmpty())
            return true;
        // A lone character can't be a port: it is either a colon with no digits after it or not a
        // colon at all.
        if (rest.size() == 1 || rest.front() != u':')
            return false;
        for (const QChar c : rest.sliced(1)) {
            if (c < u'0' || c > u'9')
                return false;
        }
        return true;
    }
    return false;
}

// The id that ties a message to a waiting request, or nothing when it isn't a response. A message
// with a method is refused first, since a request of the server's own has an id too, and that id
// must not settle a client's request. An error with a null id answers no particular request and
// also gives nothing.
std::optional<JSONValue> responseId(const JSONObject& message)
{
    if (message.contains(QStringLiteral("method")))
        return std::nullopt;
    if (!message.contains(QStringLiteral("result")) && !message.contains(QStringLiteral("error")))
        return std::nullopt;
    if (const JSONValue* id = message.find(QStringLiteral("id")); id && !id->isNull())
        return *id;
    return std::nullopt;
}

} // namespace

// The blank line at the end is what completes the event for the client. The message goes into a
// single data line, so it must not contain a raw line break.
QByteArray eventBytes(const QByteArray& message)
{
    return QByteArrayLiteral("event: message\ndata: ") + message + QByteArrayLiteral("\n\n");
}

StreamableHTTPTransport::StreamableHTTPTransport(std::function<QString()> sessionIdGenerator)
    : m_sessionIdGenerator(std::move(sessionIdGenerator))
{}

// A request that is still being handled holds the transport itself, so what can be left open here
// is streams, whose readers would otherwise wait for events that can't come.
StreamableHTTPTransport::~StreamableHTTPTransport()
{
    disconnect();
}

// A transport takes one receiver in its life: m_connected is never cleared, and after disconnect()
// the first check refuses as well.
Result<> StreamableHTTPTransport::connect(std::function<void(const JSONRPC::Message&)> receive)
{
    if (m_terminated)
        return failed(QStringLiteral("The session has already ended."));
    if (m_connected)
        return failed(QStringLiteral("The session's transport is already in use."));
    m_connected = true;
    m_receive = std::move(receive);
    return {};
}

Headers StreamableHTTPTransport::sessionHeaders() const
{
    Headers headers;
    if (m_sessionId)
        headers.insert(QString::fromLatin1(sessionHeader), *m_sessionId);
    return headers;
}

HTTPResponse StreamableHTTPTransport::error(int status, Error error, Headers extra) const
{
    return HTTPResponse::makeError(status, std::move(error), m_sessionId, std::move(extra));
}

QCoro::Task<HTTPResponse> StreamableHTTPTransport::handleRequest(HTTPRequest request)
{
    // handlePost() may be suspended for as long as a tool call runs, and the other owners may let
    // go of the transport meanwhile. This needs the transport to be held by a std::shared_ptr,
    // else shared_from_this() throws.
    const std::shared_ptr<StreamableHTTPTransport> keep = shared_from_this();
    if (m_terminated)
        co_return error(404, Error::invalidRequest(QStringLiteral("Not Found: Session has been terminated")));
    const QString method = request.method.toUpper();
    if (method == QLatin1String("POST"))
        co_return co_await handlePost(std::move(request));
    if (method == QLatin1String("GET"))
        co_return handleGet(request);
    if (method == QLatin1String("DELETE"))
        co_return handleDelete(request);
    co_return error(405, Error::invalidRequest(QStringLiteral("Method Not Allowed")),
                    Headers{{QStringLiteral("Allow"), QStringLiteral("GET, POST, DELETE")}});
}

// Returns the refusal, or nothing when the request may go on. With `initialization` true it stops
// before the protocol version and session checks. handlePost() uses that for its first pass, when
// the body is still unread and it can't know whether initialize is inside, and calls again with
// false for everything else.
std::optional<HTTPResponse> StreamableHTTPTransport::validate(const HTTPRequest& request, const QString& method,
                                                              bool initialization) const
{
    // Host and origin first: a web page that found the port learns nothing else.
    const std::optional<QString> host = request.header(QStringLiteral("Host"));
    if (host && !isLoopbackAuthority(*host))
        return error(421, Error::invalidRequest(QStringLiteral("Misdirected Request: Host header not allowed")));
    static const QString httpScheme = QStringLiteral("http://");
    const std::optional<QString> origin = request.header(QStringLiteral("Origin"));
    if (origin
        && !(origin->startsWith(httpScheme, Qt::CaseInsensitive)
             && isLoopbackAuthority(origin->sliced(httpScheme.size()))))
        return error(403, Error::invalidRequest(QStringLiteral("Forbidden: Origin not allowed")));

    const QStringList accepted = mediaTypes(request.header(QStringLiteral("Accept")));
    if (method == QLatin1String("POST") && !accepted.contains(jsonType) && !accepted.contains(eventStreamType))
        return error(406, Error::invalidRequest(QStringLiteral(
                              "Not Acceptable: Client must accept application/json or text/event-stream")));
    if (method == QLatin1String("GET") && !accepted.contains(eventStreamType))
        return error(406,
                     Error::invalidRequest(QStringLiteral("Not Acceptable: Client must accept text/event-stream")));

    if (method == QLatin1String("POST")) {
        const QStringList contentType = mediaTypes(request.header(QStringLiteral("Content-Type")));
        // Exactly one type is required, so a missing header, which gives an empty list, is refused
        // here too. "application/json; charset=utf-8" passes, its parameter being cut off.
        if (contentType.size() != 1 || contentType.constFirst() != jsonType)
            return error(415, Error::invalidRequest(
                                  QStringLiteral("Unsupported Media Type: Content-Type must be application/json")));
    }
    if (initialization)
        return std::nullopt;

    // Without the header the client is taken to speak the version it negotiated.
    if (const std::optional<QString> version = request.header(QString::fromLatin1(protocolVersionHeader));
        version && !supportedProtocolVersions().contains(*version))
        return error(
            400, Error::invalidRequest(QStringLiteral("Bad Request: Unsupported protocol version: %1. Supported: %2")
                                           .arg(*version, supportedProtocolVersions().join(QStringLiteral(", ")))));

    if (!m_sessionId)
        return error(400, Error::invalidRequest(QStringLiteral("Bad Request: Session not initialized")));
    const std::optional<QString> given = request.header(QString::fromLatin1(sessionHeader));
    if (!given)
        return error(400, Error::invalidRequest(
                              QStringLiteral("Bad Request: Missing %1 header").arg(QLatin1String(sessionHeader))));
    if (*given != *m_sessionId)
        return error(404, Error::invalidRequest(QStringLiteral("Not Found: Invalid or expired session ID")));
    return std::nullopt;
}

// Nothing is delivered until every check has passed for the whole body, so a refused batch has had
// none of its messages acted on.
QCoro::Task<HTTPResponse> StreamableHTTPTransport::handlePost(HTTPRequest request)
{
    // The accepted types and content type come first: they don't depend on the body.
    if (auto refused = validate(request, QStringLiteral("POST"), true))
        co_return *refused;

    JSONParseError parseError;
    const std::optional<JSONValue> body = JSONValue::parse(request.body, &parseError);
    if (!body)
        co_return error(400, Error::parseError(parseError.message));
    releaseAfterAnswer(*body);

    // A single message is treated as a list of one, but `batch` is remembered: a batch holding one
    // request still has to be answered with an array.
    const bool batch = body->isArray();
    const JSONArray items = batch ? *body->arrayValue() : JSONArray{*body};
    if (items.empty())
        co_return error(400, Error::invalidRequest(QStringLiteral("Bad Request: the batch is empty")));
    if (qsizetype(items.size()) > maxBatchMessages)
        co_return error(400,
                        Error::invalidRequest(
                            QStringLiteral("Bad Request: a batch holds at most %1 messages").arg(maxBatchMessages)));
    std::vector<JSONRPC::Message> messages;
    bool initialization = false;
    for (const JSONValue& item : items) {
        std::optional<JSONRPC::Message> message = JSONRPC::read(item);
        if (!message)
            co_return error(400, Error::invalidRequest(QStringLiteral("Bad Request: not a JSON-RPC 2.0 message")));
        initialization = initialization
                         || (message->kind == JSONRPC::Kind::request && message->method == QLatin1String("initialize"));
        messages.push_back(std::move(*message));
    }

    if (initialization) {
        if (batch)
            co_return error(400,
                            Error::invalidRequest(QStringLiteral("Bad Request: initialize must be sent on its own")));
        if (m_sessionId)
            co_return error(400, Error::invalidRequest(QStringLiteral("Bad Request: Session already initialized")));
    } else if (auto refused = validate(request, QStringLiteral("POST"), false)) {
        co_return *refused;
    } else if (batch) {
        // The version the request says it speaks, else the one agreed (dates compare as text).
        const QString version =
            request.header(QString::fromLatin1(protocolVersionHeader)).value_or(m_protocolVersion.value_or(QString()));
        // Year, month and day have fixed widths, so text order is date order: "2025-03-26" sorts
        // before "2025-06-18" and keeps its batches, while "2025-06-18" itself is refused.
        if (version >= QLatin1String(firstVersionWithoutBatches))
            co_return error(
                400, Error::invalidRequest(QStringLiteral("Bad Request: protocol version %1 has no batches; send one "
                                                          "message per request")
                                               .arg(version)));
    }

    // Each request is answered on the exchange that brought it, so an id may wait only once.
    std::set<QString> keys;
    for (const JSONRPC::Message& message : messages) {
        if (message.kind != JSONRPC::Kind::request)
            continue;
        const QString key = JSONRPC::idKey(*message.id);
        // The first test finds an id still waiting from an earlier POST, the second one repeated
        // within this batch. Either would leave two requests under one key, and settle() could
        // reach only one of them.
        if (m_exchanges.contains(key) || !keys.insert(key).second)
            co_return error(
                400, Error::invalidRequest(QStringLiteral("Bad Request: request id %1 is already in use").arg(key)));
    }

    // Made only now, so an initialize refused above leaves the session open for another try. From
    // here on a second initialize is refused, whatever the answer to this one turns out to be.
    if (initialization)
        m_sessionId = m_sessionIdGenerator();

    // Only notifications and responses came, so there is nothing to wait for and no exchange is
    // made.
    if (keys.empty()) {
        for (const JSONRPC::Message& message : messages)
            deliver(message);
        co_return HTTPResponse::accepted(sessionHeaders());
    }

    auto exchange = std::make_shared<Exchange>();
    exchange->waiting = keys;
    exchange->batch = batch;
    // Filed before delivery, because the receiver may call send() from within deliver(), and
    // settle() drops an answer whose key it doesn't find.
    for (const QString& key : keys)
        m_exchanges.insert_or_assign(key, exchange);

    for (const JSONRPC::Message& message : messages)
        deliver(message);

    // Answers that came at once go back as one JSON body to a client that takes both: a
    // stream would only wrap them in event framing, which the client then has to take apart.
    // What is still running is answered as events as it finishes.
    const QStringList accepted = mediaTypes(request.header(QStringLiteral("Accept")));
    // A ping answered during delivery leaves nothing waiting, so a client that accepts both types
    // gets JSON; a tool call still running gets a stream. A client that accepts only events gets a
    // stream in either case.
    if (accepted.contains(eventStreamType) && (!exchange->waiting.empty() || !accepted.contains(jsonType))) {
        exchange->stream = std::make_shared<ByteStream>();
        // Moves over what settle() collected while there was no stream. From now on settle()
        // pushes straight to the stream, so events keep the order in which the answers came.
        for (const QByteArray& answer : std::exchange(exchange->answers, {}))
            exchange->stream->push(eventBytes(answer));
        // With no id left, settle() won't touch this exchange again, so the stream has to be ended
        // here.
        if (exchange->waiting.empty())
            exchange->stream->finish();
        Headers headers = sessionHeaders();
        headers.insert(QStringLiteral("Content-Type"), eventStreamType);
        co_return HTTPResponse::makeStream(exchange->stream, headers);
    }

    // When every answer came during delivery, settle() has already fired `done`, so this wait
    // relies on an earlier firing still counting.
    co_await exchange->done;
    // settle() fires only once `waiting` is empty. Ids still in it mean that disconnect() did the
    // waking, which leaves them there on purpose for this test.
    if (!exchange->waiting.empty())
        co_return error(404, Error::invalidRequest(QStringLiteral("Not Found: Session has been terminated")));
    if (exchange->answers.empty())
        co_return HTTPResponse::accepted(sessionHeaders()); // every request was cancelled
    Headers headers = sessionHeaders();
    headers.insert(QStringLiteral("Content-Type"), jsonType);
    const QList<QByteArray> answers = std::exchange(exchange->answers, {});
    // The answers are already encoded, so a batch is put together as text: two answers a and b
    // become [a,b]. Without a batch there was one request, hence exactly one answer here.
    co_return HTTPResponse::makeData(batch ? '[' + answers.join(',') + ']' : answers.front(), headers);
}

HTTPResponse StreamableHTTPTransport::handleGet(const HTTPRequest& request)
{
    if (auto refused = validate(request, QStringLiteral("GET"), false))
        return *refused;
    if (m_idleStream)
        return error(409,
                     Error::invalidRequest(QStringLiteral("Conflict: Only one SSE stream is allowed per session")));

    auto stream = std::make_shared<ByteStream>();
    // The transport owns the stream and the stream owns this callback, so strong references would
    // form a cycle that keeps both alive. The comparison makes sure that an old stream closing
    // late doesn't clear a newer one.
    std::weak_ptr<StreamableHTTPTransport> weak = weak_from_this();
    std::weak_ptr<ByteStream> weakStream = stream;
    // When the client goes away it may open a new one.
    stream->onClosed([weak, weakStream] {
        if (auto self = weak.lock(); self && self->m_idleStream == weakStream.lock())
            self->m_idleStream.reset();
    });
    m_idleStream = stream;
    Headers headers = sessionHeaders();
    headers.insert(QStringLiteral("Content-Type"), eventStreamType);
    return HTTPResponse::makeStream(stream, headers);
}

HTTPResponse StreamableHTTPTransport::handleDelete(const HTTPRequest& request)
{
    if (auto refused = validate(request, QStringLiteral("DELETE"), false))
        return *refused;
    Headers headers = sessionHeaders();
    disconnect();
    return HTTPResponse::ok(headers);
}

void StreamableHTTPTransport::disconnect()
{
    if (m_terminated)
        return;
    // The flag is set and the map emptied before anything is ended, so a send() or abandon() that
    // arrives during the loop below finds nothing to do.
    m_terminated = true;
    m_receive = nullptr;
    // A batch of three requests has its one exchange in the map under three keys; the set makes
    // sure it is ended once.
    std::set<std::shared_ptr<Exchange>> open;
    for (const auto& [key, exchange] : std::exchange(m_exchanges, {}))
        open.insert(exchange);
    for (const std::shared_ptr<Exchange>& exchange : open) {
        if (exchange->stream)
            exchange->stream->finish();
        else
            exchange->done.fire();
    }
    if (auto idle = std::exchange(m_idleStream, nullptr))
        idle->finish();
}

void StreamableHTTPTransport::deliver(const JSONRPC::Message& message)
{
    if (m_receive)
        m_receive(message);
}

void StreamableHTTPTransport::send(const JSONObject& message)
{
    if (m_terminated)
        return;
    if (const std::optional<JSONValue> id = responseId(message)) {
        settle(JSONRPC::idKey(*id), message);
        return;
    }
    // A message of the server's own goes to the idle stream; without one it has nowhere to go.
    if (m_idleStream)
        m_idleStream->push(eventBytes(JSONValue(message).encoded()));
}

void StreamableHTTPTransport::abandon(const JSONValue& requestId)
{
    settle(JSONRPC::idKey(requestId), std::nullopt);
}

// Closes one request, with its response or, for a cancelled one, with nothing. Whichever of send()
// and abandon() comes first takes the key out, and a later call for the same request returns at
// the lookup.
void StreamableHTTPTransport::settle(const QString& key, const std::optional<JSONObject>& answer)
{
    const auto it = m_exchanges.find(key);
    if (it == m_exchanges.end())
        return;
    // Copied before the erase, since the map may hold the last reference once handlePost() has
    // returned its stream.
    const std::shared_ptr<Exchange> exchange = it->second;
    m_exchanges.erase(it);
    exchange->waiting.erase(key);
    if (answer) {
        QByteArray encoded = JSONValue(*answer).encoded();
        // With 10 MB already counted, a 7 MB answer would make 17 and is replaced by a short error
        // under the same id, so the client can still match it to its request. Only the size of the
        // error is then added, which leaves room for a later 5 MB answer.
        if (exchange->bytes + encoded.size() > maxAnswerBytes)
            encoded = JSONValue(JSONRPC::errorMessage(
                                    answer->value(QStringLiteral("id")),
                                    Error::internalError(QStringLiteral("the answer would pass %1 MB; ask for less "
                                                                        "at a time")
                                                             .arg(maxAnswerBytes / (1024 * 1024)))))
                          .encoded();
        exchange->bytes += encoded.size();
        if (exchange->stream)
            exchange->stream->push(eventBytes(encoded));
        else
            exchange->answers.push_back(std::move(encoded));
    }
    if (!exchange->waiting.empty())
        return;
    if (exchange->stream)
        exchange->stream->finish();
    else
        exchange->done.fire();
}

} // namespace MCP
} // namespace merrowby
