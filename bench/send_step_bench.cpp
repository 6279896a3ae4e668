// A local send from one app's button to another app's inbox, up to the receiving app's state:
// the sender's run (the send step's checks and the payload's encoding), the delivery through
// the program's inbox route (the receiver's rules, the limiter), the receiving source and its
// on_receive action. The target is under 5 ms a send. Sends are paced under the inbox's limit of
// ten a second outside the timed part, so none is refused.

#include "app/inbox/InboxEndpoint.h"
#include "app/inbox/LocalSends.h"
#include "app/library/Library.h"
#include "app/program/Program.h"
#include "app/runtime/AppClock.h"
#include "app/runtime/RunningApp.h"
#include "app/runtime/SourceLoop.h"
#include "bench/TaskLoop.h"
#include "core/grants/Integrity.h"
#include "core/review/AppDiff.h"
#include "core/store/StoreFiles.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

namespace merrowby {

namespace {

using TaskLoop::application;
using TaskLoop::wait;

// Puts an app in the store together with a grant for exactly the permissions its document lists.
// The grant carries the fingerprint of that same document, so the two belong together. The
// document must have a "permissions" array made of strings only, since both are dereferenced
// unchecked.
void install(StoreFiles& store, const QString& id, const JSONValue& document)
{
    store.install(id, document.encoded(), {}, false);
    QStringList granted;
    for (const JSONValue& permission : *document["permissions"].arrayValue())
        granted.append(*permission.stringValue());
    store.saveGrants(id, GrantRecord(granted, double(QDateTime::currentSecsSinceEpoch()), QStringLiteral("user"), {},
                                     {}, {}, false, AppDiff::fingerprint(document)));
}

// Builds the frame both apps share, with a single text card, then inserts the members that set
// them apart, such as state, sources and actions.
JSONValue app(const char* id, JSONValue permissions, JSONObject members)
{
    JSONObject document{
        {"schema", "merrowby/v0"},
        {"app", id},
        {"name", id},
        {"permissions", std::move(permissions)},
        {"cards", JSONValue(JSONArray{JSONValue{{"id", "main"}, {"layout", JSONValue{{"text", "x"}}}}})}};
    for (const JSONObject::Member& member : members)
        document.insert(member.key, member.value);
    return JSONValue(std::move(document));
}

// Gives the wait for idle deliveries a result, so the benchmark can pass it to wait() as it does a
// run.
QCoro::Task<bool> deliveriesDone()
{
    co_await inboxDeliveriesIdle();
    co_return true;
}

void LocalSendToOtherAppsState(benchmark::State& state)
{
    application();
    QTemporaryDir folder;
    Integrity integrity = Integrity::memory();
    integrity.makeKey();
    StoreFiles store(folder.filePath(QStringLiteral("Merrowby")), integrity);
    // The receiver: its "in" source accepts sends from bench-jotter and starts "got", which copies
    // the event's number to "last". A send of {"n": 7, "text": "a note"} leaves 7 there, and the
    // loop below checks that value.
    install(store, QStringLiteral("bench-notes"),
            app("bench-notes", JSONValue(JSONArray{"inbox:in"}),
                {{"state", JSONValue{{"in", JSONValue{{"type", "list"}}}, {"last", JSONValue{{"type", "number"}}}}},
                 {"sources", JSONValue{{"in", JSONValue{{"inbox", "in"},
                                                        {"mode", "push"},
                                                        {"on_receive", "got"},
                                                        {"from_apps", JSONValue(JSONArray{"bench-jotter"})}}}}},
                 {"actions",
                  JSONValue{{"got", JSONValue{{"steps", JSONValue(JSONArray{JSONValue{
                                                            {"set", JSONValue{{"last", "$args.event.n"}}}}})}}}}}}));
    // The sender: its permission names the receiving app and inbox together, "bench-notes/in",
    // while the step gives them apart, the inbox as the key under "send" and the app under "app".
    install(
        store, QStringLiteral("bench-jotter"),
        app("bench-jotter", JSONValue(JSONArray{"send:bench-notes/in"}),
            {{"actions",
              JSONValue{
                  {"share",
                   JSONValue{{"args", JSONValue{{"n", "number"}}},
                             {"steps", JSONValue(JSONArray{JSONValue{
                                           {"send", JSONValue{{"in", JSONValue{{"n", "$args.n"}, {"text", "a note"}}}}},
                                           {"app", "bench-notes"}}})}}}}}}));
    // Declared before the library so that it is destroyed after it: the relay below captures the
    // program by reference, and the library is given that relay through the runtime services.
    Program program;
    RuntimeServices runtime;
    runtime.makeSources = [](RunningApp& running) { return makeSourceLoop(running); };
    runtime.makeTimers = [](RunningApp& running) { return makeAppClock(running); };
    runtime.relay = [&program](const QString& id) { return std::make_shared<LocalSends>(program, id); };
    Library library(store, runtime, LibraryServices(),
                    Library::Defaults{folder.filePath(QStringLiteral("Merrowby.conf")),
                                      folder.filePath(QStringLiteral("Pellinor.conf")),
                                      folder.filePath(QStringLiteral("Pellinor"))});
    // Both apps must be in the store before this call, and the two pointers looked up below belong
    // to the library.
    library.reload();
    program.library = &library;
    RunningApp* jotter = library.app(QStringLiteral("bench-jotter"));
    RunningApp* notes = library.app(QStringLiteral("bench-notes"));
    if (!jotter || !notes || !jotter->actions().canRun()) {
        state.SkipWithError("the benchmark apps can't run");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        // A new number for each send, so a value left by the previous one can't pass the check
        // below.
        RunningActions::Request request{QStringLiteral("share"), JSONObject{{"n", ++n}}};
        const RunningActions::Outcome outcome = wait(jotter->actions().runRequest(std::move(request)));
        // The outcome above covers the sender's run. Waiting here, still inside the timed part,
        // adds the delivery and the receiver's action to the measurement.
        wait(deliveriesDone());
        if (!outcome.ok) {
            state.SkipWithError(outcome.message.toStdString().c_str());
            return;
        }
        // The check and the pacing are left out of the time. The check reads the receiver's state
        // in memory, not its file.
        state.PauseTiming();
        if (notes->state().values().value(QStringLiteral("last")) != JSONValue(n)) {
            state.SkipWithError("the receiving app's state doesn't hold the send");
            return;
        }
        // Ten sends a second means one every 100 ms; 110 ms keeps the rate at about nine, even if
        // the send itself takes no time.
        QThread::msleep(110);
        state.ResumeTiming();
    }
    program.library = nullptr;
}
// The count is fixed because the library would otherwise choose it from the timed part alone,
// which leaves the pauses out. Sixty sends already sleep for 60 × 110 ms, or 6.6 seconds.
BENCHMARK(LocalSendToOtherAppsState)->Unit(benchmark::kMicrosecond)->Iterations(60);

} // namespace
} // namespace merrowby
