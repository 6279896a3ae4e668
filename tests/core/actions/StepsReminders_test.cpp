// The reminder steps against a recording personal-data service.

#include "core/actions/ActionRunner.h"
#include "core/async/ActionErrors.h"
#include "core/grants/Grants.h"
#include "core/services/PersonalDataService.h"
#include "tests/core/TestJson.h"
#include "tests/core/actions/HostFixture.h"
#include "tests/core/async/TestLoop.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

// Keeps each reminder value exactly as the step passed it, and answers each successful add with
// one fixed id that tests can follow into later steps.
class RecordingReminders : public PersonalDataService {
public:
    std::vector<JSONValue> added;
    std::vector<JSONValue> completed;

    QCoro::Task<JSONValue> addReminder(JSONValue reminder) override
    {
        // The title "fail" scripts a service error. It throws before anything is kept, so `added`
        // holds successful adds alone.
        if (reminder["title"] == JSONValue("fail"))
            throw ActionFailure(QStringLiteral("There's no Reminders list to add to"));
        added.push_back(std::move(reminder));
        co_return JSONValue("new-id");
    }
    QCoro::Task<void> completeReminder(JSONValue reminder) override
    {
        completed.push_back(std::move(reminder));
        co_return;
    }
};

class ReminderStepsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    EventLog log{dir.filePath("events")};
    ActionHost host = makeHost(JSONValue(JSONObject()), std::make_shared<RecordingState>(), log);
    std::shared_ptr<RecordingReminders> reminders = std::make_shared<RecordingReminders>();
    Scope scope = host.scope.with({{"args", json(R"({"title": "Milk", "id": "r1"})")}});

    // Call this before run or failure. It sets the permissions and also puts the recording service
    // on the host, so a test that wants another service must replace it afterwards.
    void grant(const QStringList& permissions)
    {
        host.grants = GrantSubject("reminders-app", permissions, permissions, log, Origin::user());
        host.personal = reminders;
    }

    std::optional<JSONValue> run(const char* step) { return runStep(step, scope, host); }

    QString failure(const char* step)
    {
        return failureOf([&] { run(step); });
    }
};

} // namespace

TEST_F(ReminderStepsTest, AddAnswersTheNewIdAndDoneAnswersNull)
{
    grant({"reminders.write"});
    // The service gets the whole resolved value, keys it doesn't know included.
    EXPECT_EQ(run(R"({"reminders.add": {"title": "$args.title", "due": 60, "colour": "red"}})"), JSONValue("new-id"));
    ASSERT_EQ(reminders->added.size(), 1u);
    EXPECT_EQ(reminders->added[0], json(R"({"title": "Milk", "due": 60, "colour": "red"})"));

    // "done": false doesn't stop the step or get dropped; the service receives it as written.
    EXPECT_EQ(run(R"({"reminders.done": {"id": "$args.id", "done": false}})"), JSONValue());
    ASSERT_EQ(reminders->completed.size(), 1u);
    EXPECT_EQ(reminders->completed[0], json(R"({"id": "r1", "done": false})"));
    // Its null ends the action in place of what came before it.
    const JSONArray steps{json(R"({"reminders.add": {"title": "Eggs"}, "as": "id"})"),
                          json(R"({"reminders.done": {"id": "$id"}})")};
    // The add's "new-id" is stored under "id" by its "as", and "$id" in the second step resolves
    // to it, so the service is asked to complete {"id": "new-id"}.
    EXPECT_EQ(TestLoop::run([&] { return ActionRunner::runSteps(steps, scope, host, {}); }), JSONValue());
    EXPECT_EQ(reminders->completed.back(), json(R"({"id": "new-id"})"));

    // The service's failure is the step's.
    EXPECT_EQ(failure(R"({"reminders.add": {"title": "fail"}})"), "There's no Reminders list to add to");
}

TEST_F(ReminderStepsTest, EachAddedReminderIsLoggedWithoutItsContents)
{
    grant({"reminders.write"});
    run(R"({"reminders.add": {"title": "Milk", "list": "Shop"}})");
    run(R"({"reminders.add": {"title": "Eggs"}})");
    // A failed add logs nothing.
    EXPECT_NE(failure(R"({"reminders.add": {"title": "fail"}})"), "ran");
    // Ticking one off logs nothing.
    run(R"({"reminders.done": {"id": "r1"}})");

    // Four steps ran, and the two successful adds are the whole of today's log.
    const std::vector<JSONValue> records = loggedToday(log);
    ASSERT_EQ(records.size(), 2u);
    for (const JSONValue& record : records) {
        EXPECT_EQ(record["type"], JSONValue("reminders.added"));
        EXPECT_EQ(record["data"], JSONValue());
        // Searches the whole encoded record, so a title or list name would be found under
        // whichever key it had slipped into.
        EXPECT_FALSE(record.encoded().contains("Milk") || record.encoded().contains("Shop"));
    }
}

TEST_F(ReminderStepsTest, NeedTheWritePermission)
{
    // Reading doesn't include writing: both steps need reminders.write, and the empty lists below
    // show that the refusal comes before the service is called.
    grant({"reminders.read"});
    EXPECT_NE(failure(R"({"reminders.add": {"title": "Milk"}})"), "ran");
    EXPECT_NE(failure(R"({"reminders.done": {"id": "r1"}})"), "ran");
    EXPECT_TRUE(reminders->added.empty());
    EXPECT_TRUE(reminders->completed.empty());
}

TEST_F(ReminderStepsTest, WithoutAStoreTheBaseAnswersItsSentence)
{
    grant({"reminders.write"});
    // Has to follow grant, which would put the recording service back. The permission is held, so
    // the step gets as far as the base class and fails with its message.
    host.personal = std::make_shared<PersonalDataService>();
    EXPECT_EQ(failure(R"({"reminders.add": {"title": "Milk"}})"), "Reminders aren't available here");
}

} // namespace merrowby
