// The preview harness on an app document at the size limit (256 KiB, dense in cards, actions
// and bindings): from selecting the file to the first frame of the window's content that shows
// its first card (the file read, checked, its state seeded, the view built, laid out and drawn
// at 1240 × 820), and, for comparison, until every one of its cards is drawn in all four looks.
// Offscreen with the software scene graph, as the program draws.

#include "bench/DenseDocument.h"
#include "bench/OffscreenApplication.h"
#include "core/shell/PreviewHarness.h"
#include "core/shell/PreviewModel.h"
#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace merrowby {

namespace {

const QString& documentPath()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString file = folder.filePath(QStringLiteral("dense.json"));
        QFile out(file);
        if (out.open(QIODevice::WriteOnly))
            out.write(DenseDocument::bytes(256 * 1024));
        return file;
    }();
    return path;
}

// Times the preview from selecting the file to its first frame, or (`everyCard`) to the frame
// that has all of its cards.
void timePreview(benchmark::State& state, bool everyCard)
{
    OffscreenApplication::get();
    const QString path = documentPath();
    int frames = 0;
    size_t cards = 0;
    bool valid = false;
    for (auto _ : state) {
        ui::OffscreenView offscreen({.width = PreviewHarnessView::width, .height = PreviewHarnessView::height});
        QElapsedTimer timer;
        timer.start();
        PreviewHarness harness({path});
        harness.select(PreviewItem::file(path));
        PreviewHarnessView view;
        view.harness = &harness;
        frames = 0;
        do {
            offscreen.setView(view.body());
            benchmark::DoNotOptimize(offscreen.grab());
            ++frames;
        } while (everyCard && harness.showMore());
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        cards = harness.model()->cards().size();
        valid = harness.model()->validation().ok;
    }
    state.counters["frames"] = frames;
    state.counters["cards"] = double(cards);
    state.counters["valid"] = valid ? 1 : 0;
}

void BM_PreviewOfA256KiBDocumentToItsFirstCard(benchmark::State& state)
{
    timePreview(state, false);
}
BENCHMARK(BM_PreviewOfA256KiBDocumentToItsFirstCard)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PreviewOfA256KiBDocumentToAllItsCards(benchmark::State& state)
{
    timePreview(state, true);
}
BENCHMARK(BM_PreviewOfA256KiBDocumentToAllItsCards)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace merrowby
