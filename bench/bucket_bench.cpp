// A 10 MiB file saved to a loopback bucket (s3rver behind tests/peers/bucket-peer.mjs): one
// HEAD probe and one streamed, signed PUT a save. bench/compare-bucket.sh starts the bucket,
// runs this beside curl's own signed upload of the same file and prints both.
//
// MERROWBY_BUCKET_ORIGIN (https://127.0.0.1:<port>), MERROWBY_BUCKET_CA (the peer's ca.pem) and
// MERROWBY_BUCKET_FILE (the file) say where and what; UploadOnce is one save, for timing the
// whole process.

#include "bench/TaskLoop.h"
#include "core/json/JSONValue.h"
#include "core/network/S3Target.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QUuid>

namespace merrowby {
namespace {

struct Bucket {
    S3Target target = S3Target::make("bench", "photos", "bench", std::nullopt,
                                     QUrl(qEnvironmentVariable("MERROWBY_BUCKET_ORIGIN")), "us-east-1", true);
    SigV4::Credentials keys{"S3RVER", "S3RVER", "us-east-1"};
    QString file = qEnvironmentVariable("MERROWBY_BUCKET_FILE");
    std::shared_ptr<HTTPSession> session = std::make_shared<HTTPSession>();

    Bucket()
    {
        TaskLoop::application();
        QFile ca(qEnvironmentVariable("MERROWBY_BUCKET_CA"));
        if (ca.open(QIODevice::ReadOnly))
            session->addCertificateAuthorities(ca.readAll());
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
        state.SkipWithError("set MERROWBY_BUCKET_ORIGIN, MERROWBY_BUCKET_CA and MERROWBY_BUCKET_FILE");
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
