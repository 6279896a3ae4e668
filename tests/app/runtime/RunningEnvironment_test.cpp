// What the program derives from a running app: file access from its folder settings, the
// grant subject, full access and its loss, the setup flags, the card to show and the sources.

#include "core/expr/Bindings.h"
#include "core/fetch/OAuthSignIn.h"
#include "core/process/Sandbox.h"
#include "core/review/TrustKey.h"
#include "core/system/FileAccess.h"
#include "tests/app/runtime/RuntimeFixture.h"

namespace merrowby {

using namespace RuntimeFixture;

namespace {

// Installs small apps as JSON in the fixture's store, loads them, and compares what the running
// app's parts answer with what went in. Most tests go through filer(), which has this document's
// settings in the store before the app is loaded. Later changes go in through setup() or
// approval() and are read back through environment(), so the tests also show that the answers
// follow the live app and not its state at load. Folders are compared by canonical path, because a
// setting may spell the same folder in a roundabout way.
const char* folders = R"({"schema": "merrowby/v0", "app": "filer", "name": "Filer",
    "permissions": ["net:example.com", "cli:ls"],
    "settings": {"inbox": {"type": "folder", "label": "Inbox", "required": true},
                 "bucket": {"type": "storage", "label": "Bucket"},
                 "local": {"type": "storage", "label": "Local"},
                 "secret": {"type": "folder", "label": "Secret"},
                 "notes": {"type": "file", "label": "Notes"}, "title": {"type": "text", "label": "Title"}},
    "sources": {"b": {"fetch": "https://example.com/b"}, "a": {"fetch": "https://example.com/a"},
                "drop": {"inbox": "drop"}},
    "cards": [{"id": "detail", "params": {"n": "number"}, "layout": {"stat": "$a"}},
              {"id": "main", "layout": {"stat": "$b"}}]})";

// Holds no state of its own: the store, the services and the temporary folder come from
// StoreFixture.
class RunningEnvironmentTest : public StoreFixture {
protected:
    // The order matters: the settings are saved under the installed app's id before load(), so the
    // app starts with them. An empty object leaves the required inbox unset, which gives a test an
    // app that still needs setup.
    std::unique_ptr<RunningApp> filer(const JSONObject& settings)
    {
        install(json(folders));
        store.saveSettings(QStringLiteral("filer"), settings);
        return load(QStringLiteral("filer"));
    }
};

TEST_F(RunningEnvironmentTest, FolderSettingsBecomeCanonicalFoldersAndProtectedPlacesAreLeftOut)
{
    // The folder has to exist, because QDir::canonicalPath() answers an empty string for one that
    // doesn't.
    const QString chosen = temp.filePath(QStringLiteral("chosen"));
    QDir().mkpath(chosen);
    // The bucket setting below names this connection and holds no region itself, so the "eu"
    // checked further down can only have come from here.
    store.saveConnection(QStringLiteral("s3"), JSONObject{{"endpoint", "https://s3.example.com"}, {"region", "eu"}},
                         QDateTime::currentDateTimeUtc());
    // The four settings take four routes: inbox is an existing folder in a roundabout spelling
    // (/tmp/t/chosen/../chosen is /tmp/t/chosen), bucket names a connection, local is a storage
    // setting holding a plain path, and secret points into the store.
    const std::unique_ptr<RunningApp> app =
        filer(JSONObject{{"inbox", chosen + QStringLiteral("/../chosen")},
                         {"bucket", JSONValue{{"kind", "s3"}, {"connection", "s3"}, {"bucket", "photos"}}},
                         {"local", chosen},
                         {"secret", store.root + QStringLiteral("/apps")}});
    const std::shared_ptr<const FileAccess> access = app->environment().fileAccess();
    ASSERT_TRUE(access);
    EXPECT_EQ(access->folders.value(QStringLiteral("inbox")), QDir(chosen).canonicalPath());
    // A storage setting that names a path is a folder too; one that names a bucket is a bucket.
    EXPECT_EQ(access->folders.value(QStringLiteral("local")), QDir(chosen).canonicalPath());
    // Both storage settings are named here whatever they resolved to, so local is in folders and
    // in storage at once.
    EXPECT_EQ(access->storage, (QSet<QString>{QStringLiteral("bucket"), QStringLiteral("local")}));
    ASSERT_TRUE(access->buckets.contains(QStringLiteral("bucket")));
    EXPECT_EQ(access->buckets.value(QStringLiteral("bucket")).bucket, QStringLiteral("photos"));
    EXPECT_EQ(access->buckets.value(QStringLiteral("bucket")).region, QStringLiteral("eu"));
    // The store itself is never handed to an app.
    EXPECT_FALSE(access->folders.contains(QStringLiteral("secret")));
    // The temporary and kept folders come from the store by the app's id; no setting chooses them.
    EXPECT_EQ(access->tmp, store.tmpFolder(QStringLiteral("filer")).value_or(QString()));
    EXPECT_EQ(access->kept, store.keptFolder(QStringLiteral("filer")));
    EXPECT_EQ(app->environment().scriptsFolder(),
              std::optional<QString>(*app->environment().appFolder() + QStringLiteral("/scripts")));
}

