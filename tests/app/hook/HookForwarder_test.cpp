// The real merrowby-hook, run as an agent's hook runs it: against a stand-in endpoint that
// records what reaches it, and into the program's own endpoint and an app's inbox. Every run is
// held to the hook's contract: status 0, nothing printed, and an end within 0.95 seconds of its
// start (the parent notices the end a little later: it is given 50 ms for that).

#include "app/inbox/InboxEndpoint.h"
#include "app/program/Program.h"
#include "app/server/MCPServer.h"
#include "tests/app/bridge/FakeEndpoint.h"
#include "tests/app/library/LibraryOpsFixture.h"
#include "tests/app/server/TestHTTP.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <functional>

namespace merrowby {
namespace {

const QString configToken = QStringLiteral("5f0c1d2e3a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9012a3b4c5d6");
const QString inboxToken = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
constexpr double contract = 0.95 + 0.05;

struct HookRun {
    int status = -1;
    QByteArray out;
    double seconds = 0;
};

// How the hook is started and fed.
struct Feed {
    QByteArray input;
    bool keepOpen = false;              // standard input stays open after the input
    int stopMs = 0;                     // the process is stopped this long right after it starts
    std::function<void()> inChild = {}; // run in the child just before the hook starts
};

// The environment of every run: its own home and store, and proxies that lead nowhere.
QProcessEnvironment hookEnvironment(const QString& home)
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
        env.insert(QString::fromLatin1(name), QStringLiteral("http://127.0.0.1:9"));
    return env;
}

void startHook(QProcess& hook, const QString& home, const QStringList& arguments, const Feed& feed,
               QElapsedTimer& clock)
{
    hook.setProcessEnvironment(hookEnvironment(home));
    if (feed.inChild)
        hook.setChildProcessModifier(feed.inChild);
    clock.start();
    hook.start(QStringLiteral(MERROWBY_HOOK_PATH), arguments);
    ASSERT_TRUE(hook.waitForStarted());
    if (feed.stopMs > 0) {
        ::kill(pid_t(hook.processId()), SIGSTOP);
        QThread::msleep(feed.stopMs);
        ::kill(pid_t(hook.processId()), SIGCONT);
    }
    hook.write(feed.input);
    hook.waitForBytesWritten();
    if (!feed.keepOpen)
        hook.closeWriteChannel();
}

HookRun endOf(QProcess& hook, const QElapsedTimer& clock)
{
    HookRun run;
    run.seconds = double(clock.nsecsElapsed()) / 1e9;
    run.status = hook.exitStatus() == QProcess::NormalExit ? hook.exitCode() : -1;
    run.out = hook.readAllStandardOutput() + hook.readAllStandardError();
    return run;
}

void expectContract(const HookRun& run)
{
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, QByteArray());
    EXPECT_LT(run.seconds, contract);
}

class HookForwarderTest : public ::testing::Test {
protected:
    HookForwarderTest()
    {
        QDir().mkpath(store());
        writeFile(QStringLiteral("config.json"),
                  "{\"port\":" + QByteArray::number(endpoint->port()) + ",\"token\":\"" + configToken.toUtf8() + "\"}");
        writeFile(QStringLiteral("inbox-tokens.json"), "{\"hooks-app/events\":\"" + inboxToken.toUtf8() + "\"}");
    }

    QString store() const { return home.filePath(QStringLiteral("data/Merrowby")); }

