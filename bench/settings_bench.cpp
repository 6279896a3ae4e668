// The Settings window over 50 installed apps and 50 connections they use: from the request to
// open it to its first frame drawn. Three cases: the window made for the first time on its
// General tab (the agent endpoint read from the store, the apps counted); shown again on the
// General tab; and shown on the Connections tab with the first connection's detail loaded (the
// list read from the store, its keyring look-up and the apps that use it). Under
// QT_QPA_PLATFORM=offscreen (the default here); the keys are in memory.

#include "app/library/Library.h"
#include "app/windows/SettingsConnections.h"
#include "app/windows/SettingsWindow.h"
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

constexpr int connections = 50;

struct Fixture {
    QTemporaryDir folder;
    Integrity integrity = Integrity::memory();
    std::unique_ptr<StoreFiles> store;
    std::unique_ptr<Library> library;
    WindowContext windows;
    SettingsWindow::Services services;

    Fixture()
    {
        (void)integrity.makeKey();
        store = std::make_unique<StoreFiles>(folder.filePath("Merrowby"), integrity);
        QHash<QString, QString> keys;
        for (int i = 0; i < connections; ++i) {
            const QString name = QStringLiteral("service-%1").arg(i);
            keys.insert(name, QStringLiteral("key-%1").arg(i));
            (void)store->saveConnection(
                name, {{"kind", i % 2 ? "api_key" : "bearer"}, {"host", QStringLiteral("api%1.example.com").arg(i)}},
                QDateTime::currentDateTime());
            const QString id = QStringLiteral("app-%1").arg(i);
            const QByteArray bytes =
                QStringLiteral(R"({"schema": "merrowby/v0", "app": "%1", "name": "App %2", "permissions": [],
                    "sources": {"feed": {"fetch": "https://api%2.example.com/v1", "auth": "%3"}},
                    "cards": [{"id": "main", "layout": {"column": [{"text": "hello"}]}}]})")
                    .arg(id)
                    .arg(i)
                    .arg(name)
                    .toUtf8();
            store->install(id, bytes, {}, false);
            store->saveGrants(id, GrantRecord({}, double(QDateTime::currentSecsSinceEpoch()), QStringLiteral("user"),
                                              {}, {}, {}, false, AppDiff::fingerprint(*JSONValue::parse(bytes))));
        }
        RuntimeServices runtime;
        runtime.secrets = Secrets::memory(keys);
        library = std::make_unique<Library>(*store, runtime, LibraryServices(),
                                            Library::Defaults{folder.filePath("config/Merrowby.conf"),
                                                              folder.filePath("config/Former.conf"),
                                                              folder.filePath("Former")});
        library->reload();
    }
};

// Opens the window on the tab and waits for its first frame; the seconds it took.
double openToFirstFrame(Fixture& fixture, SettingsWindow::Tab tab, bool selectFirst)
{
    QElapsedTimer timer;
    timer.start();
    openSettings(*fixture.library, tab, fixture.windows, fixture.services);
    QQuickWindow* window = SettingsWindow::window();
    if (selectFirst)
        if (ConnectionsModel* model = SettingsWindow::shownConnections())
            model->select(QStringLiteral("service-0"));
    OffscreenApplication::untilDrawn(window);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    window->close();
    QCoreApplication::processEvents();
    return seconds;
}

void BM_SettingsWindowFirstOpen(benchmark::State& state)
{
    OffscreenApplication::get();
    static Fixture fixture;
    for (auto _ : state) {
        SettingsWindow::discard();
        QCoreApplication::processEvents();
        state.SetIterationTime(openToFirstFrame(fixture, SettingsWindow::Tab::General, false));
    }
}
BENCHMARK(BM_SettingsWindowFirstOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_SettingsWindowOpenAgain(benchmark::State& state)
{
    OffscreenApplication::get();
    static Fixture fixture;
    for (auto _ : state)
        state.SetIterationTime(openToFirstFrame(fixture, SettingsWindow::Tab::General, false));
}
BENCHMARK(BM_SettingsWindowOpenAgain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_SettingsWindowOpenOnConnections(benchmark::State& state)
{
    OffscreenApplication::get();
    static Fixture fixture;
    for (auto _ : state)
        state.SetIterationTime(openToFirstFrame(fixture, SettingsWindow::Tab::Connections, true));
}
BENCHMARK(BM_SettingsWindowOpenOnConnections)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
} // namespace merrowby
