// Parsing and compact-encoding an app document at the size limit (256 KiB).

#include "core/json/JSONValue.h"

#include <benchmark/benchmark.h>

namespace merrowby {

namespace {

// A document shaped like a large app: state keys, actions of steps and cards of parts,
// grown until it reaches the size limit.
QByteArray largeAppDocument(qsizetype targetBytes)
{
    JSONObject state, actions;
    JSONArray cards;
    // The steps and texts below name only key_0 to key_5, so every key they use is declared among
    // these 50.
    for (int i = 0; i < 50; ++i)
        state.insert(QStringLiteral("key_%1").arg(i),
                     JSONValue{{QStringLiteral("type"), QStringLiteral("number")}, {QStringLiteral("default"), i}});
    int n = 0;
    // Each round adds one action and one card under the same number, then encodes the whole
    // document again to measure it. The cost of building therefore grows with the square of the
    // rounds, which is why document() keeps the result.
    for (;;) {
        JSONArray steps;
        for (int s = 0; s < 4; ++s)
            steps.push_back(
                JSONValue{{QStringLiteral("set"), QStringLiteral("key_%1").arg(s)},
                          {QStringLiteral("value"), QStringLiteral("{$key_%1 | add:1} items, caf\u00e9").arg(s)}});
        actions.insert(QStringLiteral("action_%1").arg(n), JSONValue{{QStringLiteral("steps"), JSONValue(steps)}});
        JSONArray parts;
        for (int p = 0; p < 6; ++p)
            parts.push_back(
                JSONValue{{QStringLiteral("text"), QStringLiteral("Total {$key_%1 | number:2} of {$key_2}").arg(p)},
                          {QStringLiteral("size"), QStringLiteral("m")},
                          {QStringLiteral("tone"), QStringLiteral("good")}});
        cards.push_back(JSONValue{{QStringLiteral("id"), QStringLiteral("card_%1").arg(n)},
                                  {QStringLiteral("layout"), JSONValue{{QStringLiteral("column"), JSONValue(parts)}}}});
        ++n;
        JSONValue doc{{QStringLiteral("schema"), QStringLiteral("merrowby/v0")},
                      {QStringLiteral("app"), QStringLiteral("bench-app")},
                      {QStringLiteral("name"), QStringLiteral("Bench")},
                      {QStringLiteral("permissions"), JSONValue::array({})},
                      {QStringLiteral("state"), JSONValue(state)},
                      {QStringLiteral("actions"), JSONValue(actions)},
                      {QStringLiteral("cards"), JSONValue(cards)}};
        QByteArray bytes = doc.encoded(true);
        // The size is tested after a round is added, so the result is never below targetBytes and
        // exceeds it by less than one round's action and card. Even a target of 0 gives one of
        // each.
        if (bytes.size() >= targetBytes)
            return bytes;
    }
}

const QByteArray& document()
{
    // Built on the first call and shared by both benchmarks, also when the library calls a
    // benchmark function several times to settle its iteration count.
    static const QByteArray bytes = largeAppDocument(256 * 1024);
    return bytes;
}

void ParseAppDocument(benchmark::State& state)
{
    // Fetched before the loop so that building the document isn't timed.
    const QByteArray& bytes = document();
    for (auto _ : state) {
        // The parsed value dies at the end of each iteration, so the time includes freeing it.
        auto value = JSONValue::parse(bytes);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}
BENCHMARK(ParseAppDocument)->Unit(benchmark::kMicrosecond);

void EncodeAppDocument(benchmark::State& state)
{
    const JSONValue value = *JSONValue::parse(document());
    for (auto _ : state) {
        QByteArray bytes = value.encoded(false);
        benchmark::DoNotOptimize(bytes);
    }
    // The rate counts the size of the document parsed above, not of the bytes encoded in the loop.
    state.SetBytesProcessed(int64_t(state.iterations()) * document().size());
}
BENCHMARK(EncodeAppDocument)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace merrowby
