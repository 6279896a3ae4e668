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
    host.grants = GrantSubject(QStringLiteral("notes"), {"audio.control", "wallpaper.control"},
                               {"audio.control", "wallpaper.control"}, std::nullopt, std::nullopt);
    auto system = std::make_shared<FakeSystem>();
    system->change = {QString(), 20, 35};
    host.system = system;
    Scope scope = host.scope.with({{"args", json(R"({"level": 35, "path": "/p/sea.png"})")}});

    const auto run = [&](const char* step) {
        return TestLoop::run([&] { return ActionRunner::runStep(json(step), scope, host, CancelToken()); });
    };
    EXPECT_EQ(run(R"({"audio.volume.set": {"by": "$args.level"}})"), json(R"({"before": 20, "after": 35})"));
    EXPECT_EQ(run(R"({"wallpaper.set": {"path": "$args.path", "fit": "fill"}})"),
              json(R"({"before": 20, "after": 35})"));
    EXPECT_EQ(system->applied, (std::vector<QString>{"audio.volume.set", "wallpaper.set"}));
    EXPECT_EQ(system->values,
              (std::vector<JSONValue>{json(R"({"by": 35})"), json(R"({"path": "/p/sea.png", "fit": "fill"})")}));
    EXPECT_EQ(system->told.size(), 2u);
}

} // namespace
} // namespace merrowby
