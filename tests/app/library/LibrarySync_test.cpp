// Turning Sync to My Devices on and off for one app: the questions, the relay registrations and
// the rollback of a refused one, the approval's flag, the activity log, and one call per app at
// a time. And the relay work the library's other operations share: the sync flag saved into an
// app's approval (and handed to its live object), catch-ups coalesced while one runs, nothing
// asked of a relay that isn't connected, registrations in order, and publishing that waits for
// the next turn of the event loop.

#include "app/library/LibrarySync.h"
#include "core/messaging/DeviceSyncRules.h"
#include "tests/app/library/LibraryOpsFixture.h"

#include <QFile>

namespace merrowby {
namespace {

using namespace LibraryOps;

// An app with inbox sources and, when `keys`, a synced state key.
QByteArray syncingApp(const QString& id, const QStringList& inboxes, bool keys = false, const QString& extra = {})
{
    QStringList sources;
    QStringList permissions;
    for (const QString& inbox : inboxes) {
        sources.append(QStringLiteral(R"("%1": {"inbox": "%1"})").arg(inbox));
        permissions.append(QStringLiteral(R"("inbox:%1")").arg(inbox));
    }
    QString members =
        QStringLiteral(R"("permissions": [%1], "sources": {%2})").arg(permissions.join(u','), sources.join(u','));
    if (keys)
        members += QStringLiteral(R"(, "state": {"count": {"type": "number", "default": 0, "sync": true}})");
    if (!extra.isEmpty())
        members += QStringLiteral(", ") + extra;
    return document(id, members);
}

class LibrarySyncTest : public Fixture {
protected:
    void SetUp() override
    {
        DeviceSyncRules::install();
        services.confirmSyncOn = [this](RunningApp& app, QStringList inboxes) -> QCoro::Task<bool> {
            asked << QStringLiteral("on:") + app.id() + u':' + inboxes.join(u',');
            if (holdQuestion) {
                Wakeup wakeup = questions.emplace_back();
                co_await wakeup;
            }
            co_return answer;
        };
        services.confirmSyncOff = [this](RunningApp& app) -> QCoro::Task<bool> {
            asked << QStringLiteral("off:") + app.id();
            co_return answer;
        };
        services.showSyncNotice = [this](QString text) { notices << text; };
    }
    void TearDown() override { DeviceSync::install(nullptr); }

