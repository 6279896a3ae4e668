// Dashboard workspace edits on a home workspace of 50 tiles: what the library runs on each
// change before it saves (reconciling with the installed apps, then one edit), and the file's
// encoding and reading.

#include "core/shell/Workspaces.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace merrowby {

namespace {

const QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000);

QStringList installed()
{
    QStringList apps;
    for (int i = 0; i < 50; ++i)
        apps.append(QStringLiteral("app-%1").arg(i, 2, 10, QLatin1Char('0')));
    return apps;
}

// A file whose home workspace holds a tile of every installed app, with a layout for two and
// three columns.
WorkspacesFile fiftyTiles()
{
    WorkspacesFile file = Workspaces::reconciled(WorkspacesFile(), installed(), QStringLiteral("Desk"), now);
    Workspace& home = file.workspaces.front();
    for (int i = 0; i < 50; ++i) {
        home.layouts[QStringLiteral("2")].insert(home.tiles[size_t(i)].app, i % 2);
        home.layouts[QStringLiteral("3")].insert(home.tiles[size_t(i)].app, i % 3);
    }
    return file;
}

void BM_Reconcile(benchmark::State& state)
{
    const WorkspacesFile file = fiftyTiles();
    const QStringList apps = installed();
    for (auto _ : state)
        benchmark::DoNotOptimize(Workspaces::reconciled(file, apps, QStringLiteral("Desk"), now));
}
BENCHMARK(BM_Reconcile);

void BM_SetSize(benchmark::State& state)
{
    const Workspace home = fiftyTiles().workspaces.front();
    for (auto _ : state)
        benchmark::DoNotOptimize(Workspaces::setSize(home, QStringLiteral("app-25"), QStringLiteral("m"), now));
}
BENCHMARK(BM_SetSize);

void BM_Move(benchmark::State& state)
{
    const Workspace home = fiftyTiles().workspaces.front();
    const QStringList shown = installed();
    for (auto _ : state)
        benchmark::DoNotOptimize(Workspaces::moving(home, QStringLiteral("app-40"), -1, shown, 3, now));
}
BENCHMARK(BM_Move);

void BM_Arrange(benchmark::State& state)
{
    const Workspace home = fiftyTiles().workspaces.front();
    TileArrangement arrangement;
    arrangement.order = installed();
    std::reverse(arrangement.order.begin(), arrangement.order.end());
    for (int i = 0; i < 50; ++i)
        arrangement.columns.insert(arrangement.order[i], i % 3);
    for (auto _ : state)
        benchmark::DoNotOptimize(Workspaces::arranging(home, arrangement, 3, now));
}
BENCHMARK(BM_Arrange);

void BM_RemoveApp(benchmark::State& state)
{
    const WorkspacesFile file = fiftyTiles();
    for (auto _ : state)
        benchmark::DoNotOptimize(Workspaces::removingApp(file, QStringLiteral("app-25")));
}
BENCHMARK(BM_RemoveApp);

void BM_EncodeAndRead(benchmark::State& state)
{
    const WorkspacesFile file = fiftyTiles();
    for (auto _ : state) {
        const QByteArray bytes = Workspaces::encode(file);
        benchmark::DoNotOptimize(Workspaces::cleaned(*Workspaces::decode(bytes)));
    }
}
BENCHMARK(BM_EncodeAndRead);

} // namespace
} // namespace merrowby
