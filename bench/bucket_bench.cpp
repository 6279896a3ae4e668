// A 10 MiB file saved to a loopback bucket (s3rver behind tests/peers/bucket-peer.mjs): one
// HEAD probe and one streamed, signed PUT a save. On its own the benchmark starts the bucket and
// writes the file itself; bench/compare-bucket.sh starts one bucket for this and for curl's own
// signed upload of the same file, hands it over in MERROWBY_BUCKET_ORIGIN (https://127.0.0.1:<port>),
// MERROWBY_BUCKET_CA (the peer's ca.pem) and MERROWBY_BUCKET_FILE (the file), and prints both.
// UploadOnce is one save, for timing the whole process.

#include "bench/Peers.h"
#include "bench/TaskLoop.h"
#include "core/json/JSONValue.h"
#include "core/network/S3Target.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUuid>
#include <benchmark/benchmark.h>

namespace merrowby {
namespace {

// The bucket handed over by the comparison, or one of its own with a file of its own.
struct Bucket {
    QTemporaryDir folder;
    QProcess peer;
    S3Target target;
    SigV4::Credentials keys{"S3RVER", "S3RVER", "us-east-1"};
    QString file = qEnvironmentVariable("MERROWBY_BUCKET_FILE");
    std::shared_ptr<HTTPSession> session = std::make_shared<HTTPSession>();

    Bucket()
    {
        TaskLoop::application();
        QUrl origin(qEnvironmentVariable("MERROWBY_BUCKET_ORIGIN"));
        QString ca = qEnvironmentVariable("MERROWBY_BUCKET_CA");
        if (origin.isEmpty()) {
            const QList<QByteArray> ready =
                Peers::start(peer, QStringLiteral("bucket-peer.mjs"), {folder.path()}).split(' ');
            if (ready.value(0) == "READY")
                origin = QUrl(QStringLiteral("https://127.0.0.1:%1").arg(QString::fromLatin1(ready.value(1))));
            ca = folder.filePath(QStringLiteral("ca.pem"));
            file = folder.filePath(QStringLiteral("ten.bin"));
            QFile ten(file);
            if (ten.open(QIODevice::WriteOnly)) {
                QByteArray bytes(10 * 1048576, Qt::Uninitialized);
                QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
                ten.write(bytes);
            }
        }
        target = S3Target::make("bench", "photos", "bench", std::nullopt, origin, "us-east-1", true);
        QFile authority(ca);
        if (authority.open(QIODevice::ReadOnly))
            session->addCertificateAuthorities(authority.readAll());
    }
    ~Bucket()
    {
        if (peer.state() != QProcess::NotRunning)
            Peers::stop(peer);
    }
    bool ready() const { return target.endpoint.isValid() && QFile::exists(file); }
    // A name of its own each time, so every save is one probe and one upload.
    void save()
    {
        const JSONValue result =
            TaskLoop::wait(S3::save(file, std::nullopt, QUuid::createUuid().toString(QUuid::WithoutBraces) + ".bin",
                                    target, keys, 60, session));
        benchmark::DoNotOptimize(result);
    }
};

void saveTenMiB(benchmark::State& state)
{
    Bucket bucket;
    if (!bucket.ready()) {
        state.SkipWithError("the bucket didn't start");
        return;
    }
    for (auto _ : state)
        bucket.save();
    state.SetBytesProcessed(state.iterations() * QFile(bucket.file).size());
}

BENCHMARK(saveTenMiB)->Name("SaveTenMiB")->Unit(benchmark::kMillisecond);
BENCHMARK(saveTenMiB)->Name("UploadOnce")->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace merrowby
