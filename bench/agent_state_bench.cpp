// An agent's set_state, from the tool call to the app's card drawn anew in an open pop-out (the
// call checked and stored, the change announced, the card's tree rebuilt at the next turn, the
// items updated and the frame rendered), and its run_action of a one-step action from the call to
// its answer (the checks, the run through the app and the state it writes). The program's own
// library, tool dispatch and pop-out over a real store in a temporary folder, drawn offscreen.
// The client's round trip over HTTP is bench/state-action.sh's.

#include "app/agent/MCPTools.h"
#include "app/library/Library.h"
#include "app/mcp/ClientName.h"
#include "app/program/Program.h"
#include "app/runtime/RunningApp.h"
#include "app/windows/PopOutPanel.h"
#include "app/windows/PopOuts.h"
#include "app/windows/WindowContext.h"
#include "bench/OffscreenApplication.h"
#include "bench/TaskLoop.h"
#include "core/grants/GrantRecord.h"
#include "core/grants/Integrity.h"
#include "core/store/StoreFiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

namespace merrowby {

namespace {

// A counter of the usual size: a header, the count, a note and a button, read from state.
const char* const counter = R"({"schema": "merrowby/v0", "app": "counter", "name": "Counter", "permissions": [],
    "state": {"count": {"type": "number", "default": 0}, "note": {"type": "text", "default": "none yet"}},
    "actions": {"add": {"args": {"by": "int:1-10"}, "steps": [{"increment": {"count": "$args.by"}}]}},
    "views": {"menubar": {"label": "$count", "icon": "number"}, "floating": {"card": "main"}},
    "cards": [{"id": "main", "layout": {"column": [{"stat": "$count", "label": "Count"}, {"text": "Note: {$note}"},
        {"row": [{"button": "Add", "on": "add", "args": {"by": 1}}, {"badge": "{$count} so far"}]}]}}]})";

// The program's library over a store of its own holding the approved counter, its tools'
// context, and the agent that calls.
struct Installed {
    QTemporaryDir folder;
    std::optional<StoreFiles> store;
    std::unique_ptr<Library> library;
    Program program;
    std::shared_ptr<ClientName> client = std::make_shared<ClientName>();

    Installed()
    {
        OffscreenApplication::get();
        Integrity integrity = Integrity::memory();
        integrity.makeKey();
        store.emplace(folder.filePath(QStringLiteral("Merrowby")), integrity);
        store->install(QStringLiteral("counter"), counter, {}, false);
        store->saveGrants(QStringLiteral("counter"),
                          GrantRecord({}, double(QDateTime::currentSecsSinceEpoch()), QStringLiteral("user"), {}, {},
                                      {}, false, std::nullopt));
        library = std::make_unique<Library>(*store, RuntimeServices(), LibraryServices(),
                                            Library::Defaults{folder.filePath(QStringLiteral("Merrowby.conf")),
                                                              folder.filePath(QStringLiteral("Pellinor.conf")),
                                                              folder.filePath(QStringLiteral("Pellinor"))});
        library->reload();
        program.library = library.get();
        client->setInfo(JSONObject{{"name", "bench"}});
    }

    MCPTools::ToolAnswer call(const QString& tool, const JSONValue& arguments)
    {
        return TaskLoop::wait(MCPTools::callTool(program, tool, arguments, client, CancelToken()));
    }
};

void SetStateToTheRedrawnCard(benchmark::State& state)
{
    Installed installed;
    const std::shared_ptr<RunningApp> app = installed.library->appHandle(QStringLiteral("counter"));
    if (!app || !app->actions().canRun()) {
        state.SkipWithError("the counter doesn't run");
        return;
    }
    PopOuts popOuts(installed.folder.filePath(QStringLiteral("Merrowby.conf")));
    WindowContext windows;
    windows.popOuts = &popOuts;
    PopOutPanel panel(app, false, windows, installed.library.get());
    bool drawn = false;
    QObject::connect(panel.window(), &QQuickWindow::frameSwapped, &panel, [&drawn] { drawn = true; });
    panel.present(false);
    while (!(drawn && panel.window()->isExposed()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

    int n = 0;
    for (auto _ : state) {
        drawn = false;
        QElapsedTimer timer;
        timer.start();
        const MCPTools::ToolAnswer answer = installed.call(
            QStringLiteral("set_state"), JSONValue{{"app_id", "counter"}, {"path", "count"}, {"value", ++n}});
        // The change is drawn at the next turn of the event loop, as in the program.
        while (!drawn)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (answer.isError) {
            state.SkipWithError(answer.result.encoded().left(300).constData());
            break;
        }
    }
    panel.closePopOut();
}
BENCHMARK(SetStateToTheRedrawnCard)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

void RunActionOfOneStep(benchmark::State& state)
{
    Installed installed;
    const JSONValue arguments{{"app_id", "counter"}, {"action", "add"}, {"args", JSONValue{{"by", 1}}}};
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const MCPTools::ToolAnswer answer = installed.call(QStringLiteral("run_action"), arguments);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (answer.result["ok"] != JSONValue(true)) {
            state.SkipWithError(answer.result.encoded().left(300).constData());
            break;
        }
        // The state file's write, queued by the run, goes between calls as it would in the program.
        QCoreApplication::processEvents();
    }
}
BENCHMARK(RunActionOfOneStep)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(500);

} // namespace
} // namespace merrowby
