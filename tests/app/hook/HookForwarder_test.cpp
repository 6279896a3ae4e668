// The real merrowby-hook, run as an agent's hook runs it: against a stand-in endpoint that
// records what reaches it, and into the program's own endpoint and an app's inbox. Every run is
// held to the hook's contract: status 0, nothing printed, and its watchdog armed for 0.95 seconds
// from the process's start. The bound is read from the hook's own clock (it notes its deadline
// under MERROWBY_HOOK_TIMES), never timed from here: how long a loaded machine takes to start a
// process is no part of it.

#include "app/inbox/InboxEndpoint.h"
#include "app/program/Program.h"
#include "app/server/MCPServer.h"
#include "core/async/BootClock.h"
#include "tests/app/bridge/FakeEndpoint.h"
#include "tests/app/library/LibraryOpsFixture.h"
#include "tests/app/server/TestHTTP.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <optional>

namespace merrowby {
namespace {

const QString configToken = QStringLiteral("5f0c1d2e3a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9012a3b4c5d6");
const QString inboxToken = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
constexpr double wholeRun = 0.95;
// Far more than any run takes: only a hang ends a wait this long.
constexpr int hangMs = 30'000;

// How the hook is started and fed.
struct Feed {
    QByteArray input;
    bool keepOpen = false;              // standard input stays open after the input
    std::function<void()> inChild = {}; // run in the child just before the hook starts
};

// A started hook: its standard input is a pipe filled before the start, so what the hook reads
// never waits on this process; the boot clock just before and just after the start; where its
// watchdog notes its deadline.
struct Started {
    QElapsedTimer clock;
    double before = 0;
    double after = 0;
    QString notes;
    int input = -1; // the pipe's writing end, while the input stays open

    Started() = default;
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;
    ~Started()
    {
        if (input >= 0)
            ::close(input);
    }
};

struct HookRun {
    int status = -1;
    QByteArray out;
    double seconds = 0; // from just before the start to the end, as this process saw it
    double before = 0, after = 0;
    // The run's start and the deadline its watchdog was armed for, on the hook's boot clock.
    std::optional<double> start, deadline;
};

// The environment of every run: its own home and store, proxies that lead nowhere, and the file
// the watchdog notes its deadline in.
QProcessEnvironment hookEnvironment(const QString& home, const QString& notes)
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
        env.insert(QString::fromLatin1(name), QStringLiteral("http://127.0.0.1:9"));
    env.insert(QStringLiteral("MERROWBY_HOOK_TIMES"), notes);
    return env;
}

void startHook(QProcess& hook, const QString& home, const QStringList& arguments, const Feed& feed, Started& started)
{
    started.notes = home + QStringLiteral("/hook-times");
    QFile::remove(started.notes);
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    // Room for the largest input given (a pipe holds 64 KiB unless told otherwise).
    ASSERT_GE(::fcntl(ends[1], F_SETPIPE_SZ, 1 << 18), feed.input.size());
    ASSERT_EQ(::write(ends[1], feed.input.constData(), size_t(feed.input.size())), feed.input.size());
    if (feed.keepOpen)
        started.input = ends[1];
    else
        ::close(ends[1]);
    const int reading = ends[0];
    hook.setProcessEnvironment(hookEnvironment(home, started.notes));
    hook.setStandardInputFile(QProcess::nullDevice());
    hook.setChildProcessModifier([reading, inChild = feed.inChild] {
        ::dup2(reading, STDIN_FILENO);
        if (inChild)
            inChild();
    });
    started.clock.start();
    started.before = BootClock::now();
    hook.start(QStringLiteral(MERROWBY_HOOK_PATH), arguments);
    const bool began = hook.waitForStarted(hangMs);
    started.after = BootClock::now();
    ::close(reading);
    ASSERT_TRUE(began);
}

// The deadline the hook's watchdog noted, once it has.
std::optional<std::pair<double, double>> armed(const QString& notes)
{
    QFile file(notes);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    double start = 0, deadline = 0;
    if (std::sscanf(file.readLine().constData(), "armed %lf %lf", &start, &deadline) != 2)
        return std::nullopt;
    return std::pair(start, deadline);
}

HookRun endOf(QProcess& hook, const Started& started)
{
    HookRun run;
    run.seconds = double(started.clock.nsecsElapsed()) / 1e9;
    run.before = started.before;
    run.after = started.after;
    run.status = hook.exitStatus() == QProcess::NormalExit ? hook.exitCode() : -1;
    run.out = hook.readAllStandardOutput() + hook.readAllStandardError();
    if (const auto noted = armed(started.notes)) {
        run.start = noted->first;
        run.deadline = noted->second;
    }
    return run;
}

void expectContract(const HookRun& run)
{
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, QByteArray());
    ASSERT_TRUE(run.start && run.deadline) << "the watchdog noted no deadline";
    EXPECT_NEAR(*run.deadline - *run.start, wholeRun, 2e-6);
    // Counted from the process's start (the kernel's, cut to its tick), not from when its code
    // first ran.
    const double tick = 1.0 / double(::sysconf(_SC_CLK_TCK));
    EXPECT_GE(*run.start, run.before - tick - 1e-6);
    EXPECT_LE(*run.start, run.after + 1e-6);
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
        Started started;
        startHook(hook, home.path(), arguments, feed, started);
        EXPECT_TRUE(hook.waitForFinished(hangMs));
        const HookRun done = endOf(hook, started);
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

