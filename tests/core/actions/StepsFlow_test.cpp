/*
 * Runs the steps that steer an action, "if", "each" and "job.cancel", against a host that records
 * what they do. A test writes its steps as JSON and runs them through ActionRunner on a test loop
 * with a scope of its own. It then compares up to five traces: the returned result, the names left
 * in the scope, the progress reports, the writes to the host's state and the activity log. The
 * scope is passed by reference, so its changes can be read even after a run that threw.
 */
#include "core/actions/ActionRunner.h"
#include "core/grants/Grants.h"
#include "tests/core/TestJson.h"
#include "tests/core/actions/HostFixture.h"
#include "tests/core/async/TestLoop.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

// The text must be a JSON list; a single step needs its brackets too.
JSONArray steps(const char* text)
{
    return *json(text).arrayValue();
}

// The log needs the folder's path and the host needs the log, so the order of these members
// matters. The state and the jobs are shared pointers, which lets a test look at what was recorded
// through the host.
class FlowStepsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    EventLog log{dir.filePath("events")};
    std::shared_ptr<RecordingState> state = std::make_shared<RecordingState>();
    std::shared_ptr<RecordingJobs> jobs = std::make_shared<RecordingJobs>();
    ActionHost host = makeHost(JSONValue(JSONObject()), state, log);

    // makeHost isn't given a job service, so the recording one is put in here. Progress reports
    // from "each" and requests to cancel both end up in it.
    FlowStepsTest() { host.jobs = jobs; }

    JSONValue run(const JSONArray& list, Scope& scope, CancelToken cancel = {})
    {
        // The lambda isn't a coroutine itself; it hands over the runner's task, and the loop
        // returns that task's value or throws its error.
        return TestLoop::run([&] { return ActionRunner::runSteps(list, scope, host, cancel); });
    }

    // The type and data of every record in the activity log.
    std::vector<std::pair<QString, JSONValue>> records()
    {
        std::vector<std::pair<QString, JSONValue>> out;
        for (const JSONValue& record : loggedToday(log))
            out.emplace_back(record["type"].plainText(), record["data"]);
        return out;
    }
};

} // namespace

