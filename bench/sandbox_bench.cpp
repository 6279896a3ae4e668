// Child processes: start-to-exit of /bin/true directly and under the bubblewrap sandbox (the
// difference is the sandbox's cost per run), and 100 queued command runs through 4 slots.

#include "core/process/ProcessRunner.h"
#include "core/process/Sandbox.h"
#include "core/sources/ProcessSlots.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <vector>

namespace merrowby {

namespace {

// The application is made on the first call and kept until the process exits, so benchmarks can
// call this in whatever order they run. QCoreApplication keeps references to argc and argv, which
// is why these are static rather than locals of this function.
void ensureApp()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "sandbox_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

// Runs the task on a local event loop until it ends.
void wait(QCoro::Task<void> task)
{
    QEventLoop loop;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<void> {
        co_await std::move(task);
        done = true;
        loop.quit();
    };
    QCoro::Task<void> running = runner();
    // A task that ends without suspending has already called quit() before the loop started, and
    // that call has no effect on a later exec(). Without this check exec() would then wait
    // forever.
    if (!done)
        loop.exec();
}

QCoro::Task<void> launchOnce(ProcessRequest request)
{
    const ProcessOutput output = co_await ProcessRunner::launch(std::move(request));
    benchmark::DoNotOptimize(output.status);
}

ProcessRequest trueRequest()
{
    return ProcessRequest{QStringLiteral("/bin/true"), {}, std::nullopt, {}, 10};
}

void BM_TrueDirect(benchmark::State& state)
{
    ensureApp();
    for (auto _ : state)
        wait(launchOnce(trueRequest()));
}
BENCHMARK(BM_TrueDirect)->Unit(benchmark::kMillisecond);

void BM_TrueInBubblewrap(benchmark::State& state)
{
    ensureApp();
    QTemporaryDir dir;
    const QString home = SandboxPolicy::real(dir.path());
    QDir().mkpath(home + QStringLiteral("/tmp"));
    const SandboxPolicy policy =
        SandboxPolicy::make({}, home, home + QStringLiteral("/tmp"), std::nullopt, std::nullopt, {}, {}, false);
    // The wrapping happens once, before the timed loop, so an iteration pays for a copy of the
    // request and the launch, not for building the policy.
    const ProcessRequest wrapped = Sandbox::bubblewrap(trueRequest(), policy, home);
    for (auto _ : state)
        wait(launchOnce(wrapped));
}
BENCHMARK(BM_TrueInBubblewrap)->Unit(benchmark::kMillisecond);

// 100 command runs queued at once on 4 slots, each holding its slot while /bin/true runs.
void BM_HundredRunsOnFourSlots(benchmark::State& state)
{
    ensureApp();
    for (auto _ : state) {
        ProcessSlots slots(ProcessSlots::count);
        QEventLoop loop;
        int finished = 0;
        int most = 0;
        auto one = [&]() -> QCoro::Task<void> {
            co_await slots.acquire();
            // Slots in use just after this run got its own: with 4 slots and 1 still free, 3 are
            // held. The peak over the batch is checked against the limit at the end.
            most = std::max(most, ProcessSlots::count - slots.freeSlots());
            const ProcessOutput output = co_await ProcessRunner::launch(trueRequest());
            benchmark::DoNotOptimize(output.status);
            slots.release();
            if (++finished == 100)
                loop.quit();
        };
        // The coroutines use the slots, the loop and the counters by reference, so the iteration
        // may not end before the hundredth run has finished.
        std::vector<QCoro::Task<void>> runs;
        runs.reserve(100);
        for (int i = 0; i < 100; ++i)
            runs.push_back(one());
        if (finished < 100)
            loop.exec();
        if (most > ProcessSlots::count)
            state.SkipWithError("more runs than slots at once");
    }
    // An iteration counts as 100 items, so the reported rate is command runs per second rather
    // than batches.
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_HundredRunsOnFourSlots)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace merrowby
