// The running app made from the store: its state from defaults and the saved file, its grants
// pinned to the document's behaviour, one state key and one source status at a time, and the
// rule that whole assignments announce only real changes.

#include "core/store/AppFiles.h"
#include "core/store/SourceMemory.h"
#include "tests/app/runtime/RuntimeFixture.h"

#include <QFile>
#include <sys/stat.h>

namespace merrowby {

using namespace RuntimeFixture;

namespace {

const char* counter = R"({"schema": "merrowby/v0", "app": "counter", "name": "Counter", "permissions": [],
    "state": {"count": {"type": "number", "default": 0}, "note": {"type": "text", "default": "hi"},
              "prefs": {"type": "object", "default": {}}},
    "cards": [{"id": "main", "layout": {"column": [{"stat": "$count"}, {"button": "Add", "on": "add"}]}}],
    "actions": {"add": {"steps": [{"increment": {"count": 1}}]}}})";

class RunningAppTest : public StoreFixture {};

TEST_F(RunningAppTest, LoadsStateFromDefaultsAndTheSavedFile)
{
    install(json(counter));
    // A key the document no longer declares goes; a declared key missing from the file keeps
    // its default.
    store.saveState(QStringLiteral("counter"), JSONObject{{"count", 7}, {"gone", true}});
    const std::unique_ptr<RunningApp> app = load(QStringLiteral("counter"));
    ASSERT_TRUE(app);
    EXPECT_TRUE(app->validation().ok) << app->validation().json().encoded().toStdString();
    EXPECT_EQ(app->id(), QStringLiteral("counter"));
    EXPECT_EQ(JSONValue(app->state().values()), json(R"({"count": 7, "note": "hi", "prefs": {}})"));
    EXPECT_TRUE(app->approval().grants());
    EXPECT_TRUE(app->actions().canRun());
    EXPECT_TRUE(app->sources().loop());

    EXPECT_FALSE(load(QStringLiteral("missing")));
}

TEST_F(RunningAppTest, GrantsOfAnotherBehaviourAreDropped)
{
    install(json(counter));
    GrantRecord stale(QStringList(), 1, std::nullopt, {}, {}, {}, false, QStringLiteral("0000"));
    store.saveGrants(QStringLiteral("counter"), stale);
    EXPECT_FALSE(load(QStringLiteral("counter"))->approval().grants());

    // A record that carries no fingerprint stays.
    store.saveGrants(QStringLiteral("counter"), GrantRecord(QStringList(), 1));
    EXPECT_TRUE(load(QStringLiteral("counter"))->approval().grants());
}

TEST_F(RunningAppTest, AFolderWhoseDocumentNamesAnotherAppLoadsButCantRun)
{
    // Another app's document, and JSON that is no document at all.
    const QByteArray documents[] = {json(counter).encoded(), "[]", "\"x\"", "null", "7"};
    for (const QByteArray& document : documents) {
        SCOPED_TRACE(document.left(40).toStdString());
        store.install(QStringLiteral("other"), document, {}, false);
        const std::unique_ptr<RunningApp> app = load(QStringLiteral("other"));
        ASSERT_TRUE(app);
        // Store access goes by the folder's id, never the document's.
        EXPECT_EQ(app->id(), QStringLiteral("other"));
        EXPECT_EQ(app->document()["app"], JSONValue("other"));
        EXPECT_FALSE(app->validation().ok);
        EXPECT_FALSE(app->actions().canRun());
        EXPECT_EQ(app->environment().appFolder(), store.folder(QStringLiteral("other")));
        EXPECT_EQ(store.document(QStringLiteral("other")), document);
    }
}

