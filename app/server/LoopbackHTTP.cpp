#include "app/server/LoopbackHTTP.h"

#include "core/network/ConstantTime.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QPointer>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>

namespace merrowby {

namespace {

const QByteArray headEnd = QByteArrayLiteral("\r\n\r\n");

// A decimal integer with an optional sign, as a content length: none when it is anything else
// or lies outside 0 to the request limit.
std::optional<qsizetype> contentLength(const QString& text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    if (i == text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return std::nullopt;
        value = value * 10 + (text[i].unicode() - u'0');
        if (value > LoopbackHTTP::maxRequestBytes)
            return std::nullopt;
    }
    if (negative && value != 0)
        return std::nullopt;
    return qsizetype(value);
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 202:
        return "Accepted";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 406:
        return "Not Acceptable";
    case 409:
        return "Conflict";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 415:
        return "Unsupported Media Type";
    case 421:
        return "Misdirected Request";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return status < 400 ? "OK" : status < 500 ? "Bad Request" : "Internal Server Error";
    }
}

} // namespace

// One accepted connection: read until a request is whole, answered, then read again for the
// next request when the answer keeps it, else closed once the peer has had the answer.
struct LoopbackHTTP::Connection : std::enable_shared_from_this<Connection> {
    QPointer<QTcpSocket> socket;
    // The request deadline, the busy read time, the idle time-out and the linger time; a child
    // of the socket.
    QPointer<QTimer> timer;
    // Since the request being read began (the connection, or a kept one's next first byte).
    QElapsedTimer requestClock;
    // When bytes were last read from the socket.
    QElapsedTimer lastRead;
    // When a byte last came, or the connection last became ready for one: a connection being
    // read without a byte for the read time-out has stalled.
    QElapsedTimer lastByte;
    std::weak_ptr<LoopbackHTTP> server;
    // Received and not yet taken as a request: the start of the next request, and any bytes
    // a client sent after it before its answer came.
    QByteArray buffer;
    // The head is read once, when its end arrives; until then `searched` bytes hold no end.
    std::optional<Head> parsedHead;
    qsizetype searched = 0;
    std::shared_ptr<MCP::ByteStream> stream;
    bool reading = true;
    // Kept after an answer, with no byte of a next request yet.
    bool idle = false;
    // Whether the request being answered lets the connection carry another.
    bool keepAlive = false;
    // Accepted when no slot could be freed: read only to be answered 503, unless a slot is free
    // by the time its head is whole.
    bool busy = false;
    // Answered for good: the write side is shut once the answer is out, and what still comes
    // is dropped until the peer closes.
    bool draining = false;
    // The whole answer has gone out and the write side is shut.
    bool shut = false;
    qsizetype drained = 0;
    // How long the answer's end may take to go out once the connection closes.
    int closingMs = LoopbackLimits::defaultLingerMs;
    int answered = 0;
    bool counted = true;
    bool closed = false;

    // Stops counting against the listener's limit, letting a waiting connection in.
    void release()
    {
        if (!std::exchange(counted, false))
            return;
        if (std::shared_ptr<LoopbackHTTP> owner = server.lock())
            owner->connectionReleased(busy);
    }

    // Ends the connection now, without a reset: closing a socket that holds unread bytes resets
    // it, and a reset throws away what the system still holds of the answer, unsent, so what the
    // peer sent is read and dropped first. What of the answer hasn't reached the system yet goes
    // out first, within the linger time. A peer sending more than a request may hold is cut off.
    void close()
    {
        if (!end() || !socket)
            return;
        if (!dropUnread()) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        QTcpSocket* closing = socket;
        QObject::connect(closing, &QTcpSocket::disconnected, closing, &QObject::deleteLater);
        closing->disconnectFromHost();
        if (closing->state() == QAbstractSocket::UnconnectedState) {
            closing->deleteLater();
            return;
        }
        QTimer::singleShot(closingMs, closing, [closing] {
            closing->abort();
            closing->deleteLater();
        });
    }

