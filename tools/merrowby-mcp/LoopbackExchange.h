#pragma once

// One HTTP/1.1 exchange with a listener on 127.0.0.1, over a connection of its own that is
// closed when the exchange ends. Written here rather than taken from Qt's network access
// manager because the bridge must never send a request twice: that manager quietly sends a
// POST again when a connection closes before its answer, which would run a tool call twice.
// It also never follows a redirect, uses no proxy and adds no header of its own beyond Host,
// Content-Length and Connection. It talks over a plain socket watched by the event loop, not
// Qt's network module, so that the hook forwarder, which must start in a few milliseconds, loads
// only Qt's core library.
//
// The answer's head is read first; its body is then read whole or line by line as it arrives
// (Content-Length, chunked, or until the listener closes). Runs on the calling thread's event
// loop; one coroutine at a time reads an exchange.

#include "core/async/Cancellation.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoroTask>
#include <QList>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace merrowby {

class LoopbackExchange {
public:
    using Headers = QList<std::pair<QByteArray, QByteArray>>;

    struct Limits {
        // Connecting and writing the whole request.
        std::chrono::milliseconds send;
        // The longest stretch without a byte of the answer, once the request is sent.
        std::chrono::milliseconds idle;
        // The whole exchange.
        std::chrono::milliseconds total;
    };

    enum class Failure {
        none,
        refused,  // nothing listens on the port
        other,    // a time-out, a broken connection, or an answer that is not HTTP
        tooLarge, // the request is larger than the listener reads: never sent
    };

    // Starts connecting at once (unless the request is too large to send).
    LoopbackExchange(quint16 port, const QByteArray& method, const QByteArray& path, const Headers& headers,
                     const QByteArray& body, Limits limits);
    ~LoopbackExchange();
    LoopbackExchange(const LoopbackExchange&) = delete;
    LoopbackExchange& operator=(const LoopbackExchange&) = delete;

    // Waits for the answer's status line and headers; false when the exchange failed first.
    QCoro::Task<bool> head();
    int status() const { return m_status; }
    // The last header of that name (compared without regard to case).
    std::optional<QByteArray> header(QByteArrayView name) const;

    // The next line of the body as it arrives, its line feed (and a carriage return before it)
    // removed; a last line without a line feed counts. None at the end of the body or on
    // failure.
    QCoro::Task<std::optional<QByteArray>> readLine();
    // The rest of the body once it has ended; none on failure.
    QCoro::Task<std::optional<QByteArray>> readAll();

    Failure failure() const { return m_failure; }
    // Whether the listener wrote anything at all.
    bool receivedAny() const { return m_receivedAny; }

private:
    enum class Body { length, chunked, untilClose };

    void connectedOrFailed();
    void writeSome();
    void readable();
    void received(const QByteArray& bytes);
    void ended();
    void closeSocket();
    void fail(Failure failure);
    void parseHead();
    void parseBody();
    void finishBody();
    void wake();
    QCoro::Task<void> change();

    int m_socket = -1;
    std::unique_ptr<QSocketNotifier> m_readable;
    std::unique_ptr<QSocketNotifier> m_writable;
    bool m_connected = false;
    qsizetype m_written = 0; // of the request
    QTimer m_sendTimer;
    QTimer m_idleTimer;
    QTimer m_totalTimer;
    QByteArray m_request;
    QByteArray m_raw; // received and not yet parsed
    bool m_headDone = false;
    int m_status = 0;
    Headers m_headers;
    Body m_bodyKind = Body::untilClose;
    qint64 m_remaining = 0; // of the body, or of the current chunk
    bool m_inChunk = false;
    QByteArray m_body; // decoded and not yet read
    bool m_bodyDone = false;
    Failure m_failure = Failure::none;
    bool m_receivedAny = false;
    std::optional<Wakeup> m_waiter;
};
} // namespace merrowby
