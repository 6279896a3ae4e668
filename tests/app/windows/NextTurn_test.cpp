/*
 * Counts callback runs while pumping Qt's event loop by hand, to check that repeated asks merge
 * into one later run and that finished work or destruction drops a waiting one.
 */
#include "app/windows/NextTurn.h"
#include "tests/core/async/TestLoop.h"

#include <QCoreApplication>
#include <QObject>
#include <gtest/gtest.h>

#include <memory>

namespace merrowby {

namespace {

void nextTurns()
{
    // Several passes, so a call queued during one pass still runs before the caller reads its
    // count.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

TEST(NextTurn, ManyAsksInOneTurnRunOnceAndWorkDoneNowCancelsTheWait)
{
    TestLoop::ensureApp();
    QObject owner;
    int runs = 0;
    NextTurn later(&owner, [&] { ++runs; });
    later.ask();
    later.ask();
    later.ask();
    EXPECT_EQ(runs, 0) << "nothing runs before the next turn";
    nextTurns();
    EXPECT_EQ(runs, 1);

    later.ask();
    later.done(); // drawn now: the waiting turn has nothing left to do
    nextTurns();
    EXPECT_EQ(runs, 1);
    later.ask();
    nextTurns();
    EXPECT_EQ(runs, 2) << "asking again after work done now waits for a turn again";
}

TEST(NextTurn, AnOwnerGoneBeforeTheTurnRunsNothing)
{
    TestLoop::ensureApp();
    int runs = 0;
    auto owner = std::make_unique<QObject>();
    auto later = std::make_unique<NextTurn>(owner.get(), [&] { ++runs; });
    later->ask();
    // Both go with an ask still waiting, the NextTurn before its owner; runs outlives them, so a
    // stray call would show.
    later.reset();
    owner.reset();
    nextTurns();
    EXPECT_EQ(runs, 0);
}

} // namespace
} // namespace merrowby
