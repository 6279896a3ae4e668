// The Connections window over 50 connections and 50 installed apps that use them: from the
// request to show it to its first frame drawn (the list read from the store, the first
// connection's detail loaded with its keyring look-up and the apps that use it, the window shown
// and rendered). Under QT_QPA_PLATFORM=offscreen (the default here); the keys are in memory.

#include "app/library/Library.h"
#include "app/windows/ConnectionsWindow.h"
#include "app/windows/WindowContext.h"
#include "bench/OffscreenApplication.h"
#include "core/review/AppDiff.h"
#include "core/shell/ConnectionsModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace merrowby {

namespace {

// One count serves both sides, as the fixture makes one app per connection: service-0 is named by
// app-0 alone.
constexpr int connections = 50;

// Members go in reverse order of declaration, so the library is destroyed before the store it was
// built on, and the temporary folder is removed last.
struct Fixture {
    QTemporaryDir folder;
    Integrity integrity = Integrity::memory();
    std::unique_ptr<StoreFiles> store;
    std::unique_ptr<Library> library;
    WindowContext windows;

    Fixture()
    {
        (void)integrity.makeKey();
        store = std::make_unique<StoreFiles>(folder.filePath("Merrowby"), integrity);
        QHash<QString, QString> keys;
        for (int i = 0; i < connections; ++i) {
            // The connection, its key and the app's "auth" all share this name, which is what ties
            // them together.
            const QString name = QStringLiteral("service-%1").arg(i);
            keys.insert(name, QStringLiteral("key-%1").arg(i));
            (void)store->saveConnection(name,
                                        {{"kind", i % 2 ? "api_key" : "bearer"},
                                         {"host", QStringLiteral("api%1.example.com").arg(i)}},
                                        QDateTime::currentDateTime());
            const QString id = QStringLiteral("app-%1").arg(i);
            // For i = 7 this gives app "app-7" with the address api7.example.com, the host saved
            // for service-7, and "auth" set to service-7.
            const QByteArray bytes =
                QStringLiteral(R"({"schema": "merrowby/v0", "app": "%1", "name": "App %2", "permissions": [],
                    "sources": {"feed": {"fetch": "https://api%2.example.com/v1", "auth": "%3"}},
                    "cards": [{"id": "main", "layout": {"column": [{"text": "hello"}]}}]})")
                    .arg(id)
                    .arg(i)
                    .arg(name)
                    .toUtf8();
            store->install(id, bytes, {}, false);
            // The fingerprint is taken from the same bytes that were installed, so the grants
            // describe exactly this definition. The parse result is dereferenced unchecked: the
            // template has to stay valid JSON.
            store->saveGrants(id, GrantRecord({}, double(QDateTime::currentSecsSinceEpoch()), QStringLiteral("user"),
                                              {}, {}, {}, false, AppDiff::fingerprint(*JSONValue::parse(bytes))));
        }
        RuntimeServices runtime;
        runtime.secrets = Secrets::memory(keys);
        library = std::make_unique<Library>(*store, runtime, LibraryServices(),
                                            Library::Defaults{folder.filePath("config/Merrowby.conf"),
                                                              folder.filePath("config/Former.conf"),
                                                              folder.filePath("Former")});
        // Runs after the loop, when the store already holds all the apps and grants.
        library->reload();
    }
};

void BM_ConnectionsWindowOpenToFirstFrame(benchmark::State& state)
{
    OffscreenApplication::get();
    // Built on the first call, after the application exists and before any timer starts, so
    // filling the store isn't measured.
    static Fixture fixture;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        ConnectionsWindow* window = ConnectionsWindow::show(*fixture.library, fixture.windows);
        window->model().select(QStringLiteral("service-0"));
        bool drawn = false;
        // The lambda holds a reference to this iteration's `drawn`, so it has to be disconnected
        // before the iteration ends.
        const QMetaObject::Connection seen =
            QObject::connect(window->window(), &QQuickWindow::frameSwapped, [&drawn] { drawn = true; });
        // There is no time limit: the loop ends only once a frame was swapped and the window is
        // exposed.
        while (!(drawn && window->window()->isExposed()))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Nanoseconds become seconds: 25,000,000 gives 0.025, reported as 25 ms. Closing the
        // window comes later and isn't counted.
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        QObject::disconnect(seen);
        window->close();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_ConnectionsWindowOpenToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
} // namespace merrowby
