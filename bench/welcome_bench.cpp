// The welcome window from the request to show it to its first frame drawn: the model made, the
// eight built-in starters read and chosen (a sandbox run: nothing waits on GitHub), the view tree
// of the header, the tiles, the agent setup and the footer built and drawn. Two cases: the
// window made for the first time, and shown again after it was closed (the model loads again).
// Under QT_QPA_PLATFORM=offscreen (the default here).

#include "app/library/Library.h"
#include "app/windows/WelcomeWindow.h"
#include "app/windows/WindowContext.h"
#include "bench/OffscreenApplication.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace merrowby {

namespace {

struct Fixture {
    QTemporaryDir folder;
    Integrity integrity = Integrity::memory();
    std::unique_ptr<StoreFiles> store;
    std::unique_ptr<Library> library;
    WindowContext windows;
    WelcomeWindow::Services services;

    Fixture()
    {
        store = std::make_unique<StoreFiles>(folder.filePath("Merrowby"), integrity);
        library = std::make_unique<Library>(*store, RuntimeServices(), LibraryServices(),
                                            Library::Defaults{folder.filePath("config/Merrowby.conf"),
                                                              folder.filePath("config/Former.conf"),
                                                              folder.filePath("Former")});
        library->reload();
        services.settingsPath = folder.filePath("config/Merrowby.conf");
        services.builtInFolder = QStringLiteral(MERROWBY_SOURCE_DIR "/examples");
        services.sandboxed = true;
        services.bridge = QStringLiteral("/usr/local/bin/merrowby-mcp");
    }
};

// Shows the window and waits for its first frame; the seconds it took.
double showToFirstFrame(Fixture& fixture)
{
    QElapsedTimer timer;
    timer.start();
    showWelcome(*fixture.library, fixture.windows, fixture.services);
    QQuickWindow* window = WelcomeWindow::window();
    OffscreenApplication::untilDrawn(window);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (WelcomeWindow::model()->items().size() != 8)
        qFatal("the welcome window offers %d starters, not 8", int(WelcomeWindow::model()->items().size()));
    window->close();
    QCoreApplication::processEvents();
    return seconds;
}

void BM_WelcomeWindowFirstOpen(benchmark::State& state)
{
    OffscreenApplication::get();
    static Fixture fixture;
    for (auto _ : state) {
        WelcomeWindow::discard();
        QCoreApplication::processEvents();
        state.SetIterationTime(showToFirstFrame(fixture));
    }
}
BENCHMARK(BM_WelcomeWindowFirstOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_WelcomeWindowOpenAgain(benchmark::State& state)
{
    OffscreenApplication::get();
    static Fixture fixture;
    for (auto _ : state)
        state.SetIterationTime(showToFirstFrame(fixture));
}
BENCHMARK(BM_WelcomeWindowOpenAgain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
} // namespace merrowby
