// The library of installed apps over a real store in a temporary folder with 20 approved apps,
// each with two sources and a card: loading them all until every app runs and each source has
// run once, and reloading one app whose document changed. The apps get the program's own source
// loops and clocks.

#include "app/library/Library.h"
#include "app/runtime/AppClock.h"
#include "app/runtime/SourceLoop.h"
#include "core/grants/Integrity.h"
#include "core/review/AppDiff.h"
#include "core/store/StoreFiles.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include "bench/TaskLoop.h"

#include <benchmark/benchmark.h>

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

// Installs and approves the app the way the agent tools do.
void install(StoreFiles& store, const JSONValue& app)
{
    const QString id = *app["app"].stringValue();
    store.install(id, app.encoded(), {}, false);
    store.saveGrants(id, GrantRecord({QStringLiteral("usage.read")}, 1, QStringLiteral("user"), {}, {}, {}, false,
                                     AppDiff::fingerprint(app)));
}

struct Bench {
    Bench() : store(folder.filePath(QStringLiteral("Merrowby")), keyed())
    {
        application();
        for (int i = 0; i < appCount; ++i)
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
bool allRunning(const Library& library)
{
    if (library.apps().size() != size_t(appCount))
        return false;
    for (const auto& app : library.apps()) {
        if (!app->isStarted())
            return false;
        for (const char* source : {"device", "usage"}) {
            const JSONValue status = app->meta().value(QString::fromLatin1(source))["status"];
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

} // namespace
} // namespace merrowby
