/*
 * Drives a SourceLoop through scripted runs and checks what it writes, logs, watches and waits
 * for. The loop owns a FakeHost, which passes its calls on to a FakeApp; the tests steer the loop
 * through that FakeApp's fields and read the results from them. A run is counted as it enters the
 * host, before it may be held, so waiting on `runs` waits for a run to begin, not to end. Notices
 * come from observer lists the tests fire by hand. Checks that nothing more happens spin the event
 * loop a little longer first, since a surplus run would show only then.
 */
#include "app/runtime/SourceLoop.h"
#include "core/async/BootClock.h"
#include "core/base/Error.h"
#include "core/network/FetchOutcome.h"
#include "core/system/ClipboardPrivacy.h"
#include "tests/app/server/TestHTTP.h"
#include "tests/core/TestJson.h"
#include "tests/core/async/TestLoop.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string_view>

namespace merrowby {
namespace {

using TestHTTP::spinFor;
using TestHTTP::spinUntil;
using TestJson::json;

// A running app as the loop sees it, with a source runner that answers from a script.
struct FakeApp {
    JSONValue document;
    JSONObject state;
    JSONObject meta;
    // The loop keeps entity tags, watched values and the time of the last alarm check here by
    // reference. Copying it into another FakeApp stands for a relaunch of the program.
    SourceMemory memory;
    QSet<QString> running;
    std::vector<RunningActions::Request> actions;
    QStringList statuses; // "<key>:<status>" in order
    int stateWrites = 0;
    int memorySaves = 0;
    JSONObject watchedOnDisk;                // what the last write at once held
    std::vector<JSONObject> watchedAtAction; // that, as each action ran
    int signInChecks = 0;
    QSet<QString> chosenFolders;     // folder settings with a folder picked
    QHash<QString, QString> folders; // the folders picked, by setting
    QStringList stateKeys;           // each key written, in order
    QStringList cameAgain;           // each key written as a value the next run brings again
    QTemporaryDir events;
    // Per source, what its runs give: a value, or a failure text; absent: wait forever.
    std::function<std::optional<Fetch::Outcome>(QString key)> answer;
    // Both holds are asked again on each poll, so a test lets a run go by changing what its lambda
    // captured.
    std::function<bool()> hold = [] { return false; };                // a run waits while this holds
    std::function<bool(int run)> holdRun = [](int) { return false; }; // ...and the n-th run while this does
    ErrorCode failureCode = ErrorCode::None;                          // the code of a failed run
    std::vector<ErrorCode> errorCodes;                                // of each "error" status, in order
    // Raised when a run starts, so the count also numbers the runs for `holdRun`.
    int runs = 0;
};

class FakeHost : public SourceHost {
public:
    // Keeps a reference, so the FakeApp must outlive the host and any run still suspended in it.
    explicit FakeHost(FakeApp& app) : a(app) {}
    QString appID() const override { return "demo"; }
    const JSONValue& document() const override { return a.document; }
    std::vector<std::pair<QString, JSONValue>> sources() const override
    {
        // A document without a "sources" object gives an empty list. The sort fixes the order by
        // key, whatever order the object keeps its members in.
        std::vector<std::pair<QString, JSONValue>> out;
        if (const JSONObject* sources = a.document["sources"].objectValue()) {
            for (const auto& member : *sources)
                out.emplace_back(member.key, member.value);
            std::sort(out.begin(), out.end(), [](auto& x, auto& y) { return x.first < y.first; });
        }
        return out;
    }
    Scope scope() const override
    {
        // Built anew on each call from the current state, with a fixed locale and time zone. The
        // time is the real clock, not the `now` a test may set on the loop.
        return Scope(a.state, QLocale::c(), QTimeZone::utc(), QDateTime::currentDateTimeUtc());
    }
    const JSONObject& state() const override { return a.state; }
    SourceMemory& memory() override { return a.memory; }
    void saveMemory() override { ++a.memorySaves; }
    // Copies the watched values as they stand at this moment. `runAction` records that copy, which
    // lets a test prove the write came before the action; `saveMemory` only counts and leaves the
    // copy alone.
    void saveMemoryNow() override { a.watchedOnDisk = a.memory.watched; }
    void setState(const QString& key, JSONValue value, bool comesAgain) override
    {
        // Every call is counted, even one that stores an equal value, so an unchanged count shows
        // that the loop itself held the write back.
        ++a.stateWrites;
        a.stateKeys << key;
        if (comesAgain)
            a.cameAgain << key;
        a.state.insert(key, std::move(value));
    }
    JSONValue sourceStatus(const QString& key) const override { return a.meta.value(key); }
    void noteSource(const QString& key, const QString& status, const std::optional<Failed>& error) override
    {
        a.statuses << key + ":" + status;
        if (error)
            a.errorCodes.push_back(error->code);
        // Replaces the whole entry, so a field such as "updated" is lost here. An entry that has
        // it again after a run must have come back through `restoreSource`.
        a.meta.insert(key, JSONValue{{"status", status}, {"error", error ? JSONValue(error->message) : JSONValue()}});
    }
    void restoreSource(const QString& key, const JSONValue& entry) override { a.meta.insert(key, entry); }
    bool isRunning(const QString& action) const override { return a.running.contains(action); }
    void recheckSignIns() override { ++a.signInChecks; }
    bool hasChosenFolder(const QString& key) const override { return a.chosenFolders.contains(key); }
    QHash<QString, QString> folders() const override { return a.folders; }
    EventLog eventLog() const override { return EventLog(a.events.path()); }
    QCoro::Task<Sources::Inputs> inputs(QString, JSONValue, Origin origin) override
    {
        // The origin travels inside the grant subject; `run` gets no key of its own and reads it
        // from there.
        co_return Sources::Inputs(scope(), GrantSubject("demo", {}, {}, std::nullopt, origin));
    }
    QCoro::Task<Fetch::Outcome> run(JSONValue, Sources::Inputs inputs) override
    {
        // On resuming from the sleep below, the host may be gone and `this` with it. From here on
        // the coroutine uses just this reference and its own locals.
        FakeApp& app = a; // the app outlives the loop and its host
        // Taken before any wait, so a run keeps its number while later ones start: with run 1
        // held, the next is 2.
        const int run = ++app.runs;
        const QString key = inputs.app.via ? inputs.app.via->name().toString() : QString();
        // Polls every 10 ms with a token of its own, so a stop of the loop doesn't end the hold. A
        // stopped run therefore still finishes later, which is what the tests of dropped results
        // need.
        while (app.hold() || app.holdRun(run))
            co_await BootClock::sleep(0.01, CancelToken());
        std::optional<Fetch::Outcome> outcome = app.answer(key);
        // An empty answer turns into a thrown failure with one fixed text and the code set at that
        // moment. Tests compare against this text.
        if (!outcome)
            throw Fetch::Failure(QStringLiteral("Couldn't reach the server"), app.failureCode);
        co_return *outcome;
    }
    QCoro::Task<RunningActions::Outcome> runAction(RunningActions::Request request) override
    {
        // The request and the snapshot are added together, so the same index in both lists belongs
        // to the same action.
        a.actions.push_back(request);
        a.watchedAtAction.push_back(a.watchedOnDisk);
        co_return RunningActions::Outcome::success(JSONValue());
    }

private:
    FakeApp& a;
};

// Puts a FakeApp, the observer lists and the loop together. Members are destroyed in reverse
// order, so the loop and its subscriptions go before the lists and the app they refer to; keep
// `loop` last.
struct Loop {
    FakeApp app;
    std::map<QString, Observers<>> watchers; // "system:<kind>", "clipboard", "activity"
    std::unique_ptr<SourceLoop> loop;

