#pragma once

// The HTTP request and response records that the loopback server reads and writes and the MCP
// transport takes and gives, so a request for the MCP endpoint passes through unchanged.

#include "app/mcp/JSONRPC.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace merrowby {

namespace MCP {

// Header names keep the letter case they were written in; look-ups ignore it.
using Headers = QMap<QString, QString>;

std::optional<QString> findHeader(const Headers& headers, const QString& name);
// Puts a header in, replacing every header of the same name in any letter case.
void setHeader(Headers& headers, const QString& name, const QString& value);

struct HTTPRequest {
    QString method; // as received
    Headers headers;
    QByteArray body; // the loopback server always fills it, possibly with zero bytes
    QString path;

    std::optional<QString> header(const QString& name) const { return findHeader(headers, name); }
};

// The body of a stream answer: byte chunks that the producer pushes and the HTTP writer sends
// as they come. Chunks pushed before the writer attaches wait in the stream. Either side may
// end it: the producer when it is done, the writer when the peer has gone.
class ByteStream {
public:
    // Producer side. Both do nothing once the stream has ended.
    void push(const QByteArray& chunk);
    void finish();
    // Called once when the writer ends the stream (the peer went away) before the producer did.
    void onClosed(std::function<void()> callback);

    // Writer side: takes the waiting chunks at once and every later one; `onEnd` runs once,
    // when the producer finishes (at once if it already has).
    void consume(std::function<void(const QByteArray&)> onChunk, std::function<void()> onEnd);
    void close();

    bool hasEnded() const { return m_ended; }

private:
    QList<QByteArray> m_waiting;
    std::function<void(const QByteArray&)> m_onChunk;
    std::function<void()> m_onEnd;
    std::function<void()> m_onClosed;
    bool m_ended = false;
};

struct HTTPResponse {
    enum class Kind { accepted, ok, data, stream, error };

    Kind kind = Kind::ok;
    // For the error kind: the extra headers only.
    Headers headers;
    QByteArray data;
    std::shared_ptr<ByteStream> stream;
    // The error kind.
    int errorStatus = 0;
    Error error;
    std::optional<QString> sessionId;

    static HTTPResponse accepted(Headers headers = {});
    static HTTPResponse ok(Headers headers = {});
    static HTTPResponse makeData(QByteArray bytes, Headers headers = {});
    static HTTPResponse makeStream(std::shared_ptr<ByteStream> stream, Headers headers = {});
    static HTTPResponse makeError(int status, Error error, std::optional<QString> sessionId = {},
                                  Headers extraHeaders = {});

    // 202 accepted, 200 ok, data and stream, the error's own status.
    int status() const;
    // For the error kind: "Content-Type" "application/json", "MCP-Session-Id" when there is a
    // session id, and the extra headers.
    Headers allHeaders() const;
    // For the error kind: the compact {"jsonrpc": "2.0", "error": {code, message}, "id": null}.
    QByteArray body() const;
};

// Keeps a large value of a request (its parsed body, a document read from it) until the event
// loop's next turn. An answer ready at once is written before that turn comes, so the client has
// it while the value is freed, which for a large document takes longer than the write. Without
// an application object the value goes at once.
void releaseAfterAnswer(JSONValue value);

inline constexpr char sessionHeader[] = "MCP-Session-Id";
inline constexpr char protocolVersionHeader[] = "MCP-Protocol-Version";

} // namespace MCP
} // namespace merrowby
