// Requests to run an app's actions: the refusals before a run, the running set, failure texts
// and their clearing, confirmations, coalesced field changes, links, drops and drags, and an
// app that goes away while its action waits.

#include "app/system/DesktopOpener.h"
#include "core/actions/ActionHost.h"
#include "core/actions/Jobs.h"
#include "core/async/ActionErrors.h"
#include "core/grants/EventLog.h"
#include "core/grants/Grants.h"
#include "core/services/WindowService.h"
#include "tests/app/runtime/RuntimeFixture.h"
#include "tests/app/system/FakeTool.h"

#include <QFile>

namespace merrowby {

using namespace RuntimeFixture;

namespace {

// Drives an app's actions through a real store while its sources are faked, then checks outcomes,
// live state, saved state and the event log. start() installs the document below and loads it with
// sources that hold a refresh until the test fires their gate. Actions that refresh first ("slow",
// "long", "edit") can therefore be caught in the middle of a run, while "add" and "wipe" have
// nothing to wait for. The `sources` pointer is set during start() and belongs to the loaded app,
// so it is good only between start() and the app's end. Changes to `services` must come before
// start(), which copies them.
const char* notes =
    R"({"schema": "merrowby/v0", "app": "notes", "name": "Notes", "permissions": ["net:example.com", "open:url"],
    "state": {"count": {"type": "number", "default": 0}, "note": {"type": "text", "default": ""}},
    "sources": {"feed": {"fetch": "https://example.com/feed"}, "broken": {"fetch": "https://example.com/x"}},
    "cards": [{"id": "main", "layout": {"column": [{"stat": "$count"}, {"button": "Add", "on": "add"},
        {"button": "Slow", "on": "slow"}, {"button": "Boom", "on": "boom"}, {"button": "Long", "on": "long"}, {"button": "Wipe", "on": "wipe", "args": {"what": "it"}},
        {"button": "Edit", "on": "edit", "args": {"value": "x", "previous": "y"}}]}}],
    "actions": {"add": {"steps": [{"increment": {"count": 1}}]},
                "slow": {"steps": [{"refresh": "feed"}, {"increment": {"count": 10}}]},
                "boom": {"steps": [{"refresh": "broken"}]},
                "long": {"job": true, "steps": [{"refresh": "feed"}, {"increment": {"count": 100}}]},
                "wipe": {"args": {"what": "text"}, "confirm": "Wipe {$args.what}?", "steps": [{"set": {"note": "wiped"}}]},
                "visit": {"args": {"url": "text"}, "steps": [{"open": "$args.url"}]},
                "edit": {"args": {"value": "text", "previous": "text"}, "steps": [{"refresh": "feed"}, {"set": {"note": "{$args.value} after {$args.previous}"}}]}}})";

// Sources that fail for "broken" and wait on the gate otherwise.
class FailingSources : public HeldSources {
public:
    // The name is taken by value, so the coroutine's frame keeps its own copy while it is
    // suspended at the gate.
    QCoro::Task<void> runNow(QString source) override
    {
        // Checked before the base class is reached, so "broken" fails without any gate being
        // fired. The exception is kept in the task and thrown again where the refresh is awaited,
        // and its text ends up as the outcome's message.
        if (source == QLatin1String("broken"))
            throw ActionFailure(QStringLiteral("The feed is down"));
        co_await HeldSources::runNow(source);
    }
};

// Each test gets its store and default services from StoreFixture, and adds the notes app, the
// held sources and two helpers for running an action and reading the log.
class RunningActionsTest : public StoreFixture {
protected:
    // Installs the notes document and loads it, failing the test with the validation report if the
    // document has errors. With `approve` false the app loads but its actions are refused. A
    // second call in one test installs the app again and points `sources` at the new app's
    // sources.
    std::unique_ptr<RunningApp> start(bool approve = true, bool scratch = false)
    {
        install(json(notes), approve, scratch);
        // A copy, so the shorter error time and the fake sources stay out of the fixture's own
        // services, which other loads in the same test use.
        RuntimeServices given = services;
        // Keeps the wait short in the test that watches a failure text disappear.
        given.errorSeconds = 0.2;
        // The raw pointer is taken before ownership passes to the app. It dangles once that app is
        // destroyed, so a test that resets the app must first copy what it still needs.
        given.makeSources = [this](RunningApp&) {
            auto held = std::make_unique<FailingSources>();
            sources = held.get();
            return held;
        };
        std::unique_ptr<RunningApp> app = RunningApp::load(QStringLiteral("notes"), store, given);
        EXPECT_TRUE(app->validation().ok) << app->validation().json().encoded().toStdString();
        return app;
    }

