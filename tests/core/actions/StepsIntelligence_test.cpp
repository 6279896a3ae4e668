/*
 * Runs the ai.generate and translate steps through ActionRunner against a model that records its
 * requests, and checks what reaches the model, what comes back and what is logged. The fixture
 * holds one scope, host and event log for a whole test, so results and records build up from one
 * step to the next. Failures are compared by their full sentences. Later cases stop a generation
 * midway, take the permissions away, and swap the recorder for the plain service, which has no
 * model or translator.
 */
#include "core/actions/ActionRunner.h"
#include "core/async/ActionErrors.h"
#include "core/grants/Grants.h"
#include "core/platform/Availability.h"
#include "core/services/IntelligenceService.h"
#include "tests/core/TestJson.h"
#include "tests/core/actions/HostFixture.h"
#include "tests/core/async/TestLoop.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

// A model and translator that record what they were asked. The model waits while `holding`,
// until its run is stopped.
class RecordingModel : public IntelligenceService {
public:
    // A request is recorded before any waiting, so a held run counts as asked too.
    std::vector<OnDeviceAI::Request> asked;
    std::vector<Translate::Request> translations;
    // The score of 9 is out of the range int:1-5 that the first test asks for, which shows the
    // value being brought back to 5.
    QString answer = QStringLiteral(R"({"mood": "good", "score": 9})");
    bool holding = false;

    // Answers at once with a fixed word, and takes no notice of the token.
    QCoro::Task<QString> translate(Translate::Request request, CancelToken) override
    {
        translations.push_back(request);
        co_return QStringLiteral("Bonjour");
    }

protected:
    QCoro::Task<QString> respond(OnDeviceAI::Request request, CancelToken cancel) override
    {
        asked.push_back(request);
        if (holding) {
            const Wakeup stopped;
            // The callback holds a copy of the Wakeup, and firing that copy ends the wait on
            // `stopped`. The model then returns its answer as usual, so it is the caller that
            // turns a stopped run into a failure.
            const CancelToken::Registration stop = cancel.onCancel([stopped] { stopped.fire(); });
            co_await stopped;
        }
        co_return QString(answer);
    }
};

// Members depend on those above them: the log lies in `dir`, the host writes to the log, and the
// scope comes from the host.
class IntelligenceStepsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    EventLog log{dir.filePath("events")};
    ActionHost host = makeHost(JSONValue(JSONObject()), std::make_shared<RecordingState>(), log);
    std::shared_ptr<RecordingModel> model = std::make_shared<RecordingModel>();
    // The spaces around the text show which values are trimmed on their way to the service.
    Scope scope = host.scope.with({{"args", json(R"({"text": "  the notes  ", "lang": "fr"})")}});

    IntelligenceStepsTest() { grant({"ai.generate", "translate"}); }

    // Replaces the grants and also attaches `model` again, so a test that wants another service
    // must set it after the last call to this.
    void grant(const QStringList& permissions)
    {
        host.grants = GrantSubject("notes", permissions, permissions, log, Origin::user());
        host.intelligence = model;
    }

    // Reads the result from the root `r`, where a step with "as": "r" keeps it. The scope outlives
    // the call, so a step without `as` gives back whatever `r` held before.
    JSONValue run(const char* step, CancelToken cancel = {})
    {
        const JSONArray steps{json(step)};
        TestLoop::run([&] { return ActionRunner::runSteps(steps, scope, host, cancel); });
        const JSONValue* kept = scope.root("r");
        return kept ? *kept : JSONValue();
    }

    // Catches Error and not just ActionFailure, because a missing permission arrives as
    // GrantDenied.
    QString failure(const char* step, CancelToken cancel = {})
    {
        try {
            run(step, std::move(cancel));
        } catch (const Error& error) {
            return error.message;
        }
        return "ran";
    }

    // Picks the generation records out of the day's log and keeps their order, which the first
    // test relies on.
    std::vector<JSONValue> generated()
    {
        std::vector<JSONValue> out;
        for (const JSONValue& record : loggedToday(log))
            if (record["type"] == JSONValue("ai.generated"))
                out.push_back(record);
        return out;
    }
};

} // namespace