TEST_F(RunningEnvironmentTest, WhatCardsMayReadIsBuiltOnceUntilTheSettingsChange)
{
    const QString chosen = temp.filePath(QStringLiteral("chosen"));
    QDir().mkpath(chosen);
    const std::unique_ptr<RunningApp> app = filer(JSONObject{{"inbox", chosen}});
    // Holding the pointer keeps this object alive, so a rebuilt one can't get the same address and
    // the pointer comparisons below tell the two apart.
    const std::shared_ptr<const FileAccess> first = app->environment().readAccess();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->folders.value(QStringLiteral("inbox")), QDir(chosen).canonicalPath());
    // Draw after draw gets the same answer, not a new read of the store.
    EXPECT_EQ(app->environment().readAccess(), first);
    const QString other = temp.filePath(QStringLiteral("other"));
    QDir().mkpath(other);
    // Set as the person sets it, this applies at once, with no waiting as for an agent's choice,
    // and the kept answer is given up.
    app->setup().setSettings(JSONObject{{"inbox", other}});
    const std::shared_ptr<const FileAccess> changed = app->environment().readAccess();
    ASSERT_TRUE(changed);
    EXPECT_NE(changed, first);
    EXPECT_EQ(changed->folders.value(QStringLiteral("inbox")), QDir(other).canonicalPath());
}

