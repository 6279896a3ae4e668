// A running app's synced state over a stand-in relay: local changes stamped, queued and sent
// (grouped, once per burst, only while the app is current and allowed to sync, retried after a
// failed run), and records from other devices gathered, applied when their stamp wins and
// handed to on_sync. The round trip through the real relay client is RelayTwoPrograms_test.

#include "core/grants/EventLog.h"
#include "core/store/SyncedState.h"
#include "tests/app/runtime/RuntimeFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

namespace merrowby {

using namespace RuntimeFixture;

namespace {

// Drives one loaded app against a relay and a kept-file transport that are plain lambdas, and
// checks what reaches them, what stays queued, what is logged and what the state holds. A local
// change goes from the state into the memory's queue with a stamp, and from there to the recorded
// sends. An arrival is fed in as an encoded record, and the document's on_sync action copies its
// arguments into state keys, where the tests read them. The lambdas look at the fixture's switches
// when they are called, so a test can change the relay's behaviour while a run is under way.
// open() has to come before anything that uses the app.
const char* notes = R"({"schema": "merrowby/v0", "app": "notes", "name": "Notes", "permissions": [],
    "state": {"a": {"type": "text", "sync": true}, "b": {"type": "number", "sync": true},
              "local": {"type": "text"}, "runs": {"type": "number", "default": 0},
              "heard": {"type": "list"}, "previous": {"type": "object"}, "from": {"type": "any"},
              "replay": {"type": "any"}, "photo": {"type": "object", "sync": true}},
    "on_sync": "synced",
    "cards": [{"id": "main", "layout": {"column": [{"text": "$a"}]}}],
    "actions": {"synced": {"steps": [{"increment": {"runs": 1}}, {"set": {"heard": "$args.keys"}},
                                     {"set": {"previous": "$args.previous"}}, {"set": {"from": "$args.from"}},
                                     {"set": {"replay": "$args.replay"}}]}}})";

// One call to the relay's send, with its arguments as they were passed; it is kept whether or not
// the send then succeeds.
struct Sent {
    QString app;
    QString inbox;
    JSONValue record;
};

// Owns the app and the switches that stand for the relay's condition. The hooks are set in the
// constructor, before open() loads the app, and capture this, so a test sets a member instead of
// replacing a hook.
class RunningSyncTest : public StoreFixture {
public:
    RunningSyncTest()
    {
        // Sync asks for the app by id. With gone set the answer is null although the object still
        // lives, which lets a test call publishState() on an app that is no longer the current
        // one.
        services.stateSync.app = [this](const QString& id) -> RunningApp* {
            return app && app->id() == id && !gone ? app.get() : nullptr;
        };
        services.stateSync.connected = [this] { return connected; };
        services.stateSync.sealed = [this] { return sealed; };
        services.stateSync.files = [this] {
            KeptSync::Transport transport;
            // The path is noted before the gate and the failure, so asked counts attempts,
            // including those that are still held.
            transport.get = [this](QString path) -> QCoro::Task<QByteArray> {
                asked.append(path);
                if (holdFiles) {
                    // The gate is copied into the coroutine before it waits, because a test resets
                    // the optional while this call is suspended; waiting on the member itself
                    // would leave the coroutine with a destroyed object.
                    const Wakeup gate = *holdFiles;
                    co_await gate;
                }
                // Downloads always fail here, with a reason of 300 characters, longer than the 200
                // that the log entry is expected to keep.
                throw std::runtime_error(std::string(300, 'e'));
            };
            transport.put = [this](QString path, QByteArray) -> QCoro::Task<void> {
                asked.append(path);
                co_return;
            };
            transport.remove = [this](QString path) -> QCoro::Task<void> {
                asked.append(path);
                co_return;
            };
            transport.post = [this](QString path, QByteArray) -> QCoro::Task<QByteArray> {
                asked.append(path);
                // An answer that reports nothing missing.
                co_return QByteArray("{\"missing\": []}");
            };
            return transport;
        };
        services.stateSync.send = [this](QString to, QString inbox, JSONValue record) -> QCoro::Task<int> {
            // Recorded before the hold and the failure, so sent counts tries rather than
            // deliveries: two keys that fail once and then succeed make four entries.
            sent.push_back({to, inbox, record});
            if (hold) {
                // Copied for the same reason as the file gate: the test clears hold before it
                // fires its own copy.
                const Wakeup gate = *hold;
                co_await gate;
            }
            // Read after the gate, so a send that was held fails or succeeds by the switch as it
            // stands when it is let go.
            if (failing)
                throw std::runtime_error("the relay said no");
            co_return 1;
        };
    }

