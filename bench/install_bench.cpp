// create_app of a 20 KiB document, from the call to its answer, with the approval sheet answered
// at once: every check, the approval task and its events, the approval record, the store's new
// version and the library loading and starting the app. The time the sheet itself takes is
// measured apart and taken off, so the figure is the flow's own. A new app id each round, over a
// real store in a temporary folder with the program's own library.

#include "app/agent/InstallFlow.h"
#include "app/library/Library.h"
#include "app/mcp/ClientName.h"
#include "app/program/Program.h"
#include "bench/TaskLoop.h"
#include "core/grants/Integrity.h"
#include "core/shell/ApprovalView.h"
#include "core/store/StoreFiles.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace merrowby {

namespace {

using TaskLoop::application;

// A kept app of about `size` bytes: state keys, actions of set steps and cards of texts.
JSONValue document(const QString& id, qsizetype size)
{
    JSONObject state;
    for (int i = 0; i < 20; ++i)
        state.insert(QStringLiteral("key_%1").arg(i), JSONValue{{"type", "number"}, {"default", 0}});
    JSONObject actions;
    JSONArray cards;
    for (int n = 0;; ++n) {
        JSONArray steps;
        for (int s = 0; s < 3; ++s)
            steps.push_back(JSONValue{{"set", JSONValue{{QStringLiteral("key_%1").arg((n + s) % 20),
                                                         QStringLiteral("{$key_%1 | add:1}").arg(s)}}}});
        actions.insert(QStringLiteral("action_%1").arg(n), JSONValue{{"steps", JSONValue(steps)}});
        JSONArray parts;
        for (int p = 0; p < 4; ++p)
            parts.push_back(JSONValue{{"text", QStringLiteral("Total {$key_%1} of {$key_2}").arg((n + p) % 20)}});
        parts.push_back(
            JSONValue{{"button", QStringLiteral("Add %1").arg(n)}, {"on", QStringLiteral("action_%1").arg(n)}});
        cards.push_back(
            JSONValue{{"id", QStringLiteral("card_%1").arg(n)}, {"layout", JSONValue{{"column", JSONValue(parts)}}}});
        const JSONValue app{{"schema", "merrowby/v0"},   {"app", id},
                            {"name", "Bench"},           {"permissions", JSONValue(JSONArray())},
                            {"state", JSONValue(state)}, {"actions", JSONValue(actions)},
                            {"cards", JSONValue(cards)}};
        if (app.encoded().size() >= size)
            return app;
    }
}

void CreateAppAnsweredAtOnce(benchmark::State& state)
{
    application();
    QTemporaryDir folder;
    Integrity integrity = Integrity::memory();
    integrity.makeKey();
    StoreFiles store(folder.filePath(QStringLiteral("Merrowby")), integrity);
    Library library(store, RuntimeServices(), LibraryServices(),
                    Library::Defaults{folder.filePath(QStringLiteral("Merrowby.conf")),
                                      folder.filePath(QStringLiteral("Pellinor.conf")),
                                      folder.filePath(QStringLiteral("Pellinor"))});
    library.reload();
    Program program;
    program.library = &library;

    qint64 sheetNanoseconds = 0;
    program.install.askApproval = [&sheetNanoseconds](ApprovalRequest) -> QCoro::Task<bool> {
        QElapsedTimer sheet;
        sheet.start();
        const bool allowed = true;
        sheetNanoseconds += sheet.nsecsElapsed();
        co_return allowed;
    };
    const auto client = std::make_shared<ClientName>();
    client->setInfo(JSONObject{{"name", "bench"}});

    const JSONValue sample = document(QStringLiteral("bench-0"), 20 * 1024);
    state.counters["document_bytes"] = double(sample.encoded().size());
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const JSONValue arguments{{"app", document(QStringLiteral("bench-%1").arg(++round), 20 * 1024)}};
        sheetNanoseconds = 0;
        state.ResumeTiming();

        QElapsedTimer call;
        call.start();
        const MCPTools::ToolAnswer answer =
            TaskLoop::wait(MCPTools::installApp(program, arguments, client, false, std::nullopt, CancelToken()));
        state.SetIterationTime(double(call.nsecsElapsed() - sheetNanoseconds) / 1e9);
        if (answer.result["status"] != JSONValue("installed")) {
            state.SkipWithError(answer.result.encoded().left(300).constData());
            break;
        }
    }
}
BENCHMARK(CreateAppAnsweredAtOnce)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

} // namespace
} // namespace merrowby