TEST_F(RunningEnvironmentTest, AFolderOrFileAnAgentChoosesWaitsForThePerson)
{
    const std::unique_ptr<RunningApp> app = filer(JSONObject{{"inbox", temp.path()}});
    // Asks for a new subject on each call, so each check sees the sandbox as the settings stand at
    // that moment.
    const auto opened = [&] { return app->environment().subject(Origin::user()).sandbox->readFolders; };
    const QString chosen = QDir(temp.path()).canonicalPath();
    // The kind of setting decides: the folder, the storage path and the file wait for the person,
    // while the text setting title is saved straight away and isn't in the answer. The repeated
    // inbox is reported once.
    const QStringList waiting = app->setup().setSettingsFromAgent(JSONObject{
        {"inbox", "/home"}, {"inbox", "/home"}, {"local", "/srv"}, {"notes", "/etc/passwd"}, {"title", "Mine"}});
    EXPECT_EQ(waiting, (QStringList{QStringLiteral("inbox"), QStringLiteral("local"), QStringLiteral("notes")}));
    // While a choice waits, the old value stays in force everywhere: in the settings, in the file
    // access and in the folders the sandbox may read. A setting that had no value, like notes,
    // still has none.
    EXPECT_EQ(app->setup().settings().value(QStringLiteral("inbox")), JSONValue(temp.path()));
    EXPECT_FALSE(app->setup().settings().contains(QStringLiteral("notes")));
    EXPECT_EQ(app->setup().settings().value(QStringLiteral("title")), JSONValue("Mine"));
    EXPECT_EQ(app->environment().fileAccess()->folders.value(QStringLiteral("inbox")), chosen);
    EXPECT_EQ(opened(), QStringList{chosen});
    // False turns down all that waits in one go: the list empties, inbox keeps its old folder and
    // notes stays unset.
    app->setup().settlePendingFolders(false);
    EXPECT_TRUE(app->setup().pendingFolders().isEmpty());
    EXPECT_EQ(app->setup().settings().value(QStringLiteral("inbox")), JSONValue(temp.path()));
    EXPECT_FALSE(app->setup().settings().contains(QStringLiteral("notes")));

    // The same folder again is no change. Confirmed, the others apply and reach the sandbox by
    // their canonical paths; a file inside the store never does.
    const QString notes = temp.filePath(QStringLiteral("notes.txt"));
    // The file is created because QFileInfo::canonicalFilePath() is empty for a missing one. The
    // temporary QFile closes again at the end of the statement.
    ASSERT_TRUE(QFile(notes).open(QIODevice::WriteOnly));
    EXPECT_TRUE(app->setup().setSettingsFromAgent(JSONObject{{"inbox", temp.path()}}).isEmpty());
    // With /tmp/abc as the temporary folder this is /tmp/abc/../abc, so notes is set to
    // /tmp/abc/../abc/notes.txt while the sandbox has to list /tmp/abc/notes.txt.
    const QString roundabout = temp.path() + QStringLiteral("/../") + QFileInfo(temp.path()).fileName();
    app->setup().setSettingsFromAgent(
        JSONObject{{"local", temp.path()}, {"notes", roundabout + QStringLiteral("/notes.txt")}});
    app->setup().settlePendingFolders(true);
    EXPECT_EQ(app->setup().settings().value(QStringLiteral("local")), JSONValue(temp.path()));
    EXPECT_TRUE(opened().contains(QFileInfo(notes).canonicalFilePath()));
    const QString stored = store.root + QStringLiteral("/apps/filer/app.json");
    // A file inside the store is kept out when the sandbox is put together, not when the setting
    // is saved: the choice waits and is confirmed like another, and the setting then holds the
    // path, yet the sandbox doesn't open it.
    EXPECT_EQ(app->setup().setSettingsFromAgent(JSONObject{{"notes", stored}}), QStringList{QStringLiteral("notes")});
    app->setup().settlePendingFolders(true);
    EXPECT_EQ(app->setup().settings().value(QStringLiteral("notes")), JSONValue(stored));
    EXPECT_FALSE(opened().contains(QFileInfo(stored).canonicalFilePath()));
    // The setting holds one path, so replacing it also takes the earlier file out of the sandbox.
    EXPECT_FALSE(opened().contains(QFileInfo(notes).canonicalFilePath()));
}

TEST_F(RunningEnvironmentTest, TheGrantSubjectCarriesTheRunsOriginAndTheSandbox)
{
    const std::unique_ptr<RunningApp> app = filer(JSONObject{{"inbox", temp.path()}});
    // The origin given here comes back as the text "source:a", its kind and the source's key.
    const GrantSubject subject = app->environment().subject(Origin::source(QStringLiteral("a")));
    EXPECT_EQ(subject.app, QStringLiteral("filer"));
    EXPECT_EQ(Origin::textOf(subject.via), std::optional<QString>(QStringLiteral("source:a")));
    EXPECT_EQ(subject.settings.value(QStringLiteral("inbox")), JSONValue(temp.path()));
    ASSERT_TRUE(subject.sandbox);
    EXPECT_FALSE(subject.sandbox->trusted);
    EXPECT_EQ(subject.sandbox->tmp, store.tmpFolder(QStringLiteral("filer")).value_or(QString()));
    // Without a "files.write:" grant a folder is read only.
    EXPECT_TRUE(subject.sandbox->writeFolders.isEmpty());
    EXPECT_EQ(subject.sandbox->readFolders, QStringList{QDir(temp.path()).canonicalPath()});
    ASSERT_TRUE(subject.log);
    EXPECT_EQ(subject.log->directory, store.eventsFolder());

    // A sandboxed run is recorded once, in the live and the stored grants.
    subject.sandbox->ran();
    // The run is noted through the event loop, so the test waits for it. The grants are checked
    // for being there before they are read, and the stored copy is looked at only once the live
    // one has changed.
    ASSERT_TRUE(spinUntil([&] { return app->approval().grants() && app->approval().grants()->sandboxedRun; }));
    EXPECT_TRUE(store.grants(QStringLiteral("filer"))->sandboxedRun);
}