    // Cuts the connection off, resetting it: only for one whose request never came whole, which
    // has no answer to lose.
    void abort()
    {
        if (!end() || !socket)
            return;
        socket->abort();
        socket->deleteLater();
    }

    // The connection's part of ending: false when it had ended already.
    bool end()
    {
        if (std::exchange(closed, true))
            return false;
        reading = false;
        draining = false;
        buffer.clear();
        release();
        if (std::shared_ptr<MCP::ByteStream> open = std::exchange(stream, nullptr))
            open->close();
        return true;
    }

    // Reads and drops what the peer sent that nobody has read, what the system holds included;
    // false when that is more than a request may hold.
    bool dropUnread()
    {
        if (!dropBuffered())
            return false;
        const int fd = int(socket->socketDescriptor());
        char scrap[16384];
        while (fd >= 0) {
            const ssize_t count = ::recv(fd, scrap, sizeof scrap, MSG_DONTWAIT);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                break;
            drained += count;
            if (drained > maxRequestBytes)
                return false;
        }
        return true;
    }

    // Bytes the peer has sent that nobody has read yet, the system's included: a connection
    // holding some isn't idle or stalled, its events just haven't been handled.
    qint64 unread() const
    {
        if (!socket)
            return 0;
        int waiting = 0;
        if (socket->socketDescriptor() >= 0)
            ::ioctl(int(socket->socketDescriptor()), FIONREAD, &waiting);
        return socket->bytesAvailable() + waiting;
    }

    // Reading a request: it must be whole by its deadline (for a busy connection, its head by
    // the busy read time). A stalled connection stays until then unless its slot is wanted.
    void armReading(const LoopbackLimits& limits)
    {
        lastByte.start();
        if (timer)
            timer->start(int(
                std::max<qint64>((busy ? limits.busyReadMs : limits.requestDeadlineMs) - requestClock.elapsed(), 0)));
    }

    // Takes no more bytes as requests, for now or for good.
    void stopReading()
    {
        reading = false;
        idle = false;
        if (timer)
            timer->stop();
    }

    // Refuses what was read with an answer, and reads nothing more.
    void refuse(int status, const QString& text)
    {
        refuse(MCP::HTTPResponse::makeError(status, MCP::Error::invalidRequest(text)));
    }
    void refuse(const MCP::HTTPResponse& response)
    {
        stopReading();
        buffer.clear();
        parsedHead.reset();
        keepAlive = false;
        answer(response);
    }

    // The timer ran out: what it was set for decides.
    void expire()
    {
        if (closed)
            return;
        if (draining) {
            close();
            return;
        }
        if (!reading)
            return;
        const std::shared_ptr<LoopbackHTTP> owner = server.lock();
        if (!owner) {
            idle ? close() : abort();
            return;
        }
        if (unread() > 0) {
            // Bytes that came meanwhile are taken first: a request that has arrived whole is
            // answered whatever the clock says.
            const bool wasIdle = idle;
            const bool wasBusy = busy;
            owner->receive(shared_from_this());
            if (!reading || closed)
                return;
            // A kept connection whose next request has begun, or a busy one that got a slot,
            // now has the request deadline.
            if ((wasIdle && !idle) || (wasBusy && !busy))
                return;
        }
        // Kept past its idle time, or a request not whole by its deadline.
        if (busy)
            owner->answerBusy(shared_from_this());
        else if (idle)
            close();
        else
            abort();
    }