TEST_F(FlowStepsTest, IfRunsTheListItsConditionChooses)
{
    struct Case {
        const char* condition; // as JSON
        const char* ran;       // "then", "else"
    };
    // False, zero, empty text, empty lists, empty objects, null and unknown names choose "else".
    // The texts "false" and "0" aren't empty and choose "then", as does a list holding one false
    // value: what is inside isn't judged. A template without its closing brace chooses "else".
    const Case cases[] = {
        {"true", "then"},
        {"false", "else"},
        {R"("$yes")", "then"},
        {R"("$no")", "else"},
        {R"("$zero")", "else"},
        {R"("$empty")", "else"},
        {R"("$nothing")", "else"},
        {R"("$missing")", "else"},
        {R"("false")", "then"},
        {R"("0")", "then"},
        {"0", "else"},
        {"-0.0", "else"},
        {"3", "then"},
        {R"("")", "else"},
        {"[]", "else"},
        {"{}", "else"},
        {"null", "else"},
        {R"(["$no"])", "then"},
        {R"({"a": null})", "then"},
        {R"("{$yes")", "else"},
        {R"("is {$no}")", "then"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        Scope scope =
            host.scope.with({{"yes", true}, {"no", false}, {"zero", 0}, {"empty", ""}, {"nothing", JSONValue()}});
        // The condition is pasted in as raw JSON, so text in the table needs its own quotes and a
        // bare 0 stays a number.
        const QByteArray step = QByteArray(R"({"if": )") + c.condition
                                + R"(, "then": [{"set": {"ran": "then"}}], "else": [{"set": {"ran": "else"}}]})";
        const JSONArray list{*JSONValue::parse(step)};
        EXPECT_EQ(run(list, scope), JSONValue());
        const JSONValue* ran = scope.root("ran");
        EXPECT_NE(ran, nullptr);
        // Moves on to the next row instead of ending the test, so one bad condition doesn't hide
        // the results of the rest.
        if (!ran)
            continue;
        EXPECT_EQ(*ran, JSONValue(c.ran));
    }

    // No else list, a branch that is one step object instead of a list: nothing runs, no error;
    // the list not taken is never read.
    Scope scope = host.scope;
    // The three lists share one scope. The unknown step in the third would throw if the runner
    // looked at it, and y from the second shows that the run goes on after a branch that isn't a
    // list.
    for (const char* list : {R"([{"if": false, "then": [{"set": {"x": 1}}]}])",
                             R"([{"if": true, "then": {"set": {"x": 1}}}, {"set": {"y": 1}}])",
                             R"([{"if": true, "else": [{"bogus": 1}]}])"}) {
        SCOPED_TRACE(list);
        EXPECT_EQ(run(steps(list), scope), JSONValue());
    }
    EXPECT_EQ(scope.root("x"), nullptr);
    EXPECT_EQ(*scope.root("y"), JSONValue(1));
}

TEST_F(FlowStepsTest, IfKeepsInnerResultsAndGivesNoneOfItsOwn)
{
    Scope scope = host.scope;
    // A step in the branch with an "as" name is read after the "if"; an "as" on the "if" stores
    // nothing, and the list's last result stays the one before the "if".
    const JSONValue last = run(steps(R"([
        {"each": [1], "as": "before"},
        {"if": true, "as": "cond", "then": [{"each": [1, 2], "as": "inner"}]},
        {"set": {"seen": "$inner.done"}}
    ])"),
                               scope);
    // A count of 1 belongs to "before". The loop inside the branch counted 2, so its result would
    // be told apart if it leaked out.
    EXPECT_EQ(last, json(R"({"done": 1, "failed": [], "skipped": 0})"));
    EXPECT_EQ(*scope.root("seen"), JSONValue(2));
    EXPECT_EQ(scope.root("cond"), nullptr);

    // An action whose only step is an "if" ends with null, whatever its branch gave.
    EXPECT_EQ(run(steps(R"([{"if": 1, "then": [{"each": [1]}]}])"), scope), JSONValue());

    // Nesting runs as deep as the document goes.
    run(steps(R"([{"if": false, "else": [{"if": 0, "else": [{"if": "x", "then": [{"set": {"deep": true}}]}]}]}])"),
        scope);
    EXPECT_EQ(*scope.root("deep"), JSONValue(true));
}

TEST_F(FlowStepsTest, IfStopsAtAFailingStepAndPassesItsErrorOn)
{
    Scope scope = host.scope;
    const JSONArray list = steps(R"([{"if": true, "then": [{"set": {"a": 1}}, {"bogus": 1}, {"set": {"c": 1}}]},
                                     {"set": {"after": 1}}])");
    try {
        run(list, scope);
        FAIL() << "no failure";
    } catch (const ActionFailure& failure) {
        // The message is that of the inner step, word for word, with nothing added about the "if"
        // around it.
        EXPECT_EQ(failure.message, R"(Unknown step: {"bogus":1})");
    }
    // What ran before the failure stays in the scope; nothing is rolled back. Neither the rest of
    // the branch nor the step after the "if" runs.
    EXPECT_EQ(*scope.root("a"), JSONValue(1));
    EXPECT_EQ(scope.root("c"), nullptr);
    EXPECT_EQ(scope.root("after"), nullptr);

    // A cancelled run stops before the branch's steps.
    CancelToken cancel;
    // The token is cancelled before the run starts, so the run has to notice it by itself, without
    // any step waiting on something.
    cancel.cancel();
    Scope other = host.scope;
    EXPECT_THROW(TestLoop::run([&] {
                     return ActionRunner::runStep(json(R"({"if": true, "then": [{"set": {"x": 1}}]})"), other, host,
                                                  cancel);
                 }),
                 TaskCancelled);
    EXPECT_EQ(other.root("x"), nullptr);
}

