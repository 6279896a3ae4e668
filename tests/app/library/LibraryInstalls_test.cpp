// Installing and updating through the library over a real store: the approval completed and
// saved, inbox tokens made, the install recorded, the app started and turned on; an update keeps
// the app's state and place and carries its trust and sync over; bytes that are not an object
// are refused before the store is touched, and a version that doesn't load is reported.

#include "app/library/LibraryChoices.h"
#include "app/library/LibraryInstalls.h"
#include "core/store/SyncedState.h"
#include "tests/app/library/LibraryOpsFixture.h"
#include "tests/core/store/FullDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace merrowby {
namespace {

using namespace LibraryOps;

// Failure tests go through openWithKeptApp() first and expectNothingChanged() last, with the
// refused installs in between. Two ids are used: "kept" for a failed update and "fresh" for a
// failed first install.
class LibraryInstallsTest : public Fixture {
protected:
    // A library with one installed app, "kept"; what a failed install must leave of it is noted.
    Library& openWithKeptApp()
    {
        put(QStringLiteral("kept"), document(QStringLiteral("kept")));
        Library& lib = open();
        lib.reload();
        // Noted after the reload, so whatever loading logs is part of the count and isn't taken
        // for a trace of the failed install.
        before = {lib.app(QStringLiteral("kept")), *store.document(QStringLiteral("kept")),
                  store.grants(QStringLiteral("kept")), store.events().read(QDateTime::currentDateTime()).size()};
        return lib;
    }

    // "kept" as it was, no "fresh" app, and nothing more logged.
    void expectNothingChanged(const Library& lib) const
    {
        EXPECT_EQ(store.document(QStringLiteral("kept")), before.document);
        // The document alone could be put back while a second version stayed behind; the version
        // list shows that.
        EXPECT_EQ(store.versionNumbers(QStringLiteral("kept")), std::vector<int64_t>{1});
        EXPECT_EQ(store.grants(QStringLiteral("kept")), before.grants);
        EXPECT_FALSE(store.isInstalled(QStringLiteral("fresh")));
        EXPECT_FALSE(store.grants(QStringLiteral("fresh")));
        // Looked at apart from isInstalled(), since a half-made folder might not count as an app
        // but would still lie in the store.
        EXPECT_FALSE(QFileInfo::exists(store.appsFolder() + QStringLiteral("/fresh")));
        EXPECT_EQ(store.events().read(QDateTime::currentDateTime()).size(), before.logged);
        // The same object, not an equal one: a refused install must not reload the running app.
        EXPECT_EQ(lib.app(QStringLiteral("kept")), before.app);
        EXPECT_EQ(lib.app(QStringLiteral("fresh")), nullptr);
    }

