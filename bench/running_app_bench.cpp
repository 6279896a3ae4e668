// A button press of an installed app, from the request to the saved state file: an action of
// ten "set" steps run through the running app against a real store in a temporary folder.

#include "app/runtime/RunningApp.h"
#include "bench/TaskLoop.h"
#include "core/grants/Integrity.h"
#include "core/review/AppDiff.h"
#include "core/store/StoreFiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace merrowby {

namespace {

using TaskLoop::application;
using TaskLoop::wait;

// Ten keys, a button, and an action that sets each key from the press's argument.
JSONValue document()
{
    JSONObject state;
    JSONArray steps;
    for (int i = 0; i < 10; ++i) {
        const QString key = QStringLiteral("key_%1").arg(i);
        state.insert(key, JSONValue{{"type", "text"}, {"default", ""}});
        steps.push_back(JSONValue{{"set", JSONValue{{key, QStringLiteral("{$args.n} #%1").arg(i)}}}});
    }
    return JSONValue{
        {"schema", "merrowby/v0"},
        {"app", "bench-press"},
        {"name", "Press"},
        {"permissions", JSONValue(JSONArray())},
        {"state", JSONValue(state)},
        {"cards", JSONValue(JSONArray{JSONValue{
                      {"id", "main"},
                      {"layout", JSONValue{{"button", "Press"}, {"on", "press"}, {"args", JSONValue{{"n", 1}}}}}}})},
        {"actions",
         JSONValue{{"press", JSONValue{{"args", JSONValue{{"n", "number"}}}, {"steps", JSONValue(steps)}}}}}};
}

// Presses the button of an approved app; with `onDisk` each press also waits until the
// background writer has the state file on disk: what the program pays in all, on the main
// thread or not.
void press(benchmark::State& state, bool onDisk)
{
    application();
    QTemporaryDir folder;
    Integrity integrity = Integrity::memory();
    integrity.makeKey();
    StoreFiles store(folder.filePath(QStringLiteral("Merrowby")), integrity);
    const JSONValue app = document();
    store.install(QStringLiteral("bench-press"), app.encoded(), {}, false);
    store.saveGrants(QStringLiteral("bench-press"),
                     GrantRecord({}, 1, QStringLiteral("user"), {}, {}, {}, false, AppDiff::fingerprint(app)));
    std::unique_ptr<RunningApp> running = RunningApp::load(QStringLiteral("bench-press"), store, RuntimeServices());
    if (!running || !running->actions().canRun()) {
        state.SkipWithError("the benchmark app can't run");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        RunningActions::Request request{QStringLiteral("press"), JSONObject{{"n", ++n}}};
        const RunningActions::Outcome outcome = wait(running->actions().runRequest(std::move(request)));
        if (onDisk)
            StoreFiles::flushWrites();
        if (!outcome.ok) {
            state.SkipWithError(outcome.message.toStdString().c_str());
            return;
        }
    }
    // The last press is in the state file.
    if (store.state(QStringLiteral("bench-press")).value_or(JSONObject()).value(QStringLiteral("key_9"))
        != JSONValue(QStringLiteral("%1 #9").arg(n)))
        state.SkipWithError("the state file doesn't hold the last press");
}

void PressToSavedStateOf10SetSteps(benchmark::State& state)
{
    press(state, false);
}
BENCHMARK(PressToSavedStateOf10SetSteps)->Unit(benchmark::kMicrosecond);

void PressToStateFileOnDiskOf10SetSteps(benchmark::State& state)
{
    press(state, true);
}
BENCHMARK(PressToStateFileOnDiskOf10SetSteps)->Unit(benchmark::kMicrosecond);

// The floor under the press: one durable write of the same state file.
void StateFileWriteAlone(benchmark::State& state)
{
    QTemporaryDir folder;
    StoreFiles store(folder.filePath(QStringLiteral("Merrowby")), Integrity::memory());
    const JSONValue app = document();
    store.install(QStringLiteral("bench-press"), app.encoded(), {}, false);
    JSONObject values;
    for (int i = 0; i < 10; ++i)
        values.insert(QStringLiteral("key_%1").arg(i), QStringLiteral("1 #%1").arg(i));
    for (auto _ : state)
        store.saveState(QStringLiteral("bench-press"), values);
}
BENCHMARK(StateFileWriteAlone)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace merrowby