    void writeFile(const QString& name, const QByteArray& bytes) const
    {
        QFile file(store() + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Runs the hook with one argument (none when null) to its end; the endpoint answers on its
    // own thread meanwhile.
    HookRun run(const QStringList& arguments, const Feed& feed = {"{\"hook_event_name\":\"Stop\"}"})
    {
        QProcess hook;
        QElapsedTimer clock;
        startHook(hook, home.path(), arguments, feed, clock);
        EXPECT_TRUE(hook.waitForFinished(5000));
        const HookRun done = endOf(hook, clock);
        expectContract(done);
        return done;
    }

    // Nothing reached the endpoint, not even a proof.
    void expectNoTraffic() const
    {
        EXPECT_EQ(endpoint->proofsAsked(), 0);
        EXPECT_TRUE(endpoint->requests().empty());
    }

    QTemporaryDir home;
    std::unique_ptr<FakeEndpoint> endpoint = std::make_unique<FakeEndpoint>(configToken);
};

TEST_F(HookForwarderTest, PostsTheEventWithTheInboxTokenAfterTheProof)
{
    const QByteArray event = R"({"hook_event_name": "PostToolUse", "tool": "Bash"})";
    // Slashes around or doubled between the two names change nothing.
    for (const QString& argument : {QStringLiteral("hooks-app/events"), QStringLiteral("/hooks-app//events/")}) {
        SCOPED_TRACE(argument.toStdString());
        run({argument, QStringLiteral("ignored")}, {event});
    }
    EXPECT_EQ(endpoint->proofsAsked(), 2);
    const std::vector<FakeEndpoint::Request> requests = endpoint->requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const FakeEndpoint::Request& request : requests) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, "/inbox/hooks-app/events");
        EXPECT_EQ(request.headers.value("authorization"), "Bearer " + inboxToken.toUtf8());
        EXPECT_EQ(request.headers.value("content-type"), "application/json");
        EXPECT_EQ(request.headers.value("user-agent"), "merrowby-hook");
        EXPECT_EQ(request.body, event);
    }
}

