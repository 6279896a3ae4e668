// The Apps window over 500 installed apps and 1,000 desktop applications: from the request to
// show it to its first frame drawn (the model reset, the gallery's sections and tiles built, the
// window placed, shown and rendered). Under QT_QPA_PLATFORM=offscreen (the default here).

#include "app/library/Library.h"
#include "app/windows/AppsWindow.h"
#include "app/windows/WindowContext.h"
#include "bench/OffscreenApplication.h"
#include "core/review/AppDiff.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace merrowby {

namespace {

constexpr int installedApps = 500;
constexpr int desktopApps = 1000;

// Members are destroyed in reverse order, so the library goes before the store built on the same
// data, and the temporary folder is removed last.
struct Fixture {
    QTemporaryDir folder;
    Integrity integrity = Integrity::memory();
    std::unique_ptr<StoreFiles> store;
    std::unique_ptr<Library> library;
    WindowContext windows;
    std::vector<DesktopApps::App> desktop;

    Fixture()
    {
        (void)integrity.makeKey();
        store = std::make_unique<StoreFiles>(folder.filePath("Merrowby"), integrity);
        for (int i = 0; i < installedApps; ++i) {
            const QString id = QStringLiteral("app-%1").arg(i);
            // The first arg fills %1 with the id and the second fills %2 with the number: for i =
            // 7 the app is "app-7", named "App number 7".
            const QByteArray bytes =
                QStringLiteral(R"({"schema": "merrowby/v0", "app": "%1", "name": "App number %2", "permissions": [],
                    "cards": [{"id": "main", "layout": {"column": [{"text": "hello"}]}}]})")
                    .arg(id)
                    .arg(i)
                    .toUtf8();
            store->install(id, bytes, {}, false);
            // The fingerprint is taken from the very bytes just installed, so the grant matches
            // the stored document.
            store->saveGrants(id, GrantRecord({}, double(QDateTime::currentSecsSinceEpoch()), QStringLiteral("user"),
                                              {}, {}, {}, false, AppDiff::fingerprint(*JSONValue::parse(bytes))));
        }
        library = std::make_unique<Library>(*store, RuntimeServices(), LibraryServices(),
                                            Library::Defaults{folder.filePath("config/Merrowby.conf"),
                                                              folder.filePath("config/Former.conf"),
                                                              folder.filePath("Former")});
        // Runs after the install loop, so that all 500 apps are already in the store when the
        // library reads it.
        library->reload();
        for (int i = 0; i < desktopApps; ++i) {
            DesktopApps::App app;
            // These entries exist only in memory; no desktop file is written at the path.
            app.path = QStringLiteral("/usr/share/applications/org.example.App%1.desktop").arg(i);
            app.name = QStringLiteral("Desktop application %1").arg(i);
            desktop.push_back(app);
        }
    }
};

void BM_AppsWindowOpenToFirstFrame(benchmark::State& state)
{
    OffscreenApplication::get();
    // Static, so the 500 installs happen once, outside the timer, and the lambda below can use it
    // without a capture.
    static Fixture fixture;
    AppsWindow::Actions actions;
    actions.desktopApps = [] { return fixture.desktop; };
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        AppsWindow* window = AppsWindow::show(*fixture.library, fixture.windows, actions);
        bool drawn = false;
        // The lambda writes to a local of this round, so the connection has to be cut before the
        // round ends.
        const QMetaObject::Connection seen =
            QObject::connect(window->window(), &QQuickWindow::frameSwapped, [&drawn] { drawn = true; });
        while (!(drawn && window->window()->isExposed()))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Nanoseconds become seconds, so 25,000,000 gives 0.025, reported as 25 ms. Closing the
        // window comes later and isn't counted.
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        QObject::disconnect(seen);
        window->close();
        // Handles events left by the close here, untimed, instead of in the next round's
        // measurement.
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_AppsWindowOpenToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
} // namespace merrowby