    explicit Loop(const char* document)
    {
        TestLoop::ensureApp();
        app.document = json(document);
        // By default each source succeeds with the same value every time, "a" with "a-value", so a
        // second run brings nothing new to store.
        app.answer = [](QString key) { return Fetch::Outcome::newValue(JSONValue(key + "-value")); };
        SourceLoop::Watches w;
        // The handle from `add` goes to the loop, which holds the subscription by it. After a stop
        // the tests expect the list to be empty again.
        w.subscribeSystem = [this](QString kind, std::function<void()> h) {
            return watchers["system:" + kind].add(std::move(h));
        };
        w.subscribeClipboard = [this](std::function<void()> h) { return watchers["clipboard"].add(std::move(h)); };
        // The activity kinds are ignored: every such source lands in one list, whatever it asked
        // for.
        w.subscribeActivity = [this](QStringList, std::function<void()> h) {
            return watchers["activity"].add(std::move(h));
        };
        w.subscribeCalendars = [this](std::function<void()> h) { return watchers["calendars"].add(std::move(h)); };
        w.subscribeDevices = [this](std::function<void()> h) { return watchers["devices"].add(std::move(h)); };
        // The loop takes ownership of the host but isn't started, so a test can still change the
        // app, the clock or the visibility first.
        loop = std::make_unique<SourceLoop>(std::make_unique<FakeHost>(app), w);
    }
    // Indexing creates an empty list for a name nobody subscribed under, so the answer is then 0.
    int subscriptions(const QString& watcher) { return watchers[watcher].size(); }
    std::vector<JSONValue> log() const { return EventLog(app.events.path()).read(QDateTime::currentDateTime()); }
};

TEST(SourceLoop, StartRunsEverySourceButInboxOnesAndStoresValuesAndStatuses)
{
    Loop t(R"({"sources": {
        "b": {"url": "https://x.test/b", "every": 60},
        "a": {"url": "https://x.test/a"},
        "pushed": {"inbox": "feed"},
        "net": {"system": "network"},
        "clip": {"clipboard": true},
        "busy": {"activity": ["mic"]}
    }})");
    t.loop->start();
    // Six sources are declared and the inbox one waits for a delivery, which leaves five runs.
    ASSERT_TRUE(spinUntil([&] { return t.app.runs == 5; }));
    spinFor(50);
    EXPECT_EQ(t.app.runs, 5);
    EXPECT_EQ(t.app.state.value("a"), JSONValue("a-value"));
    EXPECT_FALSE(t.app.state.contains("pushed"));
    EXPECT_EQ(t.app.meta.value("b")["status"], JSONValue("ok"));
    EXPECT_TRUE(t.app.statuses.indexOf("a:running") < t.app.statuses.indexOf("a:ok"));

    // A second start adds nothing: no second subscription, no second timed run.
    t.loop->start();
    spinFor(50);
    EXPECT_EQ(t.app.runs, 5);
    EXPECT_EQ(t.subscriptions("system:network"), 1);
    EXPECT_EQ(t.subscriptions("clipboard"), 1);
    EXPECT_EQ(t.subscriptions("activity"), 1);

    // A notice runs its source at once; a burst inside one handler runs it once.
    t.watchers["system:network"].notify();
    t.watchers["system:network"].notify();
    ASSERT_TRUE(spinUntil([&] { return t.app.runs == 6; }));
    spinFor(50);
    EXPECT_EQ(t.app.runs, 6);

    // Same value again: no state write.
    const int writes = t.app.stateWrites;
    // "clip" already holds "clip-value" from the start, and this run brings the same value again.
    t.watchers["clipboard"].notify();
    ASSERT_TRUE(spinUntil([&] { return t.app.runs == 7; }));
    spinFor(20);
    EXPECT_EQ(t.app.stateWrites, writes);