    // Turns the event loop until the run has its outcome. Don't use it for an action that will
    // stop at a gate nobody has fired, since the line that would fire it comes later; use run()
    // and spinUntil there.
    RunningActions::Outcome request(RunningApp& app, const QString& action, JSONObject args = {},
                                    const Origin& via = Origin::user())
    {
        return TestLoop::wait(app.actions().runRequest(RunningActions::Request{action, std::move(args), via}));
    }

    // Keeps the order in which the log gives its records. Tests lean on that when they take back()
    // for the latest record or compare the first and second answers.
    std::vector<JSONValue> events(const QString& type) const
    {
        std::vector<JSONValue> found;
        for (const JSONValue& record : store.events().read(QDateTime::currentDateTimeUtc()))
            if (record["type"] == JSONValue(type))
                found.push_back(record);
        return found;
    }
};

// The count goes from its default 0 to 1 and is read from the store, not from the running app. If
// nothing was saved, value_or gives an empty object, so the comparison fails instead of
// dereferencing an empty optional.
TEST_F(RunningActionsTest, ARunChangesAndSavesTheState)
{
    const std::unique_ptr<RunningApp> app = start(true, true);
    const RunningActions::Outcome outcome = request(*app, QStringLiteral("add"));
    EXPECT_TRUE(outcome.ok) << outcome.message.toStdString();
    EXPECT_EQ(store.state(QStringLiteral("notes")).value_or(JSONObject()).value(QStringLiteral("count")), JSONValue(1));
    EXPECT_TRUE(app->actions().running().isEmpty());
    // A person's run marks a scratch app used; a source's doesn't.
    EXPECT_TRUE(store.lastUsed(QStringLiteral("notes")));
}

TEST_F(RunningActionsTest, SourceRunsDoNotMarkTheAppUsed)
{
    const std::unique_ptr<RunningApp> app = start(true, true);
    // The same action on the same kind of app as in the test before, and it succeeds too, so the
    // origin is the one thing that can explain the different mark.
    EXPECT_TRUE(request(*app, QStringLiteral("add"), {}, Origin::source(QStringLiteral("feed"))).ok);
    EXPECT_FALSE(store.lastUsed(QStringLiteral("notes")));
}

TEST_F(RunningActionsTest, RefusalsBeforeARun)
{
    {
        // Approval is withheld here. The refusal is both returned as the outcome and shown under
        // the action's name, and the inner scope ends this app before the next one loads.
        const std::unique_ptr<RunningApp> app = start(false);
        const RunningActions::Outcome outcome = request(*app, QStringLiteral("add"));
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.message, QStringLiteral("This app hasn't been approved yet."));
        EXPECT_EQ(app->actions().errors().value(QStringLiteral("add")), outcome.message);
    }
    // A number stands where a list of cards belongs, so validation fails. The app object still
    // loads and can be asked to run.
    JSONValue broken = json(R"({"schema": "merrowby/v0", "app": "broken", "cards": 3})");
    install(broken);
    std::unique_ptr<RunningApp> app = load(QStringLiteral("broken"));
    // The document has no action "go", yet the message is about validation: that check comes
    // before the action is looked up. run() reports the refusal at once through its return value.
    EXPECT_FALSE(app->actions().run(QStringLiteral("go"), {}));
    EXPECT_EQ(app->actions().errors().value(QStringLiteral("go")),
              QStringLiteral("This app failed validation, so it can't run actions."));
}