    RunningApp& installed(const QString& id, const QByteArray& bytes, bool sync = false)
    {
        put(id, bytes, sync);
        Library& lib = library ? *library : open();
        lib.reload();
        return *lib.app(id);
    }
    void turn(RunningApp& app, bool on, bool confirmed = false, bool history = false)
    {
        TestLoop::wait(library->sync().setSync(app, on, confirmed, history), 10000);
        settle();
    }
    QByteArray grantsFile(const QString& id) const
    {
        QFile file(store.root + QStringLiteral("/apps/") + id + QStringLiteral("/grants.json"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
    }

    bool answer = true;
    bool holdQuestion = false;
    std::vector<Wakeup> questions;
    QStringList asked;
    QStringList notices;
};

TEST_F(LibrarySyncTest, ARefusedSecondInboxStopsTheFirstAndPutsTheFlagBack)
{
    RunningApp& app = installed("notes", syncingApp("notes", {"alpha", "beta"}));
    relay->refused = QStringList{QStringLiteral("beta")};
    // The rollback's order: the started inboxes stopped while the flag is still on, the flag
    // back before the failure is logged, the notice last.
    QStringList order;
    const auto flag = [this] { return store.grants("notes")->sync ? QStringLiteral("on") : QStringLiteral("off"); };
    relay->onStop = [&] { order << QStringLiteral("stop, flag ") + flag(); };
    relay->onLog = [&] { order << QStringLiteral("log, flag ") + flag() + u',' + QString::number(notices.size()); };
    turn(app, true);
    relay->onStop = nullptr;
    relay->onLog = nullptr;

    EXPECT_EQ(asked, QStringList{"on:notes:alpha,beta"});
    EXPECT_EQ(relay->asked, (QStringList{"start:notes/alpha", "start:notes/beta", "stop:notes/alpha",
                                         "failed:The relay refused beta"}));
    EXPECT_EQ(order, (QStringList{"stop, flag on", "log, flag off,0"}));
    EXPECT_FALSE(store.grants("notes")->sync);
    EXPECT_FALSE(library->app("notes")->approval().grants()->sync);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].startsWith("Couldn't turn on sync. ")) << qPrintable(notices[0]);
    EXPECT_TRUE(events("sync.on").empty());
    EXPECT_EQ(sharedSyncs, 0);
}

TEST_F(LibrarySyncTest, TurningOnRegistersLogsPublishesAndCatchesUpForSyncedKeys)
{
    struct Case {
        const char* name;
        QStringList inboxes;
        bool keys;
        bool history;
        QStringList relayAsked;
    };
    const Case cases[] = {
        // No inbox at all: nothing is registered, the state is published all the same.
        {"no inboxes, no keys", {}, false, false, {"publish:plain"}},
        {"history asked", {"in"}, false, true, {"start:plain/in+history", "publish:plain", "catchup"}},
        {"synced keys", {"in"}, true, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        library.reset();
        relay->asked.clear();
        asked.clear();
        // Without inboxes it offers sync by sending to another app on the other devices.
        const QString sends = R"("actions": {"go": {"steps": [{"send": {"in": 1}, "app": "other", "to": "all"}]}})";
        RunningApp& app = installed("plain", syncingApp("plain", c.inboxes, c.keys, c.inboxes.isEmpty() ? sends : ""));
        turn(app, true, false, c.history);
        EXPECT_TRUE(store.grants("plain")->sync);
        const std::vector<JSONValue> on = events("sync.on");
        ASSERT_FALSE(on.empty());
        const QStringList registered = DeviceSyncRules::registered(app.document());
        JSONArray data;
        for (const QString& inbox : registered)
            data.emplace_back(inbox);
        EXPECT_EQ(on.back()["data"], JSONValue(data));
        EXPECT_EQ(on.back()["via"], JSONValue("user"));
        if (c.keys) {
            // The state inbox registers too, and the catch-up follows.
            EXPECT_TRUE(relay->asked.contains("catchup"));
            EXPECT_TRUE(relay->asked.contains("start:plain/" + registered.last()));
        } else {
            // The catch-up and the publish both wait for a later turn, in no set order.
            QStringList asked = relay->asked;
            QStringList expected = c.relayAsked;
            asked.sort();
            expected.sort();
            EXPECT_EQ(asked, expected);
        }
        store.saveGrants("plain", approval(syncingApp("plain", c.inboxes, c.keys), false));
    }
}

TEST_F(LibrarySyncTest, TheQuestionsAndTheConnection)
{
    RunningApp& app = installed("notes", syncingApp("notes", {"in"}));
    const QByteArray before = grantsFile("notes");

    // Not connected: the notice, and nothing written.
    relay->connected = false;
    turn(app, true);
    EXPECT_EQ(notices, QStringList{LibrarySync::connectFirstText});
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(grantsFile("notes"), before);

    // A no changes nothing; confirmed asks nothing.
    relay->connected = true;
    answer = false;
    turn(app, true);
    EXPECT_EQ(asked, QStringList{"on:notes:in"});
    EXPECT_EQ(grantsFile("notes"), before);
    EXPECT_TRUE(relay->asked.isEmpty());
    turn(app, true, true);
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(store.grants("notes")->sync);

    // Turning off always asks, even confirmed; then stops and logs.
    turn(app, false, true);
    EXPECT_EQ(asked.last(), "off:notes");
    EXPECT_TRUE(store.grants("notes")->sync);
    answer = true;
    relay->asked.clear();
    turn(app, false, true);
    EXPECT_EQ(relay->asked, QStringList{"stop:notes/in"});
    EXPECT_FALSE(store.grants("notes")->sync);
    ASSERT_EQ(events("sync.off").size(), 1u);
    EXPECT_EQ(events("sync.off")[0]["data"], json(R"(["in"])"));
    // Turning off doesn't need the connection.
    relay->connected = false;
    relay->asked.clear();
    turn(app, false);
    EXPECT_EQ(relay->asked, QStringList{"stop:notes/in"});
}

TEST_F(LibrarySyncTest, AnAppThatCantSyncIsLeftAloneAndOneCallRunsAtATime)
{
    RunningApp& never = installed("never", syncingApp("never", {"in"}, false, R"("sync": "never")"));
    turn(never, true);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_FALSE(store.grants("never")->sync);

    RunningApp& notes = installed("notes", syncingApp("notes", {"in"}));
    holdQuestion = true;
    QCoro::Task<void> first = library->sync().setSync(notes, true);
    ASSERT_EQ(asked.size(), 1);
    // A second call while the first waits on its question does nothing.
    TestLoop::wait(library->sync().setSync(notes, true), 5000);
    TestLoop::wait(library->sync().setSync(notes, false), 5000);
    EXPECT_EQ(asked.size(), 1);
    questions.at(0).fire();
    TestLoop::wait(std::move(first), 5000);
    EXPECT_EQ(relay->asked.first(), "start:notes/in");
    EXPECT_TRUE(store.grants("notes")->sync);
    // Once it is over, the next call runs.
    holdQuestion = false;
    turn(notes, false);
    EXPECT_FALSE(store.grants("notes")->sync);
}

// The shared relay steps, over the plain fixture.
class LibrarySyncSharedTest : public Fixture {};

TEST_F(LibrarySyncSharedTest, SaveSyncWritesTheApprovalAndTheLiveObjectsGrants)
{
    put(QStringLiteral("synced"), document(QStringLiteral("synced")));
    store.install(QStringLiteral("unapproved"), document(QStringLiteral("unapproved")), {}, false);
    Library& lib = open();
    lib.reload();

    lib.sync().saveSync(QStringLiteral("synced"), true);
    EXPECT_TRUE(store.grants(QStringLiteral("synced"))->sync);
    EXPECT_EQ(lib.app(QStringLiteral("synced"))->approval().grants(), store.grants(QStringLiteral("synced")));

    lib.sync().saveSync(QStringLiteral("unapproved"), true);
    EXPECT_FALSE(store.grants(QStringLiteral("unapproved")));
    EXPECT_FALSE(QFile::exists(store.root + QStringLiteral("/apps/unapproved/grants.json")));
}

TEST_F(LibrarySyncSharedTest, CatchUpsAskedWhileOneRunsMakeExactlyOneMore)
{
    Library& lib = open();
    relay->holdCatchUps = true;
    lib.sync().catchUpRelay();
    ASSERT_EQ(relay->asked, QStringList{QStringLiteral("catchup")});
    EXPECT_TRUE(relay->catchingUp);
    for (int i = 0; i < 3; ++i)
        lib.sync().catchUpRelay();
    EXPECT_EQ(relay->asked.size(), 1);
    EXPECT_TRUE(relay->catchUpAgain);

    relay->gates.at(0).fire();
    ASSERT_TRUE(spinUntil([&] { return relay->asked.size() == 2; }));
    relay->gates.at(1).fire();
    ASSERT_TRUE(spinUntil([&] { return !relay->catchingUp; }));
    settle();
    EXPECT_EQ(relay->asked.size(), 2);
    EXPECT_FALSE(relay->catchUpAgain);

    relay->connected = false;
    relay->asked.clear();
    lib.sync().catchUpRelay();
    EXPECT_TRUE(relay->asked.isEmpty());
    EXPECT_FALSE(relay->catchingUp);
    EXPECT_FALSE(relay->catchUpAgain);
}

TEST_F(LibrarySyncSharedTest, PublishingRunsOnTheNextTurn)
{
    put(QStringLiteral("pub"), document(QStringLiteral("pub")));
    Library& lib = open();
    lib.reload();
    settle();
    relay->asked.clear();

    lib.sync().publishInBackground(*lib.app(QStringLiteral("pub")));
    EXPECT_TRUE(relay->asked.isEmpty());
    settle();
    EXPECT_EQ(relay->asked, QStringList{QStringLiteral("publish:pub")});
}

TEST_F(LibrarySyncSharedTest, InboxRegistrationsStopFirstAndARefusedStartDoesNotEndTheRest)
{
    Library& lib = open();
    relay->refused = {QStringLiteral("a")};
    lib.sync().updateInboxSync(QStringLiteral("app"), {QStringLiteral("b"), QStringLiteral("a")},
                               {QStringLiteral("d"), QStringLiteral("c")});
    ASSERT_TRUE(spinUntil([&] { return relay->asked.size() == 4; }));
    EXPECT_EQ(relay->asked, (QStringList{QStringLiteral("stop:app/c"), QStringLiteral("stop:app/d"),
                                         QStringLiteral("start:app/a"), QStringLiteral("start:app/b")}));
}

} // namespace
} // namespace merrowby