    t.loop->stop();
    EXPECT_EQ(t.subscriptions("system:network"), 0);
    EXPECT_EQ(t.subscriptions("clipboard"), 0);
    EXPECT_EQ(t.subscriptions("activity"), 0);

    // A request still runs once while stopped; an inbox source run on request fails.
    QCoro::waitFor(t.loop->runNow("a"));
    // The tally is 5 at the start, 1 for the network burst, 1 for the clipboard and 1 for this
    // request.
    EXPECT_EQ(t.app.runs, 8);
}

TEST(SourceLoop, CalendarAndRemindersSourcesRunAgainWhenTheStoreChanges)
{
    Loop t(R"({"sources": {
        "today": {"calendar": {"days": 1}},
        "todo": {"reminders": {"done": false}},
        "feed": {"url": "https://x.test/feed"}
    }})");
    t.loop->start();
    ASSERT_TRUE(spinUntil([&] { return t.app.runs == 3; }));
    // Each calendar or reminders source subscribes for itself, so two sources give two
    // subscriptions, and the second start must not make them four.
    EXPECT_EQ(t.subscriptions("calendars"), 2);
    t.loop->start();
    EXPECT_EQ(t.subscriptions("calendars"), 2);

    // One notice runs both store sources at once, and not the feed.
    t.watchers["calendars"].notify();
    // Three runs at the start and two from the notice make five; a sixth would be the feed.
    ASSERT_TRUE(spinUntil([&] { return t.app.runs == 5; }));
    spinFor(50);
    EXPECT_EQ(t.app.runs, 5);

    t.loop->stop();
    EXPECT_EQ(t.subscriptions("calendars"), 0);
}

TEST(SourceLoop, AChangeOfSettingsRerunsTheSourcesItMayHaveTurnedOn)
{
    // Only a source with a "when" that runs on a timer or a notice runs again: not one pushed
    // to, nor one that runs by its own events (a copy, a change in its folder).
    Loop t(R"({"sources": {
        "timed": {"url": "https://x.test/t", "when": "$settings.on"},
        "net": {"system": "network", "when": "$settings.on"},
        "plain": {"url": "https://x.test/p"},
        "clip": {"clipboard": true, "when": "$settings.on"},
        "dir": {"folder": "$settings.dir", "when": "$settings.on"},
        "pushed": {"inbox": "feed", "when": "$settings.on"}
    }})");
    t.loop->start();
    ASSERT_TRUE(spinUntil([&] { return t.app.runs == 5; }));
    spinFor(50);
    // The total can't tell which source ran, so the "running" statuses are counted by key.
    const auto runsOf = [&](const char* key) { return t.app.statuses.count(QString::fromLatin1(key) + ":running"); };
    const std::map<const char*, qsizetype> before{{"timed", runsOf("timed")}, {"net", runsOf("net")},
                                                  {"plain", runsOf("plain")}, {"clip", runsOf("clip")},
                                                  {"dir", runsOf("dir")},     {"pushed", runsOf("pushed")}};
    t.loop->settingsChanged();
    ASSERT_TRUE(spinUntil([&] { return t.app.runs >= 7; }));
    spinFor(50);
    // Five runs at the start, then one more each for "timed" and "net".
    EXPECT_EQ(t.app.runs, 7);
    // The keys are char pointers, so they are compared as string_view, by text. The bool adds 1
    // for the two sources expected to run again and 0 for the rest.
    for (const auto& [key, runs] : before)
        EXPECT_EQ(runsOf(key), runs + (key == std::string_view("timed") || key == std::string_view("net"))) << key;
    t.loop->stop();
}