// The second request is turned away with a message and a log record but leaves no failure text on
// the action, because the first run is still going well.
TEST_F(RunningActionsTest, ASecondRequestWhileTheActionRunsIsRefusedAndLogged)
{
    const std::unique_ptr<RunningApp> app = start();
    ASSERT_TRUE(app->actions().run(QStringLiteral("slow"), {}));
    // Once the source has been asked, the run is known to be inside its first step and held at the
    // gate. Without this wait the second request might not meet a run in progress.
    ASSERT_TRUE(spinUntil([&] { return !sources->asked.isEmpty(); }));
    EXPECT_TRUE(app->actions().running().contains(QStringLiteral("slow")));

    // Waiting is fine here although the gate is closed, because a refusal doesn't reach the
    // refresh.
    const RunningActions::Outcome second = request(*app, QStringLiteral("slow"));
    EXPECT_EQ(second.message, QStringLiteral("'slow' is already running"));
    EXPECT_FALSE(app->actions().errors().contains(QStringLiteral("slow")));
    const std::vector<JSONValue> logged = events(QStringLiteral("action.request"));
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged.back()["data"], json(R"({"ignored": "already running"})"));

    sources->gate.fire();
    ASSERT_TRUE(spinUntil([&] { return app->actions().running().isEmpty(); }));
    // One run adds 10. If the refused request had been queued instead, the count would go on to
    // 20.
    EXPECT_EQ(app->state().values().value(QStringLiteral("count")), JSONValue(10));
}

TEST_F(RunningActionsTest, AFailureShowsForItsTimeThenGoes)
{
    const std::unique_ptr<RunningApp> app = start();
    // "boom" refreshes "broken", which throws at once, so the outcome arrives without the gate.
    const RunningActions::Outcome outcome = request(*app, QStringLiteral("boom"));
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.message, QStringLiteral("The feed is down"));
    EXPECT_EQ(app->actions().errors().value(QStringLiteral("boom")), outcome.message);
    EXPECT_TRUE(app->actions().running().isEmpty());
    // A new start of the action clears its text at once.
    app->actions().noteFailure(QStringLiteral("older"), QStringLiteral("add"));
    EXPECT_TRUE(request(*app, QStringLiteral("add")).ok);
    EXPECT_FALSE(app->actions().errors().contains(QStringLiteral("add")));
    // The text of "boom" is still to go, after its 0.2 seconds. The 30000 is just an upper limit
    // for a slow machine; the wait ends as soon as the errors are empty.
    EXPECT_TRUE(spinUntil([&] { return app->actions().errors().isEmpty(); }, 30000));
}

TEST_F(RunningActionsTest, AJobThatIsCancelledAnswersNullAndEndsItsRun)
{
    const std::unique_ptr<RunningApp> app = start();
    // Stays empty until the coroutine below finishes, which is how the test can tell "still
    // running" from "ended".
    std::optional<RunningActions::Outcome> outcome;
    // The pointers are passed as parameters, not captured: the lambda is a temporary that is gone
    // after this statement, while parameters are copied into the coroutine's frame. The task
    // starts running at the call and goes on after its handle is dropped, so `app` and `outcome`
    // must outlive it.
    [](RunningApp* app, std::optional<RunningActions::Outcome>* outcome) -> QCoro::Task<void> {
        RunningActions::Request request{QStringLiteral("long"), {}};
        *outcome = co_await app->actions().runRequest(std::move(request));
    }(app.get(), &outcome);
    ASSERT_TRUE(spinUntil([&] { return !sources->asked.isEmpty(); }));
    EXPECT_TRUE(app->actions().running().contains(QStringLiteral("long")));
    // The job stops before its next step.
    EXPECT_TRUE(Jobs::shared().cancel(QStringLiteral("notes"), QStringLiteral("long")));
    // The cancel has to come before this. Fired first, the gate would let the refresh finish and
    // the increment could run before the job was stopped.
    sources->gate.fire();
    ASSERT_TRUE(spinUntil([&] { return outcome.has_value(); }));
    // A cancelled job counts as a success without a value, not as a failure.
    EXPECT_TRUE(outcome->ok);
    EXPECT_TRUE(outcome->value.isNull());
    EXPECT_TRUE(app->actions().running().isEmpty());
    // The increment of 100 comes after the refresh, so the cancelled run never got to it.
    EXPECT_EQ(app->state().values().value(QStringLiteral("count")), JSONValue(0));

    // Done, the job answers its value and the step's change is saved.
    const RunningActions::Outcome done = request(*app, QStringLiteral("long"));
    EXPECT_TRUE(done.ok) << done.message.toStdString();
    EXPECT_EQ(app->state().values().value(QStringLiteral("count")), JSONValue(100));
    EXPECT_EQ(store.state(QStringLiteral("notes")).value_or(JSONObject()).value(QStringLiteral("count")),
              JSONValue(100));
}