    void answer(const MCP::HTTPResponse& response)
    {
        if (closed || !socket) {
            if (response.stream)
                response.stream->close();
            return;
        }
        const bool isStream = response.kind == MCP::HTTPResponse::Kind::stream && response.stream;
        const std::shared_ptr<LoopbackHTTP> owner = server.lock();
        ++answered;
        const bool keep = keepAlive && !isStream && !busy && owner && owner->keepsConnections()
                          && answered < owner->m_limits.requestsPerConnection;

        MCP::Headers headers = response.allHeaders();
        MCP::setHeader(headers, QStringLiteral("Connection"),
                       keep ? QStringLiteral("keep-alive") : QStringLiteral("close"));
        if (keep)
            MCP::setHeader(headers, QStringLiteral("Keep-Alive"),
                           QStringLiteral("timeout=%1").arg(std::max(1, owner->m_limits.idleMs / 1000)));

        if (isStream) {
            MCP::setHeader(headers, QStringLiteral("Cache-Control"), QStringLiteral("no-cache"));
            socket->write(head(200, headers));
            socket->flush();
            release();
            stream = response.stream;
            std::weak_ptr<Connection> weak = weak_from_this();
            stream->consume(
                [weak](const QByteArray& chunk) {
                    if (auto self = weak.lock(); self && !self->closed && self->socket) {
                        self->socket->write(chunk);
                        self->socket->flush();
                    }
                },
                [weak] {
                    if (auto self = weak.lock(); self && !self->closed && self->socket) {
                        self->stream.reset();
                        self->socket->disconnectFromHost();
                    }
                });
            return;
        }

        const QByteArray body = response.body();
        MCP::setHeader(headers, QStringLiteral("Content-Length"), QString::number(body.size()));
        socket->write(head(response.status(), headers) + body);
        // Out now rather than on the event loop's next turn, so the client has its answer while
        // this request's values are still being freed.
        socket->flush();
        if (!keep) {
            linger(owner ? owner->m_limits.lingerMs : 0);
            return;
        }

        // Ready for the next request, which may have come already.
        reading = true;
        idle = buffer.isEmpty();
        if (idle) {
            lastByte.start();
            if (timer)
                timer->start(owner->m_limits.idleMs);
        } else {
            // The next request's deadline counts from its first byte, which came before this
            // answer (taking the request set its clock).
            armReading(owner->m_limits);
        }
        // Waiting for bytes again, this connection may now give its slot to one that waits.
        if (owner->m_open >= owner->m_limits.maxConnections && owner->m_listener
            && owner->m_listener->hasPendingConnections()) {
            std::weak_ptr<LoopbackHTTP> listener = owner;
            QMetaObject::invokeMethod(
                owner->m_listener.get(),
                [listener] {
                    if (std::shared_ptr<LoopbackHTTP> self = listener.lock())
                        self->acceptPending();
                },
                Qt::QueuedConnection);
        }
        if (!buffer.isEmpty() || socket->bytesAvailable() > 0) {
            // On the next turn: an answer given at once must not read the next request inside
            // this one's call.
            std::weak_ptr<Connection> weak = weak_from_this();
            QMetaObject::invokeMethod(
                socket,
                [weak] {
                    if (auto self = weak.lock(); self && self->reading) {
                        if (std::shared_ptr<LoopbackHTTP> listener = self->server.lock())
                            listener->receive(self);
                        else
                            self->close();
                    }
                },
                Qt::QueuedConnection);
        }
    }

    // Ends the connection after its last answer. Closing while unread bytes wait would reset
    // the connection, and a reset can take the answer with it before the peer has read it: so
    // the write side is shut once the answer is out, and whatever still comes is read and
    // dropped until the peer closes or the linger time after that is over.
    void linger(int lingerMs)
    {
        stopReading();
        draining = true;
        buffer.clear();
        parsedHead.reset();
        drain();
        if (closed || !socket)
            return;
        if (socket->bytesToWrite() == 0) {
            shutWrite(lingerMs);
            return;
        }
        std::weak_ptr<Connection> weak = weak_from_this();
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [weak, lingerMs] {
            if (auto self = weak.lock(); self && self->draining && self->socket && self->socket->bytesToWrite() == 0)
                self->shutWrite(lingerMs);
        });
    }

    // The answer is out: the peer is told nothing more comes, and has the linger time to close.
    void shutWrite(int lingerMs)
    {
        if (std::exchange(shut, true))
            return;
        if (socket && socket->socketDescriptor() >= 0)
            ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
        lastByte.start();
        if (timer)
            timer->start(lingerMs);
    }

    // Drops what has come after the last answer; a peer that keeps sending is cut off.
    void drain()
    {
        if (!dropBuffered())
            abort();
    }

    // Drops what the socket has read; false once more has come than a request may hold.
    bool dropBuffered()
    {
        while (socket && socket->bytesAvailable() > 0) {
            drained += socket->read(receiveBytes).size();
            if (drained > maxRequestBytes)
                return false;
        }
        return true;
    }
};

