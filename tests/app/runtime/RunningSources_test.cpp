// The runtime memory under kill -9: a child process runs a real app over a real store, its
// fetch source answered by a loopback server here and its on-change action run for every new
// value, and is killed at a random moment, again and again over the same store. After each kill
// the store still loads: the state and the memory parse, the memory misses at most the last
// second or so of source statuses, and the value each action ran for was on disk as the
// watched value before the action ran, so no launch could run it again for the same value.

#include "app/runtime/RunningApp.h"
#include "app/runtime/SourceLoop.h"
#include "core/grants/Integrity.h"
#include "core/network/HTTPSession.h"
#include "core/review/AppDiff.h"
#include "core/store/SourceMemory.h"
#include "core/store/StoreFiles.h"
#include "tests/app/server/TestHTTP.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace merrowby {
namespace {

using TestHTTP::spinFor;
using TestHTTP::spinUntil;

constexpr const char* childMarker = "MERROWBY_KILL_CHILD_STORE";
constexpr const char* childURL = "MERROWBY_KILL_CHILD_URL";
const QString appID = QStringLiteral("ticker");

// The same key in the test and in each child, so the approval verifies in both.
Integrity fixedIntegrity()
{
    const QByteArray key(Integrity::keyBytes, 'k');
    return Integrity([key] { return Integrity::Lookup::found(key); }, [](const QByteArray&) { return true; });
}

JSONValue tickerDocument(const QString& url)
{
    const QString text = QStringLiteral(R"({
      "schema": "merrowby/v0", "app": "ticker", "name": "Ticker", "permissions": ["net:127.0.0.1"],
      "state": {"data": {"type": "object"}, "seen": {"type": "number", "default": -1},
                "count": {"type": "number", "default": 0}},
      "sources": {"data": {"fetch": "%1", "every": 60, "on_change": {"action": "mark", "watch": "$data.n"}}},
      "actions": {"mark": {"steps": [{"set": {"seen": "$data.n"}}, {"increment": {"count": 1}}]}},
      "cards": [{"id": "main", "layout": {"column": [{"text": "{$seen}"}]}}]
    })")
                             .arg(url);
    return *JSONValue::parse(text.toUtf8());
}

// Answers every request with {"n": k}, where k grows by one every third request: most runs
// bring a value already seen, some a new one.
class CountingServer {
public:
    CountingServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_heads[socket] += socket->readAll();
                    if (!m_heads[socket].contains("\r\n\r\n"))
                        return;
                    m_heads.remove(socket);
                    const QByteArray body = "{\"n\": " + QByteArray::number(m_requests++ / 3) + "}";
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                                  + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/n").arg(m_server.serverPort()); }
    int requests() const { return m_requests; }

private:
    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_heads;
    int m_requests = 0;
};

