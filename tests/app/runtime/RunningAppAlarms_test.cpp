// An installed app's alarm through the real source loop and store: due three seconds after the
// install it fires once; one that falls due while the program is down fires when it comes back.

#include "app/runtime/SourceLoop.h"
#include "tests/app/runtime/RuntimeFixture.h"

#include <gtest/gtest.h>

namespace merrowby {
namespace {

using RuntimeFixture::spinUntil;

// Runs an alarm against the real clock, with the saved state file as the only witness. The test
// writes a due time into the store, start() loads the app with the real source loop, and rings()
// reads the count back from disk. State must be saved before start(), and the first app stopped
// and dropped before the second loads.
class RunningAppAlarms : public RuntimeFixture::StoreFixture {
protected:
    std::unique_ptr<RunningApp> start()
    {
        RuntimeServices given = services;
        given.makeSources = [](RunningApp& app) { return makeSourceLoop(app); };
        std::unique_ptr<RunningApp> app = RunningApp::load("waker", store, given);
        EXPECT_TRUE(app);
        // ASSERT macros return void and can't be used in a function with a result, so a failed
        // load is reported and handed back for the caller to assert on.
        if (!app)
            return app;
        for (const Issue& issue : app->validation().errors)
            ADD_FAILURE() << issue.path.toStdString() << ": " << issue.message.toStdString();
        EXPECT_TRUE(app->actions().canRun());
        app->start();
        return app;
    }
    JSONValue rings() { return store.state("waker").value_or(JSONObject()).value("rings"); }
    static double now() { return double(QDateTime::currentMSecsSinceEpoch()) / 1000; }
};

TEST_F(RunningAppAlarms, AnAlarmFiresOnceAndAgainAfterARestartWhenItFellDueMeanwhile)
{
    install(RuntimeFixture::json(R"({
      "schema": "merrowby/v0", "app": "waker", "name": "Waker", "permissions": [],
      "state": {"due": {"type": "number", "default": 0}, "rings": {"type": "number", "default": 0}},
      "alarms": {"wake": {"at": "$due", "action": "ring"}},
      "actions": {"ring": {"steps": [{"increment": {"rings": 1}}]}},
      "cards": [{"id": "main", "layout": {"text": "$rings"}}]
    })"));
    store.saveState("waker", JSONObject{{"due", now() + 3}});

    std::unique_ptr<RunningApp> app = start();
    ASSERT_TRUE(app);
    ASSERT_TRUE(spinUntil([&] { return rings() == JSONValue(1); }, 30000)) << rings().encoded().toStdString();
    // Time for a wrong second firing to show up; the count must still be 1.
    spinUntil([] { return false; }, 1500);
    EXPECT_EQ(rings(), JSONValue(1));
    app->stop();
    app.reset();

    // Due a second later, while nothing runs.
    store.saveState("waker", JSONObject{{"due", now() + 1}, {"rings", 1}});
    // Waits past the due time by about 1.5 seconds before the app is loaded again.
    spinUntil([] { return false; }, 2500);
    app = start();
    ASSERT_TRUE(app);
    ASSERT_TRUE(spinUntil([&] { return rings() == JSONValue(2); }, 30000)) << rings().encoded().toStdString();
    spinUntil([] { return false; }, 1000);
    EXPECT_EQ(rings(), JSONValue(2));
    app->stop();
}

} // namespace
} // namespace merrowby
