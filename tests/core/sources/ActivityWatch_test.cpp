/*
 * Drives an ActivityWatch against a scripted desktop and checks what reaches its subscribers and
 * snapshots. FakeDesktop keeps the report functions the watch hands it, so a test fires a change
 * by calling them, spins the event loop and compares call counters. Snapshots go the other way:
 * the test fills the fake's fields, runs the snapshot coroutine and looks at the result and at how
 * often the fake was read. Subscriptions are held in locals, since resetting one ends it.
 */
#include "core/sources/ActivityWatch.h"
#include "tests/core/sources/TestWatch.h"

#include <gtest/gtest.h>

#include <functional>

namespace merrowby {

namespace {

constexpr double delay = 0.1;
// A front app with this pid plays this program itself; another pid, such as 100 below, is a
// foreign app.
constexpr qint64 ownPid = 4242;
// Far more than any delivery takes: only a watch that never delivers runs into it.
constexpr double hang = 30;

// Until `done` holds, then a while longer, in which a delivery too many would come.
bool deliveredThenSettled(const std::function<bool()>& done)
{
    // The result is kept until after the extra spin, so a timeout and a surplus delivery show
    // separately: the first as false, the second in the caller's counters.
    const bool held = TestWatch::spinUntil(done, hang);
    TestWatch::spin(delay * 3);
    return held;
}

// Plays the desktop: records what it was asked to observe and read, answers from its fields.
class FakeDesktop : public ActivityWatch::Observer {
public:
    bool start(const QString& item, ActivityWatch::Reports r) override
    {
        // Repeated calls are recorded too, so comparing the whole list also shows that no item was
        // started twice.
        started << item;
        // Overwritten by each start, so tests fire through the functions handed over last.
        reports = r;
        return true;
    }
    QCoro::Task<Activity::Snapshot> read(QStringList items) override
    {
        // The answer goes back whole whatever was asked, which leaves it to the watch to drop the
        // other fields.
        reads << items;
        co_return answer;
    }
    QCoro::Task<std::optional<ActivityWatch::Front>> front() override { co_return frontNow; }
    QCoro::Task<ActivityWatch::SleepTimes> sleepTimes() override
    {
        ++sleepReads;
        co_return times;
    }