TEST_F(IntelligenceStepsTest, GenerateAsksTheModelWithTheResolvedRequestAndLogsOnlyWhetherItWasShaped)
{
    EXPECT_EQ(
        run(R"({"ai.generate": {"prompt": "Sum up:{$args.text}", "shape": {"score": "int:1-5", "mood": "enum:good|bad"}},
                      "as": "r"})"),
        json(R"({"mood": "good", "score": 5})"));
    ASSERT_EQ(model->asked.size(), 1u);
    EXPECT_EQ(model->asked[0].app, "notes");
    // The filled-in prompt is trimmed at its ends only: the two spaces after the colon stay, those
    // after "notes" go.
    EXPECT_EQ(model->asked[0].prompt, "Sum up:  the notes");
    ASSERT_TRUE(model->asked[0].shape);

    // Without a shape the answer needn't be JSON and comes back as plain text.
    model->answer = QStringLiteral("Short notes");
    EXPECT_EQ(run(R"({"ai.generate": "$args.text", "as": "r"})"), JSONValue("Short notes"));
    EXPECT_EQ(model->asked.back().prompt, "the notes");
    EXPECT_FALSE(model->asked.back().shape);

    const std::vector<JSONValue> logged = generated();
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0]["data"], json(R"({"shaped": true})"));
    EXPECT_EQ(logged[1]["data"], json(R"({"shaped": false})"));
    // Neither the prompt nor the answer is kept.
    for (const JSONValue& record : loggedToday(log)) {
        EXPECT_FALSE(record.encoded().contains("Sum up"));
        EXPECT_FALSE(record.encoded().contains("Short notes"));
    }

    // A request that fails its checks reaches no model and logs nothing.
    EXPECT_EQ(failure(R"({"ai.generate": {"prompt": "$args.missing"}})"), "ai.generate's prompt is empty");
    // The message names the field, here `a`, whose type isn't known.
    EXPECT_EQ(failure(R"({"ai.generate": {"prompt": "p", "shape": {"a": "float"}}})"),
              "ai.generate's shape at a: 'float' is not a type: use text, int, int:<min>-<max>, number, bool or "
              "enum:<a>|<b>");
    // Both counts stay at the two good requests, so the failures above stopped before the model
    // and the log.
    EXPECT_EQ(model->asked.size(), 2u);
    EXPECT_EQ(generated().size(), 2u);
}

// An app may have one generation running at a time, tracked in Running under its name. This
// follows that entry from the start of a run, through a refused second run, to its release.
TEST_F(IntelligenceStepsTest, AStoppedGenerationFreesTheAppForTheNext)
{
    TestLoop::ensureApp(); // the run starts here, so its wait needs the event loop already
    model->holding = true;
    const CancelToken stop;
    const JSONValue poem = json(R"({"ai.generate": "Write a poem"})");
    // A QCoro task starts running when it is called, up to its first real wait. The model is
    // therefore already holding, and the app already entered in Running, before anything waits on
    // the task.
    QCoro::Task<std::optional<JSONValue>> running = ActionRunner::runStep(poem, scope, host, stop);
    ASSERT_TRUE(OnDeviceAI::Running::shared().contains("notes"));
    // The second call is refused at once and not queued behind the first.
    EXPECT_EQ(failure(R"({"ai.generate": "Another"})"),
              "ai.generate is already running here: wait for it to finish (show $running.<action>)");
    stop.cancel();
    try {
        TestLoop::wait(std::move(running), 10000);
        // Reached only if the wait returns normally, which would mean that the stop was lost.
        ADD_FAILURE() << "not stopped";
    } catch (const ActionFailure& failure) {
        EXPECT_EQ(failure.message, "ai.generate was stopped");
    }
    EXPECT_FALSE(OnDeviceAI::Running::shared().contains("notes"));
    model->holding = false;
    EXPECT_EQ(failure(R"({"ai.generate": "Again"})"), "ran");
    // "Again" is the one run logged; the stopped and the refused run leave no record.
    EXPECT_EQ(generated().size(), 1u);
}

