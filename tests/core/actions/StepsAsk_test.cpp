#include "core/actions/StepFamilies_p.h"
#include "core/async/ActionErrors.h"
#include "core/grants/EventLog.h"
#include "core/grants/Grants.h"
#include "core/platform/Availability.h"
#include "core/services/WindowService.h"
#include "tests/core/TestJson.h"
#include "tests/core/actions/HostFixture.h"
#include "tests/core/async/TestLoop.h"

#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

// Records each question and answers with `reply` (none: the person gave up).
class AnsweringWindows : public WindowService {
public:
    // Tests read both the count and the content: an empty list proves that the step ended before
    // it reached the window.
    std::vector<AskRequest> asked;
    std::optional<JSONValue> reply;
    bool waitsForTheRunToStop = false; // as a panel left open, which closes unanswered when it does
    QCoro::Task<std::optional<JSONValue>> ask(AskRequest request, CancelToken cancel) override
    {
        // Recorded before any wait, so a question that is closed unanswered still counts as asked.
        asked.push_back(std::move(request));
        if (waitsForTheRunToStop) {
            const Wakeup closed;
            // The callback holds a copy of the wakeup, and firing the copy resumes the wait on the
            // original.
            const CancelToken::Registration closing = cancel.onCancel([closed] { closed.fire(); });
            co_await closed;
            co_return std::nullopt;
        }
        co_return reply;
    }
};

// One step run with its own folder, log and window, so records and questions don't leak between
// table rows. The folder is declared before the log because the log's path is taken from it. Call
// host() before run(): it puts the scope holding "args" in place.
struct AskRun {
    QTemporaryDir dir;
    EventLog log{dir.filePath("events")};
    std::shared_ptr<AnsweringWindows> windows = std::make_shared<AnsweringWindows>();
    // A start value with a fixed UTC clock and no variables; host() replaces it.
    Scope scope =
        Scope({}, QLocale::c(), QTimeZone::utc(), QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc()));

    ActionHost host(std::optional<Origin> via = Origin::user())
    {
        ActionHost made =
            makeHost(json(R"({"app": "notes"})"), std::make_shared<RecordingState>(), log,
                     {{"args", json(R"({"title": "Groceries", "lists": ["Home", "", "Work"]})")}}, std::move(via));
        made.windows = windows;
        // Without this copy, "$args.title" and "$args.lists" would be resolved against the empty
        // start scope.
        scope = made.scope;
        return made;
    }

    // The step's result, or the message of what it threw ("cancelled" for a person giving up).
    QString run(const JSONValue& step, const ActionHost& host, CancelToken cancel = CancelToken())
    {
        // Folds result, cancellation and error into one string, so a table needs a single expected
        // outcome. A person giving up reads "cancelled", while a stopped run comes through as the
        // message of TaskCancelled, which keeps the two apart.
        try {
            // The step itself, as the dispatcher hands it over.
            StepCall call{step, QStringLiteral("ask"), step["ask"], scope, host, std::move(cancel)};
            std::optional<JSONValue> result = TestLoop::wait(ActionSteps::ask(call), 5000);
            return result ? result->plainText() : QStringLiteral("(nothing)");
        } catch (const ActionCancelled&) {
            return QStringLiteral("cancelled");
        } catch (const Error& error) {
            return error.message;
        }
    }

    std::vector<JSONValue> records() { return log.read(QDateTime::currentDateTime()); }
};

} // namespace