// Four changes lead to two runs: the first starts at once, and the three that arrive while it is
// held are merged into one.
TEST_F(RunningActionsTest, QuickChangesWhileOneRunsBecomeOneMoreRun)
{
    const std::unique_ptr<RunningApp> app = start();
    app->actions().change(QStringLiteral("edit"), JSONObject{{"value", "a"}, {"previous", ""}});
    // The first run must be held in its refresh before the others arrive, or they might not count
    // as changes made during a run.
    ASSERT_TRUE(spinUntil([&] { return sources->asked.size() == 1; }));
    app->actions().change(QStringLiteral("edit"), JSONObject{{"value", "b"}, {"previous", "a"}});
    app->actions().change(QStringLiteral("edit"), JSONObject{{"value", "c"}, {"previous", "b"}});
    app->actions().change(QStringLiteral("edit"), JSONObject{{"value", "d"}, {"previous", "c"}});
    EXPECT_TRUE(app->actions().isBusy());
    sources->gate.fire();
    ASSERT_TRUE(spinUntil([&] { return !app->actions().isBusy(); }));
    // The last value, with the "previous" of the first change that waited.
    EXPECT_EQ(sources->asked.size(), 2);
    // The first run writes "a after ". The merged run takes "d" from the last change and "a" from
    // the change to "b", the first that waited, so the note reads as one step from "a" to "d".
    EXPECT_EQ(app->state().values().value(QStringLiteral("note")), JSONValue("d after a"));
}

TEST_F(RunningActionsTest, AConfirmationAsksWithTheArgumentsAndADeclineRunsNothing)
{
    QStringList asked;
    bool answer = false;
    // Writes to locals by reference, so `asked` and `answer` are declared before the app that
    // holds a copy of this function. Changing `answer` later changes the reply of the app already
    // loaded.
    services.confirm = [&](QString message) -> QCoro::Task<bool> {
        asked.append(message);
        co_return answer;
    };
    const std::unique_ptr<RunningApp> app = start();
    // The argument is put into the question before it is asked: "Wipe {$args.what}?" with "all
    // notes" becomes "Wipe all notes?".
    EXPECT_FALSE(TestLoop::wait(app->actions().confirm(QStringLiteral("wipe"), JSONObject{{"what", "all notes"}})));
    EXPECT_EQ(asked, QStringList{QStringLiteral("Wipe all notes?")});
    answer = true;
    // run() asks by itself, with no confirm() call before it; the second log record, "run", comes
    // from here.
    ASSERT_TRUE(app->actions().run(QStringLiteral("wipe"), JSONObject{{"what", "it"}}));
    ASSERT_TRUE(spinUntil([&] { return app->state().values().value(QStringLiteral("note")) == JSONValue("wiped"); }));
    const std::vector<JSONValue> logged = events(QStringLiteral("action.confirm"));
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0]["data"], json(R"({"answer": "declined"})"));
    EXPECT_EQ(logged[1]["data"], json(R"({"answer": "run"})"));
    // An action without a confirmation goes on without asking; without a way to ask, nothing
    // that wants asking runs.
    EXPECT_TRUE(TestLoop::wait(app->actions().confirm(QStringLiteral("add"), {})));
    services.confirm = nullptr;
    // A new app is needed because the first one was given its own copy of the services, with the
    // confirm function still in it.
    const std::unique_ptr<RunningApp> unasked = start();
    EXPECT_FALSE(TestLoop::wait(unasked->actions().confirm(QStringLiteral("wipe"), {})));
}

