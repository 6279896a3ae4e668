// A canvas drawing of 2,000 strokes: the outlines the canvas paints every frame (Markup::path of
// each item), one eraser touch among them, the whole drawing rendered into its picture, and the
// save that renders it, encodes the PNG and writes both files.

#include "core/pictures/Markup.h"
#include "core/pictures/MarkupPaint.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cmath>

namespace merrowby {

namespace {

// Hand-drawn strokes of 24 points each, spread over a 1600 by 1200 drawing, a marker now and
// then, and a few boxes and arrows.
Markup::Drawing strokes(int count)
{
    Markup::Drawing drawing{1600, 1200, {}, {}, {}};
    drawing.items.reserve(size_t(count));
    static const char* const kinds[] = {"pen", "pen", "pen", "marker", "pen", "arrow", "rect", "pen"};
    for (int i = 0; i < count; ++i) {
        Markup::Item item{kinds[i % 8], i % 3 ? "blue" : "red", i % 8 == 3 ? 16.0 : 3.0, {}};
        const double x = (i * 97) % 1500 + 20, y = (i * 61) % 1100 + 20;
        for (int p = 0; p < 24; ++p)
            item.points.append(QPointF(x + p * 3.0, y + 20 * std::sin(p / 4.0)));
        drawing.items.push_back(std::move(item));
    }
    return drawing;
}

void BM_PathsOfEveryStroke(benchmark::State& state)
{
    const Markup::Drawing drawing = strokes(int(state.range(0)));
    for (auto _ : state)
        for (const Markup::Item& item : drawing.items)
            benchmark::DoNotOptimize(Markup::path(item));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PathsOfEveryStroke)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_EraserTouch(benchmark::State& state)
{
    const Markup::Drawing drawing = strokes(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(Markup::erase(drawing.items, QPointF(800, 600), 10));
}
BENCHMARK(BM_EraserTouch)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_Render(benchmark::State& state)
{
    const Markup::Drawing drawing = strokes(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(Markup::render(drawing, QStringLiteral("grid"), std::nullopt));
}
BENCHMARK(BM_Render)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_Save(benchmark::State& state)
{
    QTemporaryDir dir;
    const Markup::Drawing drawing = strokes(int(state.range(0)));
    const QDateTime now = QDateTime::currentDateTime();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            Markup::save(drawing, QStringLiteral("sketch"), QStringLiteral("grid"), std::nullopt, dir.path(), now));
}
BENCHMARK(BM_Save)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace merrowby
