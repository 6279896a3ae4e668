/*
 * Runs small action documents through ActionRunner against recording fakes, then checks what the
 * call returns or throws, which state writes reached the host and which records the event log
 * holds. The fixture owns a temporary log folder and a recording state shared with the host, so
 * effects can be read after a run. One helper blocks on the test loop until the coroutine ends;
 * another turns an expected failure into its message. Log records add up across the runs of a
 * test, so the order of calls decides which record sits at which index.
 */
#include "core/actions/ActionRunner.h"
#include "core/async/BootClock.h"
#include "core/grants/Grants.h"
#include "core/grants/PickedFiles.h"
#include "tests/core/TestJson.h"
#include "tests/core/actions/HostFixture.h"
#include "tests/core/async/TestLoop.h"
#include "tests/core/catalogue/KindPins.h"

#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

// An app document with these actions.
JSONValue app(const char* actions)
{
    // The app id is the one makeHost gives the grants, so the document and its grant subject speak
    // of the same app.
    return JSONValue{{"app", "notes"}, {"actions", json(actions)}};
}

// GoogleTest builds a new fixture for each test, so writes and log records don't carry over from
// one test to the next. Within a test they add up over its runs.
class ActionRunnerTest : public ::testing::Test {
protected:
    // Must be declared before the log: members are initialised in declaration order and the log's
    // path is taken from this folder. Destruction runs the other way, so the folder is removed
    // after the log object is gone.
    QTemporaryDir dir;
    EventLog log{dir.filePath("events")};
    // Held by shared pointer because the host keeps it too; the test reads here what the run wrote
    // there.
    std::shared_ptr<RecordingState> state = std::make_shared<RecordingState>();

    // Blocks until the run's coroutine has ended, so the arguments that the lambda captures by
    // reference outlive it. An exception from the run comes out of this call, which is what the
    // failure helper and the EXPECT_THROW checks rely on.
    JSONValue run(const ActionHost& host, const QString& name, JSONObject args = {}, bool reportsCancel = false,
                  CancelToken cancel = {})
    {
        return TestLoop::run([&] { return ActionRunner::run(name, args, host, reportsCancel, cancel); });
    }

    // Gives the message a run fails with. Just the two types below are caught; an exception of an
    // unrelated type leaves the helper and fails the test instead of passing for a message.
    QString failure(const ActionHost& host, const QString& name, JSONObject args = {})
    {
        try {
            run(host, name, std::move(args));
        } catch (const ActionFailure& failure) {
            return failure.message;
        } catch (const GrantDenied& denied) {
            return denied.message;
        }
        // A marker instead of an empty text, so that a run that succeeds can't be mistaken for a
        // failure with an empty message.
        return QStringLiteral("(no failure)");
    }

    // The type and data of each record of the run, in order.
    std::vector<std::pair<QString, JSONValue>> records()
    {
        // Reads the log afresh and returns copies, so a list taken earlier doesn't grow with the
        // records of later runs.
        std::vector<std::pair<QString, JSONValue>> out;
        for (const JSONValue& record : log.read(QDateTime::currentDateTime()))
            out.emplace_back(record["type"].plainText(), record["data"]);
        return out;
    }
};

} // namespace

TEST_F(ActionRunnerTest, AnActionWithoutStepsSucceedsWithNullAndLogsRequestAndResult)
{
    const ActionHost host = makeHost(app(R"({"noop": {}})"), state, log);
    // An empty file list needs no pick, so the run is let through although nothing was granted to
    // the app.
    EXPECT_EQ(run(host, "noop", {{"files", JSONArray()}, {"n", 1}}), JSONValue());
    const auto logged = records();
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0].first, "action.request");
    // The file list is logged as its count, without paths, while the plain argument n is logged as
    // it was given.
    EXPECT_EQ(logged[0].second, json(R"({"files": {"count": 0}, "n": 1})"));
    EXPECT_EQ(logged[1].first, "action.result");
    EXPECT_EQ(logged[1].second, json(R"({"ok": true})"));
    // The app, the action name and the origin stand beside the record's data, not inside it, so
    // they are read from the whole record. The origin is makeHost's default, the user.
    const JSONValue request = log.read(QDateTime::currentDateTime())[0];
    EXPECT_EQ(request["app"], JSONValue("notes"));
    EXPECT_EQ(request["name"], JSONValue("noop"));
    EXPECT_EQ(request["via"], JSONValue("user"));
}

