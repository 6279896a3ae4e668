// Archiving an app that keeps 100 files and restoring it: the moves of its folder, drawings and
// kept files, the listing of the archive that finds it again, and the restore. The argument is
// the number of other apps already lying in the archive, which the listing reads.

#include "core/store/KeptFiles.h"
#include "core/store/StoreFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace merrowby {

namespace {

void put(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(path.section(u'/', 0, -2));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

void BM_ArchiveAndRestore(benchmark::State& state)
{
    QTemporaryDir temp;
    StoreFiles store(temp.filePath(QStringLiteral("Merrowby")), Integrity::memory());
    const QString id = QStringLiteral("notes");
    store.install(id, R"({"app": "notes", "name": "Notes", "state": {"files": {"type": "list"}}})", {}, false);
    const QByteArray content(4096, 'k');
    for (int i = 0; i < 100; ++i)
        put(*store.keptFolder(id) + u'/' + KeptFiles::newID() + QStringLiteral(".txt"), content);
    put(*store.drawingsFolder(id) + QStringLiteral("/sketch.json"), "{}");
    for (int i = 0; i < state.range(0); ++i) {
        const QString other = QStringLiteral("other%1").arg(i);
        store.install(other, QByteArray(R"({"app": ")") + other.toUtf8() + R"("})", {}, false);
        store.archive(other, QDateTime::fromSecsSinceEpoch(1000 + i));
    }

    qint64 seconds = 1'800'000'000;
    for (auto _ : state) {
        store.archive(id, QDateTime::fromSecsSinceEpoch(seconds));
        StoreFiles::ArchivedApp found;
        for (const StoreFiles::ArchivedApp& app : store.archivedApps()) {
            if (app.id == id) {
                found = app;
                break;
            }
        }
        store.restore(found, false, QDateTime::fromSecsSinceEpoch(seconds));
        ++seconds;
    }
    if (QDir(*store.keptFolder(id)).entryList(QDir::Files).size() != 100)
        state.SkipWithError("the kept files didn't come back");
}
BENCHMARK(BM_ArchiveAndRestore)->Arg(0)->Arg(50)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace merrowby
