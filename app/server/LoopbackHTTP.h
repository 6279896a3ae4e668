#pragma once

// The program's own minimal HTTP/1.1 server on one port of 127.0.0.1: it reads a request, hands
// it to an asynchronous route and writes the route's answer back, whole or as a stream. A
// connection is kept for the next request after a whole answer (HTTP/1.1 persistent
// connections, requests answered in the order they came); a stream, a "Connection: close", a
// body not sent by its length, a refused request or the last request a connection may carry
// ends it. The main endpoint (MCP, proof, inbox) and each inbox port listener run one each.

#include "app/mcp/HTTP.h"
#include "core/base/Result.h"
#include "core/messaging/Loopback.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTcpServer;

namespace merrowby {

struct LoopbackLimits {
    // A request must have arrived whole this long after its connection was accepted, or, on a
    // kept connection, after its first byte came; after that the connection is closed without
    // an answer. This alone ends a connection whose request is arriving, however slowly.
    static constexpr int defaultRequestDeadlineMs = 30'000;
    // A connection being read (a new one included) on which no byte has come for this long has
    // stalled: when every slot is taken, it gives its slot up to a new connection. Until then
    // it keeps its request deadline.
    static constexpr int defaultReadIdleMs = 10'000;
    // A kept connection on which no byte of a next request has come for this long is closed.
    // Answers tell the client (Keep-Alive: timeout), so that it stops using it first.
    static constexpr int defaultIdleMs = 5'000;
    // A kept connection gives its slot up to a new one only once it has waited this long: a
    // client sends its next request on it right after an answer, and closing it then would
    // lose that request.
    static constexpr int defaultIdleGraceMs = 1'000;
    // Requests answered on one connection; the answer to the last one closes it.
    static constexpr int defaultRequestsPerConnection = 100;
    // Connections accepted at once per listener, kept ones waiting for a next request
    // included. A connection whose answer has become an event stream no longer counts: an
    // agent keeps one open for as long as its session lasts. When every slot is taken, a new
    // connection takes the slot of one that has nothing to lose: answered and closed on its
    // side, kept without a next request past the grace time once its answer has all gone out,
    // or stalled; never one whose request is arriving or being answered. The answered and kept
    // ones are closed without a reset, so their answers still arrive.
    static constexpr int defaultMaxConnections = 64;
    // Connections beyond those, when no slot can be freed, that are read only to be answered
    // 503 with Retry-After: each may send a head of at most `LoopbackHTTP::busyHeadBytes`
    // within this long. More still wait in the system's queue.
    static constexpr int defaultBusyConnections = 64;
    static constexpr int defaultBusyReadMs = 2'000;
    // After an answer that ends its connection, how long what the peer still sends is read and
    // dropped, waiting for it to close first, so that closing can't reset the answer away.
    static constexpr int defaultLingerMs = 2'000;

    int requestDeadlineMs = defaultRequestDeadlineMs;
    int readIdleMs = defaultReadIdleMs;
    int idleMs = defaultIdleMs;
    int idleGraceMs = defaultIdleGraceMs;
    int requestsPerConnection = defaultRequestsPerConnection;
    int maxConnections = defaultMaxConnections;
    int busyConnections = defaultBusyConnections;
    int busyReadMs = defaultBusyReadMs;
    int lingerMs = defaultLingerMs;
    // Answer only programs run by this same user: a connection whose peer socket belongs to
    // another user (or whose owner can't be told) gets 403 and is closed unread.
    bool sameUserOnly = false;
};

class LoopbackHTTP : public std::enable_shared_from_this<LoopbackHTTP> {
public:
    using Route = std::function<QCoro::Task<MCP::HTTPResponse>(QString path, MCP::HTTPRequest request)>;
    // The 503 for a connection that finds no slot, in the owner's answer form, given the path
    // of its head (empty when the head didn't come whole); the server adds Retry-After.
    using Busy = std::function<MCP::HTTPResponse(const QString& path)>;

    // The buffer of one connection, head and body together, never grows past this.
    static constexpr qsizetype maxRequestBytes = Loopback::maxRequestBytes;
    // Bytes taken from a connection at a time.
    static constexpr qsizetype receiveBytes = 65'536;
    // The most of a head read from a connection that finds no slot.
    static constexpr qsizetype busyHeadBytes = receiveBytes;
    // Connections the system completes and holds for the listener while it takes no more: a
    // burst of clients waits there rather than having its connection attempts dropped and
    // tried again seconds later.
    static constexpr int listenBacklog = 1024;