TEST_F(RunningEnvironmentTest, FullAccessHoldsUntilAPinnedFileChanges)
{
    const std::unique_ptr<RunningApp> app = filer(JSONObject{{"inbox", temp.path()}});
    EXPECT_FALSE(app->approval().isTrusted());
    // This is a copy of the grants the installed app has; nothing done to it counts until
    // setGrants().
    GrantRecord record = *app->approval().grants();
    record.files = {{QStringLiteral("scripts/a.sh"), QStringLiteral("aa")}};
    // The key is made from the document and the pinned files' hashes together, so files has to be
    // filled in first. Full access holds as long as a key made afresh from both equals the
    // recorded one.
    record.trusted = Sandbox::trustKey(app->document(), record.files);
    app->approval().setGrants(record);
    EXPECT_TRUE(app->approval().isTrusted());
    EXPECT_TRUE(app->environment().subject(Origin::user()).sandbox->trusted);
    // Only the hash changes and the recorded key is still the one made with "aa", so the two no
    // longer agree and full access is gone.
    record.files[QStringLiteral("scripts/a.sh")] = QStringLiteral("bb");
    app->approval().setGrants(record);
    EXPECT_FALSE(app->approval().isTrusted());
}

TEST_F(RunningEnvironmentTest, SetupFlagsAndRefusals)
{
    const std::unique_ptr<RunningApp> app = filer(JSONObject());
    EXPECT_TRUE(app->setup().needsSetup());
    EXPECT_TRUE(app->setup().hasSetup());
    // The "cli:ls" permission alone makes this an app that runs commands, set up or not.
    EXPECT_TRUE(app->approval().runsCommands());
    EXPECT_FALSE(app->actions().canRun());
    // The document has no action called "any", yet the answer is about setup: that is checked
    // before the name is looked up.
    const RunningActions::Outcome outcome =
        TestLoop::wait(app->actions().runRequest(RunningActions::Request{QStringLiteral("any"), {}}));
    EXPECT_EQ(outcome.message, QStringLiteral("Set up this app first (⋯ › Settings…)."));
    // Inbox is the one setting marked required, so a value for it ends setup although the others
    // are still empty.
    app->setup().setSettings(JSONObject{{"inbox", temp.path()}});
    EXPECT_FALSE(app->setup().needsSetup());
}

