/*
 * Runs a real AppClock against a host backed by one plain struct: a test sets the document, state
 * and last check time there, then reads back what the clock did through the same struct. The clock
 * owns its host, but the host only refers to the struct, so each test declares the struct first
 * and it outlives the clock. After moving a timer's end in the state, a test calls schedule() to
 * have the wait set again; the live status test makes no such call. Time is real, so spinUntil
 * waits for what must happen and spinFor gives time to what must not.
 */
#include "app/runtime/AppClock.h"
#include "tests/app/server/TestHTTP.h"
#include "tests/core/TestJson.h"
#include "tests/core/async/TestLoop.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

using TestHTTP::spinFor;
using TestHTTP::spinUntil;
using TestJson::json;

struct FakeApp {
    JSONValue document;
    JSONObject state;
    SourceMemory memory;
    bool armed = true;
    bool live = false;
    QStringList fired;
    int saves = 0;
    int savesNow = 0;
    std::optional<double> checkedOnDisk;             // what the last write at once held
    std::vector<std::optional<double>> onDiskAtFire; // that, as each end's action ran
    int ticks = 0;
};

class FakeHost : public ClockHost {
public:
    explicit FakeHost(FakeApp& app) : a(app) {}
    const JSONValue& document() const override { return a.document; }
    bool validated() const override { return true; }
    Scope scope() const override
    {
        // Made anew on each call with the current time; UTC and the C locale keep the machine's
        // own settings out of the results.
        return Scope(a.state, QLocale::c(), QTimeZone::utc(), QDateTime::currentDateTimeUtc());
    }
    bool timersArmed() const override { return a.armed; }
    SourceMemory& memory() override { return a.memory; }
    void saveMemory() override { ++a.saves; }
    void saveMemoryNow() override
    {
        ++a.savesNow;
        // Copies the check time as it stands at this write, so a later change in memory alone
        // doesn't show here.
        a.checkedOnDisk = a.memory.timersCheckedAt;
    }
    void runTimerAction(const QString& action) override
    {
        a.fired << action;
        // Grows in step with fired, so one index in both lists means the same action.
        a.onDiskAtFire.push_back(a.checkedOnDisk);
    }
    void tickStatus() override { ++a.ticks; }
    bool liveStatus() const override { return a.live; }

private:
    FakeApp& a;
};

double nowSeconds()
{
    // The fraction is kept because the timer test sets an end only 0.3 seconds ahead.
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

JSONValue timerDocument()
{
    return json(R"({"cards": [{"layout": {"column": [
        {"timer": "$tea", "mode": "until", "on_end": "tea_done"},
        {"timer": "$old", "mode": "until", "on_end": "old_done"},
        {"timer": "$ancient", "mode": "until", "on_end": "ancient_done"}
    ]}}]})");
}

TEST(AppClock, FiresAnEndOnceWhenItComesAndCatchesUpMissedOnes)
{
    TestLoop::ensureApp();
    FakeApp app;
    app.document = timerDocument();
    const double now = nowSeconds();
    app.state = JSONObject{{"tea", now + 0.3}, {"old", now - 3600}, {"ancient", now - 30 * 3600}};
    // The last check was 48 hours ago, so both past ends came after it and only the one-day limit
    // tells them apart: 1 hour is within it, 30 hours is not.
    app.memory.timersCheckedAt = now - 2 * 86400;
    AppClock clock(std::make_unique<FakeHost>(app));
    clock.start();
    // The end an hour ago lies within its day of catch-up; the one 30 hours ago doesn't.
    EXPECT_EQ(app.fired, QStringList{"old_done"});
    ASSERT_TRUE(clock.waitingFor());
    EXPECT_EQ(clock.waitingFor()->action, "tea_done");
    ASSERT_TRUE(spinUntil([&] { return app.fired.size() == 2; }, 30000));
    EXPECT_EQ(app.fired.last(), "tea_done");
    // A run's key is the action, "@" and the end cut to whole seconds: an end at 1000.7 gives
    // "tea_done@1000".
    EXPECT_TRUE(clock.endsRun().contains("tea_done@" + QString::number(qint64(now + 0.3))));
    spinFor(200);
    EXPECT_EQ(app.fired.size(), 2);
    EXPECT_FALSE(clock.waitingFor());
    EXPECT_GE(*app.memory.timersCheckedAt, now);
    // Each end's check was on disk before its action ran: a kill then can't make the next
    // launch find the same end missed.
    ASSERT_EQ(app.onDiskAtFire.size(), 2u);
    for (const std::optional<double>& checked : app.onDiskAtFire) {
        ASSERT_TRUE(checked);
        EXPECT_GE(*checked, now);
    }
    // The second entry is tea's. A check saved from before its end would leave that end looking
    // missed at the next launch.
    EXPECT_GE(*app.onDiskAtFire[1], now + 0.3);

    // A state change that moves an end re-arms the wait for the new time.
    app.state.insert("tea", now + 3 * 86400);
    clock.schedule();
    ASSERT_TRUE(clock.waitingFor());
    EXPECT_EQ(clock.waitingFor()->at, now + 3 * 86400);
    const double soon = nowSeconds() + 60;
    app.state.insert("tea", soon);
    clock.schedule();
    ASSERT_TRUE(clock.waitingFor());
    EXPECT_EQ(clock.waitingFor()->at, soon);

    // Stopped (or not armed), nothing fires.
    clock.stop();
    EXPECT_FALSE(clock.waitingFor());
    spinFor(400);
    EXPECT_EQ(app.fired.size(), 2);
    app.armed = false;
    // The end is still ahead in the state, so it is the unarmed timers alone that leave nothing to
    // wait for.
    clock.schedule();
    EXPECT_FALSE(clock.waitingFor());
}

TEST(AppClock, AnAppWithoutTimersNeverWritesItsMemory)
{
    TestLoop::ensureApp();
    FakeApp app;
    app.document = json(R"({"cards": [{"layout": {"text": "hi"}}]})");
    AppClock clock(std::make_unique<FakeHost>(app));
    clock.start();
    clock.schedule();
    // Neither counter ever goes down, so a sum of zero means that neither kind of write took
    // place.
    EXPECT_EQ(app.saves + app.savesNow, 0);
    EXPECT_FALSE(app.memory.timersCheckedAt);
}

TEST(AppClock, LiveStatusTicksOnlyWhenItsTextChanges)
{
    TestLoop::ensureApp();
    FakeApp app;
    app.document = json(R"({"views": {"menubar": {"label": "$n"}}})");
    app.state = JSONObject{{"n", "one"}};
    AppClock clock(std::make_unique<FakeHost>(app));
    clock.startClock();
    EXPECT_FALSE(clock.clockRunning()); // not a live status: no clock
    app.live = true;
    clock.startClock();
    ASSERT_TRUE(spinUntil([&] { return app.ticks == 1; }, 30000));
    app.state.insert("n", "two");
    // Nothing is called after the state change: the running clock has to notice the new text by
    // itself.
    ASSERT_TRUE(spinUntil([&] { return app.ticks == 2; }, 30000));
    spinFor(1300);
    EXPECT_EQ(app.ticks, 2);
    clock.stop();
    EXPECT_FALSE(clock.clockRunning());
    app.state.insert("n", "three");
    spinFor(1100);
    EXPECT_EQ(app.ticks, 2);
}

} // namespace
} // namespace merrowby
