// The behaviour fingerprints and the change review of two versions of an app at the size limit:
// dense in cards, actions and bindings, with buttons that run actions and an inline script, the
// second version changing actions, labels, the script and the permissions throughout.

#include "bench/DenseDocument.h"
#include "core/json/JSONValue.h"
#include "core/review/AppDiff.h"
#include "core/review/AppDiffChanges.h"

#include <benchmark/benchmark.h>

namespace merrowby {

namespace {

constexpr qsizetype limit = 256 * 1024;
constexpr qsizetype scriptLines = 1200;

QString script(bool updated)
{
    QString text;
    for (qsizetype i = 0; i < scriptLines; ++i)
        text += (updated && i % 40 == 0) ? QStringLiteral("echo changed %1\n").arg(i)
                                         : QStringLiteral("echo line %1 \"$1\"\n").arg(i);
    return text;
}

// One version: the dense document with a button on every card, an inline script, and, in the
// updated version, other labels, confirmations and steps on a share of them.
JSONValue version(bool updated)
{
    const JSONValue base = *JSONValue::parse(DenseDocument::bytes(limit - 2 * script(false).toUtf8().size()));
    JSONObject document = *base.objectValue();

    JSONObject actions = *document.value(QStringLiteral("actions")).objectValue();
    qsizetype n = 0;
    for (const QString& name : actions.keys()) {
        JSONObject action = *actions.value(name).objectValue();
        if (updated && n % 5 == 0)
            action.insert(QStringLiteral("confirm"), QStringLiteral("Really run %1?").arg(n));
        if (updated && n % 7 == 0) {
            JSONArray steps = *action.value(QStringLiteral("steps")).arrayValue();
            steps.push_back(JSONValue{{QStringLiteral("fetch"), QStringLiteral("https://api.linear.app/v%1").arg(n)}});
            action.insert(QStringLiteral("steps"), JSONValue(steps));
        }
        actions.insert(name, JSONValue(action));
        ++n;
    }
    document.insert(QStringLiteral("actions"), JSONValue(actions));

    JSONArray cards = *document.value(QStringLiteral("cards")).arrayValue();
    for (size_t i = 0; i < cards.size(); ++i) {
        JSONObject card = *cards[i].objectValue();
        const QString label = (updated && i % 4 == 0) ? QStringLiteral("Run now %1") : QStringLiteral("Run %1");
        card.insert(QStringLiteral("footer"),
                    JSONValue{{QStringLiteral("button"), label.arg(i)},
                              {QStringLiteral("action"), QStringLiteral("action_%1").arg(i)}});
        cards[i] = JSONValue(card);
    }
    document.insert(QStringLiteral("cards"), JSONValue(cards));
    document.insert(QStringLiteral("scripts"), JSONValue{{QStringLiteral("sync.sh"), script(updated)}});
    if (updated)
        document.insert(QStringLiteral("permissions"),
                        JSONValue::array({QStringLiteral("net:api.linear.app"), QStringLiteral("notify")}));
    return JSONValue(document);
}

const JSONValue& older()
{
    static const JSONValue value = version(false);
    return value;
}

const JSONValue& newer()
{
    static const JSONValue value = version(true);
    return value;
}

void counters(benchmark::State& state)
{
    state.counters["old_bytes"] = double(older().encoded(false).size());
    state.counters["new_bytes"] = double(newer().encoded(false).size());
}

void FingerprintTwoVersions(benchmark::State& state)
{
    counters(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(AppDiff::fingerprint(older()));
        benchmark::DoNotOptimize(AppDiff::fingerprint(newer()));
    }
    counters(state);
}
BENCHMARK(FingerprintTwoVersions)->Unit(benchmark::kMillisecond);

void ReviewTwoVersions(benchmark::State& state)
{
    counters(state);
    size_t items = 0;
    for (auto _ : state) {
        const auto found = AppDiff::changes(older(), newer());
        items = found.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["items"] = double(items);
}
BENCHMARK(ReviewTwoVersions)->Unit(benchmark::kMillisecond);

// What an update costs as a whole: both fingerprints, then the review when they differ.
void FingerprintAndReviewTwoVersions(benchmark::State& state)
{
    counters(state);
    for (auto _ : state) {
        const bool differs = AppDiff::fingerprint(older()) != AppDiff::fingerprint(newer());
        if (differs)
            benchmark::DoNotOptimize(AppDiff::changes(older(), newer()));
    }
}
BENCHMARK(FingerprintAndReviewTwoVersions)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace merrowby
