// A table of 1,000 rows: its first draw (the header and the rows in reach made, laid out and
// rendered offscreen) and its scrolling, one frame per step of the scroll area; a line chart
// of 10,000 points drawn first; and a card of a title, a line chart of 1,000 points and a table of
// 50 rows, drawn first and redrawn in place after its title changed (target: the redraw at most
// 0.15 of the first draw).

#include "bench/BenchCard.h"
#include "bench/OffscreenApplication.h"
#include "core/expr/AppScope.h"
#include "core/json/JSONValue.h"
#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace merrowby {

namespace {

const JSONValue app{{"state", JSONValue{{"rows", JSONValue{{"type", "list"}}}}}};

view::View tableCard(int rows)
{
    JSONArray items;
    for (int i = 0; i < rows; ++i)
        items.push_back(
            JSONValue{{"name", QStringLiteral("Server %1").arg(i)}, {"ms", 12.5 + i % 97}, {"ok", i % 3 != 0}});
    JSONObject state = AppScope::defaults(app);
    state.insert(QStringLiteral("rows"), JSONValue(items));
    const JSONValue layout = *JSONValue::parse(QByteArrayLiteral(
        R"({"table": "$rows", "columns": [{"label": "Name", "value": "$item.name"},
            {"label": "Latency", "value": "{$item.ms} ms", "mono": true}, {"label": "Up", "value": "$item.ok"}]})"));
    return BenchCard::body(app, state, layout);
}

view::View chartCard(int points)
{
    JSONArray values;
    for (int i = 0; i < points; ++i)
        values.push_back(std::sin(i / 40.0) * 50 + 100);
    JSONObject state = AppScope::defaults(app);
    state.insert(QStringLiteral("rows"), JSONValue(values));
    return BenchCard::body(app, state, JSONValue{{"chart", "$rows"}, {"kind", "line"}, {"height", "l"}});
}

void firstDraw(benchmark::State& state, const view::View& card)
{
    OffscreenApplication::get();
    for (auto _ : state) {
        auto view = std::make_unique<ui::OffscreenView>(ui::RenderOptions{.width = 420});
        view->setView(card);
        QImage frame = view->grab();
        benchmark::DoNotOptimize(frame);
        // Taking the window down is no part of drawing it.
        state.PauseTiming();
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

void BM_TableThousandRowsFirstDraw(benchmark::State& state)
{
    OffscreenApplication::get();
    firstDraw(state, tableCard(1000));
}
BENCHMARK(BM_TableThousandRowsFirstDraw)->Unit(benchmark::kMillisecond);

// The scroll area moved 12 points a frame, down to the end and back to the top: the rows come
// into reach and are built as a person scrolls.
void BM_TableThousandRowsScrollFrame(benchmark::State& state)
{
    OffscreenApplication::get();
    ui::OffscreenView view({.width = 420});
    view.setView(tableCard(1000));
    view.grab();
    QQuickItem* flick = nullptr;
    for (QQuickItem* item : view.host().rootItem()->findChildren<QQuickItem*>())
        if (!flick && item->property("contentY").isValid())
            flick = item;
    if (!flick) {
        state.SkipWithError("no scroll area");
        return;
    }
    double at = 0, step = 12;
    for (auto _ : state) {
        const double most = flick->property("contentHeight").toDouble() - flick->height();
        at += step;
        if (at > most || at < 0) {
            step = -step;
            at = std::clamp(at, 0.0, std::max(0.0, most));
        }
        flick->setProperty("contentY", at);
        view.host().flush();
        QImage frame = view.grab();
        benchmark::DoNotOptimize(frame);
    }
    state.counters["items"] = double(view.host().itemsCreated());
}
BENCHMARK(BM_TableThousandRowsScrollFrame)->Unit(benchmark::kMillisecond);

void BM_LineChartTenThousandPointsDraw(benchmark::State& state)
{
    OffscreenApplication::get();
    firstDraw(state, chartCard(10000));
}
BENCHMARK(BM_LineChartTenThousandPointsDraw)->Unit(benchmark::kMillisecond);

// The title, the chart of 1,000 points and the table of 50 rows, from state.
struct Dashboard {
    JSONValue app{{"state", JSONValue{{"title", JSONValue{{"type", "text"}}},
                                      {"points", JSONValue{{"type", "list"}}},
                                      {"rows", JSONValue{{"type", "list"}}}}}};
    JSONValue layout = *JSONValue::parse(QByteArrayLiteral(
        R"({"column": [{"text": "$title", "size": "l"}, {"chart": "$points", "kind": "line", "height": "l"},
            {"table": "$rows", "columns": [{"label": "Name", "value": "$item.name"},
                {"label": "Latency", "value": "{$item.ms} ms", "mono": true}, {"label": "Up", "value": "$item.ok"}]}]})"));
    // Made once: the state's values are shared from one redraw to the next, as the app's are.
    JSONValue points;
    JSONValue rows;

    Dashboard()
    {
        JSONArray values;
        for (int i = 0; i < 1000; ++i)
            values.push_back(std::sin(i / 40.0) * 50 + 100);
        points = JSONValue(std::move(values));
        JSONArray servers;
        for (int i = 0; i < 50; ++i)
            servers.push_back(
                JSONValue{{"name", QStringLiteral("Server %1").arg(i)}, {"ms", 12.5 + i % 97}, {"ok", i % 3 != 0}});
        rows = JSONValue(std::move(servers));
    }

    view::View body(int n) const
    {
        JSONObject state = AppScope::defaults(app);
        state.insert(QStringLiteral("title"), QStringLiteral("Servers, check %1").arg(n));
        state.insert(QStringLiteral("points"), points);
        state.insert(QStringLiteral("rows"), rows);
        return BenchCard::body(app, state, layout);
    }
};

void BM_DashboardFirstDraw(benchmark::State& state)
{
    OffscreenApplication::get();
    firstDraw(state, Dashboard().body(0));
}
BENCHMARK(BM_DashboardFirstDraw)->Unit(benchmark::kMillisecond);

void BM_DashboardInPlace(benchmark::State& state)
{
    OffscreenApplication::get();
    const Dashboard card;
    ui::OffscreenView view({.width = 420});
    view.setView(card.body(0));
    view.grab();
    int n = 0;
    for (auto _ : state) {
        view.setView(card.body(++n));
        QImage frame = view.grab();
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(BM_DashboardInPlace)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace merrowby