    // The pointer serves for comparison; the document and the record are copies, so later writes
    // to the store don't change them.
    struct {
        RunningApp* app = nullptr;
        QByteArray document;
        std::optional<GrantRecord> grants;
        size_t logged = 0;
    } before;
};

// An app with an inbox source and a synced state key (whose reserved inbox gets no token).
QByteArray inboxApp(const QString& id, const QStringList& inboxes, const QString& extra = {})
{
    // Each inbox gives a source and the permission that goes with it: "b" becomes the source "b"
    // reading inbox "b", and "inbox:b". With no inboxes both lists are empty and the document is
    // still complete.
    QStringList sources;
    QStringList permissions;
    for (const QString& inbox : inboxes) {
        sources.append(QStringLiteral(R"("%1": {"inbox": "%1"})").arg(inbox));
        permissions.append(QStringLiteral(R"("inbox:%1")").arg(inbox));
    }
    // The synced "count" is what makes the app need its reserved inbox. Both texts go in with one
    // arg() call, so a percent sign in the first can't be taken for the place of the second.
    QString members = QStringLiteral(R"("permissions": [%1], "sources": {%2},
        "state": {"count": {"type": "number", "default": 0, "sync": true}})")
                          .arg(permissions.join(u','), sources.join(u','));
    // The extra text is a bare member without a comma in front, as in "sync": "never".
    if (!extra.isEmpty())
        members += QStringLiteral(", ") + extra;
    return document(id, members);
}

TEST_F(LibraryInstallsTest, FirstInstallSavesTheApprovalMakesTokensRecordsAndStartsTheApp)
{
    Library& lib = open();
    lib.reload();
    const QByteArray bytes = inboxApp(QStringLiteral("notes"), {QStringLiteral("inbox")});
    // The three fields set next hold values that install() must not take over from its caller: it
    // works out the behaviour itself and decides on trust and sync from the earlier record, which
    // doesn't exist here.
    GrantRecord grant = approval(bytes);
    grant.behaviour = QStringLiteral("whatever the caller says");
    grant.trusted = QStringLiteral("a key nobody granted");
    grant.sync = true;

    const int64_t version =
        lib.installs().install(bytes, QStringLiteral("notes"), grant, QStringLiteral("agent"), false, {});

    EXPECT_EQ(version, 1);
    const std::optional<GrantRecord> saved = store.grants(QStringLiteral("notes"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->granted, QStringList{QStringLiteral("inbox:inbox")});
    // The fingerprint is that of the installed document, so a later change to the document can be
    // told from what was approved.
    EXPECT_EQ(saved->behaviour, AppDiff::fingerprint(json(QString::fromUtf8(bytes))));
    EXPECT_EQ(saved->trusted, std::nullopt) << "trust is only ever carried over";
    EXPECT_FALSE(saved->sync) << "a first install never starts with sync on";
    EXPECT_FALSE(saved->sandboxedRun);

    const QMap<QString, QString> tokens = store.inboxTokens();
    EXPECT_TRUE(tokens.contains(QStringLiteral("notes/inbox")));
    // section() from 1 on gives the part after the first slash, so "notes/inbox" becomes "inbox".
    // The reserved inbox must not be among the names.
    for (const QString& key : tokens.keys())
        EXPECT_FALSE(SyncedState::isInbox(key.section(u'/', 1))) << qPrintable(key);

    const std::vector<JSONValue> installed = events(QStringLiteral("app.installed"));
    ASSERT_EQ(installed.size(), 1u);
    EXPECT_EQ(installed[0]["data"], json(R"({"version": 1})"));
    EXPECT_EQ(installed[0]["via"], JSONValue(QStringLiteral("agent")));
    const std::vector<JSONValue> granted = events(QStringLiteral("permission.granted"));
    ASSERT_EQ(granted.size(), 1u);
    // On a first install all the granted permissions are new, so they are logged; an update logs
    // what it adds.
    EXPECT_EQ(granted[0]["data"], json(R"(["inbox:inbox"])"));

    RunningApp* app = lib.app(QStringLiteral("notes"));
    ASSERT_TRUE(app);
    EXPECT_TRUE(app->validation().ok);
    EXPECT_TRUE(app->isStarted());
    // Marked as new after a first install. An update doesn't do this, as the test for updates
    // checks.
    EXPECT_TRUE(lib.newApps().contains(QStringLiteral("notes")));
    EXPECT_FALSE(lib.disabled().contains(QStringLiteral("notes")));
    ASSERT_TRUE(lib.choices().workspaces().home());
    EXPECT_TRUE(lib.choices().workspaces().home()->hasTile(QStringLiteral("notes")));
    // The document has a synced key, but with sync off nothing is registered with the relay.
    EXPECT_TRUE(relay->asked.isEmpty()) << qPrintable(relay->asked.join(u' '));
    EXPECT_EQ(sharedSyncs, 1);
}

// Qt takes a plain function as its message handler, which can't capture the test's list, so the
// list is reached through this pointer. While it is null, messages are not collected.
QStringList* installLog = nullptr;

void captureInstallLog(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    // Messages of other categories are dropped and not passed on, so the handler should be in
    // place for no longer than the one install.
    if (installLog && qstrcmp(context.category, "merrowby.library") == 0)
        installLog->append(message);
}

// A token the store couldn't write leaves the inbox taking no posts: the log says which.
TEST_F(LibraryInstallsTest, AnInboxTokenTheStoreCouldntWriteIsLogged)
{
    Library& lib = open();
    lib.reload();
    // A folder in the token file's place can't be replaced, whoever runs the test.
    ASSERT_TRUE(QDir().mkpath(store.root + QStringLiteral("/inbox-tokens.json")));
    const QByteArray bytes = inboxApp(QStringLiteral("notes"), {QStringLiteral("inbox")});
    QStringList log;
    // Set before the handler goes in and cleared after it is out, so the handler never sees a
    // pointer to a list that is gone.
    installLog = &log;
    const QtMessageHandler previous = qInstallMessageHandler(captureInstallLog);
    const int64_t version =
        lib.installs().install(bytes, QStringLiteral("notes"), approval(bytes), QStringLiteral("agent"), false, {});
    qInstallMessageHandler(previous);
    installLog = nullptr;
    // The missing token doesn't fail the install: the app is saved as version 1 and the log is
    // where the problem shows.
    EXPECT_EQ(version, 1);
    EXPECT_TRUE(log.contains(QStringLiteral("Merrowby: notes: couldn't store the token of its inbox inbox")))
        << qPrintable(log.join(u'\n'));
}

TEST_F(LibraryInstallsTest, UpdateKeepsStatePlaceTrustAndTurnsTheAppOn)
{
    // An app on either side of "tally" makes its place visible: moved to the front or the end, it
    // would change the order.
    put(QStringLiteral("first"), document(QStringLiteral("first")));
    put(QStringLiteral("tally"),
        document(QStringLiteral("tally"), R"("state": {"n": {"type": "number", "default": 0}})"));
    put(QStringLiteral("last"), document(QStringLiteral("last")));
    GrantRecord earlier = *store.grants(QStringLiteral("tally"));
    // Written straight to the store, as if granted earlier. The approval handed to the update
    // below doesn't carry the key, so finding it afterwards means that install() took it from the
    // old record.
    earlier.trusted = QStringLiteral("trust-key");
    earlier.sandboxedRun = true;
    store.saveGrants(QStringLiteral("tally"), earlier);

    Library& lib = open();
    lib.reload();
    RunningApp* old = lib.app(QStringLiteral("tally"));
    ASSERT_TRUE(old);
    old->state().set(QStringLiteral("n"), JSONValue(7));
    // Writes the 7 out at once, so this test covers state that is on disk already. The next test
    // covers state that isn't.
    old->state().flush();
    lib.turn(*old, false);
    // Shows that the app is off in the saved setting first, so that the empty list after the
    // update means something.
    ASSERT_EQ(saved(QStringLiteral("turnedOffApps")).toStringList(), QStringList{QStringLiteral("tally")});
    const QStringList order = ids();

    const QByteArray next =
        document(QStringLiteral("tally"), R"("state": {"n": {"type": "number", "default": 0}}, "description": "v2")");
    const int64_t version =
        lib.installs().install(next, QStringLiteral("tally"), approval(next), QStringLiteral("agent"), false, {});

    EXPECT_EQ(version, 2);
    RunningApp* fresh = lib.app(QStringLiteral("tally"));
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh, old);
    EXPECT_EQ(ids(), order) << "the update keeps its place";
    EXPECT_EQ(fresh->state().values().value(QStringLiteral("n")), JSONValue(7));
    EXPECT_EQ(fresh->document()["description"], JSONValue(QStringLiteral("v2")));
    EXPECT_TRUE(fresh->isStarted());
    EXPECT_FALSE(lib.disabled().contains(QStringLiteral("tally")));
    EXPECT_EQ(saved(QStringLiteral("turnedOffApps")).toStringList(), QStringList())
        << "turning on by an install is saved too";
    // An id that was installed before isn't announced as new, even though its object is.
    EXPECT_FALSE(lib.newApps().contains(QStringLiteral("tally")));

    const std::optional<GrantRecord> record = store.grants(QStringLiteral("tally"));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->trusted, QStringLiteral("trust-key"));
    EXPECT_TRUE(record->sandboxedRun);
    const std::vector<JSONValue> updated = events(QStringLiteral("app.updated"));
    ASSERT_EQ(updated.size(), 1u);
    EXPECT_EQ(updated[0]["data"], json(R"({"version": 2})"));
    EXPECT_TRUE(events(QStringLiteral("app.installed")).empty());
    // The new version asks for nothing beyond what was approved, so there is no permission to
    // record.
    EXPECT_TRUE(events(QStringLiteral("permission.granted")).empty()) << "nothing new was granted";
}

