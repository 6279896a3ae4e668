#include "tools/merrowby-mcp/LoopbackExchange.h"

#include "core/messaging/Loopback.h"

#include <QHostAddress>
#include <QNetworkProxy>

#include <algorithm>

namespace merrowby {

namespace {

bool sameName(QByteArrayView a, QByteArrayView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QByteArray trimmed(QByteArrayView text)
{
    return text.trimmed().toByteArray();
}

} // namespace

LoopbackExchange::LoopbackExchange(quint16 port, const QByteArray& method, const QByteArray& path,
                                   const Headers& headers, const QByteArray& body, Limits limits)
    : m_socket(std::make_unique<QTcpSocket>())
{
    m_request = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
    for (const auto& [name, value] : headers)
        m_request += name + ": " + value + "\r\n";
    m_request += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    // The listener would drop it unanswered, which would read like a crash.
    if (m_request.size() > Loopback::maxRequestBytes) {
        m_failure = Failure::tooLarge;
        return;
    }

    for (QTimer* timer : {&m_sendTimer, &m_idleTimer, &m_totalTimer}) {
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, [this] { fail(Failure::other); });
    }
    m_sendTimer.setInterval(limits.send);
    m_idleTimer.setInterval(limits.idle);
    m_totalTimer.start(limits.total);
    m_sendTimer.start();

    QTcpSocket* socket = m_socket.get();
    socket->setProxy(QNetworkProxy::NoProxy);
    QObject::connect(socket, &QTcpSocket::connected, [this] { m_socket->write(m_request); });
    QObject::connect(socket, &QTcpSocket::bytesWritten, [this] {
        if (m_socket->bytesToWrite() == 0 && m_sendTimer.isActive()) {
            m_sendTimer.stop();
            m_idleTimer.start();
        }
    });
    QObject::connect(socket, &QTcpSocket::readyRead, [this] { received(); });
    QObject::connect(socket, &QTcpSocket::errorOccurred, [this](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError)
            ended();
        else if (error == QAbstractSocket::ConnectionRefusedError)
            fail(Failure::refused);
        else
            fail(Failure::other);
    });
    QObject::connect(socket, &QTcpSocket::disconnected, [this] { ended(); });
    socket->connectToHost(QHostAddress::LocalHost, port);
}

LoopbackExchange::~LoopbackExchange()
{
    // No handler may run on a half-destroyed exchange.
    m_socket->disconnect();
    m_socket->abort();
}

std::optional<QByteArray> LoopbackExchange::header(QByteArrayView name) const
{
    std::optional<QByteArray> found;
    for (const auto& [key, value] : m_headers) {
        if (sameName(key, name))
            found = value;
    }
    return found;
}

QCoro::Task<bool> LoopbackExchange::head()
{
    while (!m_headDone && m_failure == Failure::none)
        co_await change();
    co_return m_headDone&& m_failure == Failure::none;
}

QCoro::Task<std::optional<QByteArray>> LoopbackExchange::readLine()
{
    while (true) {
        if (m_failure != Failure::none)
            co_return std::nullopt;
        const qsizetype end = m_body.indexOf('\n');
        if (end >= 0 || (m_bodyDone && !m_body.isEmpty())) {
            QByteArray line = m_body.left(end >= 0 ? end : m_body.size());
            m_body.remove(0, end >= 0 ? end + 1 : m_body.size());
            if (line.endsWith('\r'))
                line.chop(1);
            co_return line;
        }
        if (m_bodyDone)
            co_return std::nullopt;
        co_await change();
    }
}

QCoro::Task<std::optional<QByteArray>> LoopbackExchange::readAll()
{
    while (!m_bodyDone && m_failure == Failure::none)
        co_await change();
    if (m_failure != Failure::none)
        co_return std::nullopt;
    co_return std::exchange(m_body, {});
}

void LoopbackExchange::received()
{
    const QByteArray bytes = m_socket->readAll();
    m_receivedAny = m_receivedAny || !bytes.isEmpty();
    m_raw += bytes;
    if (m_bodyDone || m_failure != Failure::none)
        return;
    m_sendTimer.stop();
    m_idleTimer.start();
    if (!m_headDone)
        parseHead();
    if (m_headDone && !m_bodyDone && m_failure == Failure::none)
        parseBody();
    wake();
}

