/*
 * Starts a Node child process and blocks until it prints one line of JSON holding its port. Later
 * calls build their URLs from that port and go through one HTTP session, waiting on the test event
 * loop, so a control call has been answered by the time it returns. A failed start throws nothing
 * and leaves the port at 0, so a test checks ok() before it uses the rest.
 */
#pragma once

// tests/peers/fake-model-server.mjs for the local model's tests: started on 127.0.0.1 with node,
// driven through its control calls, ended with the object.

#include "core/json/JSONValue.h"
#include "core/network/HTTPSession.h"
#include "core/network/RedirectGuard.h"
#include "tests/core/async/TestLoop.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

namespace merrowby {

// Its port once it printed it; 0 when node or the script failed.
class FakeModelServer {
public:
    FakeModelServer()
    {
        TestLoop::ensureApp();
        m_session = std::make_unique<HTTPSession>();
        // The script's error output shows up in the test's own, while standard output stays
        // readable here for the port line.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStandardPaths::findExecutable(QStringLiteral("node")),
                        {QStringLiteral(MERROWBY_SOURCE_DIR "/tests/peers/fake-model-server.mjs")});
        if (!m_process.waitForStarted(10000))
            return;
        // A read may bring only part of the line, so this waits until a whole one is there. The 20
        // seconds apply to each wait, and a wait that brings nothing ends the loop.
        while (!m_process.canReadLine() && m_process.waitForReadyRead(20000)) {
        }
        const std::optional<JSONValue> first = JSONValue::parse(m_process.readLine().trimmed());
        if (first)
            m_port = int((*first)["port"].intValue().value_or(0));
    }
    ~FakeModelServer()
    {
        // The script's standard input is closed first and it gets five seconds to end; only then
        // is it killed, and waited for again so that QProcess isn't destroyed while its child
        // still runs.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    FakeModelServer(const FakeModelServer&) = delete;
    FakeModelServer& operator=(const FakeModelServer&) = delete;

    bool ok() const { return m_port > 0; }
    QString address() const { return QStringLiteral("http://127.0.0.1:") + QString::number(m_port); }
    int port() const { return m_port; }

    // Blocks for up to 15 seconds. The HTTP status isn't looked at, and an answer that isn't JSON
    // comes back as a default JSONValue.
    JSONValue control(const QByteArray& method, const QString& path, const std::optional<JSONValue>& body = {})
    {
        HTTPRequest request;
        request.url = QUrl(address() + QStringLiteral("/_fake/") + path);
        request.method = method;
        request.cookies = false;
        if (body) {
            request.body = body->encoded();
            request.setHeader("Content-Type", "application/json");
        }
        RedirectGuard guard([](const QUrl&) { return false; });
        const HTTPAnswer answer = TestLoop::wait(m_session->send(request, guard), 15000);
        return JSONValue::parse(answer.body).value_or(JSONValue());
    }
    void setModels(const QStringList& names)
    {
        JSONArray listed;
        for (const QString& name : names)
            listed.push_back(JSONValue(name));
        control("POST", QStringLiteral("models"), JSONValue{{QStringLiteral("models"), JSONValue(listed)}});
    }
    void answerNext(const JSONValue& answer) { control("POST", QStringLiteral("chat"), answer); }
    // Fetches the log anew, so a list taken earlier doesn't show chats made since.
    JSONArray chats() { return *control("GET", QStringLiteral("log"))["chats"].arrayValue(); }

private:
    QProcess m_process;
    int m_port = 0;
    std::unique_ptr<HTTPSession> m_session; // made once the application is
};

} // namespace merrowby