TEST(SourceLoop, WaitsFollowVisibilityEveryAndFailures)
{
    Loop t(R"({"sources": {
        "plain": {"url": "u"}, "text_every": {"url": "u", "every": "60"},
        "minute": {"url": "u", "every": 60}, "fast": {"url": "u", "every": 2},
        "cal": {"calendar": {}}, "folder": {"folder": "$settings.dir"}, "unpicked": {"folder": "$settings.other"}
    }})");
    t.app.chosenFolders = {"dir"};
    bool visible = true;
    t.loop->isVisible = [&] { return visible; };
    // No wait at all for a source without "every", for an "every" given as text, and for a key the
    // document lacks.
    EXPECT_FALSE(t.loop->dueIn("plain", 0));
    EXPECT_FALSE(t.loop->dueIn("text_every", 0));
    EXPECT_FALSE(t.loop->dueIn("gone", 0));
    // The second argument is the spread, from -1 to 1 in these checks. It leaves the wait of a
    // source that hasn't failed alone: 60 stays 60 even at 1.
    EXPECT_EQ(t.loop->dueIn("minute", 1), 60);
    // An interval of 2 seconds is raised to the floor of 5.
    EXPECT_EQ(t.loop->dueIn("fast", 0), 5);
    // A calendar source is read again within a minute, sooner when the day ends first.
    const std::optional<double> calendar = t.loop->dueIn("cal", 0);
    ASSERT_TRUE(calendar);
    EXPECT_GE(*calendar, 5);
    EXPECT_LE(*calendar, 60);
    visible = false;
    // While the app isn't visible, a 60 second interval is stretched to 300.
    EXPECT_EQ(t.loop->dueIn("minute", 0), 300);
    visible = true;

    // Failures back off, with the spread, a calendar source's too.
    t.app.answer = [](QString) { return std::optional<Fetch::Outcome>(); };
    // `runNow` works on a loop that was never started, so no timer adds failures of its own and
    // each source has exactly three.
    for (int i = 0; i < 3; ++i) {
        QCoro::waitFor(t.loop->runNow("minute"));
        QCoro::waitFor(t.loop->runNow("cal"));
        QCoro::waitFor(t.loop->runNow("folder"));
        QCoro::waitFor(t.loop->runNow("unpicked"));
    }
    EXPECT_EQ(t.loop->failures("minute"), 3);
    // 60 doubled three times is 480, and the spread moves that by a tenth either way: 528 at 1,
    // 432 at -1.
    EXPECT_DOUBLE_EQ(*t.loop->dueIn("minute", 1), 480 * 1.1);
    EXPECT_DOUBLE_EQ(*t.loop->dueIn("minute", -1), 480 * 0.9);
    EXPECT_DOUBLE_EQ(*t.loop->dueIn("cal", 0), 240);
    // A folder source is retried only when its setting names a chosen folder.
    EXPECT_DOUBLE_EQ(*t.loop->dueIn("folder", 0), 240);
    EXPECT_FALSE(t.loop->dueIn("unpicked", 0));
    for (int i = 0; i < 2; ++i)
        QCoro::waitFor(t.loop->runNow("minute"));
    // After five failures doubling would give 1920, but the wait stops at 900 before the spread:
    // 900 * 1.1 is 990.
    EXPECT_DOUBLE_EQ(*t.loop->dueIn("minute", 1), 990);

    // Each failure is logged with its count; a success clears the count.
    const auto records = t.log();
    QList<double> counts;
    for (const auto& r : records)
        if (r["name"] == JSONValue("minute")) {
            EXPECT_EQ(r["type"], JSONValue("source.error"));
            EXPECT_EQ(r["via"], JSONValue("source:minute"));
            EXPECT_EQ(r["data"]["error"], JSONValue("Couldn't reach the server"));
            counts << *r["data"]["failures"].numberValue();
        }
    EXPECT_EQ(counts, (QList<double>{1, 2, 3, 4, 5}));
    EXPECT_EQ(t.app.meta.value("minute")["status"], JSONValue("error"));
    // A lower bound: the five failures of "minute" alone reach it, and the other sources failed as
    // well.
    EXPECT_GE(t.app.signInChecks, 5);
    // An answer of "not modified" brings no value but still counts as a success, so it clears the
    // failures and sets the status to "ok".
    t.app.answer = [](QString) { return Fetch::Outcome::notModified(); };
    QCoro::waitFor(t.loop->runNow("minute"));
    EXPECT_EQ(t.loop->failures("minute"), 0);
    EXPECT_EQ(t.app.meta.value("minute")["status"], JSONValue("ok"));
    t.loop->stop();
}

TEST(SourceLoop, FailureLogHidesDetailsOfAnAppHoldingCopies)
{
    // The source that fails is "feed", not the clipboard one. Having a state key filled from the
    // clipboard is enough to hide the error text of the app's other sources in the log.
    Loop t(R"({"state": {"copied": {"type": "string"}},
               "sources": {"copied": {"clipboard": true}, "feed": {"url": "u"}}})");
    t.app.answer = [](QString) { return std::optional<Fetch::Outcome>(); };
    QCoro::waitFor(t.loop->runNow("feed"));
    const auto records = t.log();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["data"]["error"], JSONValue(ClipboardPrivacy::hiddenError()));
    // Only the log hides the text; the app's own status entry keeps the full message.
    EXPECT_EQ(t.app.meta.value("feed")["error"], JSONValue("Couldn't reach the server"));
}

TEST(SourceLoop, AFailuresCodeReachesTheApp)
{
    Loop t(R"({"sources": {"feed": {"url": "u"}}})");
    t.app.answer = [](QString) { return std::optional<Fetch::Outcome>(); };
    QCoro::waitFor(t.loop->runNow("feed"));
    t.app.failureCode = ErrorCode::ScriptChanged;
    QCoro::waitFor(t.loop->runNow("feed"));
    // Both failures carry the same message, so the code is all that tells them apart.
    EXPECT_EQ(t.app.errorCodes, (std::vector<ErrorCode>{ErrorCode::None, ErrorCode::ScriptChanged}));
    EXPECT_EQ(t.app.meta.value("feed")["error"], JSONValue("Couldn't reach the server"));
}

// A run's value may be written late only when the next run brings it again: one that came with
// an entity tag is never fetched again whole, and a pruning isn't a run's.
TEST(SourceLoop, OnlyAValueTheNextRunBringsAgainMayWaitForItsWrite)
{
    Loop t(R"({"sources": {"feed": {"url": "u"}}})");
    std::optional<QString> tag;
    double n = 1;
    // Captures `tag` and `n` by reference, so each run answers with what the test last set.
    t.app.answer = [&](QString) { return std::optional(Fetch::Outcome::newValue(JSONValue{{"n", n}}, tag)); };
    QCoro::waitFor(t.loop->runNow("feed"));
    EXPECT_EQ(t.app.cameAgain, QStringList{"feed"});
    tag = QStringLiteral("v2");
    // The value has to differ from the first one, since an equal value isn't written and there
    // would be no second write to look at.
    n = 2;
    QCoro::waitFor(t.loop->runNow("feed"));
    // Both values were written, but the one that came with a tag isn't marked as coming again.
    EXPECT_EQ(t.app.stateKeys, (QStringList{"feed", "feed"}));
    EXPECT_EQ(t.app.cameAgain, QStringList{"feed"});
}

