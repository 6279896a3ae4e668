// An agent's hook event into an installed app's inbox, until the app's state holds it. Two
// measures:
// - HookToState: the real merrowby-hook run as a hook runs it (a new process that reads the
//   event from standard input, asks the port for its proof, then posts with the inbox's token),
//   from the process's start until the state key holds the event. Target: under 10 ms.
// - PostToState: the program's side alone: the hook's own post (LoopbackExchange, the same
//   headers) from its start until the state key holds the event; `answer_ms` is the mean time
//   to its 202.
// The program is in this process: a library over a real store in a temporary folder, the
// loopback endpoint with the inbox route, and sixteen apps with one inbox each that keeps the
// last 50 events in its state. Posts go round the apps and each inbox waits at least 120 ms
// between two (untimed), so that the limit of ten events a second per inbox never refuses one.

#include "app/inbox/InboxEndpoint.h"
#include "app/library/Library.h"
#include "app/program/Program.h"
#include "app/server/MCPServer.h"
#include "bench/TaskLoop.h"
#include "core/grants/GrantRecord.h"
#include "core/grants/Integrity.h"
#include "core/review/AppDiff.h"
#include "core/store/MCPConfig.h"
#include "core/store/StoreFiles.h"
#include "tools/merrowby-mcp/LoopbackExchange.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <array>
#include <memory>

namespace merrowby {

namespace {

using TaskLoop::application;

constexpr int appCount = 16;
constexpr double inboxGap = 0.12; // seconds between two posts to one inbox
const QString inbox = QStringLiteral("events");
const QString configToken = QStringLiteral("5f0c1d2e3a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9012a3b4c5d6");

QString appID(int index)
{
    return QStringLiteral("hook-bench-%1").arg(index);
}

// An app whose inbox "events" fills the state key of the same name, newest first.
JSONValue document(int index)
{
    return JSONValue{
        {"schema", "merrowby/v0"},
        {"app", appID(index)},
        {"name", "Hook bench"},
        {"permissions", JSONValue(JSONArray{JSONValue("inbox:events")})},
        {"state", JSONValue{{"events", JSONValue{{"type", "list"}}}}},
        {"sources", JSONValue{{"events", JSONValue{{"inbox", "events"}, {"mode", "push"}}}}},
        {"cards", JSONValue(JSONArray{JSONValue{{"id", "main"}, {"layout", JSONValue{{"text", "Events"}}}}})}};
}

// A hook event of about 600 bytes, numbered so that its arrival can be told apart.
QByteArray event(qint64 number)
{
    QByteArray body = R"({"hook_event_name":"PostToolUse","session_id":"0f5c2a9e-7d1b-4c3e-9a8f-2b6d4e1c7a90",)"
                      R"("cwd":"/home/user/projects/merrowby","tool_name":"Bash",)"
                      R"("tool_input":{"command":"cmake --build build --parallel 8"},"message":")";
    while (body.size() < 560)
        body += "Build finished with no warnings; ";
    return body + R"(","n":)" + QByteArray::number(number) + '}';
}

struct Bench {
    Bench()
    {
        application();
        qputenv("XDG_DATA_HOME", folder.filePath(QStringLiteral("data")).toUtf8());
        store.emplace(StoreFiles::defaultRoot(), keyed());
        for (int i = 0; i < appCount; ++i) {
            const JSONValue app = document(i);
            store->install(appID(i), app.encoded(), {}, false);
            tokens[size_t(i)] = store->inboxToken(appID(i), inbox, false).value_or(QString());
            store->saveGrants(appID(i),
                              GrantRecord({QStringLiteral("inbox:events")}, double(QDateTime::currentSecsSinceEpoch()),
                                          QStringLiteral("user"), {}, {}, {}, false, AppDiff::fingerprint(app)));
        }

        library = std::make_unique<Library>(*store, RuntimeServices(), LibraryServices(),
                                            Library::Defaults{folder.filePath(QStringLiteral("Merrowby.conf")),
                                                              folder.filePath(QStringLiteral("Pellinor.conf")),
                                                              folder.filePath(QStringLiteral("Pellinor"))});
        library->reload();
        program.library = library.get();

        server = std::make_shared<MCPServer>(MCPConfig(0, configToken), program);
        server->setInboxHandler([this](QString app, QString inbox, MCP::HTTPRequest request) {
            return InboxEndpoint::handle(library.get(), std::move(app), std::move(inbox), std::move(request));
        });
        if (!server->start())
            qFatal("The endpoint didn't start");
        QFile config(store->root + QStringLiteral("/config.json"));
        if (!config.open(QIODevice::WriteOnly) || config.write(MCPConfig(server->port(), configToken).encoded()) < 0)
            qFatal("Can't write config.json");
        last.fill(-1);
        clock.start();
    }

