#include "core/async/ActionErrors.h"
#include "core/async/BootClock.h"
#include "core/async/Budget.h"
#include "tests/core/async/TestLoop.h"

#include <QDir>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <system_error>
#include <vector>

namespace merrowby {

namespace {

double monotonicNow()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

} // namespace

TEST(BootClock, CountsAtLeastMonotonicTime)
{
    // Boot time includes suspends, so it never lags the monotonic clock.
    EXPECT_GE(BootClock::now() + 1e-3, monotonicNow());
}

TEST(BootClock, SleepWaitsItsTime)
{
    const double start = BootClock::now();
    TestLoop::run([] { return BootClock::sleep(0.05, CancelToken()); });
    EXPECT_GE(BootClock::now() - start, 0.05);
}

TEST(BootClock, CancellingWakesASleeper)
{
    TestLoop::ensureApp();
    CancelToken token;
    QTimer::singleShot(10, [token] { token.cancel(); });
    const double start = BootClock::now();
    EXPECT_THROW(TestLoop::run([token] { return BootClock::sleep(600, token); }), TaskCancelled);
    EXPECT_LT(BootClock::now() - start, 60); // woken, not timed out

    // A token cancelled before the sleep throws at once.
    EXPECT_THROW(TestLoop::run([token] { return BootClock::sleep(600, token); }), TaskCancelled);
}

namespace {

// Runs the thread's event loop until `done` holds, or a generous guard against a hang passes.
void spinUntil(const std::function<bool()>& done)
{
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(30000);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(1);
    if (!done())
        loop.exec();
}

} // namespace

// The timers of a thread share one queue: they fire in deadline order, whatever the order they
// were made in, each once; a stopped one never fires, and stopping the earliest leaves the rest.
TEST(BootClock, TimersFireInDeadlineOrderAndStoppedOnesNever)
{
    TestLoop::ensureApp();
    std::vector<int> fired;
    std::vector<std::unique_ptr<BootClock::Timer>> timers;
    // Made in an order unlike their deadlines' (read from the clock as they are made, so that a
    // pause of the machine between two can't change what is expected).
    const double waits[] = {0.5, 0.1, 0.3, 0.2, 0.4};
    std::vector<std::pair<double, int>> deadlines;
    for (int i = 0; i < 5; ++i) {
        deadlines.emplace_back(BootClock::now() + waits[i], i);
        timers.push_back(std::make_unique<BootClock::Timer>(waits[i], [&fired, i] { fired.push_back(i); }));
    }
    // Stopped: the earliest, and one in the middle.
    timers[1].reset();
    timers[2].reset();
    std::sort(deadlines.begin(), deadlines.end());
    std::vector<int> expected;
    for (const auto& [at, i] : deadlines)
        if (i != 1 && i != 2)
            expected.push_back(i);
    spinUntil([&] { return fired.size() >= 3; });
    EXPECT_EQ(fired, expected);

    // The queue, empty again, takes new timers; a long one stopped leaves a short one firing.
    bool shortFired = false;
    auto longTimer = std::make_unique<BootClock::Timer>(600, [] { ADD_FAILURE() << "a stopped timer fired"; });
    BootClock::Timer shortTimer(0.01, [&] { shortFired = true; });
    longTimer.reset();
    spinUntil([&] { return shortFired; });
    EXPECT_TRUE(shortFired);
    EXPECT_EQ(fired.size(), 3u);
}

// A timer is never fired inside its constructor, not even one of no time made while another fires:
// it waits for the event loop; a timer can stop another one due in the same turn.
TEST(BootClock, ATimerMadeWhileFiringWaitsForTheLoop)
{
    TestLoop::ensureApp();
    bool zeroFired = false;
    bool firedDuringConstruction = true;
    std::unique_ptr<BootClock::Timer> zero;
    std::unique_ptr<BootClock::Timer> victim;
    bool victimFired = false;
    BootClock::Timer first(0.01, [&] {
        zero = std::make_unique<BootClock::Timer>(0, [&] { zeroFired = true; });
        firedDuringConstruction = zeroFired;
        victim.reset();
    });
    victim = std::make_unique<BootClock::Timer>(0.01, [&] { victimFired = true; });
    spinUntil([&] { return zeroFired; });
    EXPECT_TRUE(zeroFired);
    EXPECT_FALSE(firedDuringConstruction);
    EXPECT_FALSE(victimFired);
}

// Each thread's timers fire on that thread, through its own loop.
TEST(BootClock, TimersFireOnTheThreadThatMadeThem)
{
    TestLoop::ensureApp();
    std::atomic<int> fired = 0;
    std::atomic<bool> onItsThread = true;
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < 3; ++t) {
        std::unique_ptr<QThread> thread(QThread::create([&] {
            QEventLoop loop;
            QThread* self = QThread::currentThread();
            int mine = 0;
            std::vector<std::unique_ptr<BootClock::Timer>> timers;
            for (int i = 0; i < 4; ++i)
                timers.push_back(std::make_unique<BootClock::Timer>(0.005 * (i + 1), [&, self] {
                    if (QThread::currentThread() != self)
                        onItsThread = false;
                    ++fired;
                    if (++mine == 4)
                        loop.quit();
                }));
            loop.exec();
        }));
        thread->start();
        threads.push_back(std::move(thread));
    }
    BootClock::Timer here(0.01, [&] { ++fired; });
    spinUntil([&] { return fired.load() >= 13; });
    for (const auto& thread : threads)
        EXPECT_TRUE(thread->wait(30000));
    EXPECT_EQ(fired.load(), 13);
    EXPECT_TRUE(onItsThread.load());
}

