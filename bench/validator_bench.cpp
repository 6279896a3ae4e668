// Validating an app document at the size limit, dense in cards, actions and bindings, beside
// the plain JSON parse of the same bytes.

#include "core/json/JSONValue.h"
#include "core/validate/Validator.h"

#include <benchmark/benchmark.h>

namespace merrowby {

namespace {

QByteArray denseAppDocument(qsizetype targetBytes)
{
    JSONObject state;
    for (int i = 0; i < 50; ++i)
        state.insert(QStringLiteral("key_%1").arg(i), JSONValue{{QStringLiteral("type"), QStringLiteral("number")}});
    QByteArray last;
    JSONObject actions;
    JSONArray cards;
    for (int n = 0;; ++n) {
        JSONArray steps;
        for (int s = 0; s < 4; ++s)
            steps.push_back(
                JSONValue{{QStringLiteral("set"), JSONValue{{QStringLiteral("key_%1").arg((n + s) % 50),
                                                             QStringLiteral("{$key_%1 | add:1} items").arg(s)}}}});
        actions.insert(QStringLiteral("action_%1").arg(n),
                       JSONValue{{QStringLiteral("steps"), JSONValue(steps)},
                                 {QStringLiteral("confirm"), QStringLiteral("Run {$key_%1}?").arg(n % 50)}});
        JSONArray parts;
        for (int p = 0; p < 6; ++p)
            parts.push_back(JSONValue{
                {QStringLiteral("text"), QStringLiteral("Total {$key_%1 | number:2} of {$key_2}").arg((n + p) % 50)},
                {QStringLiteral("size"), QStringLiteral("m")}});
        cards.push_back(JSONValue{{QStringLiteral("id"), QStringLiteral("card_%1").arg(n)},
                                  {QStringLiteral("layout"), JSONValue{{QStringLiteral("column"), JSONValue(parts)}}}});
        JSONValue doc{{QStringLiteral("schema"), QStringLiteral("merrowby/v0")},
                      {QStringLiteral("app"), QStringLiteral("bench-app")},
                      {QStringLiteral("name"), QStringLiteral("Bench")},
                      {QStringLiteral("permissions"), JSONValue::array({})},
                      {QStringLiteral("state"), JSONValue(state)},
                      {QStringLiteral("actions"), JSONValue(actions)},
                      {QStringLiteral("cards"), JSONValue(cards)}};
        QByteArray bytes = doc.encoded(false);
        if (bytes.size() > targetBytes)
            return last;
        last = bytes;
    }
}

const QByteArray& document()
{
    static const QByteArray bytes = denseAppDocument(256 * 1024);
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
