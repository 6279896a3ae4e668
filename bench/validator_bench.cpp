// Validating app documents beside the plain JSON parse of the same bytes: one at the size limit,
// dense in cards, actions and bindings, and one dense in controls at 1, 20 and 256 KiB. With
// MERROWBY_BENCH_DOCUMENTS naming a folder, each document is written there first (dense.json,
// controls-1.json, ...), for bench/compare-validator.sh to parse with node.

#include "bench/ControlsDocument.h"
#include "bench/DenseDocument.h"
#include "core/json/JSONValue.h"
#include "core/validate/Validator.h"

#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>

#include <map>

namespace merrowby {

namespace {

const QByteArray& written(const QString& name, const QByteArray& bytes)
{
    if (const QString folder = qEnvironmentVariable("MERROWBY_BENCH_DOCUMENTS"); !folder.isEmpty()) {
        QFile file(QDir(folder).filePath(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }
    return bytes;
}

const QByteArray& denseDocument()
{
    static const QByteArray bytes = written(QStringLiteral("dense.json"), DenseDocument::bytes(256 * 1024));
    return bytes;
}

// The controls document of the benchmark's size argument, in KiB.
const QByteArray& controlsDocument(const benchmark::State& state)
{
    static std::map<int64_t, QByteArray> made;
    const int64_t kib = state.range(0);
    auto found = made.find(kib);
    if (found == made.end())
        found = made.emplace(kib, written(QStringLiteral("controls-%1.json").arg(kib),
                                          ControlsDocument::bytes(qsizetype(kib) * 1024)))
                    .first;
    return found->second;
}

void validate(benchmark::State& state, const QByteArray& bytes)
{
    ValidationResult result;
    for (auto _ : state) {
        result = Validator::check(bytes, {});
        benchmark::DoNotOptimize(result);
    }
    state.counters["valid"] = result.ok ? 1 : 0;
    state.counters["warnings"] = double(result.warnings.size());
    state.counters["bytes"] = double(bytes.size());
}

void parse(benchmark::State& state, const QByteArray& bytes)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(JSONValue::parse(bytes));
    state.counters["bytes"] = double(bytes.size());
}

void ValidateDenseDocument(benchmark::State& state)
{
    validate(state, denseDocument());
}
BENCHMARK(ValidateDenseDocument)->Unit(benchmark::kMillisecond);

void ParseDenseDocument(benchmark::State& state)
{
    parse(state, denseDocument());
}
BENCHMARK(ParseDenseDocument)->Unit(benchmark::kMillisecond);

void ValidateControlsDocument(benchmark::State& state)
{
    validate(state, controlsDocument(state));
}
BENCHMARK(ValidateControlsDocument)->Arg(1)->Arg(20)->Arg(256)->Unit(benchmark::kMicrosecond);

void ParseControlsDocument(benchmark::State& state)
{
    parse(state, controlsDocument(state));
}
BENCHMARK(ParseControlsDocument)->Arg(1)->Arg(20)->Arg(256)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace merrowby
