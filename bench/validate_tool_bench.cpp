// The validate_app tool in process, as the endpoint runs it once a request's body is read: the
// body parsed, the tool's answer with its reports, and the answer encoded; on the counters app
// the round trips send (1 and 20 KiB), on an example app and on the dense 20 KiB document.

#include "app/agent/MCPTools.h"
#include "bench/CountersDocument.h"
#include "bench/DenseDocument.h"
#include "bench/TaskLoop.h"
#include "core/json/JSONValue.h"

#include <QFile>
#include <benchmark/benchmark.h>

namespace merrowby {

namespace {

QByteArray validateCall(const JSONValue& app)
{
    return JSONValue({{"jsonrpc", "2.0"},
                      {"id", 1},
                      {"method", "tools/call"},
                      {"params", JSONValue({{"name", "validate_app"}, {"arguments", JSONValue({{"app", app}})}})}})
        .encoded(false);
}

void answer(benchmark::State& state, const QByteArray& body)
{
    TaskLoop::application();
    for (auto _ : state) {
        const JSONValue request = JSONValue::parse(body).value_or(JSONValue());
        const MCPTools::ToolAnswer answer =
            MCPTools::validateApp(request[QStringLiteral("params")][QStringLiteral("arguments")]);
        QByteArray bytes = answer.result.encoded(false);
        benchmark::DoNotOptimize(bytes);
    }
}

void ValidateCounters(benchmark::State& state)
{
    answer(state, validateCall(CountersDocument::make(state.range(0))));
}
BENCHMARK(ValidateCounters)->Arg(1024)->Arg(20 * 1024)->Unit(benchmark::kMicrosecond);

// An app of the usual size from the examples.
void ValidateExample(benchmark::State& state)
{
    QFile file(QStringLiteral(MERROWBY_SOURCE_DIR "/examples/lists-and-menus.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("examples/lists-and-menus.json is missing");
        return;
    }
    answer(state, validateCall(JSONValue::parse(file.readAll()).value_or(JSONValue())));
}
BENCHMARK(ValidateExample)->Unit(benchmark::kMicrosecond);

void ValidateDense(benchmark::State& state)
{
    answer(state, validateCall(JSONValue::parse(DenseDocument::bytes(20 * 1024)).value_or(JSONValue())));
}
BENCHMARK(ValidateDense)->Unit(benchmark::kMicrosecond);

} // namespace

} // namespace merrowby
