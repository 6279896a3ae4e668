#pragma once

// A loopback HTTP server that answers bucket requests with the statuses a test chooses and
// records every request it gets (method, path, headers, body), for the upload logic's tests.

#include "tests/core/async/TestLoop.h"

#include <QHostAddress>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <memory>

namespace merrowby {

class FakeBucket {
public:
    struct Request {
        QByteArray method;
        QByteArray path;                      // as written on the request line
        QMap<QByteArray, QByteArray> headers; // names lower-cased
        QByteArray body;
    };
    struct Answer {
        Answer(int status = 404, QByteArray location = {}) : status(status), location(std::move(location)) {}
        int status;
        QByteArray location; // sent as Location when not empty
    };

    FakeBucket()
    {
        TestLoop::ensureApp();
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                auto pending = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, pending] {
                    *pending += socket->readAll();
                    serve(socket, *pending);
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    // Chooses the answer of each request; 404 to everything when none is set.
    void answer(std::function<Answer(const Request&)> rule) { m_rule = std::move(rule); }
    const QList<Request>& requests() const { return m_requests; }
    void forget() { m_requests.clear(); }
    QList<QByteArray> lines() const
    {
        QList<QByteArray> out;
        for (const Request& request : m_requests)
            out << request.method + ' ' + request.path;
        return out;
    }

private:
    void serve(QTcpSocket* socket, QByteArray& pending)
    {
        for (;;) {
            const qsizetype end = pending.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            Request request;
            const QList<QByteArray> lines = pending.left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.path = first.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
            const qsizetype length = request.headers.value("content-length").toLongLong();
            if (pending.size() < end + 4 + length)
                return;
            request.body = pending.mid(end + 4, length);
            pending.remove(0, end + 4 + length);
            m_requests << request;
            const Answer answer = m_rule ? m_rule(request) : Answer{};
            // Like a real bucket, a refusal has a body, and the answer to a HEAD announces the
            // length of the body a GET would get without sending it.
            const QByteArray body =
                answer.status >= 300 ? QByteArray("<Error><Code>Refused</Code></Error>") : QByteArray();
            QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status)
                               + " Answer\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
            if (!answer.location.isEmpty())
                reply += "Location: " + answer.location + "\r\n";
            socket->write(reply + "\r\n" + (request.method == "HEAD" ? QByteArray() : body));
        }
    }

    QTcpServer m_server;
    std::function<Answer(const Request&)> m_rule;
    QList<Request> m_requests;
};

} // namespace merrowby
