// Validating an app document at the size limit, dense in cards, actions and bindings, beside
// the plain JSON parse of the same bytes. With MERROWBY_DENSE_DOCUMENT naming a file, the
// document is written there first, for bench/compare-validator.sh to parse with node.

#include "bench/DenseDocument.h"
#include "core/json/JSONValue.h"
#include "core/validate/Validator.h"

#include <QFile>
#include <benchmark/benchmark.h>

namespace merrowby {

namespace {

const QByteArray& document()
{
    static const QByteArray bytes = [] {
        QByteArray made = DenseDocument::bytes(256 * 1024);
        if (const QString path = qEnvironmentVariable("MERROWBY_DENSE_DOCUMENT"); !path.isEmpty()) {
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write(made);
        }
        return made;
    }();
    return bytes;
}

void ValidateDenseDocument(benchmark::State& state)
{
    const QByteArray& bytes = document();
    bool ok = false;
    for (auto _ : state) {
        const ValidationResult result = Validator::check(bytes, {});
        ok = result.ok;
        benchmark::DoNotOptimize(result);
    }
    state.counters["valid"] = ok ? 1 : 0;
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(ValidateDenseDocument)->Unit(benchmark::kMillisecond);

void ParseDenseDocument(benchmark::State& state)
{
    const QByteArray& bytes = document();
    for (auto _ : state)
        benchmark::DoNotOptimize(JSONValue::parse(bytes));
}
BENCHMARK(ParseDenseDocument)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace merrowby