    // Installs the document, then grants sync, then loads. The grants are dereferenced without a
    // check, so the install has to come first, and they are saved before the load so that the app
    // starts with them. An ASSERT here returns from open() only, not from the test that called it.
    void open(bool sync = true, const char* document = notes)
    {
        const JSONValue parsed = json(document);
        install(parsed);
        if (sync) {
            GrantRecord grants = *store.grants(QStringLiteral("notes"));
            grants.sync = true;
            store.saveGrants(QStringLiteral("notes"), grants);
        }
        app = load(QStringLiteral("notes"));
        ASSERT_TRUE(app);
        ASSERT_TRUE(app->validation().ok) << app->validation().json().encoded().toStdString();
    }

    // A memory that holds no queue yet reads as an empty queue.
    QStringList unsent() const { return app->sources().memory().unsent.value_or(QStringList()); }
    // Reads the log through the store, so the counts add up over a whole test; a test that checks
    // several cases has to allow for the entries of earlier ones.
    std::vector<JSONValue> logged(const QString& type) const
    {
        std::vector<JSONValue> found;
        for (const JSONValue& record : store.events().read(QDateTime::currentDateTimeUtc()))
            if (record["type"].stringValue() == type)
                found.push_back(record);
        return found;
    }
    JSONValue value(const QString& key) const { return app->state().values().value(key); }
    // Runs a publish to its end, so a test can check the queue and the sends right after it,
    // without waiting for the burst's own publish.
    void publish() { TestLoop::wait(app->sync().publishState(), 10000); }
    // Builds a record as another device would send it. The stamp decides the outcome: the tests
    // use 9e12 to win over a change made just now, 9.1e12 to win over that arrival, and 5 to lose.
    QByteArray body(const JSONValue& v, double at, const char* by = "dev_far777",
                    std::optional<QString> group = std::nullopt, int count = 0)
    {
        return SyncedState::body(v, {at, QString::fromLatin1(by)}, group, count).encoded();
    }
    // Starts the receive without waiting for it. An ungrouped record that wins is in the state
    // when this returns, while its on_sync run comes later and has to be waited for.
    void receive(const QString& key, const QByteArray& record, bool replay = false)
    {
        app->sync().receiveState(SyncedState::inbox(key), record, QStringLiteral("dev_far777"), replay);
    }

    std::unique_ptr<RunningApp> app;
    // Set while app still points to a live object.
    bool gone = false; // the library no longer holds this object
    bool connected = true;
    bool failing = false;
    // While set, each send stops after it is recorded, until the gate is fired.
    std::optional<Wakeup> hold;
    bool sealed = true;
    // The same gate for the transport's get.
    std::optional<Wakeup> holdFiles;
    QStringList asked; // the kept-file transport's paths, in order
    std::vector<Sent> sent;
};

TEST_F(RunningSyncTest, ABurstOfChangesIsSentOnceWithTheLastValueAndStamp)
{
    open();
    app->state().set("a", "one");
    app->state().set("a", "two");
    app->state().set("a", "three");
    app->state().set("local", "stays here");
    // The three writes leave a single queue entry, and the key without sync leaves none.
    EXPECT_EQ(unsent(), QStringList{"a"});
    // A send is recorded before its run has finished, so the end of the run is waited for too; the
    // queue is checked only after that.
    ASSERT_TRUE(spinUntil([&] { return !sent.empty() && !app->sync().isPublishing(); }));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].app, QStringLiteral("notes"));
    EXPECT_EQ(sent[0].inbox, SyncedState::inbox("a"));
    const SyncedState::Stamp stamp = app->sources().memory().synced->value("a");
    // A key sent alone carries no group and a count of 1.
    EXPECT_EQ(sent[0].record, SyncedState::body(JSONValue("three"), stamp, std::nullopt, 1));
    EXPECT_GT(stamp.at, 1); // joined once sync is allowed: a real clock's stamp
    EXPECT_TRUE(unsent().isEmpty());
    EXPECT_TRUE(app->sync().stampedValues().isEmpty());
    EXPECT_EQ(app->sources().memory().joined, true);
}

