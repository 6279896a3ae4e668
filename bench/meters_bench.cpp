// A timer card ticking once a second: a meter filling between two moments, a ring and a few texts.
// Each tick is what the host does on its clock: the tree resolved at the new second, the items
// updated in place and laid out, then, in the second benchmark, one frame rendered offscreen.
// With a text bound to $now the whole card is rebuilt each second, not only its meters.
// A countdown timer card is timed the same way, and once more on the host's own clock over three
// seconds of real time, as the share of one core the process spends while it is shown.

#include "bench/BenchCard.h"
#include "bench/OffscreenApplication.h"
#include "core/cards/CardContext.h"
#include "core/cards/CardView.h"
#include "core/expr/AppScope.h"
#include "core/json/JSONValue.h"
#include "ui/view/Fonts.h"
#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimeZone>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <ctime>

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

// A countdown over the card's other parts: only its digits change from one second to the next.
view::View timerCard(qint64 now)
{
    const JSONValue app{{"actions", JSONValue{{"stop", JSONValue{{"steps", JSONArray{}}}}}}};
    JSONArray column;
    column.push_back(JSONValue{{"text", "Tea"}, {"size", "l"}, {"weight", "semibold"}});
    column.push_back(JSONValue{{"timer", "$ends_at"}, {"mode", "until"}, {"on_end", "stop"}, {"size", "xxl"}});
    column.push_back(JSONValue{{"stat", "$rounds"}, {"label", "Rounds"}});
    column.push_back(JSONValue{{"button", "Stop"}, {"on", "stop"}});
    JSONObject state{{"ends_at", double(now + 3000)}, {"rounds", 3}};
    return BenchCard::body(app, state, JSONValue{{"column", JSONValue(column)}}, now);
}

void BM_TimerTickAndFrame(benchmark::State& state)
{
    application();
    QDateTime now = QDateTime::fromSecsSinceEpoch(start, QTimeZone::utc());
    ui::OffscreenView view({.width = 420, .clock = [&now] { return now; }});
    view.setView(timerCard(start));
    view.grab();
    const int made = view.host().itemsCreated();
    for (auto _ : state) {
        now = now.addSecs(1);
        view.host().setEnvironment({});
        QImage image = view.grab();
        benchmark::DoNotOptimize(image);
    }
    state.counters["items made per tick"] = double(view.host().itemsCreated() - made) / double(state.iterations());
}
BENCHMARK(BM_TimerTickAndFrame)->Unit(benchmark::kMicrosecond);

double processSeconds()
{
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    return double(cpu.tv_sec) + double(cpu.tv_nsec) / 1e9;
}

// The card shown on the system clock for three seconds: the host redraws it as its timeline
// asks, and one frame is rendered after each redraw; the share of one core is what the whole
// process spent in that time.
void BM_TimerShownOnTheClock(benchmark::State& state)
{
    application();
    const qint64 shownAt = QDateTime::currentSecsSinceEpoch();
    for (auto _ : state) {
        ui::OffscreenView view({.width = 420});
        view.setView(timerCard(shownAt));
        view.grab();
        const double cpuBefore = processSeconds();
        QElapsedTimer wall;
        wall.start();
        int redraws = 0;
        std::optional<QDateTime> next = view.host().nextScheduled();
        // Looks ten times a second whether the host redrew, and renders a frame when it did.
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (view.host().nextScheduled() == next)
                return;
            next = view.host().nextScheduled();
            ++redraws;
            QImage image = view.grab();
            benchmark::DoNotOptimize(image);
        });
        look.start(100);
        QEventLoop loop;
        QTimer::singleShot(3000, &loop, &QEventLoop::quit);
        loop.exec();
        const double share = (processSeconds() - cpuBefore) / (double(wall.elapsed()) / 1000) * 100;
        state.counters["% of one core"] = share;
        state.counters["redraws a second"] = double(redraws) / (double(wall.elapsed()) / 1000);
    }
}
BENCHMARK(BM_TimerShownOnTheClock)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
} // namespace merrowby
