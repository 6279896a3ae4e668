// The library of installed apps over a real store in a temporary folder with 20 approved apps,
// each with two sources and a card: loading them all until every app runs and each source has
// run once, and reloading one app whose document changed; and 100 apps whose sources run as often
// as a document may ask (every 5 seconds), measured for the processor time the program spends
// while they run. The apps get the program's own source loops and clocks.

#include "app/library/Library.h"
#include "app/runtime/AppClock.h"
#include "app/runtime/SourceLoop.h"
#include "bench/TaskLoop.h"
#include "core/grants/Integrity.h"
#include "core/network/HTTPSession.h"
#include "core/review/AppDiff.h"
#include "core/store/StoreFiles.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace merrowby {

namespace {

using TaskLoop::application;

constexpr int appCount = 20;

JSONValue document(int index, const QString& name)
{
    const QString id = QStringLiteral("bench-app-%1").arg(index);
    return JSONValue{
        {"schema", "merrowby/v0"},
        {"app", id},
        {"name", name},
        {"permissions", JSONValue(JSONArray{JSONValue("usage.read")})},
        {"state", JSONValue{{"device", JSONValue{{"type", "object"}}}, {"usage", JSONValue{{"type", "object"}}}}},
        {"sources", JSONValue{{"device", JSONValue{{"system", "device"}, {"every", 60}}},
                              {"usage", JSONValue{{"system", "usage"}, {"every", 60}}}}},
        {"cards", JSONValue(JSONArray{JSONValue{
                      {"id", "main"},
                      {"layout", JSONValue{{"column", JSONValue(JSONArray{JSONValue{{"text", "$device.name"}},
                                                                          JSONValue{{"text", "$usage.cpu"}}})}}}}})}};
}

// An app whose one source fetches a small value from a server on this machine every 5 seconds.
JSONValue fetching(int index, quint16 port)
{
    return JSONValue{
        {"schema", "merrowby/v0"},
        {"app", QStringLiteral("fetch-app-%1").arg(index)},
        {"name", QStringLiteral("Fetch %1").arg(index)},
        {"permissions", JSONValue(JSONArray{JSONValue("net:127.0.0.1")})},
        {"state", JSONValue{{"value", JSONValue{{"type", "object"}}}}},
        {"sources", JSONValue{{"value", JSONValue{{"fetch", QStringLiteral("http://127.0.0.1:%1/value").arg(port)},
                                                  {"every", 5}}}}},
        {"cards", JSONValue(JSONArray{JSONValue{
                      {"id", "main"},
                      {"layout", JSONValue{{"column", JSONValue(JSONArray{JSONValue{{"text", "$value.n"}}})}}}}})}};
}

// Installs and approves the app the way the agent tools do.
void install(StoreFiles& store, const JSONValue& app)
{
    const QString id = *app["app"].stringValue();
    QStringList granted;
    for (const JSONValue& permission : *app["permissions"].arrayValue())
        granted.push_back(*permission.stringValue());
    store.install(id, app.encoded(), {}, false);
    store.saveGrants(id, GrantRecord(granted, 1, QStringLiteral("user"), {}, {}, {}, false, AppDiff::fingerprint(app)));
}

// Answers every request with a small JSON value and closes the connection.
class ValueServer : public QTcpServer {
public:
    ValueServer()
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    const QByteArray body = R"({"n": 1})";
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                                  "Content-Length: "
                                  + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
};

struct Bench {
    explicit Bench(bool withApps = true) : store(folder.filePath(QStringLiteral("Merrowby")), keyed())
    {
        application();
        for (int i = 0; withApps && i < appCount; ++i)
            install(store, document(i, QStringLiteral("App %1").arg(i)));
        runtime.makeSources = [](RunningApp& app) { return makeSourceLoop(app); };
        runtime.makeTimers = [](RunningApp& app) { return makeAppClock(app); };
    }

    static Integrity keyed()
    {
        Integrity integrity = Integrity::memory();
        integrity.makeKey();
        return integrity;
    }

