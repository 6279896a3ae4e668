// From an approval request to the approval sheet on screen: the sheet is made, measured,
// placed, shown and has drawn its first frame. Under QT_QPA_PLATFORM=offscreen (the default
// here) "on screen" is the window exposed with a frame rendered; run with QT_QPA_PLATFORM=xcb
// under an X server to time a real mapped window.

#include "app/windows/ApprovalSheet.h"
#include "bench/OffscreenApplication.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickWindow>
#include <benchmark/benchmark.h>

namespace merrowby {

namespace {

// A first install that fills every section of the sheet.
PendingApproval request()
{
    PendingApproval p;
    p.request.document = *JSONValue::parse(QByteArray(R"({
        "name": "Release helper", "app": "release-helper", "description": "Builds and tags releases.",
        "permissions": ["cli:git", "script:deploy", "net:api.example.com", "notify", "mic.record"],
        "sources": {"feed": {"fetch": "https://api.example.com/releases"}},
        "scripts": {"deploy": "#!/bin/sh\necho deploy", "build": "make all"}
    })"));
    p.request.from = QStringLiteral("Helper Agent");
    p.request.connections = QStringList{"github"};
    p.completion = [](bool) {};
    return p;
}

void BM_ApprovalRequestToSheetShown(benchmark::State& state)
{
    OffscreenApplication::get();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        ApprovalSheet* sheet = ApprovalSheet::ask(request());
        bool drawn = false;
        QObject::connect(sheet->window(), &QQuickWindow::frameSwapped, sheet, [&drawn] { drawn = true; });
        while (!(drawn && sheet->window()->isExposed()))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        sheet->finish(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_ApprovalRequestToSheetShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace
} // namespace merrowby
