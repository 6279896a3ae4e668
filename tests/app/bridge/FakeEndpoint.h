#pragma once

// A stand-in for the program's loopback endpoint, for running the real merrowby-mcp against:
// it proves itself (or fails to, on purpose), records every request it gets and answers each
// POST or DELETE as the test scripts it, as plain JSON, as server-sent events arriving over
// time, or by hanging up. It runs on a thread of its own so that the test thread may block on
// the bridge process.

#include "core/messaging/LoopbackProof.h"
#include "tests/core/async/TestLoop.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace merrowby {

class FakeEndpoint {
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
        std::chrono::steady_clock::time_point arrived;
    };

    struct Answer {
        int status = 200;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // Server-sent events: each piece is written after its delay, then the connection ends.
        bool stream = false;
        // The stream's pieces go out as chunks of the chunked transfer coding.
        bool chunked = false;
        std::vector<std::pair<int, QByteArray>> pieces;
        // Written this long after the request arrived.
        int delayMs = 0;
        // Closes the connection without writing anything.
        bool hangUp = false;
    };

    enum class Proof { right, wrong, notFound };

    using Script = std::function<Answer(const Request&)>;

    explicit FakeEndpoint(QString token, Proof proof = Proof::right) : m_token(std::move(token)), m_proof(proof)
    {
        TestLoop::ensureApp();
        m_thread.start();
        m_server = new QTcpServer;
        m_server->moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            m_server,
            [this] {
                m_server->listen(QHostAddress::LocalHost, 0);
                QObject::connect(m_server, &QTcpServer::newConnection, m_server, [this] { accept(); });
            },
            Qt::BlockingQueuedConnection);
    }

    ~FakeEndpoint()
    {
        QMetaObject::invokeMethod(
            m_server, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    int port() const { return m_server->serverPort(); }

    // How POSTs and DELETEs of "/mcp" are answered; by default an empty 202.
    void setScript(Script script)
    {
        std::lock_guard lock(m_lock);
        m_script = std::move(script);
    }

    // Every request but the proofs, in arrival order.
    std::vector<Request> requests() const
    {
        std::lock_guard lock(m_lock);
        return m_requests;
    }

    int proofsAsked() const
    {
        std::lock_guard lock(m_lock);
        return m_proofs;
    }

    // When the answers to requests were written (a stream's head counts), in order.
    std::vector<std::chrono::steady_clock::time_point> answeredAt() const
    {
        std::lock_guard lock(m_lock);
        return m_answered;
    }

    static Answer json(QByteArray body, int status = 200, QList<std::pair<QByteArray, QByteArray>> headers = {})
    {
        Answer answer;
        answer.status = status;
        answer.body = std::move(body);
        answer.headers = std::move(headers);
        answer.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/json"));
        return answer;
    }

    // 202 with an empty body, as for a notification.
    static Answer accepted()
    {
        Answer answer;
        answer.status = 202;
        return answer;
    }

    static Answer hangUp()
    {
        Answer answer;
        answer.hangUp = true;
        return answer;
    }

    static Answer events(std::vector<std::pair<int, QByteArray>> pieces,
                         QList<std::pair<QByteArray, QByteArray>> headers = {})
    {
        Answer answer;
        answer.stream = true;
        answer.pieces = std::move(pieces);
        answer.headers = std::move(headers);
        answer.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "text/event-stream"));
        return answer;
    }

private:
    void accept()
    {
        while (QTcpSocket* socket = m_server->nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                read(socket, *buffer);
            });
        }
    }

    void read(QTcpSocket* socket, QByteArray& buffer)
    {
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        Request request;
        request.arrived = std::chrono::steady_clock::now();
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        const QList<QByteArray> requestLine = lines.front().trimmed().split(' ');
        request.method = requestLine.value(0);
        request.path = requestLine.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
        }
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        if (buffer.size() < headEnd + 4 + length)
            return;
        request.body = buffer.mid(headEnd + 4, length);
        buffer.clear();

        if (request.path == "/proof") {
            Answer answer;
            const QString nonce = QString::fromLatin1(request.headers.value("x-merrowby-nonce"));
            {
                std::lock_guard lock(m_lock);
                ++m_proofs;
            }
            if (m_proof == Proof::notFound) {
                answer = json(R"({"error":"no"})", 404);
            } else {
                QByteArray proof = LoopbackProof::proof(m_token, nonce).toLatin1();
                if (m_proof == Proof::wrong)
                    proof[5] = proof[5] == '0' ? '1' : '0';
                answer = json("{\"proof\":\"" + proof + "\"}");
            }
            write(socket, answer, false);
            return;
        }

        Script script;
        {
            std::lock_guard lock(m_lock);
            m_requests.push_back(request);
            script = m_script;
        }
        const Answer answer = script ? script(request) : accepted();
        QPointer<QTcpSocket> guarded(socket);
        QTimer::singleShot(answer.delayMs, socket, [this, guarded, answer] {
            if (guarded)
                write(guarded, answer, true);
        });
    }

    void write(QTcpSocket* socket, const Answer& answer, bool record)
    {
        if (record) {
            std::lock_guard lock(m_lock);
            m_answered.push_back(std::chrono::steady_clock::now());
        }
        if (answer.hangUp) {
            socket->abort();
            return;
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + " Answer\r\n";
        for (const auto& [name, value] : answer.headers)
            head += name + ": " + value + "\r\n";
        head += "Connection: close\r\n";
        if (!answer.stream) {
            head += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n\r\n";
            socket->write(head + answer.body);
            socket->disconnectFromHost();
            return;
        }
        if (answer.chunked)
            head += "Transfer-Encoding: chunked\r\n";
        socket->write(head + "Cache-Control: no-cache\r\n\r\n");
        QPointer<QTcpSocket> guarded(socket);
        int at = 0;
        for (const auto& [delay, piece] : answer.pieces) {
            at += delay;
            const QByteArray bytes =
                answer.chunked ? QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n" : piece;
            QTimer::singleShot(at, socket, [guarded, bytes] {
                if (guarded)
                    guarded->write(bytes);
            });
        }
        QTimer::singleShot(at + 1, socket, [guarded, chunked = answer.chunked] {
            if (!guarded)
                return;
            if (chunked)
                guarded->write("0\r\n\r\n");
            guarded->disconnectFromHost();
        });
    }

    QString m_token;
    Proof m_proof;
    QThread m_thread;
    QTcpServer* m_server = nullptr;
    mutable std::mutex m_lock;
    Script m_script;
    std::vector<Request> m_requests;
    std::vector<std::chrono::steady_clock::time_point> m_answered;
    int m_proofs = 0;
};
} // namespace merrowby