TEST_F(RunningActionsTest, AnAppThatGoesAwayMidRunIsLeftAlone)
{
    std::unique_ptr<RunningApp> app = start();
    ASSERT_TRUE(app->actions().run(QStringLiteral("slow"), {}));
    ASSERT_TRUE(spinUntil([&] { return !sources->asked.isEmpty(); }));
    // The gate outlives the sources that owned it through this copy.
    const Wakeup gate = sources->gate;
    app.reset();
    gate.fire();
    // The condition is never true, so this simply runs the event loop for 100 ms and gives a late
    // resumption the chance to do harm where the test can see it.
    spinUntil([] { return false; }, 100);
    // Compared for "not 10" because the saved state may have no count at all when the run never
    // finished.
    EXPECT_FALSE(store.state(QStringLiteral("notes")).value_or(JSONObject()).value(QStringLiteral("count"))
                 == JSONValue(10));
}

TEST_F(RunningActionsTest, LinksGoThroughTheGrantsAndOpenOnTheDesktop)
{
    QList<QUrl> opened;
    services.openURL = [&](QUrl url, std::function<void(bool)>) { opened.append(url); };
    const std::unique_ptr<RunningApp> app = start();
    // The completion callback isn't called by this fake; opening straight from the app is checked
    // just by the list of links handed over.
    app->actions().open(QUrl(QStringLiteral("https://example.com/page")));
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/page"))});
    // Refused before the opener is called. As no action is involved, the text is kept under the
    // name "open".
    app->actions().open(QUrl(QStringLiteral("file:///etc/passwd")));
    EXPECT_EQ(opened.size(), 1);
    EXPECT_TRUE(app->actions().errors().contains(QStringLiteral("open")));

    // The same document under another id and without approval, so the link that opened a moment
    // ago is now refused for want of approval alone.
    JSONValue other = json(notes).merging(JSONObject{{"app", "other"}});
    install(other, false);
    const std::unique_ptr<RunningApp> unapproved = load(QStringLiteral("other"));
    unapproved->actions().open(QUrl(QStringLiteral("https://example.com/page")));
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(unapproved->actions().errors().value(QStringLiteral("open")),
              QStringLiteral("Set up this app first (⋯ › Settings…)."));
}

TEST_F(RunningActionsTest, EveryRunsLinkPassesTheOneCheckOfAnAppsLinks)
{
    QList<QUrl> opened;
    services.openURL = [&](QUrl url, std::function<void(bool)> done) {
        opened.append(url);
        // The callback may be empty, and calling an empty std::function throws. Reporting success
        // lets a caller that waits for the result go on.
        if (done)
            done(true);
    };
    const std::unique_ptr<RunningApp> app = start();
    // Whatever hands a run's opener a link, only a web or mail link reaches the desktop.
    for (const bool replay : {false, true}) {
        // Built once for a live run and once for a replay, so the refusals below are shown to hold
        // in both.
        const std::shared_ptr<ActionHost> host = app->actions().host(Origin::user(), replay, 0, false);
        for (const char* link : {"file:///etc/passwd", "merrowby://install?url=https://example.com/a.json"})
            EXPECT_THROW(TestLoop::wait(host->windows->open(QUrl(QString::fromLatin1(link)))), GrantDenied) << link;
        // Allowed both times, yet it reaches the opener once, from the live host.
        TestLoop::wait(host->windows->open(QUrl(QStringLiteral("mailto:me@example.com"))));
    }
    // A replayed run opens nothing again.
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("mailto:me@example.com"))});
}