void LoopbackExchange::ended()
{
    if (m_failure != Failure::none || m_bodyDone)
        return;
    received();
    if (m_bodyDone || m_failure != Failure::none)
        return;
    // Only a body that runs until the listener closes may end with the connection.
    if (m_headDone && m_bodyKind == Body::untilClose)
        finishBody();
    else
        fail(Failure::other);
}

void LoopbackExchange::fail(Failure failure)
{
    if (m_failure != Failure::none || m_bodyDone)
        return;
    m_failure = failure;
    m_sendTimer.stop();
    m_idleTimer.stop();
    m_totalTimer.stop();
    m_socket->abort();
    wake();
}

void LoopbackExchange::parseHead()
{
    const qsizetype end = m_raw.indexOf("\r\n\r\n");
    if (end < 0) {
        // An answer that doesn't even begin like HTTP is not worth waiting for.
        if (m_raw.size() >= 5 && !m_raw.startsWith("HTTP/"))
            fail(Failure::other);
        return;
    }
    const QList<QByteArray> lines = m_raw.left(end).split('\n');
    m_raw.remove(0, end + 4);
    const QList<QByteArray> statusLine = trimmed(lines.front()).split(' ');
    bool number = false;
    m_status = statusLine.value(1).toInt(&number);
    if (!statusLine.front().startsWith("HTTP/1.") || !number || m_status < 100 || m_status > 999) {
        fail(Failure::other);
        return;
    }
    std::optional<QByteArray> length;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = trimmed(QByteArrayView(lines[i]).first(colon));
        const QByteArray value = trimmed(QByteArrayView(lines[i]).sliced(colon + 1));
        m_headers.append({name, value});
        if (sameName(name, "Content-Length"))
            length = value;
        else if (sameName(name, "Transfer-Encoding") && value.toLower().contains("chunked"))
            m_bodyKind = Body::chunked;
    }
    if (m_bodyKind != Body::chunked && length) {
        bool valid = false;
        m_remaining = length->toLongLong(&valid);
        if (!valid || m_remaining < 0) {
            fail(Failure::other);
            return;
        }
        m_bodyKind = Body::length;
    }
    m_headDone = true;
}

void LoopbackExchange::parseBody()
{
    switch (m_bodyKind) {
    case Body::untilClose:
        m_body += std::exchange(m_raw, {});
        return;
    case Body::length: {
        const qint64 take = std::min<qint64>(m_remaining, m_raw.size());
        m_body += m_raw.left(take);
        m_raw.clear(); // anything past the length is not ours
        m_remaining -= take;
        if (m_remaining == 0)
            finishBody();
        return;
    }
    case Body::chunked:
        while (true) {
            if (m_inChunk) {
                const qint64 take = std::min<qint64>(m_remaining, m_raw.size());
                m_body += m_raw.left(take);
                m_raw.remove(0, take);
                m_remaining -= take;
                if (m_remaining > 0 || m_raw.size() < 2)
                    return;
                m_raw.remove(0, 2); // the chunk's line end
                m_inChunk = false;
            }
            const qsizetype end = m_raw.indexOf("\r\n");
            if (end < 0)
                return;
            const QByteArray sizeText = trimmed(QByteArrayView(m_raw).first(end)).split(';').front();
            bool valid = false;
            m_remaining = sizeText.toLongLong(&valid, 16);
            if (!valid || m_remaining < 0) {
                fail(Failure::other);
                return;
            }
            m_raw.remove(0, end + 2);
            if (m_remaining == 0) {
                finishBody();
                return;
            }
            m_inChunk = true;
        }
    }
}

void LoopbackExchange::finishBody()
{
    m_bodyDone = true;
    m_sendTimer.stop();
    m_idleTimer.stop();
    m_totalTimer.stop();
    m_socket->disconnect();
    m_socket->abort();
    wake();
}

void LoopbackExchange::wake()
{
    if (m_waiter)
        std::exchange(m_waiter, std::nullopt)->fire();
}

QCoro::Task<void> LoopbackExchange::change()
{
    Wakeup wakeup;
    m_waiter = wakeup;
    co_await wakeup;
}
} // namespace merrowby