TEST(AskStep, TheQuestionIsBuiltFromTheResolvedValue)
{
    // Five choices more than a question shows: c1 to c20 must arrive, c21 to c25 must not.
    JSONArray many;
    for (int index = 1; index <= 25; ++index)
        many.push_back(JSONValue(QStringLiteral("c%1").arg(index)));
    QStringList first20;
    for (int index = 1; index <= 20; ++index)
        first20.append(QStringLiteral("c%1").arg(index));

    // Usable choices replace the input kind, so the "Which" row arrives with no input although it
    // says "number". "$args.lists" resolves to "Home", "" and "Work", and the empty entry is
    // dropped. Choices that aren't a list are ignored and the question falls back to "text", as it
    // does for the input 7. A null message counts as none, and the title 3 becomes "3".
    const struct {
        JSONValue value;
        QString title;
        std::optional<QString> message, input, initial;
        std::optional<QStringList> choices;
    } cases[] = {
        {json(R"({})"), "", {}, "text", {}, {}},
        {json(R"({"title": "Rename", "default": "$args.title", "message": null})"),
         "Rename",
         {},
         "text",
         "Groceries",
         {}},
        {json(R"({"title": 3, "message": "Why", "input": "number"})"), "3", "Why", "number", {}, {}},
        {json(R"({"title": "x", "input": 7})"), "x", {}, "text", {}, {}},
        {json(R"({"title": "x", "input": "date"})"), "x", {}, "date", {}, {}},
        {json(R"({"title": "Which", "input": "number", "choices": "$args.lists"})"),
         "Which",
         {},
         {},
         {},
         QStringList{"Home", "Work"}},
        {json(R"({"title": "Which", "choices": "not a list"})"), "Which", {}, "text", {}, {}},
        {JSONValue{{"title", "Many"}, {"choices", many}}, "Many", {}, {}, {}, first20},
    };
    for (const auto& each : cases) {
        AskRun run;
        const ActionHost host = run.host();
        run.windows->reply = JSONValue("ok");
        EXPECT_EQ(run.run(JSONValue{{"ask", each.value}}, host), "ok");
        // Stops the test before asked[0] is read from an empty list.
        ASSERT_EQ(run.windows->asked.size(), 1u);
        const AskRequest& asked = run.windows->asked[0];
        const std::string label = each.value.plainText().toStdString();
        EXPECT_EQ(asked.title, each.title) << label;
        EXPECT_EQ(asked.message, each.message) << label;
        EXPECT_EQ(asked.input, each.input) << label;
        EXPECT_EQ(asked.initial, each.initial) << label;
        EXPECT_EQ(asked.choices, each.choices) << label;
    }
}

TEST(AskStep, OnlyThePersonIsAskedAndAnEmptyListAsksNobody)
{
    const QString notAgent =
        "'ask' needs someone to answer, so it runs only when you tap or click a button on 'notes', not from an agent";
    const QString notNobody = "'ask' needs someone to answer, so it runs only when you tap or click a button on "
                              "'notes', not from a run nobody started";
    const QString empty = "'ask' has no choices to show: its list is empty";
    // A run without an origin is refused like a timer's. The list of two empty strings fails like
    // an empty one, because blank choices are removed before the check.
    const struct {
        std::optional<Origin> via;
        JSONValue value;
        QString outcome;
    } cases[] = {
        {Origin::agent("claude-desktop"), json(R"({"title": "Rename"})"), notAgent},
        {Origin::timer(), json(R"({"title": "Rename"})"), notNobody},
        {std::nullopt, json(R"({"title": "Rename"})"), notNobody},
        {Origin::user(), json(R"({"title": "Pick", "choices": []})"), empty},
        {Origin::user(), json(R"({"title": "Pick", "choices": ["", ""]})"), empty},
    };
    for (const auto& each : cases) {
        AskRun run;
        const ActionHost host = run.host(each.via);
        // Would become the outcome if the step asked after all, so a wrongly asked question fails
        // the comparison too.
        run.windows->reply = JSONValue("never");
        EXPECT_EQ(run.run(JSONValue{{"ask", each.value}}, host), each.outcome) << each.outcome.toStdString();
        EXPECT_TRUE(run.windows->asked.empty());
        for (const JSONValue& record : run.records())
            EXPECT_NE(record["type"], JSONValue("ask.answered"));
    }
}

TEST(AskStep, TheAnswerIsTheResultAndOnlyItsKindIsLogged)
{
    // The word "secret" is in each title and in some choices and answers, so finding it in a
    // record means that content leaked. In the number row only the title could give it away.
    const struct {
        JSONValue value;
        std::optional<JSONValue> reply;
        QString outcome;
        std::optional<QString> loggedKind;
    } cases[] = {
        {json(R"({"title": "Secret prompt", "choices": ["alpha secret", "b"]})"), JSONValue("alpha secret"),
         "alpha secret", "choice"},
        {json(R"({"title": "Secret prompt"})"), JSONValue("typed secret"), "typed secret", "text"},
        {json(R"({"title": "Secret prompt", "input": "number"})"), JSONValue(2.5), "2.5", "number"},
        {json(R"({"title": "Secret prompt"})"), std::nullopt, "cancelled", std::nullopt},
    };
    for (const auto& each : cases) {
        AskRun run;
        const ActionHost host = run.host();
        run.windows->reply = each.reply;
        EXPECT_EQ(run.run(JSONValue{{"ask", each.value}}, host), each.outcome);
        const std::vector<JSONValue> records = run.records();
        // Giving up leaves the log empty, so there is no record to look into.
        if (!each.loggedKind) {
            EXPECT_TRUE(records.empty());
            continue;
        }
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0]["type"], JSONValue("ask.answered"));
        // Compares the whole object, so an extra field beside "kind" would fail.
        EXPECT_EQ(records[0]["data"], (JSONValue{{"kind", *each.loggedKind}}));
        EXPECT_EQ(records[0]["via"], JSONValue("user"));
        // Searches the full record as text, which also covers fields outside "data".
        const QString line = records[0].plainText();
        EXPECT_FALSE(line.contains("secret")) << line.toStdString();
    }
}

