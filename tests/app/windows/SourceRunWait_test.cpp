// The changes of a running app's source statuses as a surface hears them: a run that begins is
// held back for its wait, and any other change is passed on at once.

#include "app/runtime/RunningApp.h"
#include "app/runtime/RunningSources.h"
#include "app/windows/SourceRunWait.h"
#include "core/base/Result.h"
#include "tests/app/TestGui.h"
#include "tests/app/runtime/RuntimeFixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace merrowby {

namespace {

using RuntimeFixture::json;

class SourceRunWaitTest : public TestGui::Suite<SourceRunWaitTest, RuntimeFixture::StoreFixture> {
protected:
    void SetUp() override
    {
        TestGui::Suite<SourceRunWaitTest, RuntimeFixture::StoreFixture>::SetUp();
        install(json(R"({"schema": "merrowby/v0", "app": "two", "name": "Two", "permissions": ["net:example.com"],
            "sources": {"feed": {"fetch": "https://example.com/feed", "every": 60},
                        "other": {"fetch": "https://example.com/other", "every": 60}},
            "cards": [{"id": "main", "layout": {"text": "{$meta.feed.status} {$meta.other.status}"}}]})"));
        app = load(QStringLiteral("two"));
        ASSERT_TRUE(app);
    }

    void note(const char* source, const char* status)
    {
        if (QLatin1String(status) == QLatin1String("error"))
            app->sources().note(QLatin1String(source), QLatin1String(status), failed(QStringLiteral("Offline")));
        else
            app->sources().note(QLatin1String(source), QLatin1String(status));
    }

    // Spins past every wait there could be.
    static void pastTheWaits()
    {
        RuntimeFixture::spinUntil([] { return false; }, int(3 * SourceRunWait::after.count()));
    }

    std::unique_ptr<RunningApp> app;
    int passed = 0;
};

TEST_F(SourceRunWaitTest, ARunIsPassedOnOnlyOnceItHasLasted)
{
    SourceRunWait wait([this] { ++passed; });
    wait.follow(app.get());
    QObject::connect(&app->sources(), &RunningSources::metaChanged, &wait, &SourceRunWait::statusesChanged);

    // A run begun and ended at once: only its end, and nothing when its wait would have ended.
    note("feed", "running");
    EXPECT_EQ(passed, 0);
    note("feed", "ok");
    EXPECT_EQ(passed, 1);
    pastTheWaits();
    EXPECT_EQ(passed, 1);

    // A run that lasts is passed on once its wait is over, and again as it ends.
    note("feed", "running");
    ASSERT_TRUE(RuntimeFixture::spinUntil([&] { return passed == 2; }));
    note("feed", "running"); // noted again while shown: nothing new began
    EXPECT_EQ(passed, 3);
    note("feed", "ok");
    EXPECT_EQ(passed, 4);

    // Two sources' runs at once: passed on once their waits are over (waits ending together
    // pass on once), and each end at once.
    passed = 0;
    note("feed", "running");
    note("other", "running");
    ASSERT_TRUE(RuntimeFixture::spinUntil([&] { return passed >= 1; }));
    pastTheWaits();
    const int waited = passed;
    EXPECT_LE(waited, 2);
    note("other", "ok");
    note("feed", "error");
    EXPECT_EQ(passed, waited + 2);
}

// A surface that starts following while a run is under way has shown it already: another
// source's change is passed on at once rather than taken for a run that began.
TEST_F(SourceRunWaitTest, RunsUnderWayWhenFollowingAreTakenAsShown)
{
    note("feed", "running");
    SourceRunWait wait([this] { ++passed; });
    wait.follow(app.get());
    QObject::connect(&app->sources(), &RunningSources::metaChanged, &wait, &SourceRunWait::statusesChanged);
    note("other", "error");
    EXPECT_EQ(passed, 1);
    note("feed", "ok");
    EXPECT_EQ(passed, 2);
    pastTheWaits();
    EXPECT_EQ(passed, 2);
}

} // namespace
} // namespace merrowby