TEST_F(ActionRunnerTest, StepsSeeEarlierStateWritesAndWriteThroughTheHostInOrder)
{
    // The scope starts with count 0 and the argument n is 3. The first step writes 3, so the
    // second must see 3 and not 0: copy becomes 3 and label "n=3". The set step with a number
    // writes nothing and doesn't fail, and a refresh given an object asks for the empty source
    // name.
    const ActionHost host = makeHost(app(R"({"save": {"steps": [
            {"set": {"count": "$args.n", "a.b": "x"}},
            {"set": {"copy": "$count", "label": "n={$count}"}},
            {"set": 5},
            {"refresh": "weather"},
            {"refresh": {"name": "x"}}
        ]}})"),
                                     state, log, {{"count", 0}});
    EXPECT_EQ(run(host, "save", {{"n", 3}}), JSONValue());
    const std::vector<std::pair<QString, JSONValue>> expected{
        {"count", 3}, {"a.b", "x"}, {"copy", 3}, {"label", "n=3"}};
    // Comparing the whole list pins the order too: count comes before a.b, as the document has it
    // and not sorted by key. The dotted key reaches the service as one text.
    EXPECT_EQ(state->writes, expected);
    EXPECT_EQ(state->refreshed, QStringList({"weather", ""}));
}

TEST_F(ActionRunnerTest, RunFailuresAreLoggedAndThrown)
{
    // The runs_on cases differ by shape. A list refuses the run when this platform isn't in it, so
    // an empty list refuses it too; a bare text such as "ios" is no list and doesn't restrict the
    // run. The steps without a recognised kind fail when they are reached, not when the document
    // is loaded.
    const ActionHost host = makeHost(app(R"({
        "phone": {"runs_on": ["ios"]},
        "both": {"runs_on": ["ios", "macos"], "steps": [{"set": {"ran": true}}]},
        "texty": {"runs_on": "ios", "steps": [{"set": {"ran2": true}}]},
        "nowhere": {"runs_on": []},
        "typo": {"steps": [{"set": {"first": 1}}, {"sett": {"a": 1}}, {"set": {"never": 1}}]},
        "bare": {"steps": ["hello"]},
        "later": {"steps": [{"image.compose": {"image": "hi"}}]},
        "system": {"steps": [{"audio.mute": true}]},
        "sleep": {"steps": [{"display.sleep": true}]},
        "script": {"steps": [{"cli": "ls"}]}
    })"),
                                     state, log);

    // This call has to stay the first of the test, because the log checks at the end expect its
    // request and result at index 0 and 1.
    EXPECT_EQ(failure(host, "gone"), "Action 'gone' does not exist");
    EXPECT_EQ(failure(host, "phone"), "'phone' runs only on iPhone");
    // With no platform to name, the message ends right after "on ", trailing space included.
    EXPECT_EQ(failure(host, "nowhere"), "'nowhere' runs only on ");
    EXPECT_EQ(run(host, "both"), JSONValue());
    EXPECT_EQ(run(host, "texty"), JSONValue());
    // The message quotes the whole step as compact JSON, while a step that is bare text, as in the
    // next check, is shown without quotes.
    EXPECT_EQ(failure(host, "typo"), R"(Unknown step: {"sett":{"a":1}})");
    EXPECT_EQ(failure(host, "bare"), "Unknown step: hello");
    // A failed step keeps the writes before it and runs nothing after it.
    ASSERT_EQ(state->writes.size(), 3u);
    // Index 2 follows from the runs so far: "both" wrote ran, "texty" wrote ran2, and "typo" wrote
    // first before its second step failed. A new writing run placed above would shift it.
    EXPECT_EQ(state->writes[2].first, "first");

    // Every kind runs in this build: image.compose reaches its own file check.
    EXPECT_TRUE(failure(host, "later").startsWith("'hi' isn't one of this app's"))
        << failure(host, "later").toStdString();
    // Asked for directly, since no run in this test produces this failure. The two ends of the
    // list of kinds are checked and the middle is left open: a kind added between screen.capture
    // and media.previous passes, one added after media.seek doesn't.
    const QString notBuilt = ActionRunner::notInThisBuild("image.compose").message;
    EXPECT_TRUE(
        notBuilt.startsWith("The 'image.compose' step doesn't run in this build yet (supported: set, push, increment, "
                            "remove, update, move, refresh, if, notify, fetch, cli, script, screen.capture"))
        << notBuilt.toStdString();
    EXPECT_TRUE(notBuilt.endsWith(", media.previous, media.seek)")) << notBuilt.toStdString() << "\n"
                                                                    << KindPins::message;
    // A system step the desktop can run goes through its checks: this app never declared it.
    EXPECT_TRUE(failure(host, "system").contains("doesn't declare 'audio.control'"));
    // The needed grant isn't always named like the step: display.sleep asks for power.control, as
    // audio.mute asks for audio.control. makeHost declares and grants nothing, so these runs stop
    // at the declaration.
    EXPECT_TRUE(failure(host, "sleep").contains("doesn't declare 'power.control'"));
    // A command step runs now: this app never declared the program.
    EXPECT_TRUE(failure(host, "script").contains("doesn't declare 'cli:ls'"));

    // A lower bound is enough here, because the runs after the first one add records of their own.
    const auto logged = records();
    ASSERT_GE(logged.size(), 2u);
    EXPECT_EQ(logged[0].first, "action.request");
    EXPECT_EQ(logged[1].first, "action.result");
    // The logged error is the same sentence that the caller got.
    EXPECT_EQ(logged[1].second, json(R"({"ok": false, "error": "Action 'gone' does not exist"})"));
}

