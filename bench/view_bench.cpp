// A card of 50 parts (texts, stats, badges, buttons in rows and a column): building its view tree,
// and the tree plus one offscreen frame, both for a redraw in place (the steady case: a state
// change or a clock tick) and for a first draw that makes every item.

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

// One column holding 7 rows of 4 parts and 14 parts of its own: 50 parts in all.
JSONValue layout()
{
    JSONArray column;
    for (int r = 0; r < 7; ++r) {
        JSONArray row;
        row.push_back(JSONValue{{"text", QStringLiteral("Row %1: {$count} done").arg(r)}});
        row.push_back(JSONValue{{"stat", "$count"}, {"label", "Count"}});
        row.push_back(JSONValue{{"badge", "live"}, {"tone", "good"}});
        row.push_back(JSONValue{{"button", "Add"}, {"on", "add"}});
        column.push_back(JSONValue{{"row", row}});
        column.push_back(JSONValue{{"text", QStringLiteral("Note %1 about {$name}").arg(r)}, {"size", "s"}});
        column.push_back(
            JSONValue{{"button", QStringLiteral("Action %1").arg(r)}, {"on", "add"}, {"style", "primary"}});
    }
    return JSONValue{{"column", column}};
}

struct Card {
    JSONValue app;
    JSONValue layout = merrowby::layout();

    Card()
    {
        app = JSONValue{{"state", JSONValue{{"count", JSONValue{{"type", "number"}}},
                                            {"name", JSONValue{{"type", "text"}, {"default", "Ada"}}}}},
                        {"actions", JSONValue{{"add", JSONValue{{"steps", JSONArray{}}}}}}};
    }

    view::View body(int count) const
    {
        JSONObject state = AppScope::defaults(app);
        state.insert(QStringLiteral("count"), count);
        return BenchCard::body(app, state, layout);
    }
};

// The card's view tree made and expanded (every part view built), as a host does per redraw.
void BM_TreeBuild(benchmark::State& state)
{
    application();
    const Card card;
    view::StateStore store;
    int count = 0;
    for (auto _ : state) {
        view::Resolver resolver(&store, QDateTime::currentDateTime());
        store.beginPass();
        view::Element root = resolver.resolve(card.body(++count), view::Environment{});
        store.endPass();
        benchmark::DoNotOptimize(root);
    }
}
BENCHMARK(BM_TreeBuild)->Unit(benchmark::kMicrosecond);

// The subtrees of `e` kept whole by the pass that drew it.
int keptIn(const view::Element& e)
{
    if (e.kept)
        return 1;
    int n = 0;
    for (const view::Element& child : e.children)
        n += keptIn(child);
    for (const view::Element& child : e.attachments)
        n += keptIn(child);
    return n;
}

// A state change redrawn in place, then one frame rendered offscreen.
void BM_TreeAndFrameInPlace(benchmark::State& state)
{
    application();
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
    state.counters["items"] = view.host().itemsCreated();
    // The parts the count doesn't reach (badges, buttons, the notes) are kept as drawn.
    state.counters["kept"] = keptIn(view.host().element());
}
BENCHMARK(BM_TreeAndFrameInPlace)->Unit(benchmark::kMicrosecond);

// The redraw in place alone, without rendering a frame.
void BM_TreeInPlace(benchmark::State& state)
{
    application();
    const Card card;
    ui::OffscreenView view({.width = 420});
    int count = 0;
    view.setView(card.body(count));
    view.grab();
    for (auto _ : state)
        view.setView(card.body(++count));
}
BENCHMARK(BM_TreeInPlace)->Unit(benchmark::kMicrosecond);

// The first draw: every item made, laid out and rendered.
void BM_TreeAndFrameFirst(benchmark::State& state)
{
    application();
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
BENCHMARK(BM_TreeAndFrameFirst)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace merrowby