    std::unique_ptr<Library> library()
    {
        return std::make_unique<Library>(store, runtime, LibraryServices(),
                                         Library::Defaults{folder.filePath(QStringLiteral("Merrowby.conf")),
                                                           folder.filePath(QStringLiteral("Pellinor.conf")),
                                                           folder.filePath(QStringLiteral("Pellinor"))});
    }

    QTemporaryDir folder;
    StoreFiles store;
    RuntimeServices runtime;
};

// Every app started and both of its sources ran once (whatever they answered).
bool allRunning(const Library& library, int count = appCount, std::vector<const char*> sources = {"device", "usage"})
{
    if (library.apps().size() != size_t(count))
        return false;
    for (const auto& app : library.apps()) {
        if (!app->isStarted())
            return false;
        for (const char* source : sources) {
            const JSONValue status = app->sources().meta().value(QString::fromLatin1(source))["status"];
            if (status != JSONValue("ok") && status != JSONValue("error"))
                return false;
        }
    }
    return true;
}

bool spinUntil(const std::function<bool()>& condition)
{
    QDeadlineTimer deadline(20000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void LaunchOf20AppsUntilAllRun(benchmark::State& state)
{
    Bench bench;
    for (auto _ : state) {
        std::unique_ptr<Library> library = bench.library();
        library->reload();
        if (!spinUntil([&] { return allRunning(*library); })) {
            state.SkipWithError("not every app ran its sources");
            return;
        }
        state.PauseTiming();
        library.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(LaunchOf20AppsUntilAllRun)->Unit(benchmark::kMillisecond);

void ReloadOfOneChangedApp(benchmark::State& state)
{
    Bench bench;
    std::unique_ptr<Library> library = bench.library();
    library->reload();
    if (!spinUntil([&] { return allRunning(*library); })) {
        state.SkipWithError("not every app ran its sources");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        install(bench.store, document(7, QStringLiteral("Renamed %1").arg(++n)));
        state.ResumeTiming();
        library->reloadApp(QStringLiteral("bench-app-7"));
    }
    if (library->app(QStringLiteral("bench-app-7"))->document()["name"]
            != JSONValue(QStringLiteral("Renamed %1").arg(n))
        || !library->app(QStringLiteral("bench-app-7"))->isStarted())
        state.SkipWithError("the reloaded app isn't the changed one, running");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(ReloadOfOneChangedApp)->Unit(benchmark::kMicrosecond);

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// 100 running apps, each fetching from a server on this machine every 5 seconds (the shortest
// wait a document may ask for): the program's processor time per second of wall time over 20
// seconds, as a percentage of one core in the counter "cpu_percent". With on_screen=0 no card is
// shown, so the sources wait out their hidden floor and the figure is the idle program's; with
// on_screen=1 every card counts as shown and the 20 seconds hold four rounds of runs. The server
// runs in the same process, so its share is counted too.
void CpuOf100AppsWithSourcesEvery5Seconds(benchmark::State& state)
{
    Bench bench(false);
    bench.runtime.session = std::make_shared<HTTPSession>();
    ValueServer server;
    for (int i = 0; i < 100; ++i)
        install(bench.store, fetching(i, server.serverPort()));
    std::unique_ptr<Library> library = bench.library();
    const bool onScreen = state.range(0) != 0;
    library->shownElsewhere = [onScreen](const RunningApp&) { return onScreen; };
    library->reload();
    if (!spinUntil([&] { return allRunning(*library, 100, {"value"}); })) {
        state.SkipWithError("not every app ran its sources");
        return;
    }
    for (auto _ : state) {
        const double cpu = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        QEventLoop loop;
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        state.counters["cpu_percent"] = 100 * (cpuSeconds() - cpu) / seconds;
    }
    if (library->apps().front()->sources().meta().value(QStringLiteral("value"))["status"] != JSONValue("ok"))
        state.SkipWithError("the sources didn't answer");
    library.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(CpuOf100AppsWithSourcesEvery5Seconds)
    ->ArgName("on_screen")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace
} // namespace merrowby