TEST(SourceLoop, OnChangeRunsOnlyWhenTheWatchedValueChanges)
{
    // "price" names just an action, so its own value is watched. "other" gives an expression
    // instead and reacts to the value of "price", whatever its own run brings.
    Loop t(R"({"sources": {
        "price": {"url": "u", "on_change": "alert"},
        "other": {"url": "u", "on_change": {"action": "count", "watch": "$price.n"}}
    }})");
    double n = 1;
    t.app.answer = [&](QString) { return Fetch::Outcome::newValue(JSONValue{{"n", n}}, QString("tag")); };
    QCoro::waitFor(t.loop->runNow("price"));
    ASSERT_EQ(t.app.actions.size(), 1u);
    EXPECT_EQ(t.app.actions[0].action, "alert");
    EXPECT_EQ(t.app.actions[0].via.text(), "source:price");
    // Nothing was watched before the first run, so the action runs with a null previous value.
    EXPECT_EQ(t.app.actions[0].args.value("previous"), JSONValue());
    EXPECT_EQ(t.app.actions[0].args.value("value"), (JSONValue{{"n", 1}}));
    EXPECT_EQ(t.app.memory.etags.value("price"), "tag");

    // The same value again is no change, so the count of actions stays at 1.
    QCoro::waitFor(t.loop->runNow("price"));
    EXPECT_EQ(t.app.actions.size(), 1u);

    QCoro::waitFor(t.loop->runNow("other")); // first watch of $price.n: runs
    n = 2;
    QCoro::waitFor(t.loop->runNow("price"));
    QCoro::waitFor(t.loop->runNow("other"));
    // The four actions are, in order, "alert" for n = 1, "count" for the first look at $price.n,
    // "alert" for n = 2 and "count" for the step from 1 to 2.
    ASSERT_EQ(t.app.actions.size(), 4u);
    EXPECT_EQ(t.app.actions[3].action, "count");
    EXPECT_EQ(t.app.actions[3].args.value("previous"), JSONValue(1));
    EXPECT_EQ(t.app.actions[3].args.value("value"), JSONValue(2));
    // The watched value each action was run for was on disk before it ran: after a kill the
    // next launch compares against it and doesn't run the action again.
    ASSERT_EQ(t.app.watchedAtAction.size(), 4u);
    EXPECT_EQ(t.app.watchedAtAction[0].value("price"), (JSONValue{{"n", 1}}));
    EXPECT_EQ(t.app.watchedAtAction[3].value("other"), JSONValue(2));
    EXPECT_EQ(t.app.watchedAtAction[2].value("price"), (JSONValue{{"n", 2}}));

    // An inbox delivery checks with its own replay flag and hops.
    t.app.state.insert("price", JSONValue{{"n", 7}});
    // Called directly, with the new value put into the state by hand, as no run brings it. The
    // last two arguments must reach the action as its replay flag and its hops.
    QCoro::waitFor(t.loop->checkOnChange("price", json(R"({"inbox": "x", "on_change": "alert"})"), true, 2));
    ASSERT_EQ(t.app.actions.size(), 5u);
    EXPECT_TRUE(t.app.actions[4].replay);
    EXPECT_EQ(t.app.actions[4].hops, 2);
}

TEST(SourceLoop, StopDuringARunDropsItsResultAndLeavesNoSourceRunning)
{
    Loop t(R"({"sources": {"slow": {"url": "u", "every": 60}, "fresh": {"url": "u", "every": 60}}})");
    // The "updated" field marks this entry: `noteSource` never writes one, so finding it after the
    // stop shows that the whole earlier entry was put back.
    t.app.meta.insert("slow", JSONValue{{"status", "ok"}, {"updated", 1000}, {"error", nullptr}});
    bool holding = true;
    t.app.hold = [&] { return holding; };
    t.loop->start();
    ASSERT_TRUE(spinUntil([&] { return t.app.runs == 2; }));
    EXPECT_EQ(t.app.meta.value("slow")["status"], JSONValue("running"));
    t.loop->stop();
    EXPECT_EQ(t.app.meta.value("slow"), JSONValue({{"status", "ok"}, {"updated", 1000}, {"error", nullptr}}));
    // "fresh" had no entry before its run, so there is nothing to restore. It ends as an error, so
    // that it doesn't stay "running" for good.
    EXPECT_EQ(t.app.meta.value("fresh")["status"], JSONValue("error"));
    holding = false;
    // The held runs end now, after the stop. Their values must not reach the state, nor may they
    // change the statuses just put back.
    spinFor(100);
    EXPECT_FALSE(t.app.state.contains("slow"));
    EXPECT_EQ(t.app.meta.value("slow")["status"], JSONValue("ok"));

    // Dropping the loop while a run is under way: the run resumes into nothing.
    holding = true;
    t.loop->start();
    ASSERT_TRUE(spinUntil([&] { return t.app.runs == 4; }));
    // Destroys the loop and its host while two runs are suspended. Only then are the runs let go,
    // so they resume with the host already gone.
    t.loop.reset();
    holding = false;
    spinFor(100);
    EXPECT_FALSE(t.app.state.contains("slow"));
}

TEST(SourceLoop, ARunCutShortByAStopLeavesALaterRunCounted)
{
    Loop t(R"({"sources": {"slow": {"url": "u"}}})");
    t.app.meta.insert("slow", JSONValue{{"status", "ok"}, {"error", nullptr}});
    // Runs are held by number, so the first can end while the second is still waiting.
    std::set<int> held{1, 2};
    t.app.holdRun = [&](int run) { return held.count(run) > 0; };
    t.loop->start();
    ASSERT_TRUE(spinUntil([&] { return t.app.runs == 1; }));
    t.loop->stop();
    // A request while stopped is served; the first run then ends, its result dropped.
    t.loop->runNow("slow");
    ASSERT_TRUE(spinUntil([&] { return t.app.runs == 2; }));
    held.erase(1);
    spinFor(50);
    // The end of the first run must not clear the marks of the second: the source still counts as
    // running, which the next stop relies on to restore its status.
    EXPECT_EQ(t.app.meta.value("slow")["status"], JSONValue("running"));
    // Stopping again while the request's run is under way still puts the status back.
    t.loop->stop();
    EXPECT_EQ(t.app.meta.value("slow")["status"], JSONValue("ok"));
    // Lets the second run finish before the test's locals and the app it refers to are destroyed.
    held.clear();
    spinFor(50);
}

