#pragma once

// The fake of the service's relay (tests/peers/fake-relay.mjs) for the relay tests: started on
// 127.0.0.1 with node from MERROWBY_PEERS_DIR, driven through its control endpoints, and ended
// with the fixture. A suite that needs it derives from FakeRelayTest, which skips with a word on
// the ctest to run when the folder isn't named (the ctest names it and refuses skips).

#include "app/relay/RelayClient.h"
#include "core/json/JSONValue.h"
#include "core/network/HTTPSession.h"
#include "core/network/RedirectGuard.h"
#include "tests/core/async/TestLoop.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace merrowby {

class FakeRelay {
public:
    // Starts the fake; `ok()` says whether it printed its port.
    FakeRelay()
    {
        TestLoop::ensureApp();
        const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
        const QString script =
            QDir(qEnvironmentVariable("MERROWBY_PEERS_DIR")).filePath(QStringLiteral("fake-relay.mjs"));
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(node, {script});
        if (!m_process.waitForStarted(10000))
            return;
        while (!m_process.canReadLine() && m_process.waitForReadyRead(20000)) {
        }
        const std::optional<JSONValue> first = JSONValue::parse(m_process.readLine().trimmed());
        if (first && (*first)["port"].intValue())
            m_port = int(*(*first)["port"].intValue());
    }
    ~FakeRelay()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    FakeRelay(const FakeRelay&) = delete;
    FakeRelay& operator=(const FakeRelay&) = delete;

    bool ok() const { return m_port > 0; }
    int port() const { return m_port; }
    // The origin to set as the program's relay site.
    QString origin() const { return QStringLiteral("http://127.0.0.1:") + QString::number(m_port); }

    // One control request; the answer's JSON (null when it isn't JSON).
    JSONValue control(const QByteArray& method, const QString& path,
                      const std::optional<JSONValue>& body = std::nullopt)
    {
        HTTPRequest request;
        request.url = QUrl(origin() + QStringLiteral("/_fake/") + path);
        request.method = method;
        request.timeoutSeconds = 10;
        request.cookies = false;
        if (body) {
            request.body = body->encoded();
            request.setHeader("Content-Type", "application/json");
        }
        RedirectGuard guard([](const QUrl&) { return false; });
        const HTTPAnswer answer = TestLoop::wait(m_session.send(request, guard), 15000);
        return JSONValue::parse(answer.body).value_or(JSONValue());
    }

    // The requests the fake got, oldest first (control requests aside).
    JSONArray log()
    {
        const JSONValue answer = control("GET", QStringLiteral("log"));
        const JSONArray* requests = answer["requests"].arrayValue();
        return requests ? *requests : JSONArray();
    }
    void clearLog() { control("DELETE", QStringLiteral("log")); }
    // The next `times` requests matching method and path ("devices/*" matches a start) get
    // the fault: {"status": 503}, {"stall": true}, {"huge": bytes}, {"malformed": true},
    // {"status": 404, "json": {...}}.
    void fail(const QString& method, const QString& path, JSONObject fault, int times = 1)
    {
        fault.insert(QStringLiteral("method"), JSONValue(method));
        fault.insert(QStringLiteral("path"), JSONValue(path));
        fault.insert(QStringLiteral("times"), JSONValue(times));
        control("POST", QStringLiteral("fail"), JSONValue(fault));
    }
    // Queues an event for one device (every device without `to`); its sequence number.
    std::int64_t inject(const JSONValue& event, const std::optional<QString>& to = std::nullopt)
    {
        JSONObject body{{QStringLiteral("event"), event}};
        if (to)
            body.insert(QStringLiteral("to"), JSONValue(*to));
        return control("POST", QStringLiteral("events"), JSONValue(body))["sequence"].intValue().value_or(-1);
    }
    // A device signed in directly: {"token", "device": {"name", "public_id"}}.
    JSONValue addDevice(const QString& name)
    {
        return control("POST", QStringLiteral("devices"), JSONValue{{QStringLiteral("name"), JSONValue(name)}});
    }
    void revoke(const QString& publicID)
    {
        control("POST", QStringLiteral("revoke"), JSONValue{{QStringLiteral("public_id"), JSONValue(publicID)}});
    }
    // Members merged into every devices/me answer.
    void setProfile(const JSONObject& members)
    {
        control("POST", QStringLiteral("profile"), JSONValue{{QStringLiteral("set"), JSONValue(members)}});
    }
    JSONValue state() { return control("GET", QStringLiteral("state")); }

    // A request to the fake's device interface as another device would make it.
    HTTPAnswer request(const QByteArray& method, const QString& path, const QString& token,
                       const std::optional<QByteArray>& body = std::nullopt)
    {
        HTTPRequest request;
        request.url = QUrl(origin() + u'/' + path);
        request.method = method;
        request.timeoutSeconds = 10;
        request.cookies = false;
        request.setHeader("Authorization", "Bearer " + token.toUtf8());
        if (body) {
            request.body = *body;
            request.setHeader("Content-Type", "application/json");
        }
        RedirectGuard guard([](const QUrl&) { return false; });
        return TestLoop::wait(m_session.send(request, guard), 15000);
    }