    // Always held by a std::shared_ptr: a request being answered keeps the server alive, while
    // connections still being read only refer to it.
    LoopbackHTTP(quint16 port, Route route, std::function<void(const QString& error)> failed = {},
                 std::function<void()> ready = {}, LoopbackLimits limits = {}, Busy busy = {});
    ~LoopbackHTTP();
    LoopbackHTTP(const LoopbackHTTP&) = delete;
    LoopbackHTTP& operator=(const LoopbackHTTP&) = delete;

    // Starts listening on 127.0.0.1; fails with the listener's error text when it can't (then
    // `ready` is not called). A listener that fails later reports through `failed`.
    Result<> start();
    // Stops listening at once: the port is free for another listener even while requests
    // already accepted are still being answered. Kept connections waiting for a next request
    // close now, the others after their answer.
    void stop();
    // The port listened on (the one chosen by the system when 0 was asked for); 0 before start.
    quint16 port() const;
    // Connections counted against the limit right now.
    int openConnections() const { return m_open; }
    // Connections over the limit being read to be answered 503, or closing after it.
    int busyConnections() const { return m_busy; }
    // Whether the last start failed because something else holds the port.
    bool portTaken() const { return m_portTaken; }

    // Reading a request from what a connection has received so far.
    enum class ParseState {
        incomplete,     // wait for more
        unusableLength, // the head is complete and its content length is unusable or given twice apart
        badRequestLine, // the head is complete and its request line has no target
        complete,
    };
    struct Parsed {
        ParseState state = ParseState::incomplete;
        QString path;
        MCP::HTTPRequest request;
        // Whether the connection may carry a next request after this one: an HTTP/1.1 request
        // line, no "close" among the Connection options, and no Transfer-Encoding (a body
        // that isn't read by its length would be taken for the next request).
        bool keepAlive = false;
    };
    static Parsed parse(const QByteArray& buffer);
    // The head alone, once its end (the offset of the blank line) is known: the state is
    // complete when the head is usable; the request's body is left empty.
    struct Head {
        ParseState state = ParseState::complete;
        qsizetype bodyStart = 0;
        qsizetype length = 0;
        Parsed parsed;
    };
    static Head parseHead(const QByteArray& buffer, qsizetype end);
    // The status line and header lines of an answer, with the blank line after them.
    static QByteArray head(int status, const MCP::Headers& headers);

    struct Connection;

private:
    void acceptPending();
    // Closes a counted connection that has nothing to lose (closing after its answer, kept
    // without a next request, stalled past the read time-out), the one waiting longest among
    // the first kind there is; false when there is none. Only a stalled one is reset.
    bool freeASlot();
    void connectionReleased(bool busy);
    // Answers a connection that found no slot 503, from what its head says.
    void answerBusy(const std::shared_ptr<Connection>& connection);
    void receive(const std::shared_ptr<Connection>& connection);
    // Takes a request from what the connection holds, once it is whole, or ends the connection:
    // false while it waits for more bytes.
    bool takeRequest(const std::shared_ptr<Connection>& connection);
    // Whether answers may still keep their connection for a next request.
    bool keepsConnections() const;

    static QCoro::Task<void> respond(std::shared_ptr<LoopbackHTTP> server, std::shared_ptr<Connection> connection,
                                     QString path, MCP::HTTPRequest request);

    quint16 m_port;
    Route m_route;
    std::function<void(const QString&)> m_failed;
    std::function<void()> m_ready;
    LoopbackLimits m_limits;
    Busy m_busyAnswer;
    std::unique_ptr<QTcpServer> m_listener;
    // Every connection not yet closed, so that stopping can close the kept ones.
    std::vector<std::weak_ptr<Connection>> m_connections;
    int m_open = 0;
    int m_busy = 0;
    bool m_accepting = false;
    bool m_acceptQueued = false;
    bool m_portTaken = false;
};

// Whether the request carries "Authorization: Bearer <token>" with exactly this token (the
// header name in any letter case, the scheme word exactly so). The token bytes are compared in
// full whatever they hold, so the time taken does not tell how much of a guess was right.
bool hasBearerToken(const MCP::HTTPRequest& request, const QString& token);

// The user that owns the other end of a TCP connection over 127.0.0.1 (the kernel's socket
// table, asked over sock_diag); none when it can't be told.
std::optional<uint> loopbackPeerUser(quint32 peerAddress, quint16 peerPort, quint32 localAddress, quint16 localPort);
} // namespace merrowby