namespace {

// The descriptors this process holds.
int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

} // namespace

// Many timers of a thread wait on one descriptor, which goes with the thread's last timer; a
// cancelled sleep leaves none behind.
TEST(BootClock, AThreadsTimersShareOneDescriptor)
{
    TestLoop::ensureApp();
    const int before = openDescriptors();
    int fired = 0;
    {
        std::vector<std::unique_ptr<BootClock::Timer>> timers;
        for (int i = 0; i < 50; ++i)
            timers.push_back(std::make_unique<BootClock::Timer>(0.001 * (i % 7), [&] { ++fired; }));
        EXPECT_LE(openDescriptors(), before + 1);
        spinUntil([&] { return fired == 50; });
        EXPECT_EQ(fired, 50);
    }
    EXPECT_EQ(openDescriptors(), before);

    CancelToken token;
    QTimer::singleShot(10, [token] { token.cancel(); });
    EXPECT_THROW(TestLoop::run([token] { return BootClock::sleep(600, token); }), TaskCancelled);
    EXPECT_EQ(openDescriptors(), before);
}

// A callback may destroy its own timer (the thread's last one, too) and still use what it holds;
// the thread's timers go on working after.
TEST(BootClock, ACallbackMayDestroyItsOwnTimer)
{
    TestLoop::ensureApp();
    std::unique_ptr<BootClock::Timer> self;
    QString seen;
    const QString held = QStringLiteral("held by the callback");
    self = std::make_unique<BootClock::Timer>(0.001, [&self, &seen, held] {
        self.reset();
        seen = held;
    });
    spinUntil([&] { return !self; });
    EXPECT_EQ(seen, held);

    // Destroying the one after it, due in the same turn, and making one in its place.
    std::vector<int> order;
    std::unique_ptr<BootClock::Timer> second;
    std::unique_ptr<BootClock::Timer> replacement;
    std::unique_ptr<BootClock::Timer> first;
    first = std::make_unique<BootClock::Timer>(0.001, [&] {
        order.push_back(1);
        first.reset();
        second.reset();
        replacement = std::make_unique<BootClock::Timer>(0.001, [&] { order.push_back(3); });
    });
    second = std::make_unique<BootClock::Timer>(0.001, [&] { order.push_back(2); });
    spinUntil([&] { return order.size() >= 2; });
    EXPECT_EQ(order, (std::vector<int>{1, 3}));
}