TEST_F(FlowStepsTest, EachRunsEveryItemAndCarriesItsChanges)
{
    // The outer scope already has an `item`, which the loop's own name covers for a while. It has
    // no `index`, so both a restored name and a removed one can be checked afterwards.
    Scope scope = host.scope.with({{"args", json(R"({"list": ["a", "b", "c"]})")}, {"item", "outer"}});
    const JSONValue result = run(steps(R"([{"each": "$args.list", "as": "batch", "do": [
        {"push": {"seen": "{$index}:{$item}"}},
        {"increment": {"count": 1}},
        {"each": ["$item"], "as": "inner"}
    ]}])"),
                                 scope);
    EXPECT_EQ(result, json(R"({"done": 3, "failed": [], "skipped": 0})"));
    EXPECT_EQ(*scope.root("batch"), result);
    // The inner loop reports its own batch of one between the outer loop's reports.
    EXPECT_EQ(jobs->reports, (std::vector<std::pair<int, int>>{
                                 {0, 3}, {0, 1}, {1, 1}, {1, 3}, {0, 1}, {1, 1}, {2, 3}, {0, 1}, {1, 1}, {3, 3}}));

    // State written inside the loop reaches the host item by item and the scope after the loop;
    // the last item's "as" result stays; the loop's own names do not.
    EXPECT_EQ(*scope.root("seen"), json(R"(["2:c", "1:b", "0:a"])"));
    EXPECT_EQ(*scope.root("count"), JSONValue(3));
    EXPECT_EQ(*scope.root("inner"), json(R"({"done": 1, "failed": [], "skipped": 0})"));
    EXPECT_EQ(*scope.root("item"), JSONValue("outer"));
    EXPECT_EQ(scope.root("index"), nullptr);
    // Each of the three items writes one push and one increment. The inner loop's "as" result goes
    // to the scope and isn't a write to the state.
    ASSERT_EQ(state->writes.size(), 6u);
    // Counting from 0, write 3 is the second item's increment. Its value 2 shows that the first
    // item's count was carried over.
    EXPECT_EQ(state->writes[3], std::make_pair(QString("count"), JSONValue(2)));
}

TEST_F(FlowStepsTest, EachCapsTheBatch)
{
    struct Case {
        int length;
        const char* max; // as JSON; nullptr for none
        int done;
        int skipped;
    };
    // Without a usable max a batch stops at 200 items, and no max lifts it above 1000: of 1200
    // items with 5000 asked, 1000 run and 200 are skipped. Zero and negative limits are raised to
    // 1. A fraction, a number in quotes and "$n" are ignored, so all 4 items run.
    const Case cases[] = {
        {3, nullptr, 3, 0},   {250, nullptr, 200, 50}, {1200, "5000", 1000, 200},
        {4, "0", 1, 3},       {4, "-2", 1, 3},         {4, "1", 1, 3},
        {4, "2", 2, 2},       {4, "2.5", 4, 0},        {4, R"("2")", 4, 0},
        {4, R"("$n")", 4, 0}, {0, "5", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + " items, max " + (c.max ? c.max : "-"));
        jobs->reports.clear();
        // The parentheses matter: they ask for `length` copies of 1, where braces could be read as
        // a list of two values.
        JSONArray items(size_t(c.length), JSONValue(1));
        JSONObject step{{"each", JSONValue(items)}, {"do", json(R"([{"increment": {"ran": 1}}])")}};
        if (c.max)
            step.insert("max", json(c.max));
        // n is a valid limit of 2, so the "$n" row would run 2 items if max were looked up in the
        // scope.
        Scope scope = host.scope.with({{"n", 2}});
        const JSONValue result = run(JSONArray{JSONValue(step)}, scope);
        EXPECT_EQ(result["done"], JSONValue(c.done));
        EXPECT_EQ(result["skipped"], JSONValue(c.skipped));
        // An empty batch never runs the increment, so the name doesn't exist and counts as 0.
        EXPECT_EQ(scope.root("ran") ? *scope.root("ran") : JSONValue(0), JSONValue(c.done));
        EXPECT_EQ(jobs->reports.size(), size_t(c.done + 1));
        if (!jobs->reports.empty()) {
            // The total in the reports is the capped one: 250 items are announced as 200, so
            // progress can reach its end.
            EXPECT_EQ(jobs->reports.front(), std::make_pair(0, c.done));
        }
    }

    // Nothing to walk is an empty batch; a missing or non-list "do" runs nothing per item.
    Scope scope = host.scope;
    // The unknown step would show up under "failed" if anything ran. Text isn't walked letter by
    // letter, nor an object key by key.
    for (const char* step : {R"({"each": "text", "do": [{"bogus": 1}]})", R"({"each": "$missing"})",
                             R"({"each": {"a": 1}, "do": [{"bogus": 1}]})"}) {
        SCOPED_TRACE(step);
        EXPECT_EQ(run(JSONArray{json(step)}, scope), json(R"({"done": 0, "failed": [], "skipped": 0})"));
    }
    // A "do" that isn't a list gives the items nothing to run, but they still count as done.
    EXPECT_EQ(run(steps(R"([{"each": [1, 2], "do": {"bogus": 1}}])"), scope),
              json(R"({"done": 2, "failed": [], "skipped": 0})"));
}

