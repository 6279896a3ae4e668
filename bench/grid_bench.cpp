// A card holding one grid of 100 tiles (each a figure and a label on a coloured fill): its first
// draw (every item made, laid out and rendered offscreen), and a state change redrawn in place,
// one that alters the figure of one tile (the usual change) and one that alters all 100.

#include "bench/BenchCard.h"
#include "bench/OffscreenApplication.h"
#include "core/expr/AppScope.h"
#include "core/json/JSONValue.h"
#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <memory>

namespace merrowby {

namespace {

constexpr int tiles = 100;

// Every tile's figure reads the state when `everyTile`, else only the first one's.
JSONValue layout(bool everyTile)
{
    static const char* hues[] = {"red",  "orange", "yellow", "green",  "mint",
                                 "teal", "cyan",   "blue",   "indigo", "purple"};
    JSONArray cells;
    for (int i = 0; i < tiles; ++i)
        cells.push_back(JSONValue{
            {"column", JSONArray{JSONValue{{"text", everyTile || i == 0 ? QStringLiteral("{$count} + %1").arg(i)
                                                                        : QString::number(i)},
                                           {"size", "l"}},
                                 JSONValue{{"text", QStringLiteral("Tile %1").arg(i)}, {"size", "s"}}}},
            {"style", "tile"},
            {"hue", hues[i % 10]},
            {"span", i % 7 == 0 ? 2 : 1}});
    return JSONValue{{"grid", cells}, {"columns", 4}, {"gap", "s"}};
}

struct Card {
    JSONValue app = JSONValue{{"state", JSONValue{{"count", JSONValue{{"type", "number"}}}}}};
    JSONValue layout;

    explicit Card(bool everyTile = false) : layout(merrowby::layout(everyTile)) {}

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
        auto view = std::make_unique<ui::OffscreenView>(ui::RenderOptions{.width = 420});
        view->setView(card.body(1));
        QImage frame = view->grab();
        benchmark::DoNotOptimize(frame);
        // Taking the window down is no part of drawing it.
        state.PauseTiming();
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GridFirstDraw)->Unit(benchmark::kMillisecond);

// A state change redrawn in place with one frame rendered.
void redrawInPlace(benchmark::State& state, bool everyTile)
{
    OffscreenApplication::get();
    const Card card(everyTile);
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

void BM_GridRedrawOneTile(benchmark::State& state)
{
    redrawInPlace(state, false);
}
BENCHMARK(BM_GridRedrawOneTile)->Unit(benchmark::kMillisecond);

void BM_GridRedrawEveryTile(benchmark::State& state)
{
    redrawInPlace(state, true);
}
BENCHMARK(BM_GridRedrawEveryTile)->Unit(benchmark::kMillisecond);

// A grid of 2000 small cells with absurd columns and spans, redrawn in place after a state change
// that alters one cell: the redraw a person waits for with such a card open.
void BM_GridThousandsOfCellsRedraw(benchmark::State& state)
{
    OffscreenApplication::get();
    JSONArray cells;
    cells.push_back(JSONValue{{"text", "{$count}"}});
    for (int i = 1; i < 2000; ++i)
        cells.push_back(JSONValue{{"text", QString::number(i)}, {"span", i % 3 == 0 ? 1e300 : double(i % 4)}});
    const JSONValue app{{"state", JSONValue{{"count", JSONValue{{"type", "number"}}}}}};
    const JSONValue layout{{"grid", cells}, {"columns", 1e12}};
    auto body = [&](int count) {
        JSONObject values = AppScope::defaults(app);
        values.insert(QStringLiteral("count"), count);
        return BenchCard::body(app, values, layout);
    };
    ui::OffscreenView view({.width = 420});
    int count = 0;
    view.setView(body(count));
    view.grab();
    for (auto _ : state) {
        view.setView(body(++count));
        QImage frame = view.grab();
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(BM_GridThousandsOfCellsRedraw)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace merrowby