TEST(SourceLoop, AnAlarmWaitsForItsRunningActionAndNeverFiresAfterStop)
{
    Loop t(R"({"sources": {}})");
    t.loop->start();
    t.app.running.insert("ring");
    t.loop->fire("ring", JSONObject{{"n", 1}});
    // The action "ring" counts as running, so the alarm is kept back rather than dropped or run
    // beside it.
    spinFor(300);
    EXPECT_TRUE(t.app.actions.empty());
    t.app.running.clear();
    ASSERT_TRUE(spinUntil([&] { return t.app.actions.size() == 1; }));
    EXPECT_EQ(t.app.actions[0].via.text(), "source:alarm");
    EXPECT_EQ(t.app.actions[0].args.value("n"), JSONValue(1));

    t.app.running.insert("ring");
    t.loop->fire("ring", {});
    // The stop comes while the second alarm is still waiting, so clearing the running action
    // afterwards must not let it through.
    t.loop->stop();
    t.app.running.clear();
    spinFor(400);
    EXPECT_EQ(t.app.actions.size(), 1u);
}

// Seconds since the epoch with a fraction of milliseconds, the unit of the alarms' "at" and of
// `alarmsCheckedAt`.
double wallNow()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000;
}

QStringList actionNames(const FakeApp& app)
{
    QStringList out;
    for (const RunningActions::Request& request : app.actions)
        out << request.action;
    return out;
}

// Joins name and data with nothing between them: "alarm:old" with null data reads "alarm:oldnull".
// An event without a name gives its data alone.
QStringList eventsOf(const Loop& t, const QString& type)
{
    QStringList out;
    for (const JSONValue& event : t.log())
        if (event["type"].stringValue() == type)
            out << event["name"].stringValue().value_or("") + event["data"].encoded();
    return out;
}