TEST_F(FlowStepsTest, EachRecordsAFailedItemAndGoesOn)
{
    Scope scope = host.scope;
    // The "if" lets the middle item alone reach the unknown step. The steps around it show that
    // the item stops at its failure while the loop goes on.
    const JSONValue result = run(steps(R"([{"each": [false, true, false], "do": [
        {"set": {"tried": "$index"}},
        {"if": "$item", "then": [{"bogus": 1}]},
        {"push": {"ran": "$index"}}
    ]}])"),
                                 scope);
    EXPECT_EQ(result, json(R"({"done": 2, "failed": [{"index": 1, "error": "Unknown step: {\"bogus\":1}"}],
                               "skipped": 0})"));
    // Index 1 is missing because its push comes after the failing step.
    EXPECT_EQ(*scope.root("ran"), json("[2, 0]"));
    EXPECT_EQ(*scope.root("tried"), JSONValue(2));
    // One report at the start and one per item, the failed one included, so progress still reaches
    // 3 of 3.
    EXPECT_EQ(jobs->reports.size(), 4u);
    // The event names the index alone. The error text is in the step's result and stays out of the
    // log.
    EXPECT_EQ(records(), (std::vector<std::pair<QString, JSONValue>>{{"each.failed", json(R"({"index": 1})")}}));

    // Without an activity log the failure is still recorded in the result.
    const ActionHost unlogged = makeHost(JSONValue(JSONObject()), std::make_shared<RecordingState>());
    Scope other = unlogged.scope;
    const JSONValue unloggedResult = TestLoop::run(
        [&] { return ActionRunner::runSteps(steps(R"([{"each": [1], "do": [{"bogus": 1}]}])"), other, unlogged, {}); });
    EXPECT_EQ(unloggedResult["failed"].arrayValue()->size(), 1u);
}