TEST_F(RunningSyncTest, AChangeIsStampedWithTheIdTheRelayGaveThisDeviceAtThatTime)
{
    // The id comes with signing in, after the app was loaded: each stamp takes the one held then.
    std::optional<QString> device;
    // Captures the variable by reference, so assigning it below changes what the next stamp is
    // given.
    services.stateSync.deviceID = [&] { return device; };
    open();
    app->state().set("a", "before signing in");
    EXPECT_EQ(app->sources().memory().synced->value("a").by, QString());
    device = QStringLiteral("dev_here111");
    app->state().set("a", "after");
    EXPECT_EQ(app->sources().memory().synced->value("a").by, QStringLiteral("dev_here111"));
    ASSERT_TRUE(spinUntil([&] { return !sent.empty() && !app->sync().isPublishing(); }));
    EXPECT_EQ(sent.back().record["by"], JSONValue("dev_here111"));

    // A value changed before any stamp (an earlier build) gets its first stamp at load, by this device.
    app.reset();
    // With the app gone, the store is given a value for b and a memory without stamps, so the
    // stamp found after the load can only come from the load.
    store.saveRuntime(QStringLiteral("notes"), SourceMemory());
    store.saveState(QStringLiteral("notes"), JSONObject{{QStringLiteral("b"), 7}});
    app = load(QStringLiteral("notes"));
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->sources().memory().synced && app->sources().memory().synced->contains("b"));
    EXPECT_EQ(app->sources().memory().synced->value("b").by, QStringLiteral("dev_here111"));
}

TEST_F(RunningSyncTest, KeysOfOneCycleShareAGroup)
{
    open();
    // Without a connection both keys are still queued when publish() runs; otherwise the burst's
    // own publish could send them at a time the test doesn't control.
    connected = false; // queued while away
    app->state().set("b", 2);
    app->state().set("a", "x");
    publish();
    // A publish while away sends nothing and keeps the queue, which the next one then sends whole.
    EXPECT_TRUE(sent.empty());
    connected = true;
    publish();
    ASSERT_EQ(sent.size(), 2u);
    // b was changed first, yet a is sent first.
    EXPECT_EQ(sent[0].inbox, SyncedState::inbox("a")); // ascending by key
    const std::optional<QString> group = sent[0].record["g"].stringValue();
    ASSERT_TRUE(group);
    for (const Sent& one : sent) {
        EXPECT_EQ(one.record["g"].stringValue(), group);
        // Each record carries the size of the group, here 2, which tells the receiver how many to
        // wait for.
        EXPECT_EQ(one.record["n"], JSONValue(2));
    }
    EXPECT_TRUE(unsent().isEmpty());
}

TEST_F(RunningSyncTest, AChangeWhileItsRecordIsOnTheWayIsSentByAnotherCycle)
{
    open();
    hold = Wakeup();
    app->state().set("a", "first");
    // The first record is now held at the gate: its run is under way, and the next change falls
    // into it.
    ASSERT_TRUE(spinUntil([&] { return sent.size() == 1; }));
    app->state().set("a", "second");
    // Calls during the run only ask for another cycle.
    app->sync().publishState();
    app->sync().publishState();
    const Wakeup gate = *hold;
    // Cleared before the gate is fired, so the second cycle's send finds no gate to wait at.
    hold.reset();
    gate.fire();
    // The change and the two calls during the run together lead to one further cycle, so two sends
    // in all.
    ASSERT_TRUE(spinUntil([&] { return sent.size() == 2 && !app->sync().isPublishing(); }));
    EXPECT_EQ(sent[1].record["v"], JSONValue("second"));
    EXPECT_FALSE(sent[1].record.member(QStringLiteral("g")));
    EXPECT_TRUE(unsent().isEmpty());
    QTest::qWait(600); // the burst's own publish finds nothing more
    EXPECT_EQ(sent.size(), 2u);
}

