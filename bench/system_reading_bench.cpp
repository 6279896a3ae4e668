// The system readings as an app's `system` source takes them: one reading of each word through
// the program's backend, from (mocked) UPower, NetworkManager, BlueZ and an MPRIS player over
// D-Bus, and from /proc and X11 for the words that read no service. Then the cost of watching at
// rest: the program's system watch subscribed to every kind a source can watch, with the
// services quiet, as a share of one core (the counter "core_percent"). Needs the services of
// tests/scripts/watch-session.sh:
//   tests/scripts/watch-session.sh build/bench/system_reading_bench

#include "app/system/LinuxSystem.h"
#include "app/watch/DesktopWatches.h"
#include "bench/TaskLoop.h"
#include "core/async/BootClock.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <time.h>

#include <memory>
#include <vector>

namespace merrowby {

namespace {

using TaskLoop::wait;

bool inSession(benchmark::State& state)
{
    if (qEnvironmentVariableIsSet("MERROWBY_WATCH_TEST"))
        return true;
    state.SkipWithError("run inside tests/scripts/watch-session.sh");
    return false;
}

LinuxSystem& backend()
{
    TaskLoop::application();
    static LinuxSystem system;
    return system;
}

void Reading(benchmark::State& state, const char* word)
{
    if (!inSession(state))
        return;
    LinuxSystem& system = backend();
    const QString name = QString::fromLatin1(word);
    // The first reading opens the bus connection and fills its caches; a source's later runs
    // are what the figure is for.
    wait(system.read(name));
    for (auto _ : state)
        benchmark::DoNotOptimize(wait(system.read(name)));
}
BENCHMARK_CAPTURE(Reading, power, "power")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Reading, wifi, "wifi")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Reading, bluetooth, "bluetooth")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Reading, network, "network")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Reading, media, "media")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Reading, usage, "usage")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Reading, displays, "displays")->Unit(benchmark::kMillisecond);

double processSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void spin(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Every kind a system source can watch, each with one subscriber, as a program whose apps watch
// everything would hold them.
void WatchingAtRest(benchmark::State& state)
{
    if (!inSession(state))
        return;
    TaskLoop::application();
    SystemWatch watch(0.5);
    watch.setObserver(
        std::make_shared<DesktopSystemObserver>(QDBusConnection::systemBus(), QDBusConnection::sessionBus()));
    int heard = 0;
    std::vector<Subscription> subscriptions;
    for (const char* kind : {"audio", "network", "wifi", "power", "bluetooth", "displays", "media", "mic", "camera",
                             "front_app", "running", "display_asleep", "locked", "woke"})
        subscriptions.push_back(watch.subscribe(QString::fromLatin1(kind), [&heard] { ++heard; }));
    // Let the watchers' first calls and their answers pass before measuring the quiet.
    spin(1000);
    const int seconds = int(state.range(0));
    double used = 0, span = 0;
    for (auto _ : state) {
        const double cpu = processSeconds();
        const double start = BootClock::now();
        spin(seconds * 1000);
        used += processSeconds() - cpu;
        span += BootClock::now() - start;
    }
    state.counters["core_percent"] = span > 0 ? 100 * used / span : 0;
    state.counters["notices"] = heard;
}
BENCHMARK(WatchingAtRest)->Arg(20)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
} // namespace merrowby
