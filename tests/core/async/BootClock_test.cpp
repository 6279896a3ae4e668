#include "core/async/ActionErrors.h"
#include "core/async/BootClock.h"
#include "core/async/Budget.h"
#include "tests/core/async/TestLoop.h"

#include <QTimer>
#include <gtest/gtest.h>
#include <time.h>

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
