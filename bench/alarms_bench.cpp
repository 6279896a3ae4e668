// Alarms and folder watches at their costs: 100 installed apps with an alarm each sitting at
// rest through the real source loop (CPU share of one core over a window that holds every
// loop's 30-second look), a burst of 1000 files in a watched folder to its one change and the
// folder read that follows, and the read of a folder of 100,000 files.

#include "app/runtime/FolderWatch.h"
#include "app/runtime/RunningApp.h"
#include "app/runtime/SourceLoop.h"
#include "bench/TaskLoop.h"
#include "core/grants/Integrity.h"
#include "core/review/AppDiff.h"
#include "core/store/FileOps.h"
#include "core/store/StoreFiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <ctime>

namespace merrowby {

namespace {

using TaskLoop::application;

double processSeconds()
{
    timespec spent{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &spent);
    return double(spent.tv_sec) + double(spent.tv_nsec) / 1e9;
}

void spin(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

JSONValue alarmApp(const QString& id, double due)
{
    return JSONValue{
        {"schema", "merrowby/v0"},
        {"app", id},
        {"name", "Alarm"},
        {"permissions", JSONValue(JSONArray())},
        {"state", JSONValue{{"due", JSONValue{{"type", "number"}, {"default", due}}},
                            {"rings", JSONValue{{"type", "number"}, {"default", 0}}}}},
        {"alarms", JSONValue{{"wake", JSONValue{{"at", "$due"}, {"action", "ring"}}}}},
        {"actions",
         JSONValue{
             {"ring", JSONValue{{"steps", JSONValue(JSONArray{JSONValue{{"increment", JSONValue{{"rings", 1}}}}})}}}}},
        {"cards", JSONValue(JSONArray{JSONValue{{"id", "main"}, {"layout", JSONValue{{"text", "$rings"}}}}})}};
}

// 100 apps, each with an alarm an hour away, started and left alone; the counter is the share of
// one core the process spent while they sat, in percent.
void HundredAlarmAppsAtRest(benchmark::State& state)
{
    application();
    QTemporaryDir folder;
    Integrity integrity = Integrity::memory();
    integrity.makeKey();
    StoreFiles store(folder.filePath(QStringLiteral("Merrowby")), integrity);
    RuntimeServices services;
    services.makeSources = [](RunningApp& app) { return makeSourceLoop(app); };
    const double due = double(QDateTime::currentSecsSinceEpoch()) + 3600;
    std::vector<std::unique_ptr<RunningApp>> apps;
    for (int i = 0; i < 100; ++i) {
        const QString id = QStringLiteral("alarm-%1").arg(i);
        const JSONValue document = alarmApp(id, due);
        store.install(id, document.encoded(), {}, false);
        store.saveGrants(id,
                         GrantRecord({}, 1, QStringLiteral("user"), {}, {}, {}, false, AppDiff::fingerprint(document)));
        apps.push_back(RunningApp::load(id, store, services));
        if (!apps.back() || !apps.back()->actions().canRun()) {
            state.SkipWithError("an alarm app can't run");
            return;
        }
        apps.back()->start();
    }
    // The first looks and their memory writes are behind us before the window opens.
    spin(2000);
    StoreFiles::flushWrites();
    const int window = int(state.range(0));
    double share = 0;
    for (auto _ : state) {
        const double cpu = processSeconds();
        QElapsedTimer wall;
        wall.start();
        spin(window);
        share = (processSeconds() - cpu) / (double(wall.nsecsElapsed()) / 1e9) * 100;
    }
    state.counters["cpu_percent_of_one_core"] = share;
    for (auto& app : apps)
        app->stop();
}
BENCHMARK(HundredAlarmAppsAtRest)->Arg(65000)->Iterations(1)->Unit(benchmark::kMillisecond);

void touchAll(const QString& folder, int count, int from = 0)
{
    for (int i = from; i < from + count; ++i) {
        const int fd = ::open(QFile::encodeName(folder + QStringLiteral("/f%1.txt").arg(i)).constData(),
                              O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close(fd);
    }
}

// From the first of 1000 new files to the end of the folder read that their one change brings;
// the counter says how many changes reached the owner (one).
void BurstOf1000FilesToOneRead(benchmark::State& state)
{
    application();
    int round = 0;
    int changes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        changes = 0;
        QElapsedTimer clock;
        double readDone = 0;
        FolderWatch watch(folder.path(), [&] {
            ++changes;
            const JSONValue value = FileOps::folderValue(folder.path(), std::nullopt, 1000);
            benchmark::DoNotOptimize(value);
            readDone = double(clock.nsecsElapsed()) / 1e9;
        });
        state.ResumeTiming();
        clock.start();
        touchAll(folder.path(), 1000, 1000 * round++);
        while (readDone == 0 && clock.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        state.SetIterationTime(readDone);
        // Anything more would show here.
        state.PauseTiming();
        spin(700);
        state.ResumeTiming();
    }
    state.counters["changes"] = changes;
}
BENCHMARK(BurstOf1000FilesToOneRead)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// One read of a folder of 100,000 files: the 1000 newest listed, the 5000 newest seen.
void ReadOfAFolderOf100000Files(benchmark::State& state)
{
    QTemporaryDir folder;
    touchAll(folder.path(), 100000);
    std::optional<JSONValue> last;
    for (auto _ : state) {
        JSONValue value = FileOps::folderValue(folder.path(), last, 1000);
        benchmark::DoNotOptimize(value);
        last = std::move(value);
    }
    state.counters["files"] = double(last->member(QStringLiteral("files"))->arrayValue()->size());
    state.counters["seen"] = double(last->member(QStringLiteral("seen"))->arrayValue()->size());
}
BENCHMARK(ReadOfAFolderOf100000Files)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace merrowby