TEST_F(ActionRunnerTest, HandedOverFilesMustHaveBeenPickedForThisApp)
{
    // The single step is there to be noticed: a write shows that the steps ran, and no write shows
    // that the run was refused before them.
    ActionHost host = makeHost(app(R"({"take": {"steps": [{"set": {"ran": true}}]}})"), state, log);
    // A record of its own keeps these picks out of the process-wide one, where other tests could
    // see them.
    host.picked = std::make_shared<PickedFiles>();
    const QDateTime now = QDateTime::currentDateTime();
    host.picked->grant("notes", {"/home/me/a.txt", "/home/me/b.txt"}, now);
    host.picked->grant("other", {"/home/me/.ssh/id_ed25519"}, now);
    // Back-dated by one second more than a pick lasts, so it has just run out at the time of the
    // run.
    host.picked->grant("notes", {"/home/me/old.txt"}, now.addSecs(-PickedFiles::lastsSeconds - 1));

    const QString refused = "'files' holds only files you dropped on 'notes' or picked for it";
    // Each entry must be refused as a whole. In the second one a.txt was picked, but the unpicked
    // path beside it is enough to refuse the list. An empty path, a number in the list and a bare
    // path in place of a list get the same sentence, so the message doesn't tell which entry was
    // wrong.
    const JSONValue refusedFiles[] = {
        JSONArray{JSONValue("/home/me/.ssh/id_ed25519")}, // picked for another app
        JSONArray{JSONValue("/home/me/a.txt"), JSONValue("/etc/passwd")},
        JSONArray{JSONValue("/home/me/old.txt")}, // picked too long ago
        JSONArray{JSONValue("")},
        JSONArray{JSONValue(1)},
        JSONValue("/home/me/a.txt"), // a path, not a list of paths
    };
    for (const JSONValue& files : refusedFiles) {
        SCOPED_TRACE(files.encoded().toStdString());
        EXPECT_EQ(failure(host, "take", {{"files", files}}), refused);
    }
    // The refusals came before the first step, so none of them wrote anything.
    EXPECT_TRUE(state->writes.empty());
    const auto logged = records();
    // Each refusal: the request, the refusal itself, then the result.
    ASSERT_EQ(logged.size(), 3u * std::size(refusedFiles));
    // A refusal for lack of a pick has a record of its own between request and result; with three
    // records a run, index 1 and 2 belong to the first entry.
    EXPECT_EQ(logged[1].first, "permission.denied");
    EXPECT_EQ(logged[1].second, JSONValue({{"reason", refused}}));
    EXPECT_EQ(logged[2].first, "action.result");
    EXPECT_EQ(logged[2].second, JSONValue({{"ok", false}, {"error", refused}}));

    // An empty list holds nothing that would need a pick. The next call hands over both picked
    // files in another order than they were granted, which makes no difference.
    EXPECT_EQ(run(host, "take", {{"files", JSONArray()}}), JSONValue());
    EXPECT_EQ(run(host, "take", {{"files", JSONArray{JSONValue("/home/me/b.txt"), JSONValue("/home/me/a.txt")}}}),
              JSONValue());
    // One write for each of the two runs that were let through.
    EXPECT_EQ(state->writes.size(), 2u);
}

