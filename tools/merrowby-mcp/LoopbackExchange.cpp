/*
 * Drives one HTTP request over a non-blocking socket, with socket notifiers and timers moving a
 * small state machine. Writing goes through connectedOrFailed and writeSome; incoming bytes pass
 * from readable to received, which parses the head once and then decodes body bytes from m_raw
 * into m_body. A started exchange ends once, in finishBody or in fail, and both stop the timers,
 * close the socket and wake the reader. Coroutines await head first, then readLine or readAll, and
 * sleep in change until something moves.
 */
#include "tools/merrowby-mcp/LoopbackExchange.h"

#include "core/messaging/Loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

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
{
    m_request = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
    for (const auto& [name, value] : headers)
        m_request += name + ": " + value + "\r\n";
    m_request += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    // The listener would drop it unanswered, which would read like a crash.
    if (m_request.size() > Loopback::maxRequestBytes) {
        // Set directly, before any timer or socket exists. A later head() sees the failure and
        // returns false without suspending.
        m_failure = Failure::tooLarge;
        return;
    }

    for (QTimer* timer : {&m_sendTimer, &m_idleTimer, &m_totalTimer}) {
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, [this] { fail(Failure::other); });
    }
    // The idle timer only gets its interval here; it starts once the request is written or the
    // first answer bytes arrive. The send timer starts before connect, so it covers connecting
    // too.
    m_sendTimer.setInterval(limits.send);
    m_idleTimer.setInterval(limits.idle);
    m_totalTimer.start(limits.total);
    m_sendTimer.start();

    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_socket < 0) {
        fail(Failure::other);
        return;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int connected = ::connect(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // An interrupted connect goes on by itself, like one in progress.
    if (connected < 0 && errno != EINPROGRESS && errno != EINTR) {
        fail(errno == ECONNREFUSED ? Failure::refused : Failure::other);
        return;
    }
    // connect may finish at once or still be in progress. In the second case the first notifier to
    // fire settles the result through connectedOrFailed.
    m_connected = connected == 0;
    m_readable = std::make_unique<QSocketNotifier>(m_socket, QSocketNotifier::Read);
    m_writable = std::make_unique<QSocketNotifier>(m_socket, QSocketNotifier::Write);
    QObject::connect(m_readable.get(), &QSocketNotifier::activated, [this] { readable(); });
    // Writable has two meanings: before the connection stands it reports the outcome of connect,
    // afterwards it reports room for more of the request.
    QObject::connect(m_writable.get(), &QSocketNotifier::activated, [this] {
        if (m_connected)
            writeSome();
        else
            connectedOrFailed();
    });
}

LoopbackExchange::~LoopbackExchange()
{
    // No handler may run on a half-destroyed exchange.
    m_readable.reset();
    m_writable.reset();
    // The notifiers are already gone, so this only closes the descriptor.
    closeSocket();
}

void LoopbackExchange::closeSocket()
{
    // The notifiers stop watching before the descriptor closes. They may be the sender of the
    // signal being handled, so they are deleted later, not now.
    for (std::unique_ptr<QSocketNotifier>* notifier : {&m_readable, &m_writable}) {
        if (*notifier) {
            (*notifier)->setEnabled(false);
            QObject::disconnect(notifier->get(), nullptr, nullptr, nullptr);
            notifier->release()->deleteLater();
        }
    }
    if (m_socket >= 0) {
        ::close(m_socket);
        // The value -1 also tells readable() that a call it made has ended the exchange, and it
        // makes a second closeSocket harmless.
        m_socket = -1;
    }
}

// The result of a connect in progress is not in errno but in the socket's SO_ERROR, where 0 means
// connected. A refusal found here is reported like one that connect returned immediately.
void LoopbackExchange::connectedOrFailed()
{
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &error, &length) < 0)
        error = errno;
    if (error != 0) {
        fail(error == ECONNREFUSED ? Failure::refused : Failure::other);
        return;
    }
    m_connected = true;
    writeSome();
}

