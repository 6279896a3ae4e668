// The Dashboard over 50 installed, running apps with a tile each: from the request to open it to
// the first frame with every card drawn (the workspaces reconciled, the window placed and shown,
// the grid built one turn later and laid out), and one frame of a tile drag (the pointer's move
// through the drag model, the preview arrangement laid out and drawn). Under
// QT_QPA_PLATFORM=offscreen (the default here).

#include "app/library/Library.h"
#include "app/library/LibraryChoices.h"
#include "app/windows/DashboardWindow.h"
#include "app/windows/WindowContext.h"
#include "bench/OffscreenApplication.h"
#include "core/review/AppDiff.h"
#include "core/shell/TileMover.h"
#include "ui/view/ViewHost.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace merrowby {

namespace {

constexpr int liveTiles = 50;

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
        for (int i = 0; i < liveTiles; ++i) {
            const QString id = QStringLiteral("app-%1").arg(i, 2, 10, QLatin1Char('0'));
            // A card of some height: a title, a few rows and a button, sized by its app.
            const QByteArray bytes =
                QStringLiteral(R"({"schema": "merrowby/v0", "app": "%1", "name": "App number %2", "permissions": [],
                    "state": {"count": {"type": "number", "default": %2}},
                    "cards": [{"id": "main", "layout": {"column": [
                        {"text": "Count {{state.count}}"}, {"text": "hello from %2"},
                        {"text": "%3"}, {"button": "Add one", "action": "add"}]}}],
                    "actions": {"add": {"steps": [{"set": "count", "to": "{{state.count + 1}}"}]}}})")
                    .arg(id)
                    .arg(i)
                    .arg(QString(i % 3 + 1, u'x').repeated(40))
                    .toUtf8();
            store->install(id, bytes, {}, false);
            store->saveGrants(id, GrantRecord({}, double(QDateTime::currentSecsSinceEpoch()), QStringLiteral("user"),
                                              {}, {}, {}, false, AppDiff::fingerprint(*JSONValue::parse(bytes))));
        }
        library = std::make_unique<Library>(*store, RuntimeServices(), LibraryServices(),
                                            Library::Defaults{folder.filePath("config/Merrowby.conf"),
                                                              folder.filePath("config/Former.conf"),
                                                              folder.filePath("Former")});
        library->reload();
    }

    DashboardWindow::Hooks hooks() const
    {
        DashboardWindow::Hooks made;
        made.settingsPath = folder.filePath("config/Merrowby.conf");
        return made;
    }
};

Fixture& fixture()
{
    static Fixture made;
    return made;
}

// Runs the event loop until the window has drawn a frame after `since` began.
void untilFrame(QQuickWindow* window, const std::function<bool()>& ready)
{
    bool drawn = false;
    const QMetaObject::Connection seen =
        QObject::connect(window, &QQuickWindow::frameSwapped, [&drawn] { drawn = true; });
    while (!(drawn && ready()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QObject::disconnect(seen);
}

void BM_DashboardOpenWithLiveTiles(benchmark::State& state)
{
    OffscreenApplication::get();
    Fixture& fixed = fixture();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        DashboardWindow* window = DashboardWindow::open(*fixed.library, fixed.windows, fixed.hooks(), true);
        untilFrame(window->window(), [window] { return window->mover().frames.size() == liveTiles; });
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        DashboardWindow::close();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_DashboardOpenWithLiveTiles)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_DashboardDragFrame(benchmark::State& state)
{
    OffscreenApplication::get();
    Fixture& fixed = fixture();
    DashboardWindow* window = DashboardWindow::open(*fixed.library, fixed.windows, fixed.hooks(), true);
    TileMover& mover = window->mover();
    untilFrame(window->window(), [&] { return mover.frames.size() == liveTiles; });
    const QString first = QStringLiteral("app-00");
    const Rect from = mover.frames.value(first);
    std::vector<std::pair<QString, QString>> tiles;
    if (const std::optional<Workspace> home = fixed.library->choices().workspaces().home())
        for (const Workspace::Tile& tile : home->tiles)
            tiles.emplace_back(tile.app, tile.size);
    mover.move.press(Point{from.x + 40, from.y + 10}, mover.frames, mover.headers, tiles, mover.gridWidth);
    mover.sync();
    double x = from.x + 40, step = 7;
    for (auto _ : state) {
        // Back and forth across the columns, so the preview keeps changing.
        x += step;
        if (x > mover.gridWidth || x < 0)
            step = -step;
        QElapsedTimer timer;
        timer.start();
        mover.move.drag(Point{x, from.y + 10 + x / 4}, true);
        mover.sync();
        window->host()->flush();
        untilFrame(window->window(), [] { return true; });
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    mover.move = TileMove();
    mover.sync();
    DashboardWindow::close();
}
BENCHMARK(BM_DashboardDragFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace
} // namespace merrowby
