// A calendar card's month page holding 500 events of its month, drawn for the first time: the
// card's tree built (every day's events found, dots coloured, texts written), its items made and
// laid out, and one frame rendered offscreen. Also the week page of the same events and the
// tree alone, to tell the calendar's own work from the renderer's.

#include "bench/BenchCard.h"
#include "bench/OffscreenApplication.h"
#include "core/json/JSONValue.h"
#include "core/view/Inspect.h"
#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <QGuiApplication>
#include <QTimeZone>
#include <benchmark/benchmark.h>

namespace merrowby {

namespace {

constexpr qint64 start = 1'800'000'000; // 15 January 2027
constexpr int eventCount = 500;

JSONObject state()
{
    JSONArray events;
    const char* hues[] = {"red", "blue", "green", "orange", "purple"};
    for (int i = 0; i < eventCount; ++i) {
        // Spread over the month, a few hours long, some all day.
        const double at = double(start) + double(i % 31 - 14) * 86400 + double(i % 12) * 3600;
        JSONObject event{{"title", QStringLiteral("Event %1").arg(i)}, {"start", at}, {"hue", hues[i % 5]}};
        if (i % 7 == 0)
            event.insert(QStringLiteral("all_day"), true);
        else
            event.insert(QStringLiteral("end"), at + 5400);
        events.emplace_back(std::move(event));
    }
    return JSONObject{{"events", JSONValue(std::move(events))}};
}

view::View card(const char* view)
{
    const JSONValue app{{"actions", JSONValue{{"open", JSONValue{{"steps", JSONArray{}}}}}}};
    const JSONValue layout{
        {"calendar", "$events"}, {"view", view}, {"date", double(start)}, {"on_day", "open"}, {"on_select", "open"}};
    return BenchCard::body(app, state(), layout, start);
}

void firstDraw(benchmark::State& state, const char* view)
{
    OffscreenApplication::get();
    for (auto _ : state) {
        ui::OffscreenView drawn({.width = 420});
        drawn.setView(card(view));
        QImage image = drawn.grab();
        benchmark::DoNotOptimize(image);
    }
}

void BM_MonthFirstDraw(benchmark::State& state)
{
    firstDraw(state, "month");
}
BENCHMARK(BM_MonthFirstDraw)->Unit(benchmark::kMillisecond);

void BM_WeekFirstDraw(benchmark::State& state)
{
    firstDraw(state, "week");
}
BENCHMARK(BM_WeekFirstDraw)->Unit(benchmark::kMillisecond);

// The month page's tree alone, resolved as a host would before making items.
void BM_MonthTree(benchmark::State& state)
{
    for (auto _ : state) {
        view::Inspector resolved(card("month"));
        benchmark::DoNotOptimize(resolved.root());
    }
}
BENCHMARK(BM_MonthTree)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace merrowby
