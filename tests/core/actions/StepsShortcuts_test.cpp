// The shortcuts.run step, which this build refuses: Linux has no Shortcuts app to run one in.

#include "core/actions/ActionRunner.h"
#include "core/grants/Grants.h"
#include "core/platform/Availability.h"
#include "tests/core/TestJson.h"
#include "tests/core/actions/HostFixture.h"
#include "tests/core/async/TestLoop.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

class ShortcutStepTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    EventLog log{dir.filePath("events")};
    ActionHost host = makeHost(JSONValue(JSONObject()), std::make_shared<RecordingState>(), log);
    Scope scope = host.scope.with({{"args", json(R"({"amount": 250, "name": "Log Water"})")}});

    ShortcutStepTest() { grant({"shortcuts.run:Log Water", "shortcuts.run:Broken"}); }

    void grant(const QStringList& permissions)
    {
        host.grants = GrantSubject("water", permissions, permissions, log, Origin::timer());
    }

    std::optional<JSONValue> run(const char* step) { return runStep(step, scope, host); }

    QString failure(const char* step)
    {
        return failureOf([&] { run(step); });
    }

    std::vector<JSONValue> logged() const
    {
        std::vector<JSONValue> out;
        for (const JSONValue& record : loggedToday(log))
            if (record["type"] == JSONValue("shortcut.run"))
                out.push_back(JSONValue{{"name", record["name"]}, {"data", record["data"]}});
        return out;
    }
};

} // namespace

// Linux has no Shortcuts app: the step is refused with the reason before anything runs, even
// with the Shortcut granted, and nothing is logged.
TEST_F(ShortcutStepTest, TheStepIsRefusedBecauseLinuxHasNoShortcutsApp)
{
    EXPECT_FALSE(Availability::runsStep("shortcuts.run"));
    for (const char* step : {R"({"shortcuts.run": "Log Water", "input": "$args.amount", "timeout": 5})",
                             R"({"shortcuts.run": "Log Water"})", R"({"shortcuts.run": "Not Granted"})"})
        EXPECT_EQ(failure(step), "The 'shortcuts.run' step doesn't run in this build: Linux has no Shortcuts app")
            << step;
    EXPECT_TRUE(logged().empty());
}

} // namespace merrowby