TEST(SourceLoop, DevicesSourcesRunAgainWhenTheListOfDevicesChanges)
{
    Loop t(R"({"sources": {"phones": {"devices": true}, "feed": {"url": "https://x.test/feed"}}})");
    bool holding = true;
    // Holds just run 4, the one that the next notice is to overtake.
    t.app.holdRun = [&](int run) { return run == 4 && holding; };
    t.loop->start();
    ASSERT_TRUE(spinUntil([&] { return t.app.runs == 2; }));
    EXPECT_EQ(t.subscriptions("devices"), 1);
    t.watchers["devices"].notify();
    ASSERT_TRUE(spinUntil([&] { return t.app.runs == 3; }));
    spinFor(50);
    EXPECT_EQ(t.app.runs, 3);
    EXPECT_EQ(t.app.meta.value("phones")["status"], JSONValue("ok"));

    // A second change while a run is under way cancels that run and runs the source again.
    t.watchers["devices"].notify();
    ASSERT_TRUE(spinUntil([&] { return t.app.runs == 4; }));
    t.watchers["devices"].notify();
    // Run 5 begins while run 4 is still held, so the loop doesn't wait for the cancelled run to
    // end.
    ASSERT_TRUE(spinUntil([&] { return t.app.runs == 5; }));
    holding = false;
    EXPECT_TRUE(spinUntil([&] { return t.app.meta.value("phones")["status"] == JSONValue("ok"); }));
    // Run 4 ends in this time as well; its late end must not start a sixth run.
    spinFor(100);
    EXPECT_EQ(t.app.runs, 5);
    t.loop->stop();
    EXPECT_EQ(t.subscriptions("devices"), 0);
}

TEST(SourceLoopAlarms, DueEndsFireOnceAndThoseTooLongPastAreLoggedAsMissed)
{
    Loop t("{}");
    const double now = wallNow();
    // With the last check at now - 1000, "soon" is still ahead, "recent" came due 300 seconds ago
    // and still fires, "old" at 900 seconds is too late and is logged as missed, and "before" lies
    // ahead of the last check, so it neither fires nor is logged.
    t.app.document = JSONValue{{"alarms", JSONValue{
                                              {"soon", JSONValue{{"at", now + 0.4}, {"action", "ring"}}},
                                              {"recent", JSONValue{{"at", now - 300}, {"action", "late"}}},
                                              {"old", JSONValue{{"at", now - 900}, {"action", "gone"}}},
                                              {"before", JSONValue{{"at", now - 2000}, {"action", "never"}}},
                                          }}};
    // The program was down since before all but the oldest.
    t.app.memory.alarmsCheckedAt = now - 1000;
    t.loop->start();
    EXPECT_TRUE(t.loop->alarmsArmed());
    ASSERT_TRUE(spinUntil([&] { return t.app.actions.size() == 1; }, 30000));
    EXPECT_EQ(actionNames(t.app), QStringList{"late"});
    EXPECT_EQ(t.app.actions[0].via.text(), "source:alarm");
    // The action gets the time the alarm was due, in whole seconds, not the time it ran.
    EXPECT_EQ(t.app.actions[0].args.value("time"), JSONValue(std::round(now - 300)));
    EXPECT_EQ(eventsOf(t, "alarm.missed"), QStringList{"alarm:oldnull"});
    ASSERT_TRUE(t.app.memory.alarmsCheckedAt);
    EXPECT_GE(*t.app.memory.alarmsCheckedAt, now);

    ASSERT_TRUE(spinUntil([&] { return t.app.actions.size() == 2; }, 30000));
    EXPECT_EQ(actionNames(t.app), (QStringList{"late", "ring"}));

    // A state change starts the loop over; a stop and a start of the same loop too: nothing
    // handled fires or is logged again.
    t.loop->replanAlarms();
    spinFor(100);
    t.loop->stop();
    EXPECT_FALSE(t.loop->alarmsArmed());
    t.loop->start();
    spinFor(200);
    EXPECT_EQ(actionNames(t.app), (QStringList{"late", "ring"}));
    EXPECT_EQ(eventsOf(t, "alarm.missed").size(), 1);
}

TEST(SourceLoopAlarms, TheFirstLookAfterInstallFiresNothingAndAnEndFiresAfterARestart)
{
    Loop t("{}");
    const double now = wallNow();
    t.app.document = JSONValue{{"alarms", JSONValue{{"past", JSONValue{{"at", now - 60}, {"action", "ring"}}},
                                                    {"later", JSONValue{{"at", now + 200}, {"action", "later"}}}}}};
    t.loop->start();
    // An empty `alarmsCheckedAt` means the loop has never looked. The first look only notes the
    // time, so "past", due a minute earlier, doesn't fire.
    ASSERT_TRUE(spinUntil([&] { return t.app.memory.alarmsCheckedAt.has_value(); }));
    spinFor(100);
    EXPECT_TRUE(t.app.actions.empty());
    t.loop.reset();

    // The program was down while "later" came due: a new loop over the same memory fires it.
    SourceMemory kept = t.app.memory;
    Loop again("{}");
    again.app.document = t.app.document;
    again.app.memory = kept;
    // Set before the start, so the first look already uses it. 230 is 30 seconds after "later"
    // came due at 200, late but near enough to fire.
    again.loop->now = [now] { return now + 230; };
    again.loop->start();
    ASSERT_TRUE(spinUntil([&] { return again.app.actions.size() == 1; }));
    EXPECT_EQ(actionNames(again.app), QStringList{"later"});
}

TEST(SourceLoopAlarms, ManyAlarmsAreLoggedOnceAndServed64AtATime)
{
    Loop t("{}");
    const double now = wallNow();
    JSONArray times;
    // The times start an hour ahead, one a minute, so none comes due during the test. One entry
    // with a list in "at" stands for 70 alarms.
    for (int i = 0; i < 70; ++i)
        times.push_back(JSONValue(now + 3600 + i * 60));
    t.app.document = JSONValue{
        {"alarms", JSONValue{{"many", JSONValue{{"at", JSONValue(times)}, {"time", "$item"}, {"action", "ring"}}}}}};
    t.loop->start();
    ASSERT_TRUE(spinUntil([&] { return !eventsOf(t, "too_many_alarms").isEmpty(); }));
    t.loop->replanAlarms();
    t.loop->replanAlarms();
    spinFor(100);
    // The event has no name, so the text is its data alone. The two replans must not log the same
    // count again.
    EXPECT_EQ(eventsOf(t, "too_many_alarms"), QStringList{"{\"count\":70}"});
}

TEST(SourceLoopAlarms, AClockThatGoesBackFiresNothingTwice)
{
    Loop t("{}");
    double clock = 1'800'000'000;
    // Moving this clock wakes nothing by itself, so each change is followed by `replanAlarms` to
    // make the loop look again.
    t.loop->now = [&clock] { return clock; };
    t.app.document = JSONValue{{"alarms", JSONValue{{"a", JSONValue{{"at", clock + 10}, {"action", "ring"}}}}}};
    t.loop->start();
    ASSERT_TRUE(spinUntil([&] { return t.app.memory.alarmsCheckedAt.has_value(); }));
    // From 10 seconds before the alarm to 10 seconds after it.
    clock += 20;
    t.loop->replanAlarms();
    ASSERT_TRUE(spinUntil([&] { return t.app.actions.size() == 1; }));
    // An hour back, then forward past the alarm again.
    clock -= 3600;
    t.loop->replanAlarms();
    // The loop has to see the earlier time before the clock goes forward again. Were the last
    // check moved back with it, the alarm would look new and fire a second time.
    spinFor(50);
    clock += 3600;
    t.loop->replanAlarms();
    spinFor(100);
    EXPECT_EQ(t.app.actions.size(), 1u);
}

TEST(SourceLoopAlarms, OnlyAnObjectWithAlarmsArmsTheLoop)
{
    // No "alarms", an empty object and an array: none of them gives the loop anything to arm.
    for (const char* document : {R"({})", R"({"alarms": {}})", R"({"alarms": [{"at": 1, "action": "a"}]})"}) {
        Loop t(document);
        t.loop->start();
        EXPECT_FALSE(t.loop->alarmsArmed()) << document;
        // A state change never starts a loop the document didn't.
        t.loop->replanAlarms();
        EXPECT_FALSE(t.loop->alarmsArmed()) << document;
    }
}

TEST(SourceLoopKeepDays, PrunesAtStartAndAfterSettingsChangesInKeyOrder)
{
    Loop t(R"({"state": {"zlog": {"type": "list", "keep_days": 1}, "alog": {"type": "list", "keep_days": 1},
                         "plain": {"type": "list"}}})");
    const double now = wallNow();
    // One row is three days old and one is new, so with "keep_days" at 1 just the second stays.
    const JSONValue rows = JSONValue(JSONArray{JSONValue{{"at", now - 3 * 86400}}, JSONValue{{"at", now}}});
    t.app.state = JSONObject{{"zlog", rows}, {"alog", rows}, {"plain", rows}};
    t.loop->start();
    EXPECT_TRUE(t.loop->keepDaysArmed());
    ASSERT_TRUE(spinUntil([&] { return t.app.stateWrites == 2; }));
    EXPECT_EQ(t.app.stateKeys, (QStringList{"alog", "zlog"}));
    // A pruned list isn't something the next run brings again, so its write must not be marked as
    // one that may wait.
    EXPECT_TRUE(t.app.cameAgain.isEmpty());
    EXPECT_EQ(t.app.state.value("zlog").arrayValue()->size(), 1u);
    EXPECT_EQ(t.app.state.value("plain"), rows);

    // Nothing old: nothing written.
    t.loop->settingsChanged();
    // Checked without spinning, so the pruning has to be finished when `settingsChanged` returns.
    EXPECT_EQ(t.app.stateWrites, 2);
    // Puts the old row back straight into the state, past `setState`, so the list of written keys
    // grows only by the loop's own write.
    t.app.state.insert("alog", rows);
    t.loop->settingsChanged();
    EXPECT_EQ(t.app.stateKeys, (QStringList{"alog", "zlog", "alog"}));
    t.loop->stop();
    EXPECT_FALSE(t.loop->keepDaysArmed());

    Loop none(R"({"state": {"plain": {"type": "list"}}})");
    none.loop->start();
    EXPECT_FALSE(none.loop->keepDaysArmed());
}