TEST_F(FlowStepsTest, EachStopsOnARefusalOrACancellation)
{
    // The host refuses, gives up or stops the run when the second item writes "stop"; the
    // batch ends there, keeping the first item's changes, with no result and no failure event.
    const char* const stops[] = {"refused", "given up", "stopped"};
    // Throws from inside a write, in the middle of the second item. The items are 0, 1 and 2, so
    // the value 1 marks the second one.
    struct StopsAtTheSecondItem : RecordingState {
        size_t which = 0;
        CancelToken cancel;
        QCoro::Task<void> set(QString key, JSONValue value) override
        {
            if (key == "stop" && value == JSONValue(1)) {
                if (which == 0)
                    throw GrantDenied("camera", "This app may not use the camera.");
                if (which == 1)
                    throw ActionCancelled();
                // The state holds the same token that the test hands to the run, so cancelling
                // here cancels the run itself, and the next line throws as a cancelled task would.
                cancel.cancel();
                cancel.throwIfCancelled();
            }
            co_await RecordingState::set(std::move(key), std::move(value));
        }
    };
    for (size_t which = 0; which < std::size(stops); ++which) {
        SCOPED_TRACE(stops[which]);
        jobs->reports.clear();
        // A new object for each pass gives an empty list of writes and a token that hasn't been
        // cancelled.
        auto stopping = std::make_shared<StopsAtTheSecondItem>();
        stopping->which = which;
        host.state = stopping;
        Scope scope = host.scope;
        const JSONArray list = steps(R"([{"each": [0, 1, 2], "as": "r", "do": [
            {"set": {"seen": "$item"}},
            {"set": {"stop": "$item"}}
        ]}])");
        try {
            run(list, scope, stopping->cancel);
            ADD_FAILURE() << "no stop";
        } catch (const GrantDenied& denied) {
            // The handlers check the round as well as the type, so each way of stopping must
            // arrive as its own exception and not as a general failure.
            EXPECT_EQ(which, 0u);
            EXPECT_EQ(denied.permission, "camera");
            EXPECT_EQ(denied.message, "This app may not use the camera.");
        } catch (const ActionCancelled&) {
            EXPECT_EQ(which, 1u);
        } catch (const TaskCancelled&) {
            EXPECT_EQ(which, 2u);
        }
        // The stopping item's scope is dropped.
        EXPECT_EQ(scope.root("seen") ? *scope.root("seen") : JSONValue(), JSONValue(0));
        EXPECT_EQ(scope.root("r"), nullptr);
        // The writes are seen 0, stop 0 and seen 1. The second "stop" throws before it is
        // recorded, and what had reached the host by then stays there.
        EXPECT_EQ(stopping->writes.size(), 3u);
        // There is no report for the item that stopped and none for the third, unlike an item that
        // merely fails.
        EXPECT_EQ(jobs->reports, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}}));
        EXPECT_TRUE(records().empty());
    }
}

TEST_F(FlowStepsTest, JobCancelAsksTheHostWithTheLiteralNameAndLogsTheAnswer)
{
    jobs->running = {"sync"};
    Scope scope = host.scope.with({{"args", json(R"({"name": "sync"})")}});
    EXPECT_EQ(
        run(steps(R"([{"job.cancel": "sync", "as": "r"}, {"job.cancel": "$args.name"}, {"job.cancel": 7}])"), scope),
        JSONValue());
    // The name is taken as written: "$args.name" isn't looked up, though it would give "sync". A
    // value that isn't text is asked for as an empty name.
    EXPECT_EQ(jobs->asked, QStringList({"sync", "$args.name", ""}));
    EXPECT_EQ(scope.root("r"), nullptr);
    const std::vector<JSONValue> logged = loggedToday(log);
    ASSERT_EQ(logged.size(), 3u);
    EXPECT_EQ(logged[0]["name"], JSONValue("sync"));
    // The log holds the host's answer. `sync` is listed as running and gives true; the unresolved
    // name matches no job and gives false.
    EXPECT_EQ(logged[0]["data"], json(R"({"was_running": true})"));
    EXPECT_EQ(logged[1]["name"], JSONValue("$args.name"));
    EXPECT_EQ(logged[1]["data"], json(R"({"was_running": false})"));
    EXPECT_EQ(logged[2]["type"], JSONValue("job.cancel"));

    // A host whose platform has no jobs answers no.
    host.jobs = std::make_shared<JobService>();
    run(steps(R"([{"job.cancel": "sync"}])"), scope);
    // The log still holds the three earlier records, so the last one is read.
    EXPECT_EQ(loggedToday(log).back()["data"], json(R"({"was_running": false})"));
}
} // namespace merrowby
