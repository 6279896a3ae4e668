// The tray: a click on the program's tray item to its status menu shown and drawn (the click
// rule, the list of five app tiles built and laid out, the window placed, mapped and its first
// frame rendered), and twenty apps' own tray items whose labels change every second, as the
// share of one core the program spends on them (the status redrawn, the pill measured and painted
// at two sizes, and the item's change told over D-Bus). Under QT_QPA_PLATFORM=offscreen by
// default; run under tests/scripts/watch-session.sh --windows with QT_QPA_PLATFORM=xcb for a
// real mapped window and a real session bus.

#include "app/library/Library.h"
#include "app/runtime/RunningApp.h"
#include "app/tray/AppStatusItem.h"
#include "app/tray/StatusMenu.h"
#include "app/windows/WindowContext.h"
#include "bench/OffscreenApplication.h"
#include "core/grants/Integrity.h"
#include "core/review/AppDiff.h"
#include "core/store/StoreFiles.h"
#include "ui/view/ViewHost.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace merrowby {

namespace {

JSONValue document(const QString& id, const QString& fill)
{
    JSONObject menubar{{"label", "{$n} min"}, {"label_icon", "timer"}};
    if (!fill.isEmpty())
        menubar.insert(QStringLiteral("label_fill"), fill);
    return JSONValue{
        {"schema", "merrowby/v0"},
        {"app", id},
        {"name", id},
        {"permissions", JSONValue(JSONArray{})},
        {"state", JSONValue{{"n", JSONValue{{"type", "number"}, {"default", 10}}}}},
        {"views", JSONValue{{"menubar", JSONValue(menubar)}}},
        {"cards", JSONValue(JSONArray{JSONValue{
                      {"id", "main"},
                      {"layout", JSONValue{{"column", JSONValue(JSONArray{JSONValue{{"text", "{$n} minutes left"}},
                                                                          JSONValue{{"button", "Add"}}})}}}}})}};
}

void waitFor(const std::function<bool()>& done, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Lets the event loop run, idle between events, for the time given.
void idle(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_TrayClickToStatusMenuShown(benchmark::State& state)
{
    OffscreenApplication::get();
    QTemporaryDir folder;
    Integrity integrity = Integrity::memory();
    integrity.makeKey();
    StoreFiles store(folder.filePath(QStringLiteral("Merrowby")), integrity);
    for (int i = 0; i < 5; ++i) {
        const JSONValue app = document(QStringLiteral("app-%1").arg(i), QStringLiteral("green"));
        store.install(*app["app"].stringValue(), app.encoded(), {}, false);
        store.saveGrants(*app["app"].stringValue(),
                         GrantRecord({}, 1, QStringLiteral("user"), {}, {}, {}, false, AppDiff::fingerprint(app)));
    }
    Library library(store, RuntimeServices(), LibraryServices(),
                    Library::Defaults{folder.filePath(QStringLiteral("Merrowby.conf")),
                                      folder.filePath(QStringLiteral("Former.conf")),
                                      folder.filePath(QStringLiteral("Former"))});
    library.reload();
    WindowContext windows;
    StatusMenu menu(library, StatusMenuServices(), windows);
    QQuickWindow* window = menu.popover().window();
    bool drawn = false;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&drawn] { drawn = true; });
    for (auto _ : state) {
        drawn = false;
        QElapsedTimer timer;
        timer.start();
        menu.toggle(QPoint(500, 10));
        waitFor([&] { return drawn && window->isExposed(); }, 5000);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        menu.close();
        // The next click must not count as the press that closed it.
        idle(250);
    }
    state.counters["tiles"] = double(library.turnedOnApps().size());
}
BENCHMARK(BM_TrayClickToStatusMenuShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_TwentyTrayItemsTickingEverySecond(benchmark::State& state)
{
    OffscreenApplication::get();
    WindowContext windows;
    std::vector<std::shared_ptr<RunningApp>> apps;
    std::vector<std::unique_ptr<AppStatusItem>> items;
    for (int i = 0; i < 20; ++i) {
        ValidationResult valid;
        valid.ok = true;
        // Half pills, half plain labels.
        const JSONValue doc = document(QStringLiteral("app-%1").arg(i), i % 2 ? QStringLiteral("green") : QString());
        apps.push_back(std::make_shared<RunningApp>(doc, valid, JSONObject{{"state", JSONValue(JSONObject{{"n", 10}})}},
                                                    std::nullopt, RuntimeServices()));
        items.push_back(std::make_unique<AppStatusItem>(apps.back(), nullptr, windows, nullptr));
    }
    idle(500);
    const int seconds = int(state.range(0));
    int n = 10;
    for (auto _ : state) {
        const double cpu = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            ++n;
            for (const std::shared_ptr<RunningApp>& app : apps)
                app->state().replace(JSONObject{{"n", n}});
        });
        tick.start(1000);
        idle(seconds * 1000);
        tick.stop();
        const double used = cpuSeconds() - cpu;
        state.SetIterationTime(double(wall.nsecsElapsed()) / 1e9);
        state.counters["cpu_percent_of_a_core"] = 100 * used / (double(wall.nsecsElapsed()) / 1e9);
    }
    state.counters["labels_drawn"] = double(n - 10) * 20;
}
BENCHMARK(BM_TwentyTrayItemsTickingEverySecond)->Arg(10)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
} // namespace merrowby