// A change the old object made in the same turn, not yet written, reaches the new object and
// stays on disk; so does the reset of a key that no longer holds clipboard contents.
TEST_F(LibraryInstallsTest, AnUpdateCarriesStateTheOldObjectHadNotWrittenYet)
{
    const QString id = QStringLiteral("jot");
    const QByteArray clip = document(id, R"("permissions": ["clipboard.read"],
        "sources": {"clip": {"clipboard": ["text"]}},
        "state": {"n": {"type": "number", "default": 0}, "clip": {"type": "object"}})");
    put(id, clip);
    Library& lib = open();
    lib.reload();
    RunningApp* old = lib.app(id);
    ASSERT_TRUE(old);
    // No flush() follows these two changes on purpose: they exist in the old object alone when the
    // install begins.
    old->state().set(QStringLiteral("n"), JSONValue(7));
    old->state().set(QStringLiteral("clip"), JSONValue(QStringLiteral("secret")));

    // The new version no longer reads the clipboard. "secret" would fit the new text type, so a
    // check of the type alone would keep it; it has to give way to the default "nothing".
    const QByteArray next = document(id, R"("state": {"n": {"type": "number", "default": 0},
        "clip": {"type": "text", "default": "nothing"}})");
    lib.installs().install(next, id, approval(next), QStringLiteral("agent"), false, {});
    // Gives a late write of the old object the chance to happen. If it still came, it would put
    // "secret" back on disk, and the checks below would see it.
    settle();

    RunningApp* fresh = lib.app(id);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->state().values().value(QStringLiteral("n")), JSONValue(7));
    // A state that is missing altogether becomes an empty object here, so the checks fail with a
    // message and nothing empty is dereferenced.
    const JSONObject onDisk = store.state(id).value_or(JSONObject());
    EXPECT_EQ(onDisk.value(QStringLiteral("n")), JSONValue(7));
    EXPECT_EQ(onDisk.value(QStringLiteral("clip")), JSONValue(QStringLiteral("nothing")));
    EXPECT_EQ(fresh->state().values().value(QStringLiteral("clip")), JSONValue(QStringLiteral("nothing")));
}