    // Held up for a second between its start and its code (here before it is even loaded), the
    // run is past its deadline when it arms the watchdog: it ends there, before it reads
    // anything. A watchdog counted from the code's own start would let it post.
    const auto heldUp = [] {
        const timespec second{1, 0};
        ::nanosleep(&second, nullptr);
    };
    const HookRun stalled = run({"hooks-app/events"}, {"{}", false, heldUp});
    ASSERT_TRUE(stalled.deadline);
    EXPECT_LT(*stalled.deadline, stalled.after) << "the run was not held up past its deadline";
    EXPECT_EQ(endpoint->proofsAsked(), 1);
    EXPECT_EQ(endpoint->requests().size(), 1u);
}

TEST_F(HookForwarderTest, ItsOutputAndErrorsLeadNowhere)
{
    // Held on an open standard input, the running hook shows where its output goes: it silences
    // itself first thing, before its watchdog notes its deadline. A run that has ended by the
    // time it is looked at shows nothing, and another is started.
    for (int attempt = 0; attempt < 20; ++attempt) {
        QProcess hook;
        Started started;
        startHook(hook, home.path(), {"hooks-app/events"}, {"{}", true}, started);
        while (!armed(started.notes) && hook.state() != QProcess::NotRunning)
            hook.waitForFinished(2);
        const QByteArray fds = "/proc/" + QByteArray::number(hook.processId()) + "/fd/";
        const auto target = [&](const char* fd) {
            char link[256];
            const ssize_t length = ::readlink((fds + fd).constData(), link, sizeof link);
            return length > 0 ? QByteArray(link, length) : QByteArray();
        };
        const QByteArray out = target("1");
        const QByteArray errors = target("2");
        EXPECT_TRUE(hook.waitForFinished(hangMs));
        expectContract(endOf(hook, started));
        if (out.isEmpty() || errors.isEmpty())
            continue;
        EXPECT_EQ(out, "/dev/null");
        EXPECT_EQ(errors, "/dev/null");
        return;
    }
    FAIL() << "no run of the hook lasted until it was looked at";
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
    run({"hooks-app/events"}, {"{}", false, noThreads});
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
    Started started;
    startHook(hook, temp.path(), {id + QStringLiteral("/events")}, {R"({"hook_event_name": "Stop"})"}, started);
    ASSERT_TRUE(TestHTTP::spinUntil([&] { return hook.state() == QProcess::NotRunning; }, hangMs));
    expectContract(endOf(hook, started));
    TestLoop::run(inboxDeliveriesIdle());

    EXPECT_EQ(library.app(id)->state().values().value("events"), LibraryOps::json(R"([{"hook_event_name": "Stop"}])"));
    const std::vector<JSONValue> received = events(QStringLiteral("inbox.received"));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0]["data"]["sender"], JSONValue("merrowby-hook"));
}

} // namespace
} // namespace merrowby
