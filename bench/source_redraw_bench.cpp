// A source run as the app's open pop-out sees it, on the main thread: the source noted running,
// its value stored, noted done, and whatever that asks of the card and the store run to the end
// of the turns that follow (the card drawn anew when it must, the state and runtime files handed
// to the store's writer). The program's own library and pop-out over a real store in a temporary
// folder, drawn offscreen. Three runs: one that brings the value the app holds (a feed that
// didn't change: nothing to draw, nothing to write), the same with a card that shows the
// source's status (a run this quick never shows "running": drawn at most once), and one that
// brings a new value.

#include "app/library/Library.h"
#include "app/runtime/RunningApp.h"
#include "app/windows/PopOutPanel.h"
#include "app/windows/PopOuts.h"
#include "app/windows/WindowContext.h"
#include "bench/OffscreenApplication.h"
#include "core/grants/GrantRecord.h"
#include "core/grants/Integrity.h"
#include "core/store/StoreFiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

namespace merrowby {

namespace {

// An app of the size the shown-apps figure runs: a feed's count and a few texts.
QByteArray feedApp(bool showsStatus)
{
    const QString status = showsStatus ? QStringLiteral(R"({"text": "Feed {$meta.feed.status}"},)") : QString();
    return QStringLiteral(R"({"schema": "merrowby/v0", "app": "feed", "name": "Feed", "permissions": ["net:127.0.0.1"],
        "state": {"feed": {"type": "object"}, "seen": {"type": "number", "default": 0}},
        "sources": {"feed": {"fetch": "http://127.0.0.1:9/feed", "every": 5}},
        "cards": [{"id": "main", "layout": {"column": [
            {"text": "Feed of the app: {$feed.n}"}, {"stat": "$feed.n", "label": "Count"}, %1
            {"text": "Seen {$seen} times"}]}}]})")
        .arg(status)
        .toUtf8();
}

// The program's library over a store of its own holding the approved app, shown in a pop-out.
struct Shown {
    QTemporaryDir folder;
    std::optional<StoreFiles> store;
    std::unique_ptr<Library> library;
    std::shared_ptr<RunningApp> app;
    std::unique_ptr<PopOuts> popOuts;
    WindowContext windows;
    std::unique_ptr<PopOutPanel> panel;
    int frames = 0;

    explicit Shown(bool showsStatus)
    {
        OffscreenApplication::get();
        Integrity integrity = Integrity::memory();
        integrity.makeKey();
        store.emplace(folder.filePath(QStringLiteral("Merrowby")), integrity);
        store->install(QStringLiteral("feed"), feedApp(showsStatus), {}, false);
        store->saveGrants(QStringLiteral("feed"),
                          GrantRecord({QStringLiteral("net:127.0.0.1")}, double(QDateTime::currentSecsSinceEpoch()),
                                      QStringLiteral("user"), {}, {}, {}, false, std::nullopt));
        library = std::make_unique<Library>(*store, RuntimeServices(), LibraryServices(),
                                            Library::Defaults{folder.filePath(QStringLiteral("Merrowby.conf")),
                                                              folder.filePath(QStringLiteral("Pellinor.conf")),
                                                              folder.filePath(QStringLiteral("Pellinor"))});
        library->reload();
        app = library->appHandle(QStringLiteral("feed"));
        if (!app)
            return;
        popOuts = std::make_unique<PopOuts>(folder.filePath(QStringLiteral("Merrowby.conf")));
        windows.popOuts = popOuts.get();
        panel = std::make_unique<PopOutPanel>(app, false, windows, library.get());
        QObject::connect(panel->window(), &QQuickWindow::frameSwapped, panel.get(), [this] { ++frames; });
        panel->present(false);
        while (!(frames > 0 && panel->window()->isExposed()))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // The first run brings the value; the runs timed bring it again or a new one.
        run(JSONValue{{"n", 0}}, true);
    }
    ~Shown()
    {
        if (panel)
            panel->closePopOut();
        panel.reset();
        StoreFiles::flushWrites();
    }

    // What the source loop does on the main thread for a run that brought `value`: noted
    // running, the fetch's wait (the turns it takes), the value stored when it differs, noted
    // done. `drawsValue` waits for the frame of a new value.
    void run(const JSONValue& value, bool drawsValue = false)
    {
        app->sources().note(QStringLiteral("feed"), QStringLiteral("running"));
        settle();
        const JSONValue* current = app->state().values().find(QStringLiteral("feed"));
        if (!current || !(*current == value))
            app->state().set(QStringLiteral("feed"), value, true, RunningState::Write::Paced);
        app->sources().note(QStringLiteral("feed"), QStringLiteral("ok"));
        settle(drawsValue);
    }

    // The turns that follow, until nothing waits (and a frame is drawn when one must be).
    void settle(bool framed = false)
    {
        const int before = frames;
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        QElapsedTimer waited;
        waited.start();
        while (framed && frames == before && waited.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
};

void timeRuns(benchmark::State& state, bool showsStatus, bool changes)
{
    Shown shown(showsStatus);
    if (!shown.app || !shown.panel) {
        state.SkipWithError("the app didn't load");
        return;
    }
    const int framesBefore = shown.frames;
    int n = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        shown.run(JSONValue{{"n", changes ? ++n : 0}}, changes);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["frames_a_run"] = double(shown.frames - framesBefore) / double(state.iterations());
}

void SourceRunSameValue(benchmark::State& state)
{
    timeRuns(state, false, false);
}
BENCHMARK(SourceRunSameValue)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(500);

void SourceRunSameValueShowingStatus(benchmark::State& state)
{
    timeRuns(state, true, false);
}
BENCHMARK(SourceRunSameValueShowingStatus)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(500);

void SourceRunNewValue(benchmark::State& state)
{
    timeRuns(state, false, true);
}
BENCHMARK(SourceRunNewValue)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(500);

} // namespace
} // namespace merrowby
