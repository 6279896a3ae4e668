// A card holding a list of 1,000 rows (cells with a subtitle, a count and a chevron): building its
// view tree, the first offscreen frame of a new window (which makes the items of the rows built:
// the first ones only, the rest wait as empty room), and a redraw in place.

#include "bench/BenchCard.h"
#include "bench/OffscreenApplication.h"
#include "core/cards/CardContext.h"
#include "core/cards/CardView.h"
#include "core/expr/AppScope.h"
#include "core/json/JSONValue.h"
#include "core/view/Resolve.h"
#include "ui/view/Fonts.h"
#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <QGuiApplication>
#include <QTimeZone>
#include <benchmark/benchmark.h>

namespace merrowby {

namespace {

QGuiApplication& application()
{
    return OffscreenApplication::get();
}

struct Card {
    JSONValue app = JSONValue{{"state", JSONValue{{"rows", JSONValue{{"type", "list"}}}}}};
    JSONValue layout = JSONValue{{"list", "$rows"},
                                 {"item", JSONValue{{"cell", "$item.title"},
                                                    {"subtitle", "$item.note"},
                                                    {"count", "$item.n"},
                                                    {"accessory", "chevron"}}}};
    JSONArray rows;

    explicit Card(int count)
    {
        for (int i = 0; i < count; ++i)
            rows.push_back(JSONValue{{"title", QStringLiteral("Row %1").arg(i)},
                                     {"note", QStringLiteral("Note %1").arg(i)},
                                     {"n", i % 120}});
    }

    view::View body() const
    {
        JSONObject state = AppScope::defaults(app);
        state.insert(QStringLiteral("rows"), rows);
        return BenchCard::body(app, state, layout);
    }
};

// The card's view tree made and expanded, every row's part view built.
void BM_ListTreeBuild(benchmark::State& state)
{
    application();
    const Card card(int(state.range(0)));
    view::StateStore store;
    for (auto _ : state) {
        view::Resolver resolver(&store, QDateTime::currentDateTime());
        store.beginPass();
        view::Element root = resolver.resolve(card.body(), view::Environment{});
        store.endPass();
        benchmark::DoNotOptimize(root);
    }
}
BENCHMARK(BM_ListTreeBuild)->Arg(1000)->Unit(benchmark::kMillisecond);

// The first draw of the card in a new window: items made, laid out and rendered.
void BM_ListFirstFrame(benchmark::State& state)
{
    application();
    const Card card(int(state.range(0)));
    int items = 0;
    for (auto _ : state) {
        ui::OffscreenView view({.width = 420});
        view.setView(card.body());
        QImage frame = view.grab();
        benchmark::DoNotOptimize(frame);
        items = view.host().itemsCreated();
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["items"] = items;
}
// With no rows: what a new window and its first frame cost whatever the card holds.
BENCHMARK(BM_ListFirstFrame)->Arg(0)->Arg(20)->Arg(1000)->Unit(benchmark::kMillisecond);

// A state change redrawn in place and rendered.
void BM_ListFrameInPlace(benchmark::State& state)
{
    application();
    const Card card(int(state.range(0)));
    ui::OffscreenView view({.width = 420});
    view.setView(card.body());
    view.grab();
    for (auto _ : state) {
        view.setView(card.body());
        QImage frame = view.grab();
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(BM_ListFrameInPlace)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace merrowby