LoopbackHTTP::LoopbackHTTP(quint16 port, Route route, std::function<void(const QString&)> failed,
                           std::function<void()> ready, LoopbackLimits limits, Busy busy)
    : m_port(port),
      m_route(std::move(route)),
      m_failed(std::move(failed)),
      m_ready(std::move(ready)),
      m_limits(limits),
      m_busyAnswer(std::move(busy))
{}

LoopbackHTTP::~LoopbackHTTP()
{
    stop();
}

Result<> LoopbackHTTP::start()
{
    if (m_listener)
        return failed(QStringLiteral("The listener has already been started."));
    m_portTaken = false;
    m_listener = std::make_unique<QTcpServer>();
    // Connections not taken yet wait in the system's queue, not in ours.
    m_listener->setMaxPendingConnections(1);
    m_listener->setListenBacklogSize(listenBacklog);
    std::weak_ptr<LoopbackHTTP> weak = weak_from_this();
    QObject::connect(m_listener.get(), &QTcpServer::newConnection, m_listener.get(), [weak] {
        if (auto self = weak.lock())
            self->acceptPending();
    });
    QObject::connect(m_listener.get(), &QTcpServer::acceptError, m_listener.get(), [weak] {
        if (auto self = weak.lock(); self && self->m_failed)
            self->m_failed(self->m_listener->errorString());
    });
    if (!m_listener->listen(QHostAddress::LocalHost, m_port)) {
        m_portTaken = m_listener->serverError() == QAbstractSocket::AddressInUseError;
        const QString error = m_portTaken ? QStringLiteral("another program already listens on port %1").arg(m_port)
                                          : m_listener->errorString();
        m_listener.reset();
        return failed(error);
    }
    if (m_ready)
        m_ready();
    return {};
}

void LoopbackHTTP::stop()
{
    // Closed, not destroyed: this may run inside one of the listener's own signals.
    if (m_listener)
        m_listener->close();
    // A kept connection would otherwise go on taking requests the listener no longer serves;
    // one whose next request has already come is answered first, and closes after it.
    for (const std::weak_ptr<Connection>& weak : std::exchange(m_connections, {}))
        if (std::shared_ptr<Connection> connection = weak.lock();
            connection && connection->idle && connection->unread() == 0)
            connection->close();
}

bool LoopbackHTTP::keepsConnections() const
{
    // Stopping closes the listener for good: start() refuses a second time.
    return m_listener && m_listener->isListening();
}

quint16 LoopbackHTTP::port() const
{
    return m_listener ? m_listener->serverPort() : 0;
}

void LoopbackHTTP::acceptPending()
{
    // Closing a connection to free its slot comes back here; the loop below takes its place.
    if (std::exchange(m_accepting, true))
        return;
    const auto done = qScopeGuard([this] { m_accepting = false; });
    while (m_listener && m_listener->hasPendingConnections()) {
        const bool busy = m_open >= m_limits.maxConnections && !freeASlot();
        if (busy && m_busy >= m_limits.busyConnections)
            break;
        QTcpSocket* socket = m_listener->nextPendingConnection();
        if (!socket)
            break;
        // The connection outlives the listener when an answer is still being written.
        socket->setParent(nullptr);
        socket->setReadBufferSize(receiveBytes);
        // Answers go out whole at once; waiting to fill a segment only delays the last one.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        ++(busy ? m_busy : m_open);

        auto connection = std::make_shared<Connection>();
        connection->socket = socket;
        connection->server = weak_from_this();
        connection->busy = busy;
        connection->closingMs = m_limits.lingerMs;
        std::erase_if(m_connections, [](const std::weak_ptr<Connection>& weak) {
            const std::shared_ptr<Connection> open = weak.lock();
            return !open || open->closed;
        });
        m_connections.push_back(connection);

        auto* timer = new QTimer(socket);
        timer->setSingleShot(true);
        // A coarse timer may fire a twentieth early: a deadline is never cut short.
        timer->setTimerType(Qt::PreciseTimer);
        connection->timer = timer;
        QObject::connect(timer, &QTimer::timeout, socket, [connection] { connection->expire(); });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [connection] {
            if (connection->draining) {
                connection->drain();
                return;
            }
            if (!connection->reading)
                return;
            if (std::shared_ptr<LoopbackHTTP> owner = connection->server.lock())
                owner->receive(connection);
            else
                connection->close();
        });
        // The peer went away: before its request was whole, while it waited, mid-stream, or
        // after it had its last answer.
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [connection] { connection->close(); });
        connection->requestClock.start();
        connection->armReading(m_limits);

        // The peer's socket stays the same for every request the connection carries: its owner
        // is asked once.
        if (m_limits.sameUserOnly
            && loopbackPeerUser(socket->peerAddress().toIPv4Address(), socket->peerPort(),
                                socket->localAddress().toIPv4Address(), socket->localPort())
                   != uint(::getuid())) {
            connection->refuse(403, QStringLiteral("Only programs of this user can post here"));
            continue;
        }

        if (socket->bytesAvailable() > 0)
            receive(connection);
    }
}