TEST_F(RunningAppTest, ChangesSinceApprovalAreFoundAtLoadAndAfterAChangedScript)
{
    const JSONValue document = json(counter);
    const QString id = QStringLiteral("counter");
    store.install(id, document.encoded(), {{QStringLiteral("scripts/a.sh"), QByteArray("echo a")}}, false);
    // Approved when "a.sh" said something else and another script was carried too.
    const QMap<QString, QString> pinned{{QStringLiteral("scripts/a.sh"), AppFiles::sha256("echo old")},
                                        {QStringLiteral("scripts/gone.sh"), AppFiles::sha256("echo gone")}};
    store.saveGrants(
        id, GrantRecord(QStringList(), 1, std::nullopt, {}, {}, pinned, false, AppDiff::fingerprint(document)));
    std::unique_ptr<RunningApp> app = load(id);
    EXPECT_EQ(app->approval().changedFiles(),
              (QStringList{QStringLiteral("scripts/a.sh"), QStringLiteral("scripts/gone.sh")}));
    EXPECT_TRUE(app->approval().changedOutside().isEmpty());

    // The person approves the files as they are; then a script changes under the running app.
    const QMap<QString, QString> current{{QStringLiteral("scripts/a.sh"), AppFiles::sha256("echo a")}};
    store.saveGrants(
        id, GrantRecord(QStringList(), 1, std::nullopt, {}, {}, current, false, AppDiff::fingerprint(document)));
    app = load(id);
    EXPECT_TRUE(app->approval().changedFiles().isEmpty());
    QFile script(QDir(*app->environment().scriptsFolder()).filePath(QStringLiteral("a.sh")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    script.write("echo b");
    script.close();
    app->sources().note(QStringLiteral("feed"), QStringLiteral("error"), failed(QStringLiteral("A source failed")));
    EXPECT_TRUE(app->approval().changedFiles().isEmpty());
    app->sources().note(QStringLiteral("feed"), QStringLiteral("error"),
                        failed(QStringLiteral("Script changed since you approved it: a.sh"), ErrorCode::ScriptChanged));
    EXPECT_EQ(app->approval().changedFiles(), QStringList{QStringLiteral("scripts/a.sh")});

    // A failed run says the same: the list is read again (the script is back as approved).
    ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    script.write("echo a");
    script.close();
    app->actions().noteFailure(QStringLiteral("Script changed since you approved it: a.sh"), QStringLiteral("add"),
                               ErrorCode::ScriptChanged);
    EXPECT_TRUE(app->approval().changedFiles().isEmpty());

    // An approval of another behaviour names the document as changed.
    store.saveGrants(id, GrantRecord(QStringList(), 1, std::nullopt, {}, {}, {}, false, QStringLiteral("0000")));
    EXPECT_EQ(load(id)->approval().changedOutside(), QStringList{QStringLiteral("app.json")});
}

// The whole way from the check that refuses a changed script to the list the card offers for
// approval, for a plain run and for a job.
TEST_F(RunningAppTest, ARunRefusedForAChangedScriptFindsTheChange)
{
    const JSONValue document = json(R"({"schema": "merrowby/v0", "app": "scripted", "name": "Scripted",
        "permissions": ["script:a.sh", "script:b.sh"],
        "cards": [{"id": "main", "layout": {"column": [{"button": "A", "on": "a"}, {"button": "B", "on": "b"}]}}],
        "actions": {"a": {"steps": [{"script": "a.sh"}]}, "b": {"job": true, "steps": [{"script": "b.sh"}]}}})");
    const QString id = QStringLiteral("scripted");
    store.install(id, document.encoded(),
                  {{QStringLiteral("scripts/a.sh"), QByteArray("echo a")},
                   {QStringLiteral("scripts/b.sh"), QByteArray("echo b")}},
                  false);
    const QMap<QString, QString> approved{{QStringLiteral("scripts/a.sh"), AppFiles::sha256("echo a")},
                                          {QStringLiteral("scripts/b.sh"), AppFiles::sha256("echo b")}};
    store.saveGrants(id, GrantRecord({"script:a.sh", "script:b.sh"}, 1, QStringLiteral("user"), {}, {}, approved, false,
                                     AppDiff::fingerprint(document)));
    std::unique_ptr<RunningApp> app = load(id);
    ASSERT_TRUE(app->actions().canRun()) << app->validation().json().encoded().toStdString();
    EXPECT_TRUE(app->approval().changedFiles().isEmpty());
    auto change = [&](const QString& name) {
        QFile script(QDir(*app->environment().scriptsFolder()).filePath(name));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write("echo changed");
    };

    change(QStringLiteral("a.sh"));
    const RunningActions::Outcome refused =
        TestLoop::wait(app->actions().runRequest(RunningActions::Request{QStringLiteral("a"), {}, Origin::user()}));
    EXPECT_TRUE(refused.message.startsWith(QStringLiteral("Script changed"))) << refused.message.toStdString();
    EXPECT_EQ(app->approval().changedFiles(), QStringList{QStringLiteral("scripts/a.sh")});

    change(QStringLiteral("b.sh"));
    const RunningActions::Outcome job =
        TestLoop::wait(app->actions().runRequest(RunningActions::Request{QStringLiteral("b"), {}, Origin::user()}));
    EXPECT_TRUE(job.message.startsWith(QStringLiteral("Script changed"))) << job.message.toStdString();
    EXPECT_EQ(app->approval().changedFiles(),
              (QStringList{QStringLiteral("scripts/a.sh"), QStringLiteral("scripts/b.sh")}));
}

TEST_F(RunningAppTest, WithoutAStoreTheSeedStandsIn)
{
    JSONValue document = json(R"({"name": "No id", "state": {"n": {"type": "number", "default": 1}}})");
    const JSONObject seed{{"state", JSONValue{{"n", 5}, {"x", 1}}},
                          {"settings", JSONValue{{"s", "v"}}},
                          {"meta", JSONValue{{"feed", JSONValue{{"status", "ok"}}}}}};
    RunningApp app(document, ValidationResult(std::vector<Issue>()), seed, std::nullopt, RuntimeServices());
    EXPECT_EQ(app.id(), QStringLiteral("unknown"));
    EXPECT_EQ(JSONValue(app.state().values()), json(R"({"n": 5})"));
    EXPECT_EQ(JSONValue(app.setup().settings()), json(R"({"s": "v"})"));
    EXPECT_EQ(app.sources().meta().value(QStringLiteral("feed"))["status"], JSONValue("ok"));
    EXPECT_FALSE(app.actions().canRun());
    EXPECT_FALSE(app.environment().fileAccess());
    EXPECT_FALSE(app.setup().needsSetup());
    // A preview runs nothing and says why.
    EXPECT_FALSE(app.actions().run(QStringLiteral("add"), {}));
    EXPECT_TRUE(
        app.actions().errors().value(QStringLiteral("add")).startsWith(QStringLiteral("This is an example preview.")));
}

TEST_F(RunningAppTest, SettingOneKeyWritesTheStateFileAndAlwaysAnnounces)
{
    install(json(counter));
    const std::unique_ptr<RunningApp> app = load(QStringLiteral("counter"));
    Announcements spy(*app);
    app->state().set(QStringLiteral("count"), 3);
    app->state().set(QStringLiteral("count"), 3);
    EXPECT_EQ(spy.names.size(), 2);
    // Writes in one stretch share one write of the file, at the next turn of the event loop.
    EXPECT_TRUE(spinUntil([&] {
        return store.state(QStringLiteral("counter")).value_or(JSONObject()).value(QStringLiteral("count"))
               == JSONValue(3);
    }));
    EXPECT_EQ(sources->replans, 2);

    // Whole assignments announce only a different value.
    spy.names.clear();
    app->state().replace(app->state().values());
    app->setup().setSettings(JSONObject());
    app->approval().setGrants(app->approval().grants());
    EXPECT_EQ(spy.names.size(), 0);
    app->approval().setGrants(std::nullopt);
    EXPECT_EQ(spy.names, QStringList{"grants"});
}

TEST_F(RunningAppTest, ACardWritesAValueAtAPath)
{
    // A card's write into a key at a path stores the whole key.
    install(json(counter));
    const std::unique_ptr<RunningApp> app = load(QStringLiteral("counter"));
    app->state().setAt(QStringLiteral("prefs"), {QStringLiteral("deep"), QStringLiteral("er")}, "v");
    EXPECT_EQ(app->state().values().value(QStringLiteral("prefs")), json(R"({"deep": {"er": "v"}})"));
    // Keys the app does not declare are never written by a card.
    app->state().setAt(QStringLiteral("running"), {}, "v");
    app->state().setAt(QStringLiteral("stray"), {QStringLiteral("x")}, "v");
    EXPECT_EQ(JSONValue(app->state().values()), json(R"({"count": 0, "note": "hi", "prefs": {"deep": {"er": "v"}}})"));
}

TEST_F(RunningAppTest, SourceStatusesAndTheRuntimeMemory)
{
    install(json(counter));
    const std::unique_ptr<RunningApp> app = load(QStringLiteral("counter"));
    app->sources().note(QStringLiteral("feed"), QStringLiteral("error"), failed(QStringLiteral("Boom")));
    app->sources().note(QStringLiteral("feed"), QStringLiteral("running"));
    // "running" keeps the last error and isn't written.
    EXPECT_EQ(app->sources().meta().value(QStringLiteral("feed")),
              json(R"({"updated": null, "error": "Boom", "status": "running"})"));
    app->sources().flushMemory();
    EXPECT_EQ(store.runtime(QStringLiteral("counter")).meta.value(QStringLiteral("feed"))["status"],
              JSONValue("error"));

    const double before = double(QDateTime::currentSecsSinceEpoch());
    app->sources().note(QStringLiteral("feed"), QStringLiteral("ok"));
    const JSONValue entry = app->sources().meta().value(QStringLiteral("feed"));
    EXPECT_EQ(entry["error"], JSONValue());
    EXPECT_GE(entry["updated"].numberValue().value_or(0), before);
    EXPECT_EQ(std::floor(*entry["updated"].numberValue()), *entry["updated"].numberValue());
    // What the app remembers survives a new load.
    app->sources().flushMemory();
    EXPECT_EQ(load(QStringLiteral("counter"))->sources().meta().value(QStringLiteral("feed"))["status"],
              JSONValue("ok"));

    // A run cut short by a stop puts the earlier entry back whole, its update time included.
    app->sources().note(QStringLiteral("feed"), QStringLiteral("running"));
    const JSONValue earlier = json(R"({"updated": 1000, "error": null, "status": "ok"})");
    app->sources().restore(QStringLiteral("feed"), earlier);
    EXPECT_EQ(app->sources().meta().value(QStringLiteral("feed")), earlier);
    app->sources().flushMemory();
    EXPECT_EQ(store.runtime(QStringLiteral("counter")).meta.value(QStringLiteral("feed")), earlier);
}

// The inode of the app's "runtime.json" once every write handed over has landed; each write
// replaces the file with a new one.
ino_t runtimeInode(const StoreFiles& store, const QString& id)
{
    StoreFiles::flushWrites();
    struct stat status {};
    const QByteArray path = QFile::encodeName(*store.folder(id) + QStringLiteral("/runtime.json"));
    return ::stat(path.constData(), &status) == 0 ? status.st_ino : 0;
}

TEST_F(RunningAppTest, RuntimeMemoryIsWrittenWhenItChangesAtMostOnceASecond)
{
    install(json(counter));
    const QString id = QStringLiteral("counter");
    std::unique_ptr<RunningApp> app = load(id);
    const auto stored = [&] { return store.runtime(id).meta.value(QStringLiteral("feed")); };

    // A burst of changes waits and lands as one write within the second.
    app->sources().note(QStringLiteral("feed"), QStringLiteral("error"), failed(QStringLiteral("One")));
    app->sources().note(QStringLiteral("feed"), QStringLiteral("error"), failed(QStringLiteral("Two")));
    EXPECT_EQ(runtimeInode(store, id), ino_t(0));
    ASSERT_TRUE(spinUntil([&] { return runtimeInode(store, id) != 0; }, 30000));
    EXPECT_EQ(stored()["error"], JSONValue("Two"));
    const ino_t first = runtimeInode(store, id);

    // The same memory again is no write at all.
    app->sources().note(QStringLiteral("feed"), QStringLiteral("running"));
    app->sources().note(QStringLiteral("feed"), QStringLiteral("error"), failed(QStringLiteral("Two")));
    spinUntil([] { return false; }, RunningSources::memoryWriteMilliseconds + 300);
    EXPECT_EQ(runtimeInode(store, id), first);

    // A watched value is on disk, not only handed to the writer, when saveMemoryNow returns.
    app->sources().memory().watched.insert(QStringLiteral("feed"), JSONValue(7));
    app->sources().saveMemoryNow();
    QFile file(*store.folder(id) + QStringLiteral("/runtime.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::optional<SourceMemory> onDisk = SourceMemory::decode(file.readAll());
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(onDisk->watched.value(QStringLiteral("feed")), JSONValue(7));
    EXPECT_EQ(onDisk->meta.value(QStringLiteral("feed"))["error"], JSONValue("Two"));

    // A write still held lands when the app stops, and when it goes.
    app->start();
    app->sources().note(QStringLiteral("feed"), QStringLiteral("error"), failed(QStringLiteral("Three")));
    app->stop();
    EXPECT_EQ(store.runtime(id).meta.value(QStringLiteral("feed"))["error"], JSONValue("Three"));
    app->sources().note(QStringLiteral("feed"), QStringLiteral("error"), failed(QStringLiteral("Four")));
    app.reset();
    EXPECT_EQ(store.runtime(id).meta.value(QStringLiteral("feed"))["error"], JSONValue("Four"));
}

// A run that changed nothing but its time ("updated", which the next run brings again) writes
// nothing of its own: the time goes with the next other change, or when the app stops or goes.
TEST_F(RunningAppTest, ARunThatMovesOnlyItsTimeWaitsForAnotherChange)
{
    install(json(counter));
    const QString id = QStringLiteral("counter");
    std::unique_ptr<RunningApp> app = load(id);
    const auto stored = [&] {
        StoreFiles::flushWrites();
        return store.runtime(id).meta.value(QStringLiteral("feed"))["updated"];
    };
    const auto ranAt = [](int at) { return JSONValue{{"updated", at}, {"error", JSONValue()}, {"status", "ok"}}; };
    app->sources().restore(QStringLiteral("feed"), ranAt(100));
    ASSERT_TRUE(spinUntil([&] { return stored() == JSONValue(100); }, 30000));

    app->sources().restore(QStringLiteral("feed"), ranAt(105));
    spinUntil([] { return false; }, RunningSources::memoryWriteMilliseconds + 300);
    EXPECT_EQ(stored(), JSONValue(100));
    app->sources().restore(QStringLiteral("other"),
                           JSONValue{{"updated", JSONValue()}, {"error", "Offline"}, {"status", "error"}});
    ASSERT_TRUE(spinUntil([&] { return stored() == JSONValue(105); }, 30000));

    app->sources().restore(QStringLiteral("feed"), ranAt(110));
    app->start();
    app->stop();
    EXPECT_EQ(stored(), JSONValue(110));
    app->sources().restore(QStringLiteral("feed"), ranAt(115));
    app.reset();
    EXPECT_EQ(stored(), JSONValue(115));
}

TEST_F(RunningAppTest, StartAndStopDriveTheSourcesAndReleaseJobs)
{
    install(json(counter));
    const std::unique_ptr<RunningApp> app = load(QStringLiteral("counter"));
    app->start();
    app->start();
    EXPECT_EQ(sources->starts, 1);
    EXPECT_TRUE(app->isStarted());
    app->stop();
    EXPECT_EQ(sources->stops, 1);
    EXPECT_FALSE(app->isStarted());
}

} // namespace
} // namespace merrowby
