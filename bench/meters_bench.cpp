// A timer card ticking once a second: a meter filling between two moments, a ring and a few texts.
// Each tick is what the host does on its clock: the tree resolved at the new second, the items
// updated in place and laid out, then, in the second benchmark, one frame rendered offscreen.
// With a text bound to $now the whole card is rebuilt each second, not only its meters.

#include "bench/BenchCard.h"
#include "bench/OffscreenApplication.h"
#include "core/cards/CardContext.h"
#include "core/cards/CardView.h"
#include "core/expr/AppScope.h"
#include "core/json/JSONValue.h"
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

constexpr qint64 start = 1'800'000'000;

JSONValue layout(bool clockText)
{
    const JSONValue span{{"progress", "$ends_at"}, {"from", "$started_at"}, {"label", "Session"}, {"percent", true}};
    const JSONValue ring{{"progress", "$ends_at"}, {"from", "$started_at"}, {"style", "ring"}};
    const JSONValue rounds{{"stat", "$rounds"}, {"label", "Rounds"}};
    JSONArray column;
    column.push_back(JSONValue{{"text", "Focus"}, {"size", "l"}, {"weight", "semibold"}});
    column.push_back(span);
    column.push_back(JSONValue{{"row", JSONValue(JSONArray{ring, rounds})}});
    column.push_back(JSONValue{{"button", "Stop"}, {"on", "stop"}});
    if (clockText)
        column.push_back(JSONValue{{"text", "Now {$now}"}});
    return JSONValue{{"column", JSONValue(column)}};
}

view::View card(bool clockText)
{
    const JSONValue app{{"actions", JSONValue{{"stop", JSONValue{{"steps", JSONArray{}}}}}}};
    JSONObject state{{"started_at", double(start - 600)}, {"ends_at", double(start + 3000)}, {"rounds", 3}};
    return BenchCard::body(app, state, layout(clockText), start);
}

// One tick: the clock moves a second on and the host redraws, as its timer would.
void tick(benchmark::State& state, bool clockText, bool frame)
{
    application();
    QDateTime now = QDateTime::fromSecsSinceEpoch(start, QTimeZone::utc());
    ui::OffscreenView view({.width = 420, .clock = [&now] { return now; }});
    view.setView(card(clockText));
    view.grab();
    const int made = view.host().itemsCreated();
    for (auto _ : state) {
        now = now.addSecs(1);
        view.host().setEnvironment({});
        if (frame) {
            QImage image = view.grab();
            benchmark::DoNotOptimize(image);
        }
    }
    // A tick updates items in place: none is made.
    state.counters["items made per tick"] = double(view.host().itemsCreated() - made) / double(state.iterations());
}

void BM_MeterTick(benchmark::State& state)
{
    tick(state, false, false);
}
BENCHMARK(BM_MeterTick)->Unit(benchmark::kMicrosecond);

void BM_MeterTickAndFrame(benchmark::State& state)
{
    tick(state, false, true);
}
BENCHMARK(BM_MeterTickAndFrame)->Unit(benchmark::kMicrosecond);

void BM_ClockCardTickAndFrame(benchmark::State& state)
{
    tick(state, true, true);
}
BENCHMARK(BM_ClockCardTickAndFrame)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace merrowby