void LoopbackExchange::writeSome()
{
    while (m_written < m_request.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE could end the process. A send may take only part: if 200 of 300 bytes go out,
        // the next one starts at offset 200.
        const ssize_t sent =
            ::send(m_socket, m_request.constData() + m_written, size_t(m_request.size() - m_written), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return; // the notifier calls again once there is room
        if (sent < 0) {
            // The listener closed early; what it said before it did is still read, and the
            // end of the connection decides the rest.
            m_writable->setEnabled(false);
            return;
        }
        m_written += sent;
    }
    m_writable->setEnabled(false);
    // If the answer began before the request was fully written, received() has already stopped the
    // send timer and started the idle one, which must not be restarted here.
    if (m_sendTimer.isActive()) {
        m_sendTimer.stop();
        m_idleTimer.start();
    }
}

void LoopbackExchange::readable()
{
    // A refused connection shows as readable before it shows as writable.
    if (!m_connected) {
        connectedOrFailed();
        if (m_socket < 0)
            return;
    }
    QByteArray bytes;
    bool closed = false;
    bool broken = false;
    char chunk[16'384];
    // Drains the socket until it would block or ends. Bytes and a close can turn up in the same
    // call, so the bytes are handed over first and the close is judged after them.
    while (true) {
        const ssize_t got = ::recv(m_socket, chunk, sizeof chunk, 0);
        if (got > 0) {
            bytes.append(chunk, got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 0 || (got < 0 && errno == ECONNRESET))
            closed = true;
        else if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            broken = true;
        break;
    }
    if (!bytes.isEmpty())
        received(bytes);
    if (m_socket < 0) // the bytes ended the exchange
        return;
    if (closed) {
        m_readable->setEnabled(false);
        ended();
    } else if (broken) {
        fail(Failure::other);
    }
}

// Runs through the whole list without stopping at a match, so a repeated header yields its last
// value.
std::optional<QByteArray> LoopbackExchange::header(QByteArrayView name) const
{
    std::optional<QByteArray> found;
    for (const auto& [key, value] : m_headers) {
        if (sameName(key, name))
            found = value;
    }
    return found;
}

// Loops because a wake-up only means that something changed: half a head wakes the reader as well.
QCoro::Task<bool> LoopbackExchange::head()
{
    while (!m_headDone && m_failure == Failure::none)
        co_await change();
    co_return m_headDone&& m_failure == Failure::none;
}

// For the body "a\r\nb" this gives "a", then "b" once the body has ended, then none. An empty line
// is an empty array, not none. Failure is tested first, so lines still buffered are not handed out
// after one.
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
    // Takes the buffer with it, so a second call returns an empty array.
    co_return std::exchange(m_body, {});
}

void LoopbackExchange::received(const QByteArray& bytes)
{
    // Recorded even for bytes that turn out not to be HTTP; LoopbackProof::ask uses it to tell a
    // wrong answer from none.
    m_receivedAny = m_receivedAny || !bytes.isEmpty();
    m_raw += bytes;
    if (m_bodyDone || m_failure != Failure::none)
        return;
    m_sendTimer.stop();
    m_idleTimer.start();
    if (!m_headDone)
        parseHead();
    // Runs in the same call as parseHead, even with nothing left in m_raw: a Content-Length of 0
    // must finish now, as no further byte may come.
    if (m_headDone && !m_bodyDone && m_failure == Failure::none)
        parseBody();
    wake();
}

void LoopbackExchange::ended()
{
    if (m_failure != Failure::none || m_bodyDone)
        return;
    if (m_bodyDone || m_failure != Failure::none)
        return;
    // Only a body that runs until the listener closes may end with the connection.
    if (m_headDone && m_bodyKind == Body::untilClose)
        finishBody();
    else
        fail(Failure::other);
}

// The first outcome stands: a later failure changes nothing, nor does one after the body is
// complete.
void LoopbackExchange::fail(Failure failure)
{
    if (m_failure != Failure::none || m_bodyDone)
        return;
    m_failure = failure;
    m_sendTimer.stop();
    m_idleTimer.stop();
    m_totalTimer.stop();
    closeSocket();
    wake();
}

void LoopbackExchange::parseHead()
{
    // The head is parsed only when its closing blank line is in. Until then it waits, and with
    // fewer than five bytes, such as "HTT", it can't yet rule out HTTP.
    const qsizetype end = m_raw.indexOf("\r\n\r\n");
    if (end < 0) {
        // An answer that doesn't even begin like HTTP is not worth waiting for.
        if (m_raw.size() >= 5 && !m_raw.startsWith("HTTP/"))
            fail(Failure::other);
        return;
    }
    const QList<QByteArray> lines = m_raw.left(end).split('\n');
    // Drops the head and its four closing bytes; what remains is the start of the body.
    m_raw.remove(0, end + 4);
    const QList<QByteArray> statusLine = trimmed(lines.front()).split(' ');
    bool number = false;
    // value(1) is empty when the line has no second word, so toInt fails and the answer is
    // rejected. "HTTP/1.1 200 OK" gives 200.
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
    // Chunked wins over a Content-Length. With neither, the kind stays untilClose.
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
        // With 10 bytes remaining and 14 received, 10 are taken and the other 4 dropped.
        const qint64 take = std::min<qint64>(m_remaining, m_raw.size());
        m_body += m_raw.left(take);
        m_raw.clear(); // anything past the length is not ours
        m_remaining -= take;
        if (m_remaining == 0)
            finishBody();
        return;
    }
    case Body::chunked:
        // For "5\r\nhello\r\n0\r\n\r\n" the size 5 is read, "hello" taken, its line end removed,
        // and the size 0 finishes the body. Each return leaves the state so that the next bytes
        // resume there.
        while (true) {
            if (m_inChunk) {
                const qint64 take = std::min<qint64>(m_remaining, m_raw.size());
                m_body += m_raw.left(take);
                m_raw.remove(0, take);
                m_remaining -= take;
                // When the data is complete but its line end is not, m_inChunk stays true with
                // nothing remaining; the next call takes 0 bytes and then removes the line end.
                if (m_remaining > 0 || m_raw.size() < 2)
                    return;
                m_raw.remove(0, 2); // the chunk's line end
                m_inChunk = false;
            }
            const qsizetype end = m_raw.indexOf("\r\n");
            if (end < 0)
                return;
            // Sizes are hexadecimal and may carry an extension after a semicolon: "1a;x" means 26
            // bytes.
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

// Closes without waiting for the listener to do so. Setting m_bodyDone first makes any later
// fail() a no-op, so a finished body can't turn into a failure.
void LoopbackExchange::finishBody()
{
    m_bodyDone = true;
    m_sendTimer.stop();
    m_idleTimer.stop();
    m_totalTimer.stop();
    closeSocket();
    wake();
}

void LoopbackExchange::wake()
{
    // The slot is emptied before firing, so a wait registered during fire() is not erased
    // afterwards.
    if (m_waiter)
        std::exchange(m_waiter, std::nullopt)->fire();
}

// There is a single slot: a second coroutine waiting at the same time would replace the first,
// which would then not be woken.
QCoro::Task<void> LoopbackExchange::change()
{
    Wakeup wakeup;
    m_waiter = wakeup;
    co_await wakeup;
}
} // namespace merrowby
