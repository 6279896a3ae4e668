// The feedback and keep-awake steps against recording services.

#include "core/actions/ActionRunner.h"
#include "core/grants/Grants.h"
#include "core/platform/Availability.h"
#include "core/services/AwakeService.h"
#include "core/services/FeedbackService.h"
#include "tests/core/TestJson.h"
#include "tests/core/actions/HostFixture.h"
#include "tests/core/async/TestLoop.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

// Haptics and sounds go into one list, so a test can check their order against each other. Speech
// is kept apart because its request has several fields to compare.
class RecordingFeedback : public FeedbackService {
public:
    QStringList played; // "haptic success", "sound done"
    std::vector<Feedback::SpeakRequest> said;

    QCoro::Task<void> haptic(QString kind) override
    {
        played << "haptic " + kind;
        co_return;
    }
    QCoro::Task<void> playSound(QString sound) override
    {
        played << "sound " + sound;
        co_return;
    }
    QCoro::Task<void> speak(Feedback::SpeakRequest request) override
    {
        said.push_back(std::move(request));
        co_return;
    }
};

class RecordingAwake : public AwakeService {
public:
    // A start is kept as a request and a stop as an empty optional, so one list shows both kinds
    // of call in order.
    std::vector<std::optional<AwakeRequest>> asked;

    QCoro::Task<void> keep(std::optional<AwakeRequest> request) override
    {
        asked.push_back(request);
        co_return;
    }
};

// A test calls grant() before its first step, since that sets the app's name and permissions and
// also puts the recording services into the host.
class FeedbackStepsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    EventLog log{dir.filePath("events")};
    ActionHost host = makeHost(JSONValue(JSONObject()), std::make_shared<RecordingState>(), log);
    std::shared_ptr<RecordingFeedback> feedback = std::make_shared<RecordingFeedback>();
    std::shared_ptr<RecordingAwake> awake = std::make_shared<RecordingAwake>();
    // The steps run with these arguments, so "$args.name" resolves to "done" and "$args.text" to
    // "Tea is ready".
    Scope scope = host.scope.with({{"args", json(R"({"name": "done", "text": "Tea is ready"})")}});

    // The rate gate is the process's: each test's app is one of its own.
    void grant(const QString& app, const QStringList& permissions)
    {
        host.grants = GrantSubject(app, permissions, permissions, log, Origin::user());
        // Set again on every call, so a service that a test swaps in by hand has to be put in
        // after grant().
        host.feedback = feedback;
        host.awake = awake;
    }

    void run(const char* step) { runStep(step, scope, host); }

    QString failure(const char* step)
    {
        return failureOf([&] { run(step); });
    }

    // What the grants themselves say when the app lacks `kind`.
    QString refusal(Permission::Kind kind)
    {
        try {
            Grants::check(host.grants, Permission(kind));
        } catch (const GrantDenied& denied) {
            return denied.message;
        }
        return "allowed";
    }

    std::vector<JSONValue> dropped() { return loggedData(log, "feedback.dropped"); }
};

} // namespace

TEST_F(FeedbackStepsTest, HapticsAndSoundsAreNamedExactly)
{
    grant("feedback-names", {});
    run(R"({"haptic": "success"})");
    run(R"({"haptic": "selection"})");
    run(R"({"sound": "$args.name"})");
    EXPECT_EQ(feedback->played, QStringList({"haptic success", "haptic selection", "sound done"}));

    // Names are matched by case and aren't trimmed: "Success" and " tap" fail although "success"
    // and "tap" exist. The size checked at the end is still 3, so a wrong name plays nothing.
    EXPECT_EQ(failure(R"({"haptic": "Success"})"),
              "'Success' isn't a haptic. Use one of success, warning, error, light, medium, heavy, selection");
    EXPECT_EQ(failure(R"({"sound": "Tap"})"), "'Tap' isn't a sound. Use one of done, alert, error, tap, pop");
    EXPECT_EQ(failure(R"({"sound": " tap"})"), "' tap' isn't a sound. Use one of done, alert, error, tap, pop");
    EXPECT_EQ(feedback->played.size(), 3u);
}