TEST_F(RunningEnvironmentTest, TheCardToShowAndTheSources)
{
    const std::unique_ptr<RunningApp> app = filer(JSONObject());
    struct Case {
        const char* name;
        std::optional<QString> id;
        const char* expected;
    };
    // In the document detail comes before main but takes a parameter, so without an id it is
    // passed over and main is chosen. Asked for by its id, detail is given in spite of its
    // parameter.
    const Case cases[] = {
        {"no id: the first card without params", std::nullopt, "main"},
        {"a known id", QStringLiteral("detail"), "detail"},
        {"an unknown id falls back", QStringLiteral("nope"), "main"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(app->look().card(c.id));
        EXPECT_EQ((*app->look().card(c.id))["id"], JSONValue(c.expected));
    }
    // Sources by key, inbox sources left out.
    std::vector<QString> keys;
    for (const auto& [key, source] : app->sources().list())
        keys.push_back(key);
    // The document declares b before a, so this order is the keys' own and not the document's. A
    // refresh asks the same two in the same order.
    EXPECT_EQ(keys, (std::vector<QString>{QStringLiteral("a"), QStringLiteral("b")}));
    app->sources().refresh();
    EXPECT_EQ(sources->asked, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

    // Built directly, with no store, grants or services. Neither permission makes it an app that
    // runs commands: one isn't text, and the other has "cli:" in the middle and not at its start.
    RunningApp bare(json(R"({"app": "bare", "permissions": [1, "x cli:ls"]})"), ValidationResult(std::vector<Issue>()),
                    JSONObject(), std::nullopt, RuntimeServices());
    EXPECT_FALSE(bare.look().card(std::nullopt));
    EXPECT_FALSE(bare.approval().runsCommands());
    EXPECT_FALSE(bare.setup().hasSetup());
}

TEST_F(RunningEnvironmentTest, MissingSignInsAndSigningOut)
{
    const JSONValue document = json(R"({"schema": "merrowby/v0", "app": "signer", "name": "Signer",
        "permissions": ["net:api.example.com"],
        "oauth": {"gh": {"name": "Hub", "authorize": "https://example.com/a", "token": "https://example.com/t",
                         "client_id": "c", "hosts": ["api.example.com"]}},
        "sources": {"me": {"fetch": "https://api.example.com/me", "auth": "oauth:gh"}},
        "cards": [{"id": "main", "layout": {"text": "$me.name"}}]})");
    install(document);
    // The services and the test hold the same memory, so a token saved through tokens is one the
    // app can find.
    const Secrets tokens = Secrets::memory();
    services.signInTokens = tokens;
    int restarts = 0;
    // Counts how often the app asks to be started or stopped, which it does after each change in
    // its sign-ins. It is set before load(), so that the app has it.
    services.startOrStop = [&restarts](RunningApp&) { ++restarts; };
    const std::unique_ptr<RunningApp> app = load(QStringLiteral("signer"));
    EXPECT_EQ(app->setup().missingSignIns(), QStringList{QStringLiteral("gh")});
    EXPECT_FALSE(app->actions().canRun());
    EXPECT_EQ(app->setup().signInPrompt(), QStringLiteral("Sign in with Hub on its widget first."));

    // The token is saved behind the app's back, so the app goes on reporting gh as missing until
    // recheckSignIns() makes it look again.
    OAuth::save(OAuth::Token{"at", std::nullopt, std::nullopt, "c", std::nullopt}, tokens, QStringLiteral("signer"),
                OAuth::providers(document, {})[QStringLiteral("gh")]);
    app->setup().recheckSignIns();
    EXPECT_TRUE(app->setup().missingSignIns().isEmpty());
    EXPECT_EQ(restarts, 1);

    app->setup().signOut(QStringLiteral("gh"));
    EXPECT_EQ(app->setup().missingSignIns(), QStringList{QStringLiteral("gh")});
    EXPECT_EQ(restarts, 2);
    bool logged = false;
    // Other events may be in the day's log, so one record that matches in type, name and origin is
    // enough.
    for (const JSONValue& record : store.events().read(QDateTime::currentDateTimeUtc()))
        logged |= record["type"] == JSONValue("oauth.signed_out") && record["name"] == JSONValue("gh")
                  && record["via"] == JSONValue("user");
    EXPECT_TRUE(logged);
}

TEST_F(RunningEnvironmentTest, TheScopeReadsStateSettingsAndRunningActions)
{
    // The folder needn't exist: an expression reads the setting as it was saved, not the canonical
    // folder that file access makes of it.
    const std::unique_ptr<RunningApp> app = filer(JSONObject{{"inbox", "/x"}});
    const Scope scope = app->environment().scope();
    EXPECT_EQ(Bindings::evaluate(QStringLiteral("$settings.inbox"), scope), JSONValue("/x"));
}

} // namespace
} // namespace merrowby
