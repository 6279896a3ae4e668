/*
 * Checks how cancellation spreads through tokens and how a coroutine waits on a Wakeup. Copies of
 * a token or a Wakeup act on one shared state, which lets a callback, a child or another thread
 * hold its own copy. Cancelling goes down from parent to child, not up or sideways.
 */
#include "core/async/Cancellation.h"
#include "tests/core/async/TestLoop.h"

#include <QThread>
#include <gtest/gtest.h>

#include <thread>

namespace merrowby {

TEST(CancelToken, CancelIsStickyAndRunsCallbacksOnce)
{
    CancelToken token;
    int calls = 0;
    // The registration must be held: dropping it would end the callback before the cancel.
    auto registration = token.onCancel([&calls] { ++calls; });
    EXPECT_FALSE(token.isCancelled());
    EXPECT_NO_THROW(token.throwIfCancelled());

    CancelToken copy = token; // copies share the state
    copy.cancel();
    token.cancel();
    EXPECT_TRUE(token.isCancelled());
    EXPECT_EQ(calls, 1);
    EXPECT_THROW(token.throwIfCancelled(), TaskCancelled);

    // Registering on a cancelled token calls back at once.
    int late = 0;
    auto lateRegistration = token.onCancel([&late] { ++late; });
    EXPECT_EQ(late, 1);
}

TEST(CancelToken, DroppedRegistrationIsNotCalled)
{
    CancelToken token;
    int calls = 0;
    {
        auto registration = token.onCancel([&calls] { ++calls; });
    }
    // Adds 10 rather than 1, so a wrongly called dropped callback would show as 11.
    auto kept = token.onCancel([&calls] { calls += 10; });
    token.cancel();
    EXPECT_EQ(calls, 10);
}

TEST(CancelToken, ChildrenFollowTheirParentOnly)
{
    CancelToken parent;
    CancelToken child = parent.child();
    CancelToken grandchild = child.child();
    CancelToken sibling = parent.child();

    sibling.cancel();
    EXPECT_FALSE(parent.isCancelled());
    EXPECT_FALSE(child.isCancelled());

    parent.cancel();
    EXPECT_TRUE(child.isCancelled());
    EXPECT_TRUE(grandchild.isCancelled());
    // A child made from a cancelled token starts cancelled.
    EXPECT_TRUE(parent.child().isCancelled());
}

namespace {

// Writes the thread id only after the wait, so a null value means it is still suspended.
QCoro::Task<int> awaitWakeup(Wakeup wakeup, Qt::HANDLE* resumedOn)
{
    co_await wakeup;
    *resumedOn = QThread::currentThreadId();
    co_return 7;
}

} // namespace

TEST(Wakeup, ResumesTheWaiterOnItsOwnThreadWhenFiredElsewhere)
{
    // Needed before the task is made, because it starts running at once.
    TestLoop::ensureApp();
    Wakeup wakeup;
    Qt::HANDLE resumedOn = nullptr;
    QCoro::Task<int> waiting = awaitWakeup(wakeup, &resumedOn);
    EXPECT_EQ(resumedOn, nullptr); // suspended until fired
    std::thread other([wakeup] { wakeup.fire(); });
    // Joined before the loop runs, so the wakeup has fired by then and the waiter must still
    // resume here, not on the thread that fired.
    other.join();
    EXPECT_EQ(TestLoop::wait(std::move(waiting)), 7);
    EXPECT_EQ(resumedOn, QThread::currentThreadId());
}

TEST(Wakeup, AlreadyFiredDoesNotSuspend)
{
    Wakeup wakeup;
    wakeup.fire();
    // Firing again must do no harm.
    wakeup.fire();
    Qt::HANDLE resumedOn = nullptr;
    EXPECT_EQ(TestLoop::run([&] { return awaitWakeup(wakeup, &resumedOn); }), 7);
    EXPECT_TRUE(wakeup.fired());
}
} // namespace merrowby