bool LoopbackHTTP::freeASlot()
{
    // The first kind there is gives way: closing after its answer, then kept for a next request
    // that hasn't begun, then stalled past the read time-out. A kept connection that has just
    // been answered is passed over: its client may be sending its next request on it.
    std::shared_ptr<Connection> chosen;
    int chosenRank = 0;
    for (const std::weak_ptr<Connection>& weak : m_connections) {
        const std::shared_ptr<Connection> connection = weak.lock();
        if (!connection || connection->closed || !connection->counted || connection->busy)
            continue;
        int rank = 0;
        if (connection->draining && connection->shut)
            rank = 1;
        else if (connection->reading && connection->idle && connection->lastByte.elapsed() >= m_limits.idleGraceMs
                 && connection->socket && connection->socket->bytesToWrite() == 0)
            rank = 2;
        else if (connection->reading && connection->lastByte.elapsed() >= m_limits.readIdleMs)
            rank = 3;
        else
            continue;
        if (chosen
            && (rank > chosenRank
                || (rank == chosenRank && connection->lastByte.elapsed() <= chosen->lastByte.elapsed())))
            continue;
        // Bytes already here mean a request has begun; they just haven't been read yet.
        if (rank > 1 && connection->unread() > 0)
            continue;
        chosen = connection;
        chosenRank = rank;
    }
    if (!chosen)
        return false;
    // Answered or kept, it closes without a reset; only a stalled request is cut off.
    if (chosenRank == 3)
        chosen->abort();
    else
        chosen->close();
    return true;
}

void LoopbackHTTP::connectionReleased(bool busy)
{
    --(busy ? m_busy : m_open);
    // On the next turn: this may run inside a connection's own handling, which must end before
    // another takes its place.
    if (std::exchange(m_acceptQueued, true) || !m_listener)
        return;
    std::weak_ptr<LoopbackHTTP> weak = weak_from_this();
    QMetaObject::invokeMethod(
        m_listener.get(),
        [weak] {
            if (std::shared_ptr<LoopbackHTTP> self = weak.lock()) {
                self->m_acceptQueued = false;
                self->acceptPending();
            }
        },
        Qt::QueuedConnection);
}

void LoopbackHTTP::answerBusy(const std::shared_ptr<Connection>& connection)
{
    const QString path = connection->parsedHead ? connection->parsedHead->parsed.path : QString();
    MCP::HTTPResponse response =
        m_busyAnswer ? m_busyAnswer(path)
                     : MCP::HTTPResponse::makeError(503, MCP::Error::internalError(Loopback::busySentence()));
    MCP::setHeader(response.headers, QStringLiteral("Retry-After"), QStringLiteral("1"));
    connection->refuse(response);
}

