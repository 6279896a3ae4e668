// A card holding one grid of 100 tiles (each a figure and a label on a coloured fill): its first
// draw (every item made, laid out and rendered offscreen) and a state change redrawn in place.

#include "bench/BenchCard.h"
#include "bench/OffscreenApplication.h"
#include "core/expr/AppScope.h"
#include "core/json/JSONValue.h"
#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

namespace merrowby {

namespace {

constexpr int tiles = 100;

JSONValue layout()
{
    static const char* hues[] = {"red",  "orange", "yellow", "green",  "mint",
                                 "teal", "cyan",   "blue",   "indigo", "purple"};
    JSONArray cells;
    for (int i = 0; i < tiles; ++i)
        cells.push_back(
            JSONValue{{"column", JSONArray{JSONValue{{"text", QStringLiteral("{$count} + %1").arg(i)}, {"size", "l"}},
                                           JSONValue{{"text", QStringLiteral("Tile %1").arg(i)}, {"size", "s"}}}},
                      {"style", "tile"},
                      {"hue", hues[i % 10]},
                      {"span", i % 7 == 0 ? 2 : 1}});
    return JSONValue{{"grid", cells}, {"columns", 4}, {"gap", "s"}};
}

struct Card {
    JSONValue app = JSONValue{{"state", JSONValue{{"count", JSONValue{{"type", "number"}}}}}};
    JSONValue layout = merrowby::layout();

    view::View body(int count) const
    {
        JSONObject state = AppScope::defaults(app);
        state.insert(QStringLiteral("count"), count);
        return BenchCard::body(app, state, layout);
    }
};

// The first draw: every item made, laid out and rendered.
void BM_GridFirstDraw(benchmark::State& state)
{
    OffscreenApplication::get();
    const Card card;
    for (auto _ : state) {
        ui::OffscreenView view({.width = 420});
        view.setView(card.body(1));
        QImage frame = view.grab();
        benchmark::DoNotOptimize(frame);
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GridFirstDraw)->Unit(benchmark::kMillisecond);

// A state change that alters every tile's figure, redrawn in place with one frame rendered.
void BM_GridRedrawInPlace(benchmark::State& state)
{
    OffscreenApplication::get();
    const Card card;
    ui::OffscreenView view({.width = 420});
    int count = 0;
    view.setView(card.body(count));
    view.grab();
    for (auto _ : state) {
        view.setView(card.body(++count));
        QImage frame = view.grab();
        benchmark::DoNotOptimize(frame);
    }
    state.counters["items"] = double(view.host().itemsCreated());
}
BENCHMARK(BM_GridRedrawInPlace)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace merrowby
