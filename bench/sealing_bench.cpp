// Sealing and opening what the user's devices exchange: a 64 KiB event as an envelope (the open
// derives its subkey from the keyring, as a received event does), and a 10 MiB kept file in its
// sealed chunks. Compare the file figures with `openssl speed -evp aes-256-gcm -bytes 10485760`.

#include "core/sealing/FileSealing.h"
#include "core/sealing/Keyring.h"
#include "core/store/KeptFiles.h"

#include <benchmark/benchmark.h>

namespace merrowby {
namespace {

const QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(9, 30), Qt::UTC);

E2E::Keyring keyring()
{
    return E2E::Keyring().adding(E2E::Keyring().next(now));
}

const QByteArray eventAAD = E2E::bodyAAD("notes.app", "inbox", "dev_abc234", std::nullopt, "01J0000000000000000000000");

void BM_SealEvent64K(benchmark::State& state)
{
    const E2E::Keyring ring = keyring();
    const QByteArray event(64 * 1024, 'e');
    for (auto _ : state) {
        // The sender derives the body subkey for each send as well.
        const E2E::Key subkey = E2E::subkey(*ring.key(1), E2E::Purpose::Body);
        benchmark::DoNotOptimize(E2E::seal(event, subkey, 1, eventAAD));
    }
    state.SetBytesProcessed(state.iterations() * event.size());
}
BENCHMARK(BM_SealEvent64K)->Unit(benchmark::kMicrosecond);

void BM_OpenEvent64K(benchmark::State& state)
{
    const E2E::Keyring ring = keyring();
    const QByteArray event(64 * 1024, 'e');
    const QString envelope = E2E::seal(event, E2E::subkey(*ring.key(1), E2E::Purpose::Body), 1, eventAAD);
    for (auto _ : state)
        benchmark::DoNotOptimize(E2E::open(envelope, ring, E2E::Purpose::Body, eventAAD));
    state.SetBytesProcessed(state.iterations() * event.size());
}
BENCHMARK(BM_OpenEvent64K)->Unit(benchmark::kMicrosecond);

// A 10 MiB kept file cut into its chunks and each sealed, as an upload does.
void BM_SealKeptFile10MiB(benchmark::State& state)
{
    const QByteArray file(10 * 1024 * 1024, 'k');
    const E2E::Key key = E2E::newKey();
    const QString id = KeptFiles::newID();
    const qint64 count = KeptSync::chunks(file.size());
    for (auto _ : state)
        for (qint64 index = 0; index < count; ++index) {
            const qint64 from = index * KeptSync::chunkSize;
            benchmark::DoNotOptimize(E2E::sealKeptChunk(
                QByteArrayView(file).sliced(from, std::min<qint64>(KeptSync::chunkSize, file.size() - from)), key, id,
                index, count));
        }
    state.SetBytesProcessed(state.iterations() * file.size());
}
BENCHMARK(BM_SealKeptFile10MiB)->Unit(benchmark::kMillisecond);

void BM_SealFile10MiB(benchmark::State& state)
{
    const QByteArray file(10 * 1024 * 1024, 'f');
    const E2E::Key key = E2E::newKey();
    for (auto _ : state)
        benchmark::DoNotOptimize(E2E::sealFile(file, key));
    state.SetBytesProcessed(state.iterations() * file.size());
}
BENCHMARK(BM_SealFile10MiB)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace merrowby