TEST_F(ActionRunnerTest, WithoutItsOwnRecordTheHostUsesTheSharedOne)
{
    // makeHost leaves the host's picked member alone, so the check falls back to the shared
    // record.
    const ActionHost host = makeHost(app(R"({"take": {}})"), state, log);
    const JSONObject args{{"files", JSONArray{JSONValue("/tmp/runner-shared-pick.txt")}}};
    // Must come before the grant below. It shows that the shared record doesn't know the path yet,
    // so the later success can come from nothing but the grant.
    EXPECT_EQ(failure(host, "take", args), "'files' holds only files you dropped on 'notes' or picked for it");
    // The shared record outlives this test, so the path is one that no other test here uses.
    PickedFiles::shared()->grant("notes", {"/tmp/runner-shared-pick.txt"}, QDateTime::currentDateTime());
    EXPECT_EQ(failure(host, "take", args), "(no failure)");
}

TEST_F(ActionRunnerTest, AnAppHoldingClipboardContentsLogsNoArgumentsOrErrorDetails)
{
    // The "paste" action is never run. That the document has a clipboard.read step is enough to
    // hide details in the log of every action of the app, "fail" included.
    const ActionHost host = makeHost(JSONValue{{"app", "notes"}, {"actions", json(R"({
        "paste": {"steps": [{"clipboard.read": ["text"], "as": "copied"}]},
        "fail": {"runs_on": ["ios"]}
    })")}},
                                     state, log);
    // Hiding concerns the log alone: the caller still gets the full sentence.
    EXPECT_EQ(failure(host, "fail", {{"text", "my password"}, {"files", JSONArray()}}), "'fail' runs only on iPhone");
    const auto logged = records();
    ASSERT_EQ(logged.size(), 2u);
    // The raw string needs the delimiter j because the text holds a closing bracket followed by a
    // quote, which would end a plain raw string early. The file count stays visible, the text
    // argument doesn't.
    EXPECT_EQ(logged[0].second, json(R"j({"text": "(hidden)", "files": {"count": 0}})j"));
    EXPECT_EQ(
        logged[1].second,
        json(
            R"j({"ok": false, "error": "It failed (the details are hidden: this app holds what you copied). The card shows them."})j"));
}

TEST_F(ActionRunnerTest, BiometricConfirmation)
{
    // "wipe" has a text with a template and "plain" has none, so the two show what reason the
    // device-owner check is given in each case.
    ActionHost host = makeHost(app(R"({
        "wipe": {"confirm": {"text": "Wipe {$args.what}?", "auth": "biometric"}, "steps": [{"set": {"wiped": true}}]},
        "plain": {"confirm": {"auth": "biometric"}}
    })"),
                               state, log);

    // This system has no device-owner check of its own.
    EXPECT_EQ(failure(host, "plain"), "Couldn't confirm it's you");

    auto auth = std::make_shared<RecordingAuth>();
    // Replaces the missing service for the runs that follow. The test keeps the same object, so
    // changing its answer later also changes what the host gets.
    host.auth = auth;
    // The fake answers no until told otherwise, so this run is declined and must not reach its
    // step.
    EXPECT_EQ(failure(host, "wipe", {{"what", "notes"}}),
              "Not confirmed: the fingerprint or password check was cancelled");
    EXPECT_TRUE(state->writes.empty());
    auth->answer = true;
    EXPECT_EQ(run(host, "wipe", {{"what", "all"}}), JSONValue());
    EXPECT_EQ(state->writes.size(), 1u);
    EXPECT_EQ(run(host, "plain"), JSONValue());
    // The template is filled from the arguments of each run before the person is asked. Without a
    // text the check still takes place, with an empty reason.
    EXPECT_EQ(auth->reasons, QStringList({"Wipe notes?", "Wipe all?", ""}));

    std::vector<JSONValue> confirms;
    for (const auto& [type, data] : records())
        if (type == "action.confirm")
            confirms.push_back(data);
    // Four runs but three records: the very first one had no service to ask, so no answer was
    // logged for it. That makes index 0 the declined "wipe" and index 1 the one that ran.
    ASSERT_EQ(confirms.size(), 3u);
    EXPECT_EQ(confirms[0], json(R"({"answer": "declined", "auth": "biometric"})"));
    EXPECT_EQ(confirms[1], json(R"({"answer": "run", "auth": "biometric"})"));
}