void LoopbackHTTP::receive(const std::shared_ptr<Connection>& connection)
{
    QTcpSocket* socket = connection->socket;
    while (connection->reading && socket) {
        if (!connection->buffer.isEmpty() && takeRequest(connection))
            return;
        if (socket->bytesAvailable() <= 0)
            return;
        if (std::exchange(connection->idle, false))
            connection->requestClock.start();
        connection->buffer += socket->read(receiveBytes);
        connection->lastRead.start();
        connection->armReading(m_limits);
    }
}

bool LoopbackHTTP::takeRequest(const std::shared_ptr<Connection>& connection)
{
    QByteArray& buffer = connection->buffer;
    if (!connection->parsedHead) {
        // Only the new bytes (and the three before them) can complete the blank line.
        const qsizetype end = buffer.indexOf(headEnd, std::max<qsizetype>(0, connection->searched - 3));
        connection->searched = buffer.size();
        if (end >= 0) {
            connection->parsedHead = parseHead(buffer, end);
        } else {
            if (connection->busy && buffer.size() >= busyHeadBytes) {
                answerBusy(connection);
                return true;
            }
            if (buffer.size() > maxRequestBytes) {
                connection->abort();
                return true;
            }
            return false;
        }
    }
    const Head& head = *connection->parsedHead;
    if (head.state == ParseState::badRequestLine) {
        connection->refuse(400, QStringLiteral("the request line needs a method and a target"));
        return true;
    }
    // Head and body together may not pass the limit: known as soon as the head is read.
    if (head.state == ParseState::unusableLength || head.bodyStart + head.length > maxRequestBytes) {
        connection->abort();
        return true;
    }
    if (connection->busy) {
        // A slot that came free meanwhile serves it after all; otherwise it is told to come back.
        if (m_open >= m_limits.maxConnections && !freeASlot()) {
            answerBusy(connection);
            return true;
        }
        connection->busy = false;
        ++m_open;
        connectionReleased(true);
        connection->armReading(m_limits);
    }
    const qsizetype requestEnd = head.bodyStart + head.length;
    if (buffer.size() < requestEnd)
        return false;

    Parsed parsed = std::move(connection->parsedHead->parsed);
    parsed.request.body = buffer.mid(head.bodyStart, head.length);
    connection->parsedHead.reset();
    connection->searched = 0;
    if (requestEnd == buffer.size()) {
        buffer.clear();
    } else {
        // The next request has begun: it came with the read that completed this one.
        buffer.remove(0, requestEnd);
        connection->requestClock = connection->lastRead;
    }
    connection->keepAlive = parsed.keepAlive;
    connection->stopReading();
    QCoro::Task<void> answering =
        respond(shared_from_this(), connection, std::move(parsed.path), std::move(parsed.request));
    return true;
}

QCoro::Task<void> LoopbackHTTP::respond(std::shared_ptr<LoopbackHTTP> server, std::shared_ptr<Connection> connection,
                                        QString path, MCP::HTTPRequest request)
{
    MCP::HTTPResponse response;
    try {
        response = co_await server->m_route(std::move(path), std::move(request));
    } catch (const std::exception& e) {
        response = MCP::HTTPResponse::makeError(500, MCP::Error::internalError(QString::fromUtf8(e.what())));
    } catch (...) {
        response = MCP::HTTPResponse::makeError(500, MCP::Error::internalError(QStringLiteral("the request failed")));
    }
    connection->answer(response);
}

LoopbackHTTP::Parsed LoopbackHTTP::parse(const QByteArray& buffer)
{
    const qsizetype end = buffer.indexOf(headEnd);
    if (end < 0)
        return {};
    Head head = parseHead(buffer, end);
    if (head.state != ParseState::complete)
        return {head.state, {}, {}};
    if (buffer.size() - head.bodyStart < head.length)
        return {};
    head.parsed.request.body = buffer.mid(head.bodyStart, head.length);
    return std::move(head.parsed);
}