// A callback that runs an event loop of its own doesn't hold back the timers due after it.
TEST(BootClock, TimersFireInsideACallbacksOwnLoop)
{
    TestLoop::ensureApp();
    bool laterFired = false;
    bool firedInside = false;
    BootClock::Timer later(0.05, [&] { laterFired = true; });
    BootClock::Timer outer(0.001, [&] {
        spinUntil([&] { return laterFired; });
        firedInside = laterFired;
    });
    spinUntil([&] { return firedInside; });
    EXPECT_TRUE(firedInside);
}

// With no descriptor left to take, making a thread's first timer throws, and the thread can make
// timers again once one is free.
TEST(BootClock, NoDescriptorLeftThrows)
{
    TestLoop::ensureApp();
    bool threw = false;
    int code = 0;
    bool firedAfter = false;
    // A thread of its own, which has no timer yet (its event loop is made before it runs this).
    std::unique_ptr<QThread> thread(QThread::create([&] {
        rlimit limit{};
        ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
        // New descriptors take the lowest free number; a limit at it leaves none to take.
        const int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(lowest, 0);
        ::close(lowest);
        rlimit none = limit;
        none.rlim_cur = rlim_t(lowest);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
        try {
            BootClock::Timer timer(0.001, [] {});
        } catch (const std::system_error& error) {
            threw = true;
            code = error.code().value();
        }
        setrlimit(RLIMIT_NOFILE, &limit);

        QEventLoop loop;
        BootClock::Timer timer(0.001, [&] {
            firedAfter = true;
            loop.quit();
        });
        loop.exec();
    }));
    thread->start();
    EXPECT_TRUE(thread->wait(30000));
    EXPECT_TRUE(threw);
    EXPECT_EQ(code, EMFILE);
    EXPECT_TRUE(firedAfter);
}

namespace {

QCoro::Task<int> raceOf(double budget, CancelToken cancel, double workSeconds, bool* sawCancel)
{
    return Budget::race<int>(
        budget, std::move(cancel),
        [workSeconds, sawCancel](CancelToken child) -> QCoro::Task<int> {
            try {
                co_await BootClock::sleep(workSeconds, child);
            } catch (const TaskCancelled&) {
                *sawCancel = true;
                throw;
            }
            co_return 42;
        },
        [] { return std::make_exception_ptr(ActionFailure("out of time")); });
}

} // namespace

TEST(Budget, WorkThatEndsFirstGivesItsResult)
{
    bool sawCancel = false;
    EXPECT_EQ(TestLoop::run([&] { return raceOf(600, CancelToken(), 0.01, &sawCancel); }), 42);
    EXPECT_FALSE(sawCancel);
}

TEST(Budget, DeadlineCancelsTheWorkAndThrowsTheTimeoutOnceItReturned)
{
    bool sawCancel = false;
    try {
        TestLoop::run([&] { return raceOf(0.02, CancelToken(), 600, &sawCancel); });
        FAIL() << "expected the timeout";
    } catch (const ActionFailure& failure) {
        EXPECT_EQ(failure.message, "out of time");
    }
    EXPECT_TRUE(sawCancel);
}

TEST(Budget, CallerCancellationAndWorkFailuresPassThrough)
{
    TestLoop::ensureApp();
    CancelToken caller;
    QTimer::singleShot(10, [caller] { caller.cancel(); });
    bool sawCancel = false;
    EXPECT_THROW(TestLoop::run([&] { return raceOf(600, caller, 600, &sawCancel); }), TaskCancelled);
    EXPECT_TRUE(sawCancel);

    auto failing = [] {
        return Budget::race<int>(
            600, CancelToken(),
            [](CancelToken) -> QCoro::Task<int> {
                throw ActionFailure("broke");
                co_return 0;
            },
            [] { return std::make_exception_ptr(ActionFailure("out of time")); });
    };
    try {
        TestLoop::run(failing);
        FAIL() << "expected the work's failure";
    } catch (const ActionFailure& failure) {
        EXPECT_EQ(failure.message, "broke");
    }
}
} // namespace merrowby