TEST_F(FeedbackStepsTest, ASecondSoundWithinTheSecondIsDroppedAndLogged)
{
    grant("feedback-gate", {"speak"});
    // The two sounds have to run within the same second for the second one to be dropped. Dropping
    // is not a failure: the step ends normally and leaves only a log entry.
    run(R"({"sound": "tap"})");
    run(R"({"sound": "pop"})");
    // Speech is a kind of its own, and haptics pass no gate.
    run(R"({"speak": "Now"})");
    for (int i = 0; i < 3; ++i)
        run(R"({"haptic": "light"})");
    EXPECT_EQ(feedback->played, QStringList({"sound tap", "haptic light", "haptic light", "haptic light"}));
    ASSERT_EQ(feedback->said.size(), 1u);
    run(R"({"speak": "Again"})");
    EXPECT_EQ(feedback->said.size(), 1u);
    // One entry for "pop" and one for "Again", in the order they were dropped. Each holds the
    // step's kind and neither the sound's name nor the words.
    EXPECT_EQ(dropped(), (std::vector<JSONValue>{json(R"({"step": "sound"})"), json(R"({"step": "speak"})")}));

    // Another app isn't held back by this one.
    grant("feedback-other", {});
    run(R"({"sound": "tap"})");
    EXPECT_EQ(feedback->played.back(), "sound tap");
    // Four played before, and the other app's "tap" makes five.
    EXPECT_EQ(feedback->played.size(), 5u);
}

TEST_F(FeedbackStepsTest, SpeakNeedsItsPermissionAndSaysTheResolvedRequest)
{
    grant("feedback-silent", {});
    // Compared with the sentence the grants give for the same app, which shows that the step
    // passes their refusal on unchanged.
    EXPECT_EQ(failure(R"({"speak": "Hello"})"), refusal(Permission::Kind::Speak));
    EXPECT_TRUE(feedback->said.empty());

    grant("feedback-speaks", {"speak"});
    // Nothing to say does nothing, and takes no turn of the gate.
    run(R"({"speak": " \n "})");
    EXPECT_TRUE(feedback->said.empty());
    // The text comes from the arguments, and the rate given as the string "1.5" arrives as the
    // number 1.5. Had the blank text taken the app's turn, this request would have been dropped
    // instead.
    run(R"({"speak": {"text": "$args.text", "voice": "en-GB", "rate": "1.5"}})");
    EXPECT_EQ(feedback->said, (std::vector<Feedback::SpeakRequest>{{"Tea is ready", "en-GB", 1.5}}));
    EXPECT_TRUE(dropped().empty());
}

TEST_F(FeedbackStepsTest, KeepAwakeStepsNeedPowerControlAndHandTheHostTheRequest)
{
    grant("awake-none", {});
    EXPECT_EQ(failure(R"({"awake.start": {}})"), refusal(Permission::Kind::PowerControl));
    EXPECT_EQ(failure(R"({"awake.stop": {}})"), refusal(Permission::Kind::PowerControl));
    EXPECT_TRUE(awake->asked.empty());

    grant("awake-some", {"power.control"});
    // "$minutes" below resolves to this number, so the first request recorded is display on for 90
    // minutes.
    scope = scope.with({{"minutes", JSONValue(90)}});
    run(R"({"awake.start": {"display": true, "minutes": "$minutes"}})");
    // A null value starts with the default request, as an empty object would, while stop ignores
    // what it is given and hands over an empty optional.
    run(R"({"awake.start": null})");
    run(R"({"awake.stop": {"ignored": 1}})");
    EXPECT_EQ(awake->asked, (std::vector<std::optional<AwakeRequest>>{AwakeRequest{true, 90}, AwakeRequest{}, {}}));
    EXPECT_EQ(failure(R"({"awake.start": true})"), "awake.start takes {} or { \"display\": true, \"minutes\": 60 }");
    // Both values are suspect, and the sentence is the one about display: the string "true" is not
    // taken as a boolean.
    EXPECT_EQ(failure(R"({"awake.start": {"display": "true", "minutes": 0}})"),
              "awake.start's display is true or false");
    // Neither refused start reached the service, so the count stays at the three calls above.
    EXPECT_EQ(awake->asked.size(), 3u);

    // A platform that can't keep awake says so.
    host.awake = std::make_shared<AwakeService>();
    EXPECT_EQ(failure(R"({"awake.start": {}})"), "Keeping the device awake isn't available here");
}

// Needs no host or grants, as it reads only the catalogue. The summary's "steps" list names the
// kinds that don't run, so a kind has to be in steps() and absent from that list.
TEST(FeedbackStepKinds, RunInThisBuildSoTheCatalogueNoLongerListsThemAsMissing)
{
    // Held, so the list the pointer reaches outlives the statement.
    const JSONValue summary = Availability::summary();
    const JSONArray* missing = summary["steps"].arrayValue();
    ASSERT_TRUE(missing);
    for (const char* kind : {"awake.start", "awake.stop", "haptic", "sound", "speak"}) {
        SCOPED_TRACE(kind);
        EXPECT_TRUE(Availability::runsStep(kind));
        EXPECT_TRUE(Availability::steps().contains(kind));
        EXPECT_EQ(std::count(missing->begin(), missing->end(), JSONValue(kind)), 0);
    }
}
} // namespace merrowby