    QStringList started;
    ActivityWatch::Reports reports;
    QList<QStringList> reads;
    Activity::Snapshot answer;
    std::optional<ActivityWatch::Front> frontNow;
    ActivityWatch::SleepTimes times;
    int sleepReads = 0;
};

// The test and the watch work on the same desktop object. The watch is declared last and so
// destroyed first, while the fixture still holds the desktop.
struct Fixture {
    Fixture() : watch(delay, 0.15)
    {
        TestLoop::ensureApp();
        watch.setOwnPid(ownPid);
        watch.setObserver(desktop);
    }
    std::shared_ptr<FakeDesktop> desktop = std::make_shared<FakeDesktop>();
    ActivityWatch watch;
};

TEST(ActivityWatchTest, EachItemIsDeliveredToTheSubscribersThatAskForIt)
{
    Fixture f;
    int both = 0, locked = 0, running = 0;
    const Subscription bothWatch = f.watch.subscribe({"mic", "camera"}, [&] { ++both; });
    const Subscription lockedWatch = f.watch.subscribe({"locked"}, [&] { ++locked; });
    const Subscription runningWatch = f.watch.subscribe({"running"}, [&] { ++running; });
    EXPECT_EQ(f.desktop->started, (QStringList{"mic", "camera", "locked", "running"}));
    // "mic" already runs and "bogus" is unknown, so neither reaches the desktop and the list stays
    // at four.
    const Subscription bogusWatch = f.watch.subscribe({"mic", "bogus"}, [] {});
    EXPECT_EQ(f.desktop->started.size(), 4);
    EXPECT_FALSE(f.watch.isStarted("bogus"));

    // A microphone and a camera change together: once per item.
    f.desktop->reports.changed("mic");
    f.desktop->reports.changed("camera");
    // Five launches in a burst: once.
    for (int i = 0; i < 5; ++i)
        f.desktop->reports.changed("running");
    // A third call for mic or camera, or a second for running, would come while settling and fail
    // the comparisons below.
    EXPECT_TRUE(deliveredThenSettled([&] { return both == 2 && running >= 1; }));
    EXPECT_EQ(both, 2);
    EXPECT_EQ(locked, 0);
    EXPECT_EQ(running, 1);

    f.desktop->reports.changed("locked");
    EXPECT_TRUE(deliveredThenSettled([&] { return locked >= 1; }));
    EXPECT_EQ(both, 2);
    EXPECT_EQ(locked, 1);
    EXPECT_EQ(running, 1);
}

TEST(ActivityWatchTest, TheIdleTickRunsOnlyWhileSomeoneAsksForIdle)
{
    Fixture f;
    int idle = 0, other = 0;
    Subscription first = f.watch.subscribe({"idle"}, [&] { ++idle; });
    Subscription second = f.watch.subscribe({"idle", "locked"}, [&] { ++other; });
    EXPECT_TRUE(f.watch.isStarted("idle"));
    // The desktop isn't asked to observe idle, though the watch counts it as started: the calls
    // awaited next come without any report fired by the test.
    EXPECT_FALSE(f.desktop->started.contains("idle"));
    EXPECT_TRUE(TestWatch::spinUntil([&] { return idle >= 2; }, hang));
    first.reset();
    EXPECT_TRUE(f.watch.isStarted("idle"));
    second.reset();
    EXPECT_FALSE(f.watch.isStarted("idle"));
    // The sum covers both callbacks, so a late call to either would show.
    const int seen = idle + other;
    TestWatch::spin(0.5);
    EXPECT_EQ(idle + other, seen);

    const Subscription again = f.watch.subscribe({"idle"}, [&] { ++idle; });
    EXPECT_TRUE(f.watch.isStarted("idle"));
    // `seen` also counts the second subscriber's calls, so this waits for several ticks: with idle
    // 2 and other 2 it is 4, and idle has to reach 5.
    EXPECT_TRUE(TestWatch::spinUntil([&] { return idle > seen; }, hang));
}

TEST(ActivityWatchTest, WakeAndSleepTimesAreReadOncePerWake)
{
    Fixture f;
    int calls = 0;
    const Subscription slept = f.watch.subscribe({"slept"}, [] {});
    // "slept" has no observation of its own: asking for it starts "woke" on the desktop, and both
    // then count as started.
    EXPECT_EQ(f.desktop->started, QStringList{"woke"});
    EXPECT_TRUE(f.watch.isStarted("woke"));
    EXPECT_TRUE(f.watch.isStarted("slept"));
    const Subscription both = f.watch.subscribe({"woke", "slept"}, [&] { ++calls; });
    EXPECT_EQ(f.desktop->started, QStringList{"woke"});

    f.desktop->times = {1766000000.25, 1765990000.5};
    Activity::Snapshot s = TestLoop::run(f.watch.snapshot({"woke", "slept"}));
    EXPECT_EQ(s.woke, 1766000000.25);
    EXPECT_EQ(s.slept, 1765990000.5);
    // New times without a wake report go unnoticed: the next snapshot still gives 1766000000.25
    // and the read counter stays at 1.
    f.desktop->times = {1766100000, 1766090000};
    s = TestLoop::run(f.watch.snapshot({"woke"}));
    EXPECT_EQ(s.woke, 1766000000.25);
    // None although the first snapshot gave it, because this one didn't ask for it.
    EXPECT_EQ(s.slept, std::nullopt);
    EXPECT_EQ(f.desktop->sleepReads, 1);

    // A wake makes the kept times stale. The subscriber asked for both items and is called once
    // for each, and the following snapshot shows the new times at the cost of one more read.
    f.desktop->reports.woke();
    EXPECT_TRUE(deliveredThenSettled([&] { return calls >= 2; }));
    EXPECT_EQ(calls, 2);
    s = TestLoop::run(f.watch.snapshot({"woke", "slept"}));
    EXPECT_EQ(s.woke, 1766100000);
    EXPECT_EQ(s.slept, 1766090000);
    EXPECT_EQ(f.desktop->sleepReads, 2);
}

TEST(ActivityWatchTest, TheFrontAppIsTheLastOneThatWasNotThisProgram)
{
    Fixture f;
    // Nothing seen in front yet, and this program in front: none.
    f.desktop->frontNow = ActivityWatch::Front{{"Merrowby", "merrowby"}, ownPid};
    EXPECT_EQ(TestLoop::run(f.watch.snapshot({"front_app"})).frontApp, std::nullopt);

    f.desktop->frontNow = ActivityWatch::Front{{"Files", "org.gnome.Nautilus"}, 100};
    int calls = 0;
    // The front app has to be looked up during this call: `frontNow` is replaced right after it,
    // before the test spins the event loop again.
    const Subscription front = f.watch.subscribe({"front_app"}, [&] { ++calls; });
    // The start remembered the app in front; now this program comes to the front.
    f.desktop->frontNow = ActivityWatch::Front{{"Merrowby", "merrowby"}, ownPid};
    f.desktop->reports.changed("front_app");
    EXPECT_TRUE(deliveredThenSettled([&] { return calls >= 1; }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(TestLoop::run(f.watch.snapshot({"front_app"})).frontApp, (Activity::App{"Files", "org.gnome.Nautilus"}));

    // A desktop that can't tell (a Wayland session) keeps what was seen.
    f.desktop->frontNow = std::nullopt;
    EXPECT_EQ(TestLoop::run(f.watch.snapshot({"front_app"})).frontApp, (Activity::App{"Files", "org.gnome.Nautilus"}));
}

TEST(ActivityWatchTest, ASnapshotHoldsOnlyTheAskedItems)
{
    Fixture f;
    f.desktop->answer.mic = true;
    f.desktop->answer.camera = true;
    f.desktop->answer.locked = true;
    f.desktop->answer.idle = 95;
    // False, not none: if this field leaked, the snapshot would differ from `expected`, where it
    // stays none.
    f.desktop->answer.displayAsleep = false;
    f.desktop->answer.running = std::vector<Activity::App>{{"Files", "org.gnome.Nautilus"}};

    Activity::Snapshot s = TestLoop::run(f.watch.snapshot({"locked", "mic", "idle"}));
    EXPECT_EQ(f.desktop->reads.last(), (QStringList{"locked", "mic", "idle"}));
    Activity::Snapshot expected;
    expected.locked = true;
    expected.mic = true;
    // Idle is still the raw 95 here; rounding it down to 90 is the work of Activity::value.
    expected.idle = 95;
    EXPECT_EQ(s, expected);

    // Nothing asked, or only unknown words: every field none, and the desktop isn't asked.
    const int reads = int(f.desktop->reads.size());
    EXPECT_EQ(TestLoop::run(f.watch.snapshot({})), Activity::Snapshot{});
    EXPECT_EQ(TestLoop::run(f.watch.snapshot({"weather"})), Activity::Snapshot{});
    EXPECT_EQ(f.desktop->reads.size(), reads);

    // Without a desktop nothing can be read.
    ActivityWatch bare(delay);
    EXPECT_EQ(TestLoop::run(bare.snapshot({"mic", "front_app", "woke"})), Activity::Snapshot{});
}

} // namespace
} // namespace merrowby