TEST_F(LibraryInstallsTest, InstallingAScratchAppMarksItUsedNow)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    Library& lib = open();
    lib.reload();
    const QByteArray first = document(QStringLiteral("draft"));
    // The true marks the app as scratch, which is why its last use matters: the sweep archives
    // scratch apps by it.
    lib.installs().install(first, QStringLiteral("draft"), approval(first), QStringLiteral("agent"), true, {});
    ASSERT_TRUE(store.isScratch(QStringLiteral("draft")));
    ASSERT_TRUE(store.lastUsed(QStringLiteral("draft")));
    // The start time is cut to whole seconds, so a use noted within the same second still passes.
    EXPECT_GE(*store.lastUsed(QStringLiteral("draft")), double(now.toSecsSinceEpoch()));

    // An update of a scratch app unused for two days starts its idle time again.
    store.touch(QStringLiteral("draft"), now.addSecs(-2 * 86400));
    const QByteArray next = document(QStringLiteral("draft"), R"("description": "v2")");
    lib.installs().install(next, QStringLiteral("draft"), approval(next), QStringLiteral("agent"), true, {});
    // A missing time counts as 0, the start of the epoch, and fails the check.
    EXPECT_GE(store.lastUsed(QStringLiteral("draft")).value_or(0), double(now.toSecsSinceEpoch()));
}

TEST_F(LibraryInstallsTest, AnUpdateEndsOnlyTheRecordingsItsNewGrantsNoLongerAllow)
{
    const QString id = QStringLiteral("rec");
    const QByteArray both = document(id, R"("permissions": ["screen.record", "mic.record"])");
    put(id, both);
    Library& lib = open();
    lib.reload();
    // Lets the work of starting finish first, so that calls belonging to it don't land in the
    // lists after they are cleared.
    settle();
    ASSERT_TRUE(lib.app(id)->isStarted());
    screenStops.clear();
    micCancels.clear();

    // The same permissions again: the app's object is replaced, but a recording under way must go
    // on.
    lib.installs().install(both, id, approval(both), QStringLiteral("agent"), false, {});
    settle();
    EXPECT_TRUE(screenStops.isEmpty());
    EXPECT_TRUE(micCancels.isEmpty());

    // Without a "permissions" member neither recording is allowed any more, so both end, while the
    // app itself goes on running.
    const QByteArray none = document(id, R"("description": "no recording")");
    lib.installs().install(none, id, approval(none), QStringLiteral("agent"), false, {});
    settle();
    // The screen recording is stopped here, not cancelled as when an app is archived.
    EXPECT_EQ(screenStops, QStringList{QStringLiteral("rec:off")});
    EXPECT_EQ(micCancels, QStringList{id});
    EXPECT_TRUE(lib.app(id)->isStarted());
}