TEST_F(RunningSyncTest, FailedSendsStayQueuedAndARetryFollows)
{
    open();
    failing = true;
    app->state().set("a", "x");
    app->state().set("b", 1);
    // The burst's own publish: each key tried once in the run.
    ASSERT_TRUE(spinUntil([&] { return sent.size() == 2 && !app->sync().isPublishing(); }));
    QTest::qWait(200);
    // Nothing is tried again straight away within the same run; the keys wait for the backed-off
    // retry.
    EXPECT_EQ(sent.size(), 2u);
    EXPECT_EQ(unsent(), (QStringList{"a", "b"}));
    const std::vector<JSONValue> unsentLog = logged(QStringLiteral("state.unsent"));
    // One entry for each key that failed.
    ASSERT_EQ(unsentLog.size(), 2u);
    EXPECT_EQ(unsentLog[0]["data"]["reason"], JSONValue("the relay said no"));
    EXPECT_EQ(app->sync().retryMilliseconds(), RunningSync::firstRetryMilliseconds);
    failing = false;
    // The backed-off retry sends them without another change or call.
    ASSERT_TRUE(spinUntil([&] { return unsent().isEmpty(); }, 30000));
    // Two failed tries and two that went through. The delay then returns to 0, so a later failure
    // starts again from the first delay.
    EXPECT_EQ(sent.size(), 4u);
    EXPECT_EQ(app->sync().retryMilliseconds(), 0);
}

TEST_F(RunningSyncTest, ARecordPastTheLargestBodyIsDropped)
{
    open();
    // With extra 0 the record fits exactly; with extra 1 it is one byte too long.
    for (const int extra : {0, 1}) {
        SCOPED_TRACE(extra);
        sent.clear();
        // Keeps the short first value from being sent; it is written only to obtain a stamp to
        // measure with.
        connected = false;
        app->state().set("a", extra ? "one" : "two");
        const SyncedState::Stamp stamp = app->sources().memory().synced->value("a");
        // The size of the encoded record around an empty text, quotes included, so each x added
        // makes it one byte longer.
        const qsizetype bare = SyncedState::body(JSONValue(""), stamp, std::nullopt, 1).encoded().size();
        // The encoded record comes to maxBody - headroom + extra bytes. Since the headroom counts
        // towards the limit, extra 0 lands exactly on maxBody and extra 1 on maxBody + 1.
        const QString text(int(SyncedState::maxBody - RunningSync::headroom - bare + extra), u'x');
        app->state().set("a", text);
        // The new stamp may have one more digit; keep the length exact against it.
        const SyncedState::Stamp final = app->sources().memory().synced->value("a");
        ASSERT_EQ(SyncedState::body(JSONValue(""), final, std::nullopt, 1).encoded().size(), bare);
        connected = true;
        publish();
        if (extra == 0) {
            EXPECT_EQ(sent.size(), 1u);
        } else {
            EXPECT_TRUE(sent.empty());
            const std::vector<JSONValue> big = logged(QStringLiteral("state.too_big"));
            ASSERT_EQ(big.size(), 1u);
            // The logged size includes the headroom, hence maxBody + 1 and not the length of the
            // record alone.
            EXPECT_EQ(big[0]["data"]["size"], JSONValue(double(SyncedState::maxBody + 1)));
            EXPECT_EQ(value("a"), JSONValue(text)); // the state keeps it
        }
        // The queue is empty in both cases: a record that is too big leaves it as a sent one does,
        // and so isn't tried again at each run.
        EXPECT_TRUE(unsent().isEmpty());
    }
}