LoopbackHTTP::Head LoopbackHTTP::parseHead(const QByteArray& buffer, qsizetype end)
{
    Head head;
    const QStringList lines = QString::fromUtf8(buffer.first(end)).split(QStringLiteral("\r\n"));
    std::optional<QString> lengthText;
    MCP::Headers headers;
    bool closeAsked = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(u':');
        if (colon < 0)
            continue;
        const QString name = lines[i].first(colon).trimmed();
        const QString value = lines[i].sliced(colon + 1).trimmed();
        headers.insert(name, value);
        if (name.compare(QLatin1String("connection"), Qt::CaseInsensitive) == 0) {
            for (const QStringView option : QStringView(value).split(u','))
                if (option.trimmed().compare(QLatin1String("close"), Qt::CaseInsensitive) == 0)
                    closeAsked = true;
            continue;
        }
        if (name.compare(QLatin1String("transfer-encoding"), Qt::CaseInsensitive) == 0) {
            closeAsked = true;
            continue;
        }
        if (name.compare(QLatin1String("content-length"), Qt::CaseInsensitive) != 0)
            continue;
        // Two lengths that disagree leave the body's end in doubt: the request is refused
        // rather than read by one of them.
        if (lengthText && *lengthText != value) {
            head.state = ParseState::unusableLength;
            return head;
        }
        lengthText = value;
    }
    const std::optional<qsizetype> length = contentLength(lengthText.value_or(QStringLiteral("0")));
    if (!length) {
        head.state = ParseState::unusableLength;
        return head;
    }

    const QStringList pieces = lines.constFirst().split(u' ', Qt::SkipEmptyParts);
    if (pieces.size() < 2) {
        head.state = ParseState::badRequestLine;
        return head;
    }
    head.bodyStart = end + headEnd.size();
    head.length = *length;
    head.parsed.state = ParseState::complete;
    head.parsed.keepAlive = !closeAsked && pieces.size() >= 3 && pieces[2] == QLatin1String("HTTP/1.1");
    head.parsed.request.method = pieces[0];
    head.parsed.request.headers = std::move(headers);
    const QStringList targetPieces = pieces[1].split(u'?', Qt::SkipEmptyParts);
    head.parsed.path = targetPieces.isEmpty() ? QString() : targetPieces.constFirst();
    head.parsed.request.path = head.parsed.path;
    return head;
}

QByteArray LoopbackHTTP::head(int status, const MCP::Headers& headers)
{
    QByteArray text = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        text += it.key().toUtf8() + ": " + it.value().toUtf8() + "\r\n";
    return text + "\r\n";
}

std::optional<uint> loopbackPeerUser(quint32 peerAddress, quint16 peerPort, quint32 localAddress, quint16 localPort)
{
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0)
        return std::nullopt;
    // The kernel answers while the request is sent; the time-out only guards against a surprise.
    const timeval wait{0, 200'000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);

    // One exact look-up: the socket whose own end is the peer's address and port and whose
    // other end is ours.
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.request.sdiag_family = AF_INET;
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0u;
    message.request.id.idiag_sport = htons(peerPort);
    message.request.id.idiag_dport = htons(localPort);
    message.request.id.idiag_src[0] = htonl(peerAddress);
    message.request.id.idiag_dst[0] = htonl(localAddress);
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;

    std::optional<uint> user;
    if (::sendto(fd, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel)
        == ssize_t(sizeof message)) {
        alignas(nlmsghdr) char buffer[8192];
        int length = int(::recv(fd, buffer, sizeof buffer, 0));
        for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); length > 0 && NLMSG_OK(header, unsigned(length));
             header = NLMSG_NEXT(header, length)) {
            if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY)
                break;
            const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
            if (found->id.idiag_sport == htons(peerPort) && found->id.idiag_dport == htons(localPort)) {
                user = found->idiag_uid;
                break;
            }
        }
    }
    ::close(fd);
    return user;
}

bool hasBearerToken(const MCP::HTTPRequest& request, const QString& token)
{
    const std::optional<QString> value = request.header(QStringLiteral("Authorization"));
    static const QString scheme = QStringLiteral("Bearer ");
    if (!value || !value->startsWith(scheme))
        return false;
    return ConstantTime::equal(value->sliced(scheme.size()).toUtf8(), token.toUtf8());
}
} // namespace merrowby
