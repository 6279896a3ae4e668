// An action of 100 state steps against a scope of 50 keys, and storing and reloading an app's
// state of 1 MiB.

#include "bench/TaskLoop.h"
#include "core/actions/ActionHost.h"
#include "core/actions/ActionRunner.h"
#include "core/grants/Integrity.h"
#include "core/services/NotificationService.h"
#include "core/services/StateService.h"
#include "core/store/StoreFiles.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace merrowby {

namespace {

using TaskLoop::application;
using TaskLoop::wait;

// The 100 steps go round the 50 keys twice, each setting a key from itself and its neighbour. Step
// 49 sets key_49 from key_49 and key_0, where the second index wraps, so every reference is to a
// key in the benchmark's scope.
JSONValue document()
{
    JSONArray steps;
    for (int i = 0; i < 100; ++i)
        steps.push_back(
            JSONValue{{QStringLiteral("set"),
                       JSONValue{{QStringLiteral("key_%1").arg(i % 50),
                                  QStringLiteral("{$key_%1} and {$key_%2}").arg(i % 50).arg((i + 1) % 50)}}}});
    return JSONValue{{QStringLiteral("app"), QStringLiteral("bench-app")},
                     {QStringLiteral("actions"),
                      JSONValue{{QStringLiteral("run"), JSONValue{{QStringLiteral("steps"), JSONValue(steps)}}}}}};
}

// State that only counts its writes, and notifications that go nowhere.
class CountedState : public StateService {
public:
    int writes = 0;

    // Drops the key and value and finishes without suspending, so the benchmark's time holds no
    // storage work.
    QCoro::Task<void> set(QString, JSONValue) override
    {
        ++writes;
        co_return;
    }

    QCoro::Task<void> refresh(QString) override { co_return; }
};

class NoNotifications : public NotificationService {
public:
    QCoro::Task<void> notify(QString, QString) override { co_return; }
};

void RunActionOf100StateSteps(benchmark::State& state)
{
    // These 50 names have to match the i % 50 in document().
    JSONObject roots;
    for (int i = 0; i < 50; ++i)
        roots.insert(QStringLiteral("key_%1").arg(i), QStringLiteral("v%1").arg(i));
    // Held here as well as given to the host, so that its count can be read after the loop.
    auto counted = std::make_shared<CountedState>();
    ActionHost host(document(), GrantSubject(QStringLiteral("bench-app"), {}, {}, std::nullopt, std::nullopt),
                    Scope(roots, QLocale::c(), QTimeZone::utc(), QDateTime::currentDateTimeUtc()), counted,
                    std::make_shared<NoNotifications>(), nullptr, std::nullopt);
    for (auto _ : state)
        benchmark::DoNotOptimize(wait(ActionRunner::run(QStringLiteral("run"), {}, host, false)));
    // The count runs over all iterations, so dividing gives the mean number of set calls per run.
    state.counters["state_writes"] = double(counted->writes) / double(state.iterations());
}
BENCHMARK(RunActionOf100StateSteps)->Unit(benchmark::kMicrosecond);

void StoreAndReloadStateOf1MiB(benchmark::State& state)
{
    // Declared before the store, so the folder is removed only after the store is destroyed.
    QTemporaryDir dir;
    StoreFiles store(dir.path() + QStringLiteral("/Merrowby"), Integrity::memory());
    const QByteArray app = R"({"schema":"merrowby/v0","app":"bench-app","name":"Bench","permissions":[],"cards":[]})";
    store.install(QStringLiteral("bench-app"), app, {}, false);
    JSONObject values;
    // A running estimate of 48 bytes an entry, 480 a row, which saves encoding the values on each
    // turn. The loop stops after 2185 rows, at 1,048,800.
    qsizetype size = 0;
    for (int i = 0; size < 1024 * 1024; ++i) {
        JSONArray row;
        for (int j = 0; j < 10; ++j)
            row.push_back(JSONValue{{QStringLiteral("title"), QStringLiteral("Entry %1.%2 caf\u00e9").arg(i).arg(j)},
                                    {QStringLiteral("done"), j % 2 == 0},
                                    {QStringLiteral("n"), i * 10.5 + j}});
        values.insert(QStringLiteral("list_%1").arg(i), JSONValue(row));
        size += 10 * 48;
    }
    // Each iteration saves the same values and reads them back, so the time covers both halves
    // together.
    for (auto _ : state) {
        store.saveState(QStringLiteral("bench-app"), values);
        benchmark::DoNotOptimize(store.state(QStringLiteral("bench-app")));
    }
    // The real encoded size, taken outside the timed loop, since the one used to fill the values
    // is only an estimate.
    state.counters["bytes"] = double(JSONValue(values).encoded(false).size());
}
BENCHMARK(StoreAndReloadStateOf1MiB)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace merrowby