    // What the browser gets for the sign-in page: the link it is sent back to the program with.
    std::optional<QString> browse(const QUrl& page)
    {
        HTTPRequest request;
        request.url = page;
        request.timeoutSeconds = 10;
        request.cookies = false;
        RedirectGuard guard([](const QUrl&) { return false; });
        const HTTPAnswer answer = TestLoop::wait(m_session.send(request, guard), 15000);
        const std::optional<QByteArray> location = answer.header("Location");
        if (answer.status != 302 || !location)
            return std::nullopt;
        return QString::fromUtf8(*location);
    }

private:
    QProcess m_process;
    int m_port = 0;
    HTTPSession m_session;
};

// The fixture of suites on the fake: `relay` is started for each test, and `client()` is a
// relay client whose site is the fake, with its settings in a folder of the test's own and its
// keyring in memory (`secrets`, shared with the client).
class FakeRelayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("MERROWBY_PEERS_DIR"))
            GTEST_SKIP() << "ctest relay_fake runs the relay suites with MERROWBY_PEERS_DIR set";
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty()) << "node isn't installed";
        ASSERT_TRUE(QFileInfo::exists(QDir(qEnvironmentVariable("MERROWBY_PEERS_DIR"))
                                          .filePath(QStringLiteral("node_modules/ulid/package.json"))))
            << "the peers' npm packages aren't installed";
        relay.emplace();
        ASSERT_TRUE(relay->ok()) << "the fake relay didn't start";
    }

    // The client, made on first use over `services()`.
    RelayClient& client()
    {
        if (!m_client)
            m_client = std::make_unique<RelayClient>(services());
        return *m_client;
    }
    // What the client is made with; the site setting is written first.
    RelayClient::Services services() { return services(settingsPath(), secrets); }
    RelayClient::Services services(const QString& settings, const Secrets& keyring)
    {
        QSettings(settings, QSettings::IniFormat).setValue(QString::fromLatin1(RelayClient::siteKey), relay->origin());
        RelayClient::Services made;
        made.secrets = keyring;
        made.settingsPath = settings;
        made.eventsFolder = [this] { return std::optional<QString>(folder.filePath(QStringLiteral("events"))); };
        made.openBrowser = [this](const QUrl& page) { opened.push_back(page); };
        made.now = [this] { return now; };
        made.machine = machine;
        made.computerName = QStringLiteral("Desk");
        return made;
    }
    // A second program on the same site, with settings and a keyring of its own.
    std::unique_ptr<RelayClient> another(const QString& name, const Secrets& keyring)
    {
        RelayClient::Services made = services(folder.filePath(name + QStringLiteral(".ini")), keyring);
        made.computerName = name;
        return std::make_unique<RelayClient>(std::move(made));
    }
    QString settingsPath() const { return folder.filePath(QStringLiteral("settings.ini")); }
    // The site's host as the keys hold it.
    QString host() const { return QStringLiteral("127.0.0.1"); }
    // Signs the client in as a browser would: the page it opened, then the link back. The loop
    // the sign-in starts is stopped again unless asked for, so that a test sees only its own
    // requests in the fake's log.
    void signIn(bool keepLoop = false) { signIn(client(), keepLoop); }
    void signIn(RelayClient& program, bool keepLoop = false)
    {
        opened.clear();
        program.connect();
        ASSERT_EQ(opened.size(), 1u);
        const std::optional<QString> back = relay->browse(opened.back());
        ASSERT_TRUE(back);
        TestLoop::wait(program.finishSignIn(*back), 30000);
        ASSERT_TRUE(program.isConnected()) << program.problem().value_or(QString()).toStdString();
        if (!keepLoop)
            program.stopLoop();
        TestLoop::wait(program.reloadProfile(), 30000);
    }
    // The device's token as the keyring holds it.
    QString token() const { return secrets.read(host()).value_or(QString()); }
    // Drops the client (as a restart would); the next `client()` makes a new one.
    void restart() { m_client.reset(); }
    // The requests to `path` in the fake's log, oldest first.
    JSONArray requests(const QString& path)
    {
        JSONArray found;
        for (const JSONValue& entry : relay->log())
            if (entry["path"].stringValue() == path)
                found.push_back(entry);
        return found;
    }

    std::optional<FakeRelay> relay;
    QTemporaryDir folder;
    Secrets secrets = Secrets::memory();
    std::vector<QUrl> opened;
    std::optional<QString> machine = QStringLiteral("machine-1");
    QDateTime now = QDateTime::currentDateTimeUtc();

private:
    std::unique_ptr<RelayClient> m_client;
};

// The fixture of suites on the fake's end-to-end devices (tests/peers/fake-relay-e2e.mjs): the
// fake starts with encryption off, and its simulated devices are driven by action.
class FakeRelayE2ETest : public FakeRelayTest {
protected:
    void SetUp() override
    {
        FakeRelayTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(relay->control("GET", QStringLiteral("e2e/state"))["on"].boolValue(), false)
            << "fake-relay-e2e.mjs isn't loaded";
    }

    // A new simulated device: its public id.
    QString simulated(const QString& name)
    {
        return relay
            ->control("POST", QStringLiteral("e2e/devices"), JSONValue{{QStringLiteral("name"), name}})["public_id"]
            .stringValue()
            .value_or(QString());
    }
    // Has the simulated device `id` take `action` (turn-on, show, rotate, remove...).
    JSONValue sim(const QString& action, const QString& id, JSONObject more = {})
    {
        more.insert(QStringLiteral("public_id"), id);
        return relay->control("POST", QStringLiteral("e2e/") + action, JSONValue(std::move(more)));
    }
    // What the fake holds of the simulated device `id`.
    JSONValue held(const QString& id) { return relay->control("GET", QStringLiteral("e2e/devices/") + id); }
};

} // namespace merrowby
