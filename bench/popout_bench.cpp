// Pop-out windows: from the request to open a pop-out of a 50-part card to its first frame drawn
// (the window made, measured, placed, shown and rendered), and a state change of the app redrawn
// in an open pop-out (the change announced, the card's tree rebuilt and the items updated). Under
// QT_QPA_PLATFORM=offscreen (the default here); run with QT_QPA_PLATFORM=xcb under an X server to
// time a real mapped window.

#include "app/runtime/RunningApp.h"
#include "app/windows/PopOutPanel.h"
#include "app/windows/PopOuts.h"
#include "app/windows/WindowContext.h"
#include "bench/OffscreenApplication.h"
#include "ui/view/ViewHost.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace merrowby {

namespace {

// A card of 50 parts: rows of texts, stats, badges and buttons reading the state.
std::shared_ptr<RunningApp> fiftyPartApp()
{
    JSONArray parts;
    for (int i = 0; i < 10; ++i) {
        parts.push_back(JSONValue(JSONObject{{"text", QStringLiteral("Row %1: {$n}").arg(i)}}));
        parts.push_back(JSONValue(JSONObject{{"stat", "$n"}, {"label", "Count"}}));
        parts.push_back(JSONValue(JSONObject{{"badge", QStringLiteral("tag %1").arg(i)}}));
        parts.push_back(JSONValue(JSONObject{{"button", QStringLiteral("Add %1").arg(i)}, {"on", "add"}}));
        parts.push_back(JSONValue(JSONObject{{"progress", 0.5}}));
    }
    JSONObject document{{"app", "bench"},
                        {"name", "Bench"},
                        {"state", JSONValue(JSONObject{{"n", 0}})},
                        {"views", JSONValue(JSONObject{{"floating", JSONValue(JSONObject{{"card", "main"}})}})},
                        {"cards", JSONValue(JSONArray{JSONValue(JSONObject{
                                      {"id", "main"}, {"layout", JSONValue(JSONObject{{"column", parts}})}})})}};
    ValidationResult valid;
    valid.ok = true;
    return std::make_shared<RunningApp>(JSONValue(document), valid,
                                        JSONObject{{"state", JSONValue(JSONObject{{"n", 0}})}}, std::nullopt,
                                        RuntimeServices());
}

QTemporaryDir& settings()
{
    static QTemporaryDir folder;
    return folder;
}

void BM_PopOutOfFiftyPartsToFirstFrame(benchmark::State& state)
{
    OffscreenApplication::get();
    PopOuts popOuts(settings().filePath("Merrowby.conf"));
    WindowContext windows;
    windows.popOuts = &popOuts;
    const std::shared_ptr<RunningApp> app = fiftyPartApp();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto panel = std::make_unique<PopOutPanel>(app, false, windows);
        bool drawn = false;
        QObject::connect(panel->window(), &QQuickWindow::frameSwapped, panel.get(), [&drawn] { drawn = true; });
        panel->present(false);
        while (!(drawn && panel->window()->isExposed()))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        panel->closePopOut();
        panel.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_PopOutOfFiftyPartsToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_StateChangeRedrawnInAnOpenPopOut(benchmark::State& state)
{
    OffscreenApplication::get();
    PopOuts popOuts(settings().filePath("Merrowby.conf"));
    WindowContext windows;
    windows.popOuts = &popOuts;
    const std::shared_ptr<RunningApp> app = fiftyPartApp();
    PopOutPanel panel(app, false, windows);
    panel.present(false);
    QCoreApplication::processEvents();
    int n = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        app->state().replace(JSONObject{{"n", ++n}});
        // The change is drawn on the next turn of the event loop, as in the program.
        panel.redraw();
        panel.host()->flush();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        QCoreApplication::processEvents();
    }
    panel.closePopOut();
}
BENCHMARK(BM_StateChangeRedrawnInAnOpenPopOut)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace
} // namespace merrowby