// The run's own end (its time budget, a job stopped) closes the open question: the step ends as the
// run does, stopped, not as the person giving up, and logs nothing.
TEST(AskStep, StoppingTheRunClosesTheQuestionAndEndsTheStepStopped)
{
    // Needed before the timer below, because Qt timers rely on the application's event handling.
    TestLoop::ensureApp();
    AskRun run;
    const ActionHost host = run.host();
    run.windows->waitsForTheRunToStop = true;
    const CancelToken stopping;
    // Fires while run() is waiting in the event loop. The lambda's copy of the token shares its
    // state with the one given to the step.
    QTimer::singleShot(20, [stopping] { stopping.cancel(); });
    // The window returns the same empty reply as for a person giving up, so only the token tells
    // the step that the run was stopped.
    EXPECT_EQ(run.run(json(R"({"ask": {"title": "Rename"}})"), host, stopping), TaskCancelled().message);
    EXPECT_EQ(run.windows->asked.size(), 1u);
    EXPECT_TRUE(run.records().empty());

    // An answer that comes after the run stopped is dropped the same way.
    AskRun late;
    const ActionHost lateHost = late.host();
    late.windows->reply = JSONValue("Milk");
    const CancelToken stopped;
    // Cancelled before the step begins, with a reply ready at once: "Milk" must become neither the
    // result nor a record.
    stopped.cancel();
    EXPECT_EQ(late.run(json(R"({"ask": {"title": "Rename"}})"), lateHost, stopped), TaskCancelled().message);
    EXPECT_TRUE(late.records().empty());
}

TEST(AskStep, ATypedAnswerBecomesItsValue)
{
    // For "number" the spaces are trimmed and a comma works as the decimal sign, so " 3,5 " gives
    // 3.5; as "text" the same input keeps both. "inf" is refused although it can be parsed as a
    // floating-point value. No input kind, as in a question with choices, leaves the text as it
    // is.
    const struct {
        QString typed;
        std::optional<QString> input;
        std::optional<JSONValue> value;
    } cases[] = {
        {" 3,5 ", "number", JSONValue(3.5)}, {"42", "number", JSONValue(42)}, {"abc", "number", std::nullopt},
        {"inf", "number", std::nullopt},     {"", "number", std::nullopt},    {" 3,5 ", "text", JSONValue(" 3,5 ")},
        {"x", std::nullopt, JSONValue("x")},
    };
    for (const auto& each : cases)
        EXPECT_EQ(Ask::answer(each.typed, each.input), each.value) << each.typed.toStdString();
}

TEST(AskStep, RunsInThisBuildSoTheCatalogueNoLongerListsItAsMissing)
{
    // Held, so the list the pointer reaches outlives the statement.
    const JSONValue summary = Availability::summary();
    // Despite its key, "steps" in the summary lists the kinds that don't run here, so "ask" must
    // be absent from it and present in steps().
    const JSONArray* missing = summary["steps"].arrayValue();
    ASSERT_TRUE(missing);
    EXPECT_TRUE(Availability::runsStep("ask"));
    EXPECT_TRUE(Availability::steps().contains("ask"));
    EXPECT_EQ(std::count(missing->begin(), missing->end(), JSONValue("ask")), 0);
}

TEST(AskStep, WithoutAQuestionWindowTheStepSaysSo)
{
    AskRun run;
    ActionHost host = run.host();
    // The plain base class takes the place of the answering window. Its failure must reach the
    // caller as a message, not pass for a person giving up.
    host.windows = std::make_shared<WindowService>();
    EXPECT_EQ(run.run(json(R"({"ask": {"title": "Rename"}})"), host), "Questions can't be asked here");
}

} // namespace merrowby