TEST_F(HookForwarderTest, NothingIsSentForABadArgumentAMissingTokenOrAnOversizedBody)
{
    struct Case {
        const char* name;
        QStringList arguments;
        QByteArray input;
    };
    const Case cases[] = {
        {"no argument", {}, "{}"},
        {"no slash", {"hooks-app"}, "{}"},
        {"three parts", {"hooks-app/events/more"}, "{}"},
        {"no token for the inbox", {"hooks-app/other"}, "{}"},
        {"65537 bytes", {"hooks-app/events"}, QByteArray(65'537, ' ')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run(c.arguments, {c.input});
    }
    expectNoTraffic();

    QFile::remove(store() + QStringLiteral("/inbox-tokens.json"));
    run({"hooks-app/events"});
    expectNoTraffic();
}

TEST_F(HookForwarderTest, BodiesAtTheEdges)
{
    const QByteArray largest = '"' + QByteArray(65'534, 'x') + '"';
    run({"hooks-app/events"}, {largest});
    run({"hooks-app/events"}, {""});
    // Standard input left open: what came within 0.35 s goes when it reads as JSON...
    const HookRun open = run({"hooks-app/events"}, {R"({"done": true})", true});
    EXPECT_GE(open.seconds, 0.35);
    // ...and is dropped when the wait cut it mid-way, or nothing came at all.
    run({"hooks-app/events"}, {R"({"half": "of an ev)", true});
    run({"hooks-app/events"}, {"", true});

    const std::vector<FakeEndpoint::Request> requests = endpoint->requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].body, largest);
    EXPECT_EQ(requests[1].body, QByteArray()) << "an empty body that ended is posted";
    EXPECT_EQ(requests[2].body, R"({"done": true})");
}

TEST_F(HookForwarderTest, AnUnprovenPortNeverGetsTheToken)
{
    endpoint = std::make_unique<FakeEndpoint>(configToken, FakeEndpoint::Proof::wrong);
    writeFile(QStringLiteral("config.json"),
              "{\"port\":" + QByteArray::number(endpoint->port()) + ",\"token\":\"" + configToken.toUtf8() + "\"}");
    run({"hooks-app/events"});
    EXPECT_EQ(endpoint->proofsAsked(), 1);
    EXPECT_TRUE(endpoint->requests().empty());

    // Nothing listening, or a config.json that doesn't decode: an end all the same.
    endpoint.reset();
    run({"hooks-app/events"});
    writeFile(QStringLiteral("config.json"), "{\"port\": \"47311\"}");
    run({"hooks-app/events"});
}

TEST_F(HookForwarderTest, ASlowAppOrAStalledRunIsCutOffInTime)
{
    endpoint->setScript([](const FakeEndpoint::Request&) {
        FakeEndpoint::Answer answer = FakeEndpoint::accepted();
        answer.delayMs = 5000;
        return answer;
    });
    // Open input (0.35 s) and an answer that never comes in time (the POST gives up at 0.28 s).
    const HookRun slow = run({"hooks-app/events"}, {"{}", true});
    // Qt's coarse timers may fire up to 5 % early.
    EXPECT_GE(slow.seconds, 0.35 + 0.28 * 0.95);
    ASSERT_EQ(endpoint->requests().size(), 1u);

    // Held still for 0.9 s at its start, the run would still wait 0.3 s for the answer after
    // posting: the watchdog ends it at 0.95 s from its start instead.
    const HookRun stalled = run({"hooks-app/events"}, {"{}", false, 900});
    EXPECT_GE(stalled.seconds, 0.9);
}

TEST_F(HookForwarderTest, ItsOutputAndErrorsLeadNowhere)
{
    // Held on an open standard input, the running hook shows where its output goes.
    QProcess hook;
    QElapsedTimer clock;
    startHook(hook, home.path(), {"hooks-app/events"}, {"{}", true}, clock);
    const QByteArray fds = "/proc/" + QByteArray::number(hook.processId()) + "/fd/";
    const auto target = [&](const char* fd) {
        char link[256];
        const ssize_t length = ::readlink((fds + fd).constData(), link, sizeof link);
        return length > 0 ? QByteArray(link, length) : QByteArray();
    };
    QByteArray out, errors;
    // Until it has silenced itself (it does so first thing), or has ended.
    while (hook.state() == QProcess::Running && clock.elapsed() < 300) {
        out = target("1");
        errors = target("2");
        if (out == "/dev/null" && errors == "/dev/null")
            break;
        QThread::msleep(2);
    }
    EXPECT_EQ(out, "/dev/null");
    EXPECT_EQ(errors, "/dev/null");
    EXPECT_TRUE(hook.waitForFinished(5000));
    expectContract(endOf(hook, clock));
}

TEST_F(HookForwarderTest, AWatchdogThatCantStartStillEndsTheRunSilently)
{
    // A thread stack as large as the stack limit can't fit in the address space left. A limit
    // that can't be set ends the child with status 3 before the hook starts: the run fails the
    // contract rather than passing as an ordinary one.
    const auto noThreads = [] {
        const rlimit stack{rlim_t(4) << 30, rlim_t(4) << 30};
        const rlimit space{rlim_t(2) << 30, rlim_t(2) << 30};
        if (::setrlimit(RLIMIT_STACK, &stack) != 0 || ::setrlimit(RLIMIT_AS, &space) != 0)
            ::_exit(3);
    };
    run({"hooks-app/events"}, {"{}", false, 0, noThreads});
    // An unbounded run would go on to post: it ends before it reads anything instead.
    expectNoTraffic();
}

// Into the program's own endpoint and an app's inbox, through the library.
class HookIntoAppTest : public LibraryOps::Fixture {};

TEST_F(HookIntoAppTest, AnEventReachesTheAppsState)
{
    const QString id = QStringLiteral("hook-target");
    put(id, LibraryOps::document(id, QStringLiteral(R"("permissions": ["inbox:events"],
        "state": {"events": {"type": "list"}},
        "sources": {"events": {"inbox": "events", "mode": "push"}})")));
    ASSERT_TRUE(store.inboxToken(id, QStringLiteral("events"), false));
    Library& library = open();
    library.reload();
    Program program;
    program.library = &library;

    auto server = std::make_shared<MCPServer>(MCPConfig(0, configToken), program);
    server->setInboxHandler([&library](QString app, QString inbox, MCP::HTTPRequest request) {
        return InboxEndpoint::handle(&library, std::move(app), std::move(inbox), std::move(request));
    });
    ASSERT_TRUE(server->start());
    QFile config(store.root + QStringLiteral("/config.json"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(MCPConfig(server->port(), configToken).encoded());
    config.close();

    // The program answers on this thread: the loop turns while the hook runs.
    QProcess hook;
    QElapsedTimer clock;
    startHook(hook, temp.path(), {id + QStringLiteral("/events")}, {R"({"hook_event_name": "Stop"})"}, clock);
    ASSERT_TRUE(TestHTTP::spinUntil([&] { return hook.state() == QProcess::NotRunning; }, 5000));
    expectContract(endOf(hook, clock));
    TestLoop::run(inboxDeliveriesIdle());

    EXPECT_EQ(library.app(id)->state().values().value("events"), LibraryOps::json(R"([{"hook_event_name": "Stop"}])"));
    const std::vector<JSONValue> received = events(QStringLiteral("inbox.received"));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0]["data"]["sender"], JSONValue("merrowby-hook"));
}

} // namespace
} // namespace merrowby
