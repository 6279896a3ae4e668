// From a change announced by a service to the notice of the source that watches it: a mocked
// NetworkManager's state change and a PulseAudio volume change, heard by the system watch
// through the desktop observer, until the subscriber's handler (which a source loop turns into
// its re-run) is called. Run with the burst delay at 0 (the cost of the path itself) and at the
// watcher's own 500 ms. Needs the services of tests/scripts/watch-session.sh:
//   tests/scripts/watch-session.sh build/bench/watch_bench

#include "app/watch/DesktopWatches.h"
#include "core/async/BootClock.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <functional>

namespace merrowby {

namespace {

void ensureApp()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "watch_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

bool spinUntil(const std::function<bool()>& done, double seconds)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(0);
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    if (!done())
        loop.exec();
    return done();
}

void spin(double seconds)
{
    spinUntil([] { return false; }, seconds);
}

// Measures, per iteration, the time from `announce` to the handler of `kind`.
void measure(benchmark::State& state, const QString& kind, const std::function<void(int)>& announce)
{
    if (!qEnvironmentVariableIsSet("MERROWBY_WATCH_TEST")) {
        state.SkipWithError("run inside tests/scripts/watch-session.sh");
        return;
    }
    ensureApp();
    const double delay = double(state.range(0)) / 1000;
    SystemWatch watch(delay);
    watch.setObserver(
        std::make_shared<DesktopSystemObserver>(QDBusConnection::sessionBus(), QDBusConnection::sessionBus()));
    double heardAt = 0;
    const Subscription heard = watch.subscribe(kind, [&] { heardAt = BootClock::now(); });
    spin(0.5);
    int round = 0;
    for (auto _ : state) {
        heardAt = 0;
        const double start = BootClock::now();
        announce(round++);
        if (!spinUntil([&] { return heardAt > 0; }, 5)) {
            state.SkipWithError("the notice never came");
            return;
        }
        state.SetIterationTime(heardAt - start);
        // Let the rest of the burst pass, so each round starts a burst of its own.
        spin(delay + 0.05);
    }
}

void NetworkChangeToNotice(benchmark::State& state)
{
    measure(state, QStringLiteral("network"), [](int round) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.NetworkManager"), QStringLiteral("/org/freedesktop"),
            QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("SetGlobalConnectionState"));
        call.setArguments({round % 2 ? 70u : 50u});
        QDBusConnection::sessionBus().send(call);
    });
}
BENCHMARK(NetworkChangeToNotice)->Arg(0)->Arg(500)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

void VolumeChangeToNotice(benchmark::State& state)
{
    // One pacmd session takes the commands, so no program start is counted.
    QProcess pacmd;
    if (qEnvironmentVariableIsSet("MERROWBY_WATCH_TEST")) {
        ensureApp();
        pacmd.start(QStringLiteral("pacmd"), {});
        pacmd.waitForStarted();
    }
    measure(state, QStringLiteral("audio"), [&pacmd](int round) {
        pacmd.write(QByteArrayLiteral("set-sink-volume speakers ") + QByteArray::number(20000 + round % 2 * 20000)
                    + '\n');
        pacmd.waitForBytesWritten(1000);
    });
    pacmd.closeWriteChannel();
    pacmd.waitForFinished(2000);
}
BENCHMARK(VolumeChangeToNotice)->Arg(0)->Arg(500)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace merrowby
