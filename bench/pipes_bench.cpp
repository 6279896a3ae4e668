// The list pipes over a long list: filtering and sorting 10,000 items as one binding does.

#include "core/expr/Bindings.h"
#include "core/expr/Scope.h"
#include "core/pipes/Formatters.h"

#include <benchmark/benchmark.h>

namespace merrowby {

namespace {

constexpr int itemCount = 10000;

// Items with a done flag, a number, a number written as text now and then, and a title.
JSONValue items()
{
    JSONArray list;
    list.reserve(itemCount);
    for (int i = 0; i < itemCount; ++i) {
        const int points = (i * 7919) % 1000;
        list.push_back(JSONValue{
            {QStringLiteral("id"), i},
            {QStringLiteral("done"), i % 3 == 0},
            {QStringLiteral("points"), i % 10 ? JSONValue(points) : JSONValue(QString::number(points))},
            {QStringLiteral("title"),
             QStringLiteral("Task %1 of the %2 list").arg((i * 31) % itemCount).arg(i % 7 ? "home" : "Work")}});
    }
    return list;
}

Scope listScope()
{
    JSONObject roots;
    roots.insert(QStringLiteral("items"), items());
    return Scope(roots, QLocale(QStringLiteral("en_US")), QTimeZone::utc(),
                 QDateTime::fromSecsSinceEpoch(1800000000, QTimeZone::utc()));
}

// where and sort in one binding, as a list part's items read them: the value is the list itself.
void WhereThenSortByNumber(benchmark::State& state)
{
    const Scope scope = listScope();
    const QString text = QStringLiteral("$items | where:'done':false | sort:'-points'");
    for (auto _ : state)
        benchmark::DoNotOptimize(Bindings::evaluate(text, scope));
    state.SetItemsProcessed(int64_t(state.iterations()) * itemCount);
}
BENCHMARK(WhereThenSortByNumber)->Unit(benchmark::kMillisecond);

void WhereThenSortByTitle(benchmark::State& state)
{
    const Scope scope = listScope();
    const QString text = QStringLiteral("$items | where:{done:false} | sort:'title'");
    for (auto _ : state)
        benchmark::DoNotOptimize(Bindings::evaluate(text, scope));
    state.SetItemsProcessed(int64_t(state.iterations()) * itemCount);
}
BENCHMARK(WhereThenSortByTitle)->Unit(benchmark::kMillisecond);

void SearchTitles(benchmark::State& state)
{
    const Scope scope = listScope();
    const QString text = QStringLiteral("$items | search:'work 12':'title'");
    for (auto _ : state)
        benchmark::DoNotOptimize(Bindings::evaluate(text, scope));
    state.SetItemsProcessed(int64_t(state.iterations()) * itemCount);
}
BENCHMARK(SearchTitles)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace merrowby

namespace merrowby {
namespace {

// The two pipes alone, without the binding around them.
void WhereThenSortPipesAlone(benchmark::State& state)
{
    const JSONValue list = items();
    const QLocale locale(QStringLiteral("en_US"));
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1800000000, QTimeZone::utc());
    const Pipe where(QStringLiteral("where"), {PipeArg::string(QStringLiteral("done")), PipeArg::boolean(false)});
    const Pipe sort(QStringLiteral("sort"), {PipeArg::string(QStringLiteral("-points"))});
    for (auto _ : state) {
        const JSONValue kept = Formatters::apply(list, where, locale, QTimeZone::utc(), now);
        benchmark::DoNotOptimize(Formatters::apply(kept, sort, locale, QTimeZone::utc(), now));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * itemCount);
}
BENCHMARK(WhereThenSortPipesAlone)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace merrowby
