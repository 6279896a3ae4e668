// Reading and verifying a bundle of about 5 MiB, as an install from a file does (unpacking,
// every limit, the hashes against the manifest and the signature check), against Info-ZIP's
// `unzip -tq` testing the same file (which inflates and checks the CRC of every entry). The
// bundle is an export of an app with three incompressible assets and a large text one, packed by
// Info-ZIP with deflate, as a bundle made by another tool arrives.

#include "core/store/Bundles.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace merrowby {

namespace {

struct Bundle {
    QTemporaryDir dir;
    QString path;
    QByteArray bytes;
};

const Bundle& bundle()
{
    static Bundle* made = [] {
        auto* b = new Bundle;
        QRandomGenerator generator(1);
        Bundles::Files carried;
        for (const auto& [name, size] :
             {std::pair{"assets/a.png", 2090000}, {"assets/b.png", 2090000}, {"assets/c.png", 800000}}) {
            QByteArray noise(size, Qt::Uninitialized);
            generator.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
            carried.insert(QString::fromLatin1(name), noise);
        }
        QByteArray text;
        for (int i = 0; text.size() < 2000000; ++i)
            text += "{\"day\":" + QByteArray::number(i) + ",\"note\":\"walked " + QByteArray::number(i * 7 % 13)
                    + " km\"}\n";
        carried.insert(QStringLiteral("assets/log.txt"), text);
        carried.insert(QStringLiteral("scripts/run.sh"), "echo hi\n");
        auto files = Bundles::exportApp(R"({"app":"bench","name":"Bench","version":1})", carried, std::nullopt,
                                        std::nullopt, QDateTime::currentDateTimeUtc());
        if (!files)
            qFatal("export failed: %s", qPrintable(files.error()));
        const QString folder = b->dir.filePath(QStringLiteral("Bench.quillet"));
        if (!Bundles::write(*files, folder))
            qFatal("write failed");
        b->path = b->dir.filePath(QStringLiteral("bench.quillet"));
        QProcess zip;
        zip.setWorkingDirectory(b->dir.path());
        zip.start(QStringLiteral("zip"), {QStringLiteral("-qr"), b->path, QStringLiteral("Bench.quillet")});
        if (!zip.waitForFinished(60000) || zip.exitCode() != 0)
            qFatal("zip failed");
        QFile file(b->path);
        if (!file.open(QIODevice::ReadOnly))
            qFatal("no bundle");
        b->bytes = file.readAll();
        return b;
    }();
    return *made;
}

void BM_ReadAndVerify(benchmark::State& state)
{
    const Bundle& b = bundle();
    for (auto _ : state) {
        auto read = Bundles::readPath(b.path);
        if (!read)
            state.SkipWithError(qPrintable(read.error()));
        benchmark::DoNotOptimize(read);
    }
    state.counters["bundle_bytes"] = double(b.bytes.size());
    state.SetBytesProcessed(state.iterations() * b.bytes.size());
}
BENCHMARK(BM_ReadAndVerify)->Unit(benchmark::kMillisecond);

// The yardstick: Info-ZIP testing the same file, a process per round.
void BM_UnzipTest(benchmark::State& state)
{
    const Bundle& b = bundle();
    for (auto _ : state) {
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-tq"), b.path});
        if (!unzip.waitForFinished(60000) || unzip.exitCode() != 0)
            state.SkipWithError("unzip -t failed");
    }
}
BENCHMARK(BM_UnzipTest)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

} // namespace merrowby
