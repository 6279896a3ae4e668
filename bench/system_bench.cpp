// Dispatch of a system step to the desktop's system backend: the backend's own table lookup,
// and the whole checked step (permission, backend, change record, the host told of the change)
// with and without an activity log. The operation itself does no platform work, so the figures
// are the dispatch's alone.

#include "app/system/LinuxSystem.h"
#include "bench/TaskLoop.h"
#include "core/system/SystemSteps.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

namespace merrowby {

namespace {

using TaskLoop::application;
using TaskLoop::wait;

std::shared_ptr<LinuxSystem> backend()
{
    application(); // tasks start at once, so the application exists before the first is made
    auto system = std::make_shared<LinuxSystem>();
    system->setOperation(QStringLiteral("audio.volume.set"),
                         [](JSONValue value) -> QCoro::Task<SystemControls::Change> {
                             co_return SystemControls::Change{QStringLiteral("audio.volume.set"), 40, value};
                         });
    system->onChanged([](const SystemControls::Change&) {});
    return system;
}

void BackendApply(benchmark::State& state)
{
    const std::shared_ptr<LinuxSystem> system = backend();
    for (auto _ : state)
        benchmark::DoNotOptimize(wait(system->apply(QStringLiteral("audio.volume.set"), 30)));
}
BENCHMARK(BackendApply)->Unit(benchmark::kMicrosecond);

void CheckedStep(benchmark::State& state)
{
    const std::shared_ptr<LinuxSystem> system = backend();
    const GrantSubject app(QStringLiteral("bench-app"), {QStringLiteral("audio.control")},
                           {QStringLiteral("audio.control")}, std::nullopt, std::nullopt);
    for (auto _ : state)
        benchmark::DoNotOptimize(wait(SystemControls::runStep(QStringLiteral("audio.volume.set"), 30, app, system)));
}
BENCHMARK(CheckedStep)->Unit(benchmark::kMicrosecond);

void CheckedStepLogged(benchmark::State& state)
{
    QTemporaryDir dir;
    const std::shared_ptr<LinuxSystem> system = backend();
    const GrantSubject app(QStringLiteral("bench-app"), {QStringLiteral("audio.control")},
                           {QStringLiteral("audio.control")}, EventLog(dir.path()), Origin::user());
    for (auto _ : state)
        benchmark::DoNotOptimize(wait(SystemControls::runStep(QStringLiteral("audio.volume.set"), 30, app, system)));
}
BENCHMARK(CheckedStepLogged)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace merrowby