TEST_F(RunningSyncTest, NothingGoesOutUnlessTheAppIsCurrentAndMaySync)
{
    const struct {
        const char* name;
        bool sync;
        std::function<void(RunningSyncTest&)> setUp;
    } cases[] = {
        {"sync is off for the app", false, [](RunningSyncTest&) {}},
        {"the relay isn't connected", true, [](RunningSyncTest& test) { test.connected = false; }},
        {"the library no longer holds the app", true, [](RunningSyncTest& test) { test.gone = true; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app.reset();
        gone = false;
        connected = true;
        sent.clear();
        open(c.sync);
        // Applied after open(), so the app loads under normal conditions and only the publish
        // meets the obstacle.
        c.setUp(*this);
        app->state().set("a", "x");
        publish();
        EXPECT_TRUE(sent.empty());
        EXPECT_EQ(unsent(), QStringList{"a"}); // waits for a later run
        // A run that may not send is no failed send, so it leaves no entry in the log.
        EXPECT_TRUE(logged(QStringLiteral("state.unsent")).empty());
    }
    // A queued key without a stamp leaves the queue without a record or an event.
    app.reset();
    gone = false;
    open();
    // Puts the memory into a state that a change doesn't produce, since a change queues the key
    // and stamps it together.
    app->sources().memory().unsent = QStringList{"a"};
    app->sources().memory().synced.reset();
    publish();
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(unsent().isEmpty());
}

TEST_F(RunningSyncTest, ARecordThatWinsIsAppliedAndHandedToOnSync)
{
    open();
    app->state().set("a", "mine");
    // Holds the local change in the queue, so that the arrival meets it there instead of after it
    // was sent.
    connected = false;
    receive("a", body(JSONValue("theirs"), 9e12));
    ASSERT_TRUE(spinUntil([&] { return value("runs") == JSONValue(1); }))
        << value("a").encoded().toStdString() << " " << app->actions().errors().value("synced").toStdString();
    EXPECT_EQ(value("a"), JSONValue("theirs"));
    // The arrival overrides the queued local change, which is never sent, nor is the arrival.
    EXPECT_TRUE(unsent().isEmpty());
    EXPECT_FALSE(app->sync().stampedValues().contains("a"));
    EXPECT_EQ(value("heard"), json(R"(["a"])"));
    // on_sync is given the value that the arrival replaced, which by then is gone from the state.
    EXPECT_EQ(value("previous"), json(R"({"a": "mine"})"));
    EXPECT_EQ(value("from"), JSONValue("dev_far777"));
    EXPECT_EQ(value("replay"), JSONValue(false));

    // An older stamp changes nothing and runs nothing.
    receive("a", body(JSONValue("stale"), 5));
    QTest::qWait(500);
    EXPECT_EQ(value("a"), JSONValue("theirs"));
    EXPECT_EQ(value("runs"), JSONValue(1));
    // Connected again, a publish would send anything still queued; that nothing goes out shows
    // that neither the overridden change nor the arrival was waiting.
    connected = true;
    publish();
    EXPECT_TRUE(sent.empty());
}

TEST_F(RunningSyncTest, RecordsThatDontFitAreDropped)
{
    open();
    const struct {
        const char* name;
        QString inbox;
        QByteArray record;
    } cases[] = {
        {"an inbox of no synced key", SyncedState::inbox("local"), body(JSONValue("x"), 9e12)},
        {"a body that isn't a record", SyncedState::inbox("a"), QByteArray("{\"v\": 1}")},
        {"a value of the wrong type", SyncedState::inbox("b"), body(JSONValue("text"), 9e12)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Called directly because the inbox names here don't all belong to a synced key, and
        // waited for so that the log entry exists before it is counted.
        TestLoop::wait(app->sync().receiveState(c.inbox, c.record, std::nullopt, false), 5000);
    }
    EXPECT_EQ(logged(QStringLiteral("state.dropped")).size(), 3u);
    EXPECT_EQ(value("b"), JSONValue(0)); // its default still
    // A dropped record starts no on_sync run.
    EXPECT_EQ(value("runs"), JSONValue(0));
}

TEST_F(RunningSyncTest, AGroupWaitsForItsMembersAndOnSyncRunsOnceForCloseArrivals)
{
    open();
    connected = false;
    // Two of a group of three: held, then applied together when the wait ends.
    receive("a", body(JSONValue("ga"), 9e12, "dev_far777", QStringLiteral("77"), 3));
    // The count of 3 makes the group wait for a third record, which doesn't come.
    receive("b", body(JSONValue(7), 9e12, "dev_far777", QStringLiteral("77"), 3));
    EXPECT_EQ(value("a"), JSONValue("")); // its default still
    // The gather has a time at which it stops waiting; once the group has been applied there is
    // none.
    ASSERT_TRUE(app->sync().gather().nextDue());
    ASSERT_TRUE(spinUntil([&] { return value("runs") == JSONValue(1); }, 30000));
    EXPECT_EQ(value("a"), JSONValue("ga"));
    EXPECT_EQ(value("b"), JSONValue(7));
    EXPECT_EQ(value("heard"), json(R"(["a", "b"])"));
    EXPECT_FALSE(app->sync().gather().nextDue());

    // Two ungrouped records close together: each applied at once, one on_sync run for both;
    // replays only when every change was one.
    receive("a", body(JSONValue("next"), 9.1e12), true);
    // The stamp 9.1e12 is above the group's 9e12, so both records win over the values just
    // applied.
    receive("b", body(JSONValue(8), 9.1e12), true);
    EXPECT_EQ(value("a"), JSONValue("next"));
    EXPECT_EQ(value("b"), JSONValue(8));
    // One more run for two records, so runs goes from 1 to 2 and not to 3.
    ASSERT_TRUE(spinUntil([&] { return value("runs") == JSONValue(2); }));
    EXPECT_EQ(value("heard"), json(R"(["a", "b"])"));
    EXPECT_EQ(value("replay"), JSONValue(true));
    QTest::qWait(800);
    EXPECT_EQ(value("runs"), JSONValue(2));
}

TEST_F(RunningSyncTest, OnSyncWaitsForARunOfItsActionThatIsUnderWay)
{
    // The action refreshes the feed before it counts, and the refresh stops at the fixture's gate,
    // so a run can be kept under way for as long as the test needs.
    open(true, R"({"schema": "merrowby/v0", "app": "notes", "name": "Notes", "permissions": ["net:example.com"],
        "state": {"a": {"type": "text", "sync": true}, "runs": {"type": "number", "default": 0}},
        "sources": {"feed": {"every": 3600, "fetch": "https://example.com"}},
        "on_sync": "synced",
        "cards": [{"id": "main", "layout": {"column": [{"text": "$a"}]}}],
        "actions": {"synced": {"steps": [{"refresh": "feed"}, {"increment": {"runs": 1}}]}}})");
    ASSERT_TRUE(sources);
    // Starts the action the way a card would, apart from sync, so the run that on_sync has to wait
    // for isn't one of its own.
    RunningActions::Request button;
    button.action = QStringLiteral("synced");
    app->actions().runRequest(button);
    ASSERT_TRUE(spinUntil([&] { return app->actions().running().contains("synced"); }));
    receive("a", body(JSONValue("x"), 9e12));
    QTest::qWait(1000);
    // A second run would begin with its own refresh and make this 2.
    EXPECT_EQ(sources->asked.size(), 1u); // on_sync hasn't started beside it
    sources->gate.fire();
    // One count from the run started above and one from the on_sync run that waited for it.
    ASSERT_TRUE(spinUntil([&] { return value("runs") == JSONValue(2); }));
    QTest::qWait(600);
    EXPECT_EQ(value("runs"), JSONValue(2));
}

// A kept-file reference as a value holds it; `path` may be bent to escape the folder.
JSONValue keptRef(const char* path = "files/f_abcdefghijklmnopqrst.jpg")
{
    // Each call makes a new key, so two references share the id and differ in the key.
    return JSONValue(JSONObject{{"id", "f_abcdefghijklmnopqrst"}, {"path", path}, {"key", KeptSync::newKey()}});
}

TEST_F(RunningSyncTest, AnArrivalPointingToKeptFilesStartsAFullPassWhoseFailureIsLoggedOnce)
{
    open();
    connected = true;
    receive("photo", body(keptRef(), 9e12));
    ASSERT_TRUE(spinUntil([&] { return !logged(QStringLiteral("files.unsynced")).empty(); }));
    ASSERT_TRUE(spinUntil([&] { return !app->sync().isSyncingFiles(); }));
    // The failed read ends the work on that file: no other path is asked for.
    EXPECT_EQ(asked, QStringList{"devices/kept/f_abcdefghijklmnopqrst"}); // the download's status read
    const std::vector<JSONValue> failed = logged(QStringLiteral("files.unsynced"));
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0]["data"]["failed"], JSONValue(1));
    // The 300 characters of the error are cut to 200 for the log.
    EXPECT_EQ(failed[0]["data"]["reason"].stringValue()->size(), 200);
    // Nothing was moved, so the version stays where it was.
    EXPECT_EQ(app->sync().filesVersion(), 0);

    // A reference whose path leaves the app's folder names no kept file: no pass, nothing read.
    asked.clear();
    // Needs the higher stamp to win; with 9e12 again the valid reference could stay in place and
    // the test would check the wrong value. From the app's folder, files/.. leads back to it and
    // the second .. leaves it.
    receive("photo", body(keptRef("files/../../f_abcdefghijklmnopqrst.jpg"), 9.1e12));
    QTest::qWait(500);
    // The value is stored just as it came; only the file handling passes over it.
    EXPECT_EQ(value("photo")["path"], JSONValue("files/../../f_abcdefghijklmnopqrst.jpg"));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(QDir(store.root).filePath("f_abcdefghijklmnopqrst.jpg")));
}

