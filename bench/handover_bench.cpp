// Handing a link to the running program: this process holds the single-instance name as the
// running Merrowby does, and each iteration starts the real `merrowby --open LINK` as a later
// launch and stops the clock when the link has arrived here (the later process then ends by
// itself). The later launch runs as the desktop entry starts it, on the display this bench was
// given (/display), and without one (/no_display). The D-Bus call alone is measured too, from
// a second connection. Needs a session bus, and a display for the first:
//   dbus-run-session -- build/bench/handover_bench
// Target: a link handed over from a second process in under 100 ms.

#include "app/launch/SingleInstance.h"
#include "bench/TaskLoop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace merrowby {

namespace {

const QString link = QStringLiteral("merrowby://card/tea-timer?from=widget");

bool spinUntil(const std::function<bool()>& condition, int milliseconds = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The running program's side; none without a session bus.
SingleInstance* running(int& received)
{
    TaskLoop::application();
    static SingleInstance::Claim claim = SingleInstance::claim(QDBusConnection::sessionBus(), {}, 1);
    if (claim.outcome != SingleInstance::Outcome::Running)
        return nullptr;
    // Only the link as it was sent counts.
    claim.instance->onOpen = [&received](const QStringList& links) {
        if (links == QStringList{link})
            ++received;
    };
    return claim.instance.get();
}

void BM_HandOverFromASecondProcess(benchmark::State& state, bool display)
{
    int received = 0;
    if (!running(received)) {
        state.SkipWithError("no session bus to hold the name on (run under dbus-run-session)");
        return;
    }
    QTemporaryDir folder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", folder.filePath("data"));
    environment.insert("XDG_CONFIG_HOME", folder.filePath("config"));
    environment.remove("QT_QPA_PLATFORM");
    if (display && !environment.contains("DISPLAY")) {
        state.SkipWithError("no DISPLAY to start the later launch on");
        return;
    }
    if (!display) {
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
    }
    for (auto _ : state) {
        const int before = received;
        QProcess later;
        later.setProcessEnvironment(environment);
        later.start(QStringLiteral(MERROWBY_PATH), {QStringLiteral("--open"), link});
        if (!spinUntil([&] { return received > before; })) {
            state.SkipWithError("the link never arrived");
            return;
        }
        state.PauseTiming();
        spinUntil([&] { return later.state() == QProcess::NotRunning; });
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(BM_HandOverFromASecondProcess, display, true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);
BENCHMARK_CAPTURE(BM_HandOverFromASecondProcess, no_display, false)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

void BM_HandOverCallAlone(benchmark::State& state)
{
    int received = 0;
    if (!running(received)) {
        state.SkipWithError("no session bus to hold the name on (run under dbus-run-session)");
        return;
    }
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "handover-bench");
    for (auto _ : state) {
        QDBusMessage call = QDBusMessage::createMethodCall(SingleInstance::serviceName, SingleInstance::objectPath,
                                                           SingleInstance::interfaceName, QStringLiteral("Open"));
        call << QStringList{link};
        QDBusPendingCall pending = other.asyncCall(call);
        spinUntil([&] { return pending.isFinished(); });
    }
}
BENCHMARK(BM_HandOverCallAlone)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace merrowby
