// A stroke drawn under the pointer on a canvas that already holds 2,000 strokes: one frame is a
// pointer move through the window (the editor's gesture and the canvas item's repaint) and the
// whole window rendered offscreen by the software renderer. The finished strokes are kept as
// pixels, so a frame paints only the stroke in progress; the same window rendered without a
// move gives the renderer's own share of a frame.

#include "bench/OffscreenApplication.h"
#include "core/cards/CardContext.h"
#include "core/cards/PartView.h"
#include "core/pictures/Markup.h"
#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cmath>

namespace merrowby {

namespace {

// Pen strokes of 24 points each over a 840 by 440 drawing, in the six default tones.
Markup::Drawing busyDrawing(int strokes)
{
    Markup::Drawing drawing{840, 440, {}, QStringLiteral("grid"), std::nullopt};
    const QStringList tones = Markup::defaultTones();
    for (int i = 0; i < strokes; ++i) {
        Markup::Item item{QStringLiteral("pen"), tones[i % tones.size()], 3, {}};
        const double x = (i * 37) % 800, y = (i * 53) % 400;
        for (int k = 0; k < 24; ++k)
            item.points.append(QPointF(x + k * 2, y + 10 * std::sin((i + k) / 3.0)));
        drawing.items.push_back(std::move(item));
    }
    return drawing;
}

// state.range(0): the strokes already there; range(1): pixels a point; range(2): 1 to move the
// pointer each frame, 0 to render the window alone (what the frame costs the renderer anyway).
void StrokeFrame(benchmark::State& state)
{
    OffscreenApplication::get();
    QTemporaryDir folder;
    const Markup::Saved saved =
        Markup::save(busyDrawing(int(state.range(0))), QStringLiteral("bench"), QStringLiteral("grid"), std::nullopt,
                     folder.path(), QDateTime::currentDateTime());
    CardContext context(
        Scope(JSONObject{{QStringLiteral("sketch"), saved.value}}, QLocale::c(), QTimeZone::utc(),
              QDateTime::currentDateTime()),
        CardWidth::Default, std::nullopt, false, {}, [](const QString&, const JSONObject&) {}, [](const QString&) {},
        [](const QUrl&) {}, [](const QString&, const QStringList&, const JSONValue&) {});
    context.drawingsFolder = folder.path();
    const JSONObject part{{QStringLiteral("canvas"), QStringLiteral("bench")},
                          {QStringLiteral("bind"), QStringLiteral("$sketch")},
                          {QStringLiteral("background"), QStringLiteral("grid")}};
    ui::OffscreenView view{
        {.width = 420, .height = 300, .background = QColor(Qt::white), .scale = double(state.range(1))}};
    view::Frame frame;
    frame.width = 420;
    view.setView(PartView{JSONValue(part), context}.body().frame(frame));
    view.grab();
    QQuickItem* canvas = nullptr;
    for (QQuickItem* item : view.host().rootItem()->findChildren<QQuickItem*>())
        if (item->inherits("merrowby::ui::CanvasItem"))
            canvas = item;
    if (!canvas) {
        state.SkipWithError("no canvas drawn");
        return;
    }
    auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons held) {
        const QPointF scene = canvas->mapToScene(at);
        QMouseEvent event(type, scene, view.window()->mapToGlobal(scene), Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(view.window(), &event);
    };
    send(QEvent::MouseButtonPress, QPointF(20, 110), Qt::LeftButton);
    view.grab();
    int step = 0;
    for (auto _ : state) {
        // A long stroke back and forth across the area, a few points a frame.
        ++step;
        const double x = 20 + (step * 3) % 380;
        if (state.range(2))
            send(QEvent::MouseMove, QPointF(x, 110 + 40 * std::sin(step / 10.0)), Qt::LeftButton);
        benchmark::DoNotOptimize(view.grab());
    }
    send(QEvent::MouseButtonRelease, QPointF(20, 110), Qt::NoButton);
    state.counters["stillPaints"] = canvas->property("stillPaints").toDouble();
}
BENCHMARK(StrokeFrame)
    ->ArgNames({"strokes", "scale", "moves"})
    ->Args({2000, 2, 1})
    ->Args({1, 2, 1})
    ->Args({2000, 2, 0})
    ->Args({2000, 1, 1})
    ->Args({2000, 1, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(400);

} // namespace
} // namespace merrowby