// What the relay is asked when an app whose sync is on (or off) is updated: stops first, then
// starts, each in ascending order, every inbox kept registered again.
TEST_F(LibraryInstallsTest, SyncFollowsTheNewDocumentsInboxesAcrossAnUpdate)
{
    // The name of the reserved inbox is asked for, not written out. It is the first one found for
    // a document without inboxes of its own, and is taken to be the same for other app ids.
    const QString counted = SyncedState::inboxes(json(QString::fromUtf8(inboxApp(QStringLiteral("s"), {})))).value(0);
    // value(0) gives an empty text for an empty list, and the expectations built from it would
    // then be wrong without a hint.
    ASSERT_FALSE(counted.isEmpty());
    // Puts the reserved inbox in its place among the others, whatever it is called.
    const auto sorted = [](QStringList list) {
        list.sort();
        return list;
    };
    struct Case {
        QString id;
        QStringList before;
        bool syncBefore;
        QString extra;
        QStringList after;
        bool syncAfter;
        QStringList stops;
        QStringList starts;
    };
    const QString a = QStringLiteral("a"), b = QStringLiteral("b"), c = QStringLiteral("c");
    // "never": the document rules sync out, so it goes off and both inboxes stop. "swap": from b,
    // c to a, b stops c alone and starts a, b and the reserved one, b for a second time. "off":
    // the inboxes change, but the relay hears nothing.
    const std::vector<Case> cases = {
        {QStringLiteral("never"), {b}, true, R"("sync": "never")", {b}, false, sorted({b, counted}), {}},
        {QStringLiteral("swap"), {b, c}, true, {}, {a, b}, true, {c}, sorted({a, b, counted})},
        {QStringLiteral("off"), {b, c}, false, {}, {a}, false, {}, {}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(qPrintable(row.id));
        put(row.id, inboxApp(row.id, row.before), row.syncBefore);
        Library& lib = open();
        lib.reload();
        // Loading an app with sync on may ask the relay too; what counts is what the update asks.
        relay->asked.clear();

        const QByteArray next = inboxApp(row.id, row.after, row.extra);
        lib.installs().install(next, row.id, approval(next), QStringLiteral("agent"), false, {});
        settle();

        // An update carries the earlier sync setting over, except where the new document forbids
        // it.
        EXPECT_EQ(store.grants(row.id)->sync, row.syncAfter);
        QStringList expected;
        for (const QString& inbox : row.stops)
            expected.append(QStringLiteral("stop:") + row.id + u'/' + inbox);
        for (const QString& inbox : row.starts)
            expected.append(QStringLiteral("start:") + row.id + u'/' + inbox);
        // Compared as one list, so a start that came before a stop would fail as well as a missing
        // one.
        EXPECT_EQ(relay->asked, expected) << qPrintable(relay->asked.join(u' '));
    }
}

TEST_F(LibraryInstallsTest, BytesThatAreNotAnObjectAreRefusedBeforeTheStoreIsTouched)
{
    Library& lib = openWithKeptApp();

    // Empty and broken text, but also valid JSON of the wrong kind: a list, a text and null. With
    // both ids that makes twelve attempts, and the state is checked once after all of them.
    for (const char* bytes : {"", "not json", "[1, 2]", "\"text\"", "null", "{\"app\": "}) {
        SCOPED_TRACE(bytes);
        for (const QString& id : {QStringLiteral("kept"), QStringLiteral("fresh")}) {
            try {
                lib.installs().install(QByteArray(bytes), id, approval(document(id)), QStringLiteral("agent"), false,
                                       {});
                ADD_FAILURE() << "installed";
            } catch (const InstallError& error) {
                // No version means that nothing was saved. An install that was saved but couldn't
                // be loaded carries its number instead.
                EXPECT_EQ(error.version, std::nullopt);
                EXPECT_TRUE(error.message.contains(QStringLiteral("'") + id + QStringLiteral("'")))
                    << qPrintable(error.message);
            }
        }
    }
    expectNothingChanged(lib);
}

TEST_F(LibraryInstallsTest, AStoreFailureChangesNothing)
{
    Library& lib = open();
    lib.reload();
    // An id with a path in it is refused by the store, so the error is a StoreError and not the
    // InstallError for a bad document.
    const QByteArray bytes = document(QStringLiteral("../up"));
    EXPECT_THROW(
        lib.installs().install(bytes, QStringLiteral("../up"), approval(bytes), QStringLiteral("agent"), false, {}),
        StoreError);
    // Neither an event nor a list entry may come before the store has accepted the app.
    EXPECT_TRUE(store.events().read(QDateTime::currentDateTime()).empty());
    EXPECT_TRUE(lib.apps().empty());
}

TEST_F(LibraryInstallsTest, AnApprovalRecordThatCantBeWrittenFailsTheInstallAndChangesNothing)
{
    Library& lib = openWithKeptApp();

    for (const QString& id : {QStringLiteral("kept"), QStringLiteral("fresh")}) {
        SCOPED_TRACE(qPrintable(id));
        const QByteArray next = document(id, QStringLiteral(R"("description": "the next one")"));
        GrantRecord grant = approval(next);
        // The name "notify" 200 times is 1200 characters before any quotes, which makes the record
        // far longer than the document.
        for (int i = 0; i < 200; ++i)
            grant.granted.append(QStringLiteral("notify"));
        // Kept outside the block, so the message outlives the full disk and the checks run once
        // writing works again.
        std::optional<QString> failure;
        {
            // A full disk: the small document still fits, the long approval record doesn't.
            const FullDisk full;
            // If the limit couldn't be set, the install would succeed and the test would blame the
            // wrong thing.
            ASSERT_TRUE(full.lowered());
            try {
                lib.installs().install(next, id, grant, QStringLiteral("agent"), false, {});
            } catch (const StoreError& error) {
                failure = error.message;
            }
        }
        // No message means that install() returned normally although the record was never written.
        ASSERT_TRUE(failure) << "reported as installed";
        EXPECT_TRUE(failure->startsWith(QStringLiteral("Couldn't write the approval record of '") + id + u'\''))
            << qPrintable(*failure);
    }
    // The document was written before the record failed, so this also shows that the new version
    // of "kept" and the folder of "fresh" were taken back.
    expectNothingChanged(lib);
}

TEST_F(LibraryInstallsTest, AVersionThatDoesNotLoadAfterTheWriteIsReported)
{
    const QString id = QStringLiteral("fragile");
    // Sync is on, and the update below trades inbox "b" for "c". That makes the relay be asked to
    // stop "b", which is the moment the test needs.
    put(id, inboxApp(id, {QStringLiteral("b")}), true);
    Library& lib = open();
    lib.reload();
    RunningApp* before = lib.app(id);
    ASSERT_TRUE(before);
    // Something outside the program spoils the new document while the install is under way.
    relay->onStop = [&] { spoil(id); };

    const QByteArray next = inboxApp(id, {QStringLiteral("c")});
    try {
        lib.installs().install(next, id, approval(next), QStringLiteral("agent"), false, {});
        ADD_FAILURE() << "reported as installed";
    } catch (const InstallError& error) {
        // The number tells the caller that version 2 is in the store, so this failure isn't one
        // where nothing happened.
        EXPECT_EQ(error.version, 2);
        EXPECT_TRUE(error.message.contains(QStringLiteral("Version 2 of 'fragile' was saved")))
            << qPrintable(error.message);
    }
    // The new object takes the old one's place once it has loaded; until then the running one must
    // not be stopped.
    EXPECT_EQ(lib.app(id), before) << "the old object keeps running";
    EXPECT_TRUE(before->isStarted());
    // Nothing is rolled back here, unlike when the record can't be written: the approval of the
    // new version and its event both stay.
    EXPECT_EQ(store.grants(id)->behaviour, AppDiff::fingerprint(json(QString::fromUtf8(next))));
    EXPECT_EQ(events(QStringLiteral("app.updated")).size(), 1u);
}

} // namespace
} // namespace merrowby