TEST(RunningSourcesUnderKill, TheStoreLoadsAndNoActionCanRunTwiceForAWatchedValue)
{
    TestLoop::ensureApp();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString root = folder.filePath(QStringLiteral("Merrowby"));
    CountingServer server;
    StoreFiles store(root, fixedIntegrity());
    const JSONValue document = tickerDocument(server.url());
    store.install(appID, document.encoded(), {}, false);
    store.saveGrants(appID, GrantRecord({QStringLiteral("net:127.0.0.1")}, 1, QStringLiteral("user"), {}, {}, {}, false,
                                        AppDiff::fingerprint(document)));
    const QString folderPath = *store.folder(appID);

    constexpr int rounds = 8;
    double lastCount = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(childMarker), root);
        environment.insert(QString::fromLatin1(childURL), server.url());
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
                    {QStringLiteral("--gtest_filter=RunningSourcesKillChild.*")});
        ASSERT_TRUE(child.waitForStarted(10000));
        // The child says when its first run has ended; then it runs on for a while and is killed
        // in the middle of whatever it does.
        QByteArray said;
        ASSERT_TRUE(spinUntil(
            [&] {
                said += child.readAllStandardOutput();
                return said.contains("ran\n") || child.state() == QProcess::NotRunning;
            },
            15000));
        ASSERT_TRUE(said.contains("ran\n")) << said.toStdString();
        spinFor(1200 + int(QRandomGenerator::global()->bounded(1000)));
        const double killedAt = double(QDateTime::currentSecsSinceEpoch());
        child.kill(); // SIGKILL
        ASSERT_TRUE(child.waitForFinished(10000));
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

        // The files as a new launch finds them.
        QFile stateFile(folderPath + QStringLiteral("/state.json"));
        ASSERT_TRUE(stateFile.open(QIODevice::ReadOnly));
        const std::optional<JSONValue> state = JSONValue::parse(stateFile.readAll());
        ASSERT_TRUE(state && state->isObject());
        QFile memoryFile(folderPath + QStringLiteral("/runtime.json"));
        ASSERT_TRUE(memoryFile.open(QIODevice::ReadOnly));
        const std::optional<SourceMemory> memory = SourceMemory::decode(memoryFile.readAll());
        ASSERT_TRUE(memory);

        // Every value an action ran for (and wrote to the state) was the watched value on disk
        // first: a launch compares its next value against it and can't run the action again.
        const double seen = (*state)["seen"].numberValue().value_or(-1);
        const JSONValue* watched = memory->watched.find(QStringLiteral("data"));
        if (seen >= 0) {
            ASSERT_TRUE(watched);
            EXPECT_LE(seen, watched->numberValue().value_or(-1));
        }
        // The actions kept running across launches.
        const double count = (*state)["count"].numberValue().value_or(0);
        EXPECT_GE(count, lastCount);
        lastCount = count;
        // The statuses miss at most the last second (the write waits up to a second, the time is
        // in whole seconds).
        const JSONValue entry = memory->meta.value(QStringLiteral("data"));
        EXPECT_EQ(entry["status"], JSONValue("ok"));
        EXPECT_GE(entry["updated"].numberValue().value_or(0), killedAt - 2);

        // The app loads from them.
        RuntimeServices services;
        const std::unique_ptr<RunningApp> app = RunningApp::load(appID, store, services);
        ASSERT_TRUE(app);
        EXPECT_TRUE(app->validation().ok);
        EXPECT_EQ(app->state().values().value(QStringLiteral("seen")), JSONValue(seen));
    }
    // The value changed under the children: some actions ran.
    EXPECT_GT(lastCount, 0);
    EXPECT_GT(server.requests(), rounds);
}

// The child: runs the app's source back to back until it is killed (or 30 s have passed).
TEST(RunningSourcesKillChild, RunsUntilKilled)
{
    if (!qEnvironmentVariableIsSet(childMarker))
        GTEST_SKIP() << "runs in the child the test above starts";
    TestLoop::ensureApp();
    StoreFiles store(qEnvironmentVariable(childMarker), fixedIntegrity());
    RuntimeServices services;
    services.session = std::make_shared<HTTPSession>();
    services.makeSources = [](RunningApp& app) { return makeSourceLoop(app); };
    const std::unique_ptr<RunningApp> app = RunningApp::load(appID, store, services);
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->actions().canRun());
    app->start();
    bool told = false;
    bool running = false;
    QTimer again;
    QObject::connect(&again, &QTimer::timeout, [&] {
        if (running)
            return;
        running = true;
        [](RunningApp& app, bool& running, bool& told) -> QCoro::Task<void> {
            co_await app.sources().loop()->runNow(QStringLiteral("data"));
            running = false;
            if (!told && app.sources().meta().value(QStringLiteral("data"))["status"] == JSONValue("ok")) {
                told = true;
                std::fputs("ran\n", stdout);
                std::fflush(stdout);
            }
        }(*app, running, told);
    });
    again.start(20);
    spinFor(30000);
    ADD_FAILURE() << "the child was not killed";
}

} // namespace
} // namespace merrowby
