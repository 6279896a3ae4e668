// Reading a 1 MiB YAML document and a 1 MiB TOML document, from their UTF-8 bytes to the JSON
// value, as the parse pipe would read them. MERROWBY_FORMAT_DOCUMENTS names a folder to write
// the two documents into (bench.yaml, bench.toml), so other readers can be timed on the same
// bytes (compare-formats.sh). The *Twenty benchmarks read each document twenty times, for
// timing the whole process beside another reader doing the same.

#include "core/formats/TOMLText.h"
#include "core/formats/YAMLText.h"

#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>

#include <cstdlib>

namespace merrowby {

namespace {

constexpr qsizetype documentBytes = 1 << 20;

// Records the way a service's configuration or an export lists them: nested mappings, a block
// sequence, flow lists, quoted and plain texts, numbers, booleans, a folded block and comments.
QByteArray yamlDocument()
{
    QByteArray text = "# Generated inventory\nversion: 2\nitems:\n";
    for (int i = 0; text.size() < documentBytes; ++i) {
        text += QStringLiteral("  - id: %1\n"
                               "    name: \"Item number %1, caf\u00e9\"\n"
                               "    enabled: %2\n"
                               "    price: %3.25\n"
                               "    tags: [alpha, beta, 'gamma %1']\n"
                               "    owner:\n"
                               "      login: user_%1 # who added it\n"
                               "      groups:\n"
                               "        - staff\n"
                               "        - group-%4\n"
                               "    limits: {cpu: %4, memory: 0x%5}\n"
                               "    note: >\n"
                               "      A longer text that goes on\n"
                               "      over two lines.\n")
                    .arg(i)
                    .arg(i % 2 ? QStringLiteral("true") : QStringLiteral("false"))
                    .arg(i * 3)
                    .arg(i % 16)
                    .arg(i % 4096, 0, 16)
                    .toUtf8();
    }
    return text;
}

// The same records as arrays of tables with a sub-table, inline tables, arrays, dates and
// multi-line strings.
QByteArray tomlDocument()
{
    QByteArray text = "# Generated inventory\nversion = 2\n\n";
    for (int i = 0; text.size() < documentBytes; ++i) {
        text += QStringLiteral("[[items]]\n"
                               "id = %1\n"
                               "name = \"Item number %1, caf\u00e9\"\n"
                               "enabled = %2\n"
                               "price = %3.25\n"
                               "tags = [\"alpha\", \"beta\", 'gamma %1']\n"
                               "added = 2024-05-%4T07:32:00Z\n"
                               "limits = { cpu = %5, memory = 0x%6 }\n"
                               "note = \"\"\"\nA longer text that goes on\nover two lines.\"\"\"\n"
                               "[items.owner] # who added it\n"
                               "login = \"user_%1\"\n"
                               "groups = [\"staff\", \"group-%5\"]\n\n")
                    .arg(i)
                    .arg(i % 2 ? QStringLiteral("true") : QStringLiteral("false"))
                    .arg(i * 3)
                    .arg(10 + i % 18)
                    .arg(i % 16)
                    .arg(i % 4096, 0, 16)
                    .toUtf8();
    }
    return text;
}

const QByteArray& yamlBytes()
{
    static const QByteArray bytes = yamlDocument();
    return bytes;
}

const QByteArray& tomlBytes()
{
    static const QByteArray bytes = tomlDocument();
    return bytes;
}

// Written once when asked, before anything is timed.
const bool written = [] {
    const char* folder = std::getenv("MERROWBY_FORMAT_DOCUMENTS");
    if (!folder)
        return false;
    QDir().mkpath(QString::fromUtf8(folder));
    for (const auto& [name, bytes] : {std::pair{"bench.yaml", &yamlBytes()}, std::pair{"bench.toml", &tomlBytes()}}) {
        QFile file(QDir(QString::fromUtf8(folder)).filePath(QString::fromUtf8(name)));
        if (file.open(QIODevice::WriteOnly))
            file.write(*bytes);
    }
    return true;
}();

void ReadYAMLDocument(benchmark::State& state)
{
    const QByteArray& bytes = yamlBytes();
    for (auto _ : state) {
        Result<JSONValue> read = YAMLText::parse(QString::fromUtf8(bytes));
        if (!read)
            state.SkipWithError(read.error().toUtf8().constData());
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(ReadYAMLDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadYAMLDocument)->Name("ReadYAMLDocumentTwenty")->Iterations(20)->Unit(benchmark::kMillisecond);

void ReadTOMLDocument(benchmark::State& state)
{
    const QByteArray& bytes = tomlBytes();
    for (auto _ : state) {
        Result<JSONValue> read = TOMLText::parse(QString::fromUtf8(bytes));
        if (!read)
            state.SkipWithError(read.error().toUtf8().constData());
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(ReadTOMLDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadTOMLDocument)->Name("ReadTOMLDocumentTwenty")->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace merrowby
