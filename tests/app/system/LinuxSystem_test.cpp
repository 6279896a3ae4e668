/*
 * Runs LinuxSystem with readings and operations supplied by the tests, so no real desktop service
 * has to answer. One test covers refusals: an unrecognised name and a recognised name with a null
 * handler give different messages. The other sends a volume step through SystemControls::runStep,
 * catches the change its listener reports and hands that to undo.
 */
#include "app/system/LinuxSystem.h"
#include "core/async/ActionErrors.h"
#include "core/system/SystemSteps.h"
#include "tests/core/async/TestLoop.h"

#include <gtest/gtest.h>

#include <memory>

namespace merrowby {

namespace {

using TestLoop::failureOf;

struct LinuxSystemTest : ::testing::Test {
    // Tasks start at once: a process run needs the application before its task is made.
    void SetUp() override { TestLoop::ensureApp(); }
};

TEST_F(LinuxSystemTest, WordsAndStepsAreComparedExactly)
{
    LinuxSystem system;
    // Case counts: 'Audio' is refused as no source at all, while 'audio' below is recognised and
    // only lacks a reading.
    EXPECT_EQ(failureOf(system.read("Audio")), "'Audio' isn't a system source (audio, network, power, wifi, bluetooth, "
                                               "usage, displays, windows, device, media)");
    EXPECT_EQ(failureOf(system.apply("media.stop", JSONValue())), "Unknown system step 'media.stop'");
    // Words and steps a desktop has no operation for.
    system.setReading("audio", nullptr);
    system.setOperation("media.seek", nullptr);
    EXPECT_EQ(failureOf(system.read("audio")), "'audio' isn't available here");
    EXPECT_EQ(failureOf(system.apply("media.seek", 30)), "'media.seek' isn't available here");

    // A filled reading and operation are reached, and their failures pass through word for word.
    system.setReading("power", []() -> QCoro::Task<JSONValue> { co_return JSONValue{{"status", "battery"}}; });
    system.setOperation("wifi.power", [](JSONValue) -> QCoro::Task<SystemControls::Change> {
        throw ActionFailure(QStringLiteral("This Mac has no Wi-Fi"));
        // Never reached, but co_return makes the lambda a coroutine, so the throw is held in the
        // task and surfaces when it is awaited, not at the call.
        co_return SystemControls::Change{};
    });
    EXPECT_EQ(TestLoop::wait(system.read("power")), (JSONValue{{"status", "battery"}}));
    EXPECT_EQ(failureOf(system.apply("wifi.power", "on")), "This Mac has no Wi-Fi");
}

TEST_F(LinuxSystemTest, AStepThroughTheBackendIsLoggedAndKeptForUndo)
{
    auto system = std::make_shared<LinuxSystem>();
    double level = 40;
    system->setOperation("audio.volume.set", [&](JSONValue value) -> QCoro::Task<SystemControls::Change> {
        // Read before the assignment below overwrites it; this 40 is what undo has to go back to.
        const double before = level;
        // Accepts a bare level such as 75 or an object holding it under "to".
        const JSONValue to = value.isObject() ? value["to"] : value;
        level = *SystemControls::volume(to, level);
        co_return SystemControls::Change{"audio.volume.set", before, level, QStringLiteral("sink-1")};
    });
    std::optional<SystemControls::Change> last;
    system->onChanged([&](const SystemControls::Change& change) {
        if (change.canUndo())
            last = change;
    });
    const GrantSubject app("demo", {"audio.control"}, {"audio.control"}, std::nullopt, std::nullopt);
    EXPECT_EQ(TestLoop::wait(SystemControls::runStep("audio.volume.set", 75, app, system)),
              (JSONValue{{"before", 40}, {"after", 75}}));
    // Stops here if no undoable change was reported, since *last on an empty optional is
    // undefined.
    ASSERT_TRUE(last);
    TestLoop::wait(SystemControls::undo(*last, app, system));
    // The level went from 40 to 75 and back.
    EXPECT_EQ(level, 40);
}

} // namespace
} // namespace merrowby