    static Integrity keyed()
    {
        Integrity integrity = Integrity::memory();
        integrity.makeKey();
        return integrity;
    }

    // The next app in turn, once its inbox may take another event.
    int nextApp()
    {
        const int app = turn++ % appCount;
        if (last[size_t(app)] >= 0)
            spinUntil([&] { return seconds() - last[size_t(app)] >= inboxGap; });
        last[size_t(app)] = seconds();
        return app;
    }

    // The newest event the app's state key holds is number `n`.
    bool holds(int index, qint64 n) const
    {
        const RunningApp* app = library->app(appID(index));
        if (!app)
            return false;
        const JSONValue list = app->state().values().value(inbox);
        const JSONArray* events = list.arrayValue();
        return events && !events->empty() && events->front()["n"] == JSONValue(double(n));
    }

    // Turns the event loop until the condition holds; false after 5 s.
    static bool spinUntil(const std::function<bool()>& condition)
    {
        QDeadlineTimer deadline(5000);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 2);
        }
        return true;
    }

    double seconds() const { return double(clock.nsecsElapsed()) / 1e9; }

    QTemporaryDir folder;
    std::optional<StoreFiles> store;
    std::array<QString, appCount> tokens;
    Program program;
    std::unique_ptr<Library> library;
    std::shared_ptr<MCPServer> server;
    std::array<double, appCount> last{};
    int turn = 0;
    qint64 number = 0;
    QElapsedTimer clock;
};

Bench& bench()
{
    static Bench* shared = new Bench; // lives to the end: the library's apps outlive any run
    return *shared;
}

void HookToState(benchmark::State& state)
{
    Bench& b = bench();
    for (auto _ : state) {
        const int app = b.nextApp();
        const qint64 n = ++b.number;
        QProcess hook;
        QElapsedTimer took;
        took.start();
        hook.start(QStringLiteral(MERROWBY_HOOK_PATH), {appID(app) + u'/' + inbox});
        hook.write(event(n));
        hook.closeWriteChannel();
        if (!Bench::spinUntil([&] { return b.holds(app, n); })) {
            state.SkipWithError("The event never reached the app's state");
            break;
        }
        state.SetIterationTime(double(took.nsecsElapsed()) / 1e9);
        Bench::spinUntil([&] { return hook.state() == QProcess::NotRunning; });
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(HookToState)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);

QCoro::Task<void> post(LoopbackExchange& exchange, bool& answered, const QElapsedTimer& took, double& answeredAt)
{
    answered = co_await exchange.head();
    answeredAt = double(took.nsecsElapsed()) / 1e9;
}

void PostToState(benchmark::State& state)
{
    Bench& b = bench();
    const std::chrono::milliseconds limit(280);
    double answers = 0; // seconds from the post's start to its 202, summed
    for (auto _ : state) {
        const int app = b.nextApp();
        const qint64 n = ++b.number;
        QElapsedTimer took;
        took.start();
        LoopbackExchange exchange(b.server->port(), "POST", ("/inbox/" + appID(app) + u'/' + inbox).toUtf8(),
                                  {{"Content-Type", "application/json"},
                                   {"Authorization", "Bearer " + b.tokens[size_t(app)].toUtf8()},
                                   {"User-Agent", "merrowby-hook"}},
                                  event(n), {limit, limit, limit});
        bool answered = false;
        double answeredAt = 0;
        QCoro::Task<void> posting = post(exchange, answered, took, answeredAt);
        if (!Bench::spinUntil([&] { return b.holds(app, n); })) {
            state.SkipWithError("The event never reached the app's state");
            break;
        }
        state.SetIterationTime(double(took.nsecsElapsed()) / 1e9);
        Bench::spinUntil([&] { return posting.isReady(); });
        if (!answered || exchange.status() != 202) {
            state.SkipWithError("The post was not accepted");
            break;
        }
        answers += answeredAt;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["answer_ms"] = benchmark::Counter(answers * 1000, benchmark::Counter::kAvgIterations);
}
BENCHMARK(PostToState)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace
} // namespace merrowby