TEST_F(ActionRunnerTest, AUserWhoGivesUpEndsTheRunQuietlyUnlessAsked)
{
    // Stands for a service whose step the person abandons, which is neither a success nor a
    // failure of the step.
    struct GivesUp : RecordingState {
        QCoro::Task<void> refresh(QString) override
        {
            // The co_return after it is never reached, but it makes this function a coroutine. The
            // exception is therefore kept in the task and comes up where the task is awaited, not
            // at the call.
            throw ActionCancelled();
            co_return;
        }
    };
    auto givingUp = std::make_shared<GivesUp>();
    const ActionHost host =
        makeHost(app(R"({"pick": {"steps": [{"refresh": "a"}, {"set": {"after": 1}}]}})"), givingUp, log);
    // The flag decides what the caller sees: without it the run returns null as if it had ended
    // normally, with it the cancellation is thrown on. In both cases the set step after it is
    // skipped.
    EXPECT_EQ(run(host, "pick", {}, false), JSONValue());
    EXPECT_THROW(run(host, "pick", {}, true), ActionCancelled);
    EXPECT_TRUE(givingUp->writes.empty());
    const auto logged = records();
    ASSERT_EQ(logged.size(), 4u);
    // Two records a run, so index 1 and 3 are the two results. They are equal: the flag changes
    // what is thrown, not what is logged, and giving up counts as ok.
    EXPECT_EQ(logged[1].second, json(R"({"ok": true, "cancelled": true})"));
    EXPECT_EQ(logged[3].second, json(R"({"ok": true, "cancelled": true})"));
}

TEST_F(ActionRunnerTest, ABudgetThatRunsOutStopsTheRunAfterTheStepInProgress)
{
    // A service that doesn't observe the run's token: the run waits until it comes back.
    struct SlowRefresh : RecordingState {
        // Set after the sleep, so it tells whether the step was left to finish or dropped halfway.
        bool ended = false;
        QCoro::Task<void> refresh(QString) override
        {
            // A fresh token that nobody cancels: the sleep lasts its full 0.3 s although the run's
            // budget of 0.1 s is spent long before.
            co_await BootClock::sleep(0.3, CancelToken());
            ended = true;
        }
    };
    auto slow = std::make_shared<SlowRefresh>();
    const ActionHost host = makeHost(
        app(R"({"slow": {"timeout": 0.1, "steps": [{"refresh": "feed"}, {"set": {"after": 1}}]}})"), slow, log);
    EXPECT_EQ(failure(host, "slow"), "'slow' took longer than its timeout (0.1 s) and was stopped");
    // Together with the next check this fixes the order: the step in progress came to its end, and
    // only then did the run stop, before the set step.
    EXPECT_TRUE(slow->ended);
    EXPECT_TRUE(slow->writes.empty());
    EXPECT_EQ(records().back().second,
              json(R"({"ok": false, "error": "'slow' took longer than its timeout (0.1 s) and was stopped"})"));
}