TEST_F(IntelligenceStepsTest, TranslateResolvesItsTextAndLanguagesAndLogsNothing)
{
    // The text to translate keeps its outer spaces, unlike a prompt, and "auto" reaches the
    // service as no source language.
    EXPECT_EQ(run(R"({"translate": "{$args.text}!", "from": "auto", "to": "$args.lang", "as": "r"})"),
              JSONValue("Bonjour"));
    ASSERT_EQ(model->translations.size(), 1u);
    EXPECT_EQ(model->translations[0].text, "  the notes  !");
    EXPECT_EQ(model->translations[0].from, std::nullopt);
    EXPECT_EQ(model->translations[0].to, "fr");

    // Language codes are trimmed, so " en " arrives as "en".
    run(R"({"translate": "Hi", "from": " en ", "to": "de"})");
    EXPECT_EQ(model->translations.back().from, QStringLiteral("en"));

    // A missing `to` is reported like an empty one.
    EXPECT_EQ(failure(R"({"translate": "Hi"})"),
              "translate's 'to' is a language code like \"fr\" or \"pt-BR\", not ''");
    EXPECT_EQ(failure(R"({"translate": "Hi", "to": "fr", "from": "$args.text"})"),
              "translate's 'from' is \"auto\" or a language code like \"en\", not 'the notes'");
    // The two refused calls add nothing to the two good ones.
    EXPECT_EQ(model->translations.size(), 2u);
    EXPECT_TRUE(loggedToday(log).empty());
}

TEST_F(IntelligenceStepsTest, ThePermissionIsCheckedBeforeTheValue)
{
    grant({});
    // Takes the expected sentence from Grants::check itself, so these checks don't depend on its
    // wording.
    const auto refusal = [this](Permission::Kind kind) {
        try {
            Grants::check(host.grants, Permission(kind));
        } catch (const GrantDenied& denied) {
            return denied.message;
        }
        return QStringLiteral("allowed");
    };
    // The empty prompt and the bad language code would fail their own checks too; getting the
    // permission's sentence shows that it is checked first.
    EXPECT_EQ(failure(R"({"ai.generate": ""})"), refusal(Permission::Kind::AiGenerate));
    EXPECT_EQ(failure(R"({"translate": "Hi", "to": "nope!"})"), refusal(Permission::Kind::Translate));
    // Makes sure that the sentence compared above came from a real denial.
    EXPECT_NE(refusal(Permission::Kind::AiGenerate), "allowed");
    EXPECT_TRUE(model->asked.empty());
    EXPECT_TRUE(model->translations.empty());
}

TEST_F(IntelligenceStepsTest, ThisSystemAnswersThatItHasNoModelOrTranslator)
{
    for (const char* kind : {"ai.generate", "translate"}) {
        SCOPED_TRACE(kind);
        // The steps count as runnable here even though the service behind them can't answer.
        EXPECT_TRUE(Availability::runsStep(kind));
    }
    host.intelligence = std::make_shared<IntelligenceService>();
    EXPECT_EQ(failure(R"({"ai.generate": "Summarise {$args.text}"})"),
              "ai_unavailable: the local model isn't available");
    // A generation that fails for want of a model gives up its entry in Running as well.
    EXPECT_FALSE(OnDeviceAI::Running::shared().contains("notes"));
    EXPECT_EQ(failure(R"({"translate": "Hello", "from": "en", "to": "fr"})"),
              "translate_unavailable: this computer can't translate English to French");
    // Without `from` the language has to be detected first, and that failure has its own message.
    EXPECT_EQ(failure(R"({"translate": "Hello", "to": "fr"})"),
              "translate couldn't tell which language the text is in: give 'from', like \"en\"");
    // "en" and "en-US" are the same language, so the text comes back unchanged without a
    // translator.
    EXPECT_EQ(run(R"({"translate": "Hello", "from": "en", "to": "en-US", "as": "r"})"), JSONValue("Hello"));
    EXPECT_TRUE(generated().empty());
}

} // namespace merrowby