TEST(SourceLoopFolders, RequestsDuringAReadOweExactlyOneMoreRead)
{
    Loop t(R"({"sources": {"inbox": {"folder": "$settings.inbox"}}})");
    bool holding = true;
    t.app.holdRun = [&](int run) { return run == 1 && holding; };
    t.loop->start();
    ASSERT_TRUE(spinUntil([&] { return t.app.runs == 1; }));
    // Five notices during one read leave a single read owed. Unlike a devices source, a folder
    // source lets its read finish instead of cancelling it.
    for (int i = 0; i < 5; ++i)
        t.loop->notice("inbox");
    spinFor(100);
    EXPECT_EQ(t.app.runs, 1);
    holding = false;
    ASSERT_TRUE(spinUntil([&] { return t.app.runs == 2; }));
    spinFor(200);
    EXPECT_EQ(t.app.runs, 2);

    // A stop during a read: no read follows it.
    holding = true;
    // Set before the notice below, so that run 3 is held from its first poll. The notice during it
    // would owe a fourth run, which the stop must cancel.
    t.app.holdRun = [&](int run) { return run == 3 && holding; };
    t.loop->notice("inbox");
    ASSERT_TRUE(spinUntil([&] { return t.app.runs == 3; }));
    t.loop->notice("inbox");
    spinFor(50);
    t.loop->stop();
    holding = false;
    spinFor(200);
    EXPECT_EQ(t.app.runs, 3);
}

TEST(SourceLoopFolders, AWatchedFolderRunsItsSourceOnceABurstAndAtOnceWhenItGoes)
{
    QTemporaryDir root;
    const QString folder = root.filePath("inbox"), other = root.filePath("other");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QDir().mkpath(other));
    // Made before the loop starts, so its creation raises no notice, and the later edit can be
    // tested by itself.
    QFile existing(folder + "/kept.txt");
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();

    Loop t(R"({"sources": {"a": {"folder": "$settings.inbox"}, "b": {"folder": "$settings.inbox"},
                           "c": {"folder": "$settings.none"}, "d": {"folder": "/tmp"}}})");
    t.app.folders = {{"inbox", folder}};
    // Before the start no watch is made.
    t.loop->watchFolders();
    EXPECT_TRUE(t.loop->watchedFolders().isEmpty());
    t.loop->start();
    ASSERT_TRUE(spinUntil([&] { return t.app.runs == 4; }));
    // All four sources run at the start, but "c" names a setting with no folder picked and "d"
    // gives a plain path instead of a setting, so neither is watched.
    EXPECT_EQ(t.loop->watchedFolders(), (QHash<QString, QString>{{"a", folder}, {"b", folder}}));

    // Fifty files at once: each watching source runs once.
    for (int i = 0; i < 50; ++i) {
        QFile file(folder + QString("/f%1.txt").arg(i));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Four runs at the start and one each for "a" and "b", however many files arrived.
    ASSERT_TRUE(spinUntil([&] { return t.app.runs == 6; }, 30000));
    spinFor(800);
    EXPECT_EQ(t.app.runs, 6);

    // A file edited in place raises nothing.
    ASSERT_TRUE(existing.open(QIODevice::Append));
    existing.write("more");
    existing.close();
    spinFor(800);
    EXPECT_EQ(t.app.runs, 6);

    // Another folder picked: the watch moves and the sources read it at once.
    t.app.folders = {{"inbox", other}};
    t.loop->settingsChanged();
    // The watch has already moved when `settingsChanged` returns; the two runs that make eight
    // follow in the event loop.
    EXPECT_EQ(t.loop->watchedFolders().value("a"), other);
    ASSERT_TRUE(spinUntil([&] { return t.app.runs == 8; }));

    // The folder deleted: both run at once, and their reads watch whatever is there again.
    ASSERT_TRUE(QDir(other).removeRecursively());
    ASSERT_TRUE(spinUntil([&] { return t.app.runs == 10; }, 30000));
    spinFor(100);
    EXPECT_EQ(t.app.runs, 10);
    QDir().mkpath(other);
    // The deletion ended the watch, and making the folder again raises nothing by itself. It takes
    // a read of the source to set the watch up again.
    QCoro::waitFor(t.loop->runNow("a"));
    EXPECT_EQ(t.app.runs, 11);
    QFile late(other + "/late.txt");
    ASSERT_TRUE(late.open(QIODevice::WriteOnly));
    late.close();
    // One new file adds two runs to the eleven, so "b" is watched again too, though only "a" was
    // asked to run.
    ASSERT_TRUE(spinUntil([&] { return t.app.runs == 13; }, 30000));
    spinFor(800);
    EXPECT_EQ(t.app.runs, 13);
    t.loop->stop();
    EXPECT_TRUE(t.loop->watchedFolders().isEmpty());
}

} // namespace
} // namespace merrowby