TEST_F(ActionRunnerTest, CancellingTheRunStopsItBetweenSteps)
{
    // Cancels from inside a step, which gives a cancellation at a known point without timers.
    struct CancelsTheRun : RecordingState {
        // The test hands a copy of this token to the run, and cancelling this one reaches the run,
        // so copies share their state.
        CancelToken cancel;
        QCoro::Task<void> refresh(QString) override
        {
            cancel.cancel(); // e.g. the job was cancelled while this step ran
            co_return;
        }
    };
    auto cancelling = std::make_shared<CancelsTheRun>();
    const ActionHost host =
        makeHost(app(R"({"long": {"steps": [{"refresh": "a"}, {"set": {"after": 1}}]}})"), cancelling, log);
    // Thrown although the flag for reporting a cancel is false. That flag concerns a person giving
    // up within a step; stopping the run from outside is another exception type and is logged as
    // not ok.
    EXPECT_THROW(run(host, "long", {}, false, cancelling->cancel), TaskCancelled);
    EXPECT_TRUE(cancelling->writes.empty());
    EXPECT_EQ(records().back().second, json(R"({"ok": false, "error": "The run was stopped"})"));
}

TEST_F(ActionRunnerTest, RunsWithoutALogBehaveTheSame)
{
    // Given as nullopt and not left out, to make plain that this host has no log. The fixture's
    // own log object still exists but isn't handed over.
    const ActionHost host = makeHost(app(R"({"s": {"steps": [{"set": {"k": 1}}]}})"), state, std::nullopt);
    EXPECT_EQ(run(host, "s"), JSONValue());
    EXPECT_EQ(failure(host, "t"), "Action 't' does not exist");
    // The folder isn't there even though the fixture built a log on its path, so neither building
    // that object nor these runs created it.
    EXPECT_FALSE(QDir(dir.filePath("events")).exists());
}

// Uses no fixture, because these functions read JSON values and need neither host nor log. They
// take pointers, and a null pointer is a valid input that gives no text and no dialog.
TEST(ActionConfirm, ReadsTheConfirmOption)
{
    const JSONValue text("Delete it?");
    // The same text with and without auth: the pair shows that auth, not the text, is what makes a
    // confirmation biometric.
    const JSONValue object = JSONValue{{"text", "Sure?"}, {"auth", "biometric"}};
    const JSONValue plainObject = JSONValue{{"text", "Sure?"}};
    const JSONValue number(3);
    EXPECT_EQ(ActionConfirm::text(&text), "Delete it?");
    EXPECT_EQ(ActionConfirm::text(&object), "Sure?");
    EXPECT_EQ(ActionConfirm::text(&number), std::nullopt);
    EXPECT_EQ(ActionConfirm::text(nullptr), std::nullopt);
    EXPECT_TRUE(ActionConfirm::biometric(&object));
    EXPECT_FALSE(ActionConfirm::biometric(&plainObject));
    EXPECT_FALSE(ActionConfirm::biometric(&text));

    // The dialog function takes the whole action and finds the option in it, unlike the two
    // functions above, which take the option itself.
    const JSONValue plainAction = JSONValue{{"confirm", text}};
    const JSONValue biometricAction = JSONValue{{"confirm", object}};
    const JSONValue objectAction = JSONValue{{"confirm", plainObject}};
    const JSONValue oddAction = JSONValue{{"confirm", number}};
    EXPECT_EQ(ActionConfirm::dialog(&plainAction), "Delete it?");
    // No dialog although there is a text, since the device-owner check does the asking; showing
    // both would ask the person twice.
    EXPECT_EQ(ActionConfirm::dialog(&biometricAction), std::nullopt);
    EXPECT_EQ(ActionConfirm::dialog(&objectAction), "Sure?");
    EXPECT_EQ(ActionConfirm::dialog(&oddAction), std::nullopt);
    EXPECT_EQ(ActionConfirm::dialog(nullptr), std::nullopt);
    EXPECT_EQ(ActionConfirm::auths(), QStringList({"biometric"}));
}
} // namespace merrowby
