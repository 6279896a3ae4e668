#pragma once

// A real socket client for the loopback server tests: it connects to 127.0.0.1, writes raw
// bytes and reads what comes back while the test's event loop runs the server in the same
// thread.

#include "tests/core/async/TestLoop.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QMap>
#include <QTcpSocket>

#include <algorithm>
#include <functional>
#include <memory>

namespace merrowby {

namespace TestHTTP {

// Runs the event loop until `done` holds or the time is up; whether it held. The default bound
// only guards against a hang.
inline bool spinUntil(const std::function<bool()>& done, int timeoutMs = 30000)
{
    TestLoop::ensureApp();
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Lets the event loop run for a while (to show that something does NOT happen).
inline void spinFor(int ms)
{
    spinUntil([] { return false; }, ms);
}

struct Reply {
    bool answered = false; // a status line came back
    int status = 0;
    QMap<QString, QString> headers; // names in lower case
    QByteArray body;

    QString header(const QString& name) const { return headers.value(name.toLower()); }
    bool hasHeader(const QString& name) const { return headers.contains(name.toLower()); }
};

// The first answer in `raw`; `used` is set to the bytes it takes: its head and as many body
// bytes as its Content-Length says, or everything after the head without one.
inline Reply parseReply(const QByteArray& raw, qsizetype* used = nullptr)
{
    Reply reply;
    if (used)
        *used = 0;
    const qsizetype end = raw.indexOf("\r\n\r\n");
    if (end < 0)
        return reply;
    const QList<QByteArray> lines = raw.first(end).split('\n');
    const QList<QByteArray> status = lines.value(0).trimmed().split(' ');
    reply.answered = status.size() >= 2;
    reply.status = status.value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            reply.headers.insert(QString::fromUtf8(line.first(colon)).toLower(),
                                 QString::fromUtf8(line.sliced(colon + 1).trimmed()));
    }
    reply.body = raw.sliced(end + 4);
    if (reply.hasHeader(QStringLiteral("Content-Length")))
        reply.body.truncate(reply.header(QStringLiteral("Content-Length")).toLongLong());
    if (used)
        *used = end + 4 + reply.body.size();
    return reply;
}

// Every answer in `raw`, in order.
inline QList<Reply> parseReplies(QByteArray raw)
{
    QList<Reply> replies;
    while (!raw.isEmpty()) {
        qsizetype used = 0;
        Reply reply = parseReply(raw, &used);
        if (!reply.answered)
            break;
        replies.append(std::move(reply));
        raw.remove(0, used);
    }
    return replies;
}

// How many whole answers `raw` holds, one after the other from its start: each with a
// Content-Length whose body has come (an answer without one ends with its connection).
inline qsizetype wholeReplies(const QByteArray& raw)
{
    const QList<Reply> replies = parseReplies(raw);
    const auto partial = std::find_if(replies.begin(), replies.end(), [](const Reply& reply) {
        return !reply.hasHeader(QStringLiteral("Content-Length"))
               || reply.body.size() != reply.header(QStringLiteral("Content-Length")).toLongLong();
    });
    return partial - replies.begin();
}

// The data of each server-sent event in a stream body, in order.
inline QList<QByteArray> eventData(const QByteArray& body)
{
    QList<QByteArray> data;
    for (const QByteArray& event : body.split('\n')) {
        if (event.startsWith("data: "))
            data.append(event.sliced(6));
    }
    return data;
}

class Connection {
public:
    explicit Connection(quint16 port)
    {
        TestLoop::ensureApp();
        m_socket = std::make_unique<QTcpSocket>();
        QObject::connect(m_socket.get(), &QTcpSocket::readyRead, [this] { m_received += m_socket->readAll(); });
        QObject::connect(m_socket.get(), &QTcpSocket::disconnected, [this] {
            if (m_socket->isOpen())
                m_received += m_socket->readAll();
            m_closed = true;
        });
        m_socket->connectToHost(QHostAddress::LocalHost, port);
        spinUntil([this] { return m_socket->state() == QAbstractSocket::ConnectedState || m_closed; });
    }

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool isConnected() const { return m_socket->state() == QAbstractSocket::ConnectedState; }

    void send(const QByteArray& bytes)
    {
        m_socket->write(bytes);
        m_socket->flush();
    }

    // Until the server closes the connection; whether it did in time.
    bool waitClosed(int timeoutMs = 5000)
    {
        return spinUntil([this] { return m_closed; }, timeoutMs);
    }
    bool waitReceived(const QByteArray& part, int timeoutMs = 5000)
    {
        return spinUntil([&] { return m_received.contains(part); }, timeoutMs);
    }
    // Until a whole answer has come (a kept connection stays open after it) or the server
    // closes the connection; whether either happened in time.
    bool waitReply(int timeoutMs = 5000) { return waitReplies(1, timeoutMs); }
    // Until `count` whole answers have come or the server closes the connection.
    bool waitReplies(qsizetype count, int timeoutMs = 5000)
    {
        return spinUntil([&] { return m_closed || wholeReplies(m_received) >= count; }, timeoutMs);
    }

    void close() { m_socket->abort(); }
    bool closed() const { return m_closed; }
    const QByteArray& received() const { return m_received; }
    Reply reply() const { return parseReply(m_received); }
    QList<Reply> replies() const { return parseReplies(m_received); }
    // Forgets what has come so far, so that reply() reads the next answer.
    void clearReceived() { m_received.clear(); }

private:
    std::unique_ptr<QTcpSocket> m_socket;
    QByteArray m_received;
    bool m_closed = false;
};

// One whole HTTP/1.1 request: "Host: 127.0.0.1" unless the given header lines have a Host of
// their own, the given lines, then Content-Length for the body.
inline QByteArray request(const QByteArray& method, const QByteArray& target,
                          const QList<std::pair<QByteArray, QByteArray>>& headers, const QByteArray& body = {})
{
    QByteArray text = method + ' ' + target + " HTTP/1.1\r\n";
    if (std::none_of(headers.begin(), headers.end(),
                     [](const auto& header) { return header.first.toLower() == "host"; }))
        text += "Host: 127.0.0.1\r\n";
    for (const auto& [name, value] : headers)
        text += name + ": " + value + "\r\n";
    if (!body.isEmpty() || method.toUpper() == "POST")
        text += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return text + "\r\n" + body;
}

// Sends the bytes on a new connection and reads until the whole answer has come or the
// server closes the connection.
inline Reply exchange(quint16 port, const QByteArray& bytes, int timeoutMs = 5000)
{
    Connection connection(port);
    connection.send(bytes);
    connection.waitReply(timeoutMs);
    return connection.reply();
}

} // namespace TestHTTP
} // namespace merrowby
