/*
 * Carries an answer from its producer to the code that writes it out, with header access that
 * ignores letter case. A ByteStream buffers chunks until consume() attaches the writer, then hands
 * them straight on; finish() and close() both end it, and whichever comes first turns the other
 * into a no-op. An HTTPResponse is filled by its factories, and its status, headers and body are
 * then derived from its kind.
 */
#include "app/mcp/HTTP.h"

#include <QCoreApplication>

namespace merrowby {

namespace MCP {

std::optional<QString> findHeader(const Headers& headers, const QString& name)
{
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    }
    return std::nullopt;
}

void setHeader(Headers& headers, const QString& name, const QString& value)
{
    // The map's keys are case-sensitive, so insert alone would keep "content-type" beside
    // "Content-Type".
    headers.removeIf([&](const Headers::iterator& it) { return it.key().compare(name, Qt::CaseInsensitive) == 0; });
    headers.insert(name, value);
}

void ByteStream::push(const QByteArray& chunk)
{
    if (m_ended)
        return;
    if (m_onChunk)
        m_onChunk(chunk);
    else
        m_waiting.append(chunk);
}

void ByteStream::finish()
{
    if (m_ended)
        return;
    // Set before the callback runs, so a push(), finish() or close() made from inside it does
    // nothing.
    m_ended = true;
    m_onClosed = nullptr;
    // m_waiting is left alone: with no writer attached yet, a later consume() delivers its chunks
    // and then the end.
    if (auto onEnd = std::exchange(m_onEnd, nullptr))
        onEnd();
}

void ByteStream::onClosed(std::function<void()> callback)
{
    m_onClosed = std::move(callback);
}

void ByteStream::consume(std::function<void(const QByteArray&)> onChunk, std::function<void()> onEnd)
{
    // Chunks pushed before now go out first, which keeps the bytes in order.
    for (const QByteArray& chunk : std::exchange(m_waiting, {}))
        onChunk(chunk);
    // The stream ended before this writer attached, when there was no onEnd to run, so the end is
    // reported here and no callback is kept.
    if (m_ended) {
        onEnd();
        return;
    }
    m_onChunk = std::move(onChunk);
    m_onEnd = std::move(onEnd);
}

void ByteStream::close()
{
    if (m_ended)
        return;
    m_ended = true;
    // Unsent chunks are dropped and onEnd is discarded without running; only the producer's
    // callback hears of the end.
    m_waiting.clear();
    m_onChunk = nullptr;
    m_onEnd = nullptr;
    if (auto onClosed = std::exchange(m_onClosed, nullptr))
        onClosed();
}

void releaseAfterAnswer(JSONValue value)
{
    // The empty lambda owns the value, which is freed when the event loop destroys the queued
    // call.
    if (QCoreApplication* application = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            application, [kept = std::move(value)] {}, Qt::QueuedConnection);
}

HTTPResponse HTTPResponse::accepted(Headers headers)
{
    HTTPResponse response;
    response.kind = Kind::accepted;
    response.headers = std::move(headers);
    return response;
}

HTTPResponse HTTPResponse::ok(Headers headers)
{
    HTTPResponse response;
    response.kind = Kind::ok;
    response.headers = std::move(headers);
    return response;
}

HTTPResponse HTTPResponse::makeData(QByteArray bytes, Headers headers)
{
    HTTPResponse response;
    response.kind = Kind::data;
    response.data = std::move(bytes);
    response.headers = std::move(headers);
    return response;
}

HTTPResponse HTTPResponse::makeStream(std::shared_ptr<ByteStream> stream, Headers headers)
{
    HTTPResponse response;
    response.kind = Kind::stream;
    response.stream = std::move(stream);
    response.headers = std::move(headers);
    return response;
}

HTTPResponse HTTPResponse::makeError(int status, Error error, std::optional<QString> sessionId, Headers extraHeaders)
{
    HTTPResponse response;
    response.kind = Kind::error;
    response.errorStatus = status;
    response.error = std::move(error);
    response.sessionId = std::move(sessionId);
    response.headers = std::move(extraHeaders);
    return response;
}

int HTTPResponse::status() const
{
    switch (kind) {
    case Kind::accepted:
        return 202;
    case Kind::ok:
    case Kind::data:
    case Kind::stream:
        return 200;
    case Kind::error:
        return errorStatus;
    }
    return 200;
}

Headers HTTPResponse::allHeaders() const
{
    if (kind != Kind::error)
        return headers;
    Headers all;
    all.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    if (sessionId)
        all.insert(QString::fromLatin1(sessionHeader), *sessionId);
    // Extra headers go in last through setHeader(), so a given "content-type" replaces the JSON
    // default instead of standing beside it.
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        setHeader(all, it.key(), it.value());
    return all;
}

QByteArray HTTPResponse::body() const
{
    switch (kind) {
    case Kind::data:
        return data;
    case Kind::error:
        return JSONValue(JSONObject{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                                    {QStringLiteral("error"), JSONValue(error.json())},
                                    {QStringLiteral("id"), nullptr}})
            .encoded();
    // A stream's bytes travel through `stream`, so its body is empty here, like that of accepted
    // and ok.
    default:
        return {};
    }
}

} // namespace MCP
} // namespace merrowby
