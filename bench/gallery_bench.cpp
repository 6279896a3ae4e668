// One search keystroke in the Apps window with 500 installed apps (50 of them off) and 1,000
// desktop applications: the model's new query and sections, and the grid's new tree resolved as
// the renderer reads it. Each query is timed on its own: one letter matches most apps, so it
// draws the most tiles; a longer query matches a few.

#include "core/shell/GalleryGrid.h"
#include "core/view/Inspect.h"

#include <benchmark/benchmark.h>

namespace merrowby {

namespace {

const QStringList words = {"Notes", "Timer",  "Weather", "Budget", "Café",   "Habits", "Reading", "Tides",
                           "Focus", "Pantry", "Garden",  "Trips",  "Stocks", "Water",  "Sleep",   "Mood"};

GalleryLibrary fiveHundredApps()
{
    GalleryLibrary library;
    for (int i = 0; i < 500; ++i) {
        AppFace app;
        app.id = QStringLiteral("app-%1").arg(i, 3, 10, QLatin1Char('0'));
        const QString name =
            words[i % words.size()] + u' ' + words[(i / words.size()) % words.size()] + u' ' + QString::number(i);
        app.document = JSONValue(JSONObject{{QStringLiteral("name"), JSONValue(name)}});
        app.valid = true;
        app.canRun = true;
        library.apps.push_back(app);
        if (i % 10 == 0)
            library.disabled.insert(app.id);
    }
    return library;
}

std::vector<DesktopApps::App> thousandDesktopApps()
{
    std::vector<DesktopApps::App> apps;
    for (int i = 0; i < 1000; ++i)
        apps.push_back({QStringLiteral("/usr/share/applications/org.example.App%1.desktop").arg(i),
                        words[(i * 7) % words.size()] + QStringLiteral(" Viewer ") + QString::number(i),
                        {}});
    return apps;
}

void BM_SearchKeystroke(benchmark::State& state, const QString& query)
{
    const GalleryLibrary library = fiveHundredApps();
    GalleryModel model;
    model.reset(thousandDesktopApps());
    GalleryGrid grid;
    grid.model = &model;
    grid.library = &library;
    // The keystroke before, so each run types the last letter of the query anew.
    const QString before = query.chopped(1);
    for (auto _ : state) {
        state.PauseTiming();
        GallerySearch::edit(model, before);
        state.ResumeTiming();
        GallerySearch::edit(model, query);
        const view::Inspector drawn(grid.body());
        benchmark::DoNotOptimize(drawn.root().children.size());
    }
}
BENCHMARK_CAPTURE(BM_SearchKeystroke, one_letter, QStringLiteral("t"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchKeystroke, two_words, QStringLiteral("notes ti"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchKeystroke, no_match, QStringLiteral("zzzq"))->Unit(benchmark::kMillisecond);

void BM_Sections(benchmark::State& state)
{
    const GalleryLibrary library = fiveHundredApps();
    GalleryModel model;
    model.setQuery(QStringLiteral("t"));
    for (auto _ : state)
        benchmark::DoNotOptimize(model.sections(library));
}
BENCHMARK(BM_Sections)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace merrowby
