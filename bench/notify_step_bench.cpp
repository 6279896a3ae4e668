// A notify step from the action's run to the notice on the notification server: the action
// engine, the program's notifier and python3-dbusmock's notification server on a D-Bus session
// bus of the benchmark's own (dbus-run-session). The run ends when the server has answered the
// Notify call, so its time is the time to the notice on the bus (target: under 20 ms). Real
// time; read the medians.

#include "app/notify/Notifier.h"
#include "bench/TaskLoop.h"
#include "core/actions/ActionHost.h"
#include "core/actions/ActionRunner.h"
#include "core/services/StateService.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <benchmark/benchmark.h>

#include <memory>

namespace merrowby {

namespace {

// python3-dbusmock's notification server on the session bus, which should be one of the
// benchmark's own: run it as `dbus-run-session -- build/bench/notify_step_bench`.
class Desktop {
public:
    Desktop()
    {
        TaskLoop::application();
        const QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return;
        server.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--session"),
                      QStringLiteral("--template"), QStringLiteral("notification_daemon")});
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 10000 && server.state() != QProcess::NotRunning) {
            if (bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications")).value()) {
                ready = true;
                break;
            }
            QThread::msleep(50);
        }
    }
    ~Desktop()
    {
        server.kill();
        server.waitForFinished(3000);
    }

    QProcess server;
    bool ready = false;
};

class NoState : public StateService {
public:
    QCoro::Task<void> set(QString, JSONValue) override { co_return; }
    QCoro::Task<void> refresh(QString) override { co_return; }
};

void BM_NotifyStepToTheBus(benchmark::State& state)
{
    static Desktop* desktop = new Desktop;
    if (!desktop->ready)
        return state.SkipWithError("the notification server didn't start");
    Notifier notifier(QDBusConnection::sessionBus(), std::nullopt, std::nullopt);
    const JSONValue document{
        {"app", "tea"},
        {"name", "Tea timer"},
        {"actions",
         JSONValue{
             {"ring", JSONValue{{"steps", JSONArray{JSONValue{
                                              {"notify", JSONValue{{"title", "Tea"}, {"body", "It's ready"}}}}}}}}}}};
    GrantSubject grants(QStringLiteral("tea"), {"notify"}, {"notify"}, std::nullopt, Origin::user());
    const ActionHost host(document, std::move(grants), Scope(), std::make_shared<NoState>(),
                          notifier.service(QStringLiteral("tea"), false), nullptr, std::nullopt);
    // The first notice also asks the server what it reads.
    TaskLoop::wait(ActionRunner::run(QStringLiteral("ring"), {}, host, false, CancelToken()));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            TaskLoop::wait(ActionRunner::run(QStringLiteral("ring"), {}, host, false, CancelToken())));
}
BENCHMARK(BM_NotifyStepToTheBus)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

} // namespace
} // namespace merrowby