TEST_F(RunningActionsTest, AnOpenStepHandsOnlyWebAndMailLinksToTheDesktopsOpener)
{
    FakeOpener xdgOpen(0);
    // Uses the real DesktopOpener, so the links travel the whole way to a separate process, with
    // the fake tool noting the arguments it is started with.
    services.openURL = [](QUrl url, std::function<void(bool)> done) { DesktopOpener::open(url, std::move(done)); };
    const std::unique_ptr<RunningApp> app = start();
    // The last case starts with a dash, which a command line tool would read as an option. It must
    // be refused like the file and install links, not passed on.
    const struct {
        const char* url;
        bool opens;
    } cases[] = {
        {"https://example.com/a?b=1", true}, {"mailto:me@example.com", true},
        {"file:///etc/passwd", false},       {"merrowby://install?url=https://example.com/a.json", false},
        {"-e https://example.com", false},
    };
    QStringList expected;
    for (const auto& each : cases) {
        const RunningActions::Outcome outcome = request(*app, "visit", JSONObject{{"url", each.url}});
        EXPECT_EQ(outcome.ok, each.opens) << each.url << " " << outcome.message.toStdString();
        if (each.opens)
            expected.append(QString::fromLatin1(each.url));
        else
            EXPECT_TRUE(outcome.message.endsWith("so it can't be opened")) << outcome.message.toStdString();
    }
    // The opener processes end on their own time after the outcomes are in, so the two expected
    // links have to be waited for.
    ASSERT_TRUE(TestLoop::spinUntil([&] { return xdgOpen.arguments().size() == expected.size(); }));
    // Nothing refused turns up later. Each link has an opener process of its own, so they may
    // finish in either order.
    TestLoop::spinUntil([] { return false; }, 200);
    QStringList opened = xdgOpen.arguments();
    opened.sort();
    expected.sort();
    EXPECT_EQ(opened, expected);
}

TEST_F(RunningActionsTest, DragsCarryOnlyFilesTheAppMayRead)
{
    const std::unique_ptr<RunningApp> app = start();
    // The app has no file permission in its document; the files below are readable because they
    // lie in its own temporary folder.
    const QString tmp = *store.tmpFolder(QStringLiteral("notes"));
    QDir().mkpath(tmp + QStringLiteral("/folder"));
    QFile file(tmp + QStringLiteral("/a.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("a");
    file.close();
    // Of the three paths, the folder and the missing one are left out and the drag goes on with
    // a.txt. Both refusals share one log record with a count of 2.
    const std::optional<QStringList> items = app->actions().dragItems(DragPayload::ofFiles(
        {tmp + QStringLiteral("/a.txt"), tmp + QStringLiteral("/folder"), tmp + QStringLiteral("/missing")}));
    ASSERT_TRUE(items);
    EXPECT_EQ(items->size(), 1);
    const std::vector<JSONValue> refused = events(QStringLiteral("drag.refused"));
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0]["data"], json(R"({"reason": "not_readable", "count": 2})"));
    // With no readable file left, the answer is an empty optional, not an empty list. The log was
    // read before this, so this drag can't disturb the count above.
    EXPECT_FALSE(app->actions().dragItems(DragPayload::ofFiles({QStringLiteral("/etc/passwd")})));
    EXPECT_EQ(app->actions().dragItems(DragPayload::ofText(QStringLiteral("hi"))), QStringList{QStringLiteral("hi")});

    app->actions().dragEnded(DragPayload::ofText(QStringLiteral("hi")), true);
    const std::vector<JSONValue> out = events(QStringLiteral("drag.out"));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]["data"], json(R"({"kind": "text", "taken": true})"));
}

TEST_F(RunningActionsTest, ADropWithoutAUsableFileRunsNothing)
{
    const std::unique_ptr<RunningApp> app = start();
    FileInput::FileDrop drop;
    drop.action = QStringLiteral("add");
    // The action itself is approved and able to run, so the missing file is what stops the drop.
    drop.urls = {QUrl::fromLocalFile(temp.filePath(QStringLiteral("nothing-here")))};
    const FileInput::FileDropOutcome outcome = TestLoop::wait(app->actions().handOver(drop));
    // `ok` is an optional, so it is compared with a held false. EXPECT_FALSE would test whether it
    // holds a value, not which one.
    EXPECT_EQ(outcome.ok, std::optional<bool>(false));
    EXPECT_EQ(outcome.count, 0);
    EXPECT_TRUE(outcome.skipped);
    EXPECT_EQ(app->state().values().value(QStringLiteral("count")), JSONValue(0));
}

} // namespace
} // namespace merrowby
