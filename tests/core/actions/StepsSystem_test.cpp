#include "core/actions/ActionRunner.h"

#include "tests/core/TestJson.h"
#include "tests/core/actions/HostFixture.h"
#include "tests/core/async/TestLoop.h"
#include "tests/core/system/FakeSystem.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

TEST(SystemStep, TheEngineHandsTheResolvedValueToTheHostsBackend)
{
    ActionHost host = makeHost(JSONValue(JSONObject()), std::make_shared<RecordingState>());
    host.grants = GrantSubject(QStringLiteral("notes"), {"wifi.control", "power.control"},
                               {"wifi.control", "power.control"}, std::nullopt, std::nullopt);
    auto system = std::make_shared<FakeSystem>();
    system->change = {QString(), "Home", "Cafe"};
    host.system = system;
    Scope scope = host.scope.with({{"args", json(R"({"network": "Cafe", "id": 7})")}});

    const auto run = [&](const char* step) {
        return TestLoop::run([&] { return ActionRunner::runStep(json(step), scope, host, CancelToken()); });
    };
    EXPECT_EQ(run(R"({"wifi.join": {"name": "$args.network", "id": "{$args.id}"}})"),
              json(R"({"before": "Home", "after": "Cafe"})"));
    EXPECT_EQ(run(R"({"display.sleep": "$args.network"})"), json(R"({"before": "Home", "after": "Cafe"})"));
    EXPECT_EQ(system->applied, (std::vector<QString>{"wifi.join", "display.sleep"}));
    EXPECT_EQ(system->values, (std::vector<JSONValue>{json(R"({"name": "Cafe", "id": "7"})"), JSONValue("Cafe")}));
    EXPECT_EQ(system->told.size(), 2u);

    // A step whose operation the desktop lacks is refused before any check.
    try {
        run(R"({"share": "/p/sea.png"})");
        ADD_FAILURE() << "ran";
    } catch (const ActionFailure& failure) {
        EXPECT_TRUE(failure.message.startsWith("The 'share' step doesn't run in this build yet"));
    }
    EXPECT_EQ(system->applied.size(), 2u);
}

} // namespace
} // namespace merrowby