TEST_F(RunningSyncTest, CallsDuringAFullPassBuyExactlyOneMore)
{
    open();
    app->state().set("photo", keptRef(), false);
    holdFiles = Wakeup();
    app->sync().syncKeptFiles();
    // The first pass is now held in its download, so the calls below fall into a running pass.
    ASSERT_TRUE(spinUntil([&] { return asked.size() == 1; }));
    for (int call = 0; call < 3; ++call)
        app->sync().syncKeptFiles();
    const Wakeup gate = *holdFiles;
    // Cleared first, so the second pass runs straight through to its failure.
    holdFiles.reset();
    gate.fire();
    ASSERT_TRUE(spinUntil([&] { return !app->sync().isSyncingFiles(); }));
    // One read by the held pass and one by the pass that follows; the three calls are merged into
    // that one.
    EXPECT_EQ(asked.size(), 2);
    // Each pass logs its own failure once.
    EXPECT_EQ(logged(QStringLiteral("files.unsynced")).size(), 2u);
}

TEST_F(RunningSyncTest, KeptFilesMoveOnlyOverASealedConnectedRelay)
{
    const struct {
        const char* name;
        bool connected;
        bool sealed;
        bool sync;
    } cases[] = {
        {"sends aren't sealed", true, false, true},
        {"the relay isn't connected", false, true, true},
        {"sync is off", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app.reset();
        asked.clear();
        connected = c.connected;
        sealed = c.sealed;
        open(c.sync);
        app->state().set("photo", keptRef(), false);
        TestLoop::wait(app->sync().syncKeptFiles(), 5000);
        // The upload after a run is checked beside the full pass, since each of them could reach
        // the transport by itself.
        TestLoop::wait(app->sync().uploadKeptFiles({keptRef()}), 5000);
        EXPECT_TRUE(asked.isEmpty());
    }
    // Values without kept files make no pass at all, even where files could move.
    app.reset();
    connected = true;
    sealed = true;
    open();
    // Every condition for moving files is met here, so the values alone decide that nothing is
    // asked.
    TestLoop::wait(app->sync().uploadKeptFiles({JSONValue("plain"), JSONValue(3)}), 5000);
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(RunningSyncTest, APassIsReportedByWhatItMoved)
{
    open();
    const struct {
        const char* name;
        KeptSync::Pass pass;
        // The version adds up over the cases, as they share one app: restored files raise it to 1,
        // an upload with deletions leaves it at 1, and downloads raise it to 2. It moves when
        // files appear on this device, not when they leave it.
        int version;
        const char* synced; // the data of "files.synced", or none
    } cases[] = {
        {"nothing moved", {}, 0, nullptr},
        {"only restored", {0, 0, 2, 0, {}}, 1, nullptr},
        {"uploaded and deleted", {1, 0, 0, 3, {}}, 1, R"({"deleted":3,"downloaded":0,"uploaded":1})"},
        {"downloaded", {0, 2, 0, 0, {}}, 2, R"({"deleted":0,"downloaded":2,"uploaded":0})"},
    };
    size_t syncedSoFar = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app->sync().notePass(c.pass);
        EXPECT_EQ(app->sync().filesVersion(), c.version);
        const std::vector<JSONValue> synced = logged(QStringLiteral("files.synced"));
        // The log keeps the entries of earlier cases, so the check is for one more or none. A pass
        // that only restored files raises the version but logs nothing.
        ASSERT_EQ(synced.size(), syncedSoFar + (c.synced ? 1 : 0));
        if (c.synced) {
            EXPECT_EQ(synced.back()["data"].encoded(), QByteArray(c.synced));
        }
        syncedSoFar = synced.size();
    }
    EXPECT_TRUE(logged(QStringLiteral("files.unsynced")).empty());
}

} // namespace
} // namespace merrowby
