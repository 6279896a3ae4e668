/*
 * Runs values through the gathering of grouped changes with made-up clock times, so no test really
 * waits. Most tests add held values to a fresh gather: an empty result means the value is waiting,
 * a batch means it can be handed on now. What still waits is then read back through the next due
 * time and released by asking what is due at a chosen moment. The last test leaves gathering aside
 * and checks how a list of changes is summed up and how two summaries merge.
 */
#include "core/store/SyncedGather.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using SyncedState::Arrived;
using SyncedState::Batch;
using SyncedState::Gather;
using SyncedState::Group;
using SyncedState::Held;

const QDateTime start = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);

// The value doubles as the stamp's time, so one number tells two values of a key apart: held("a",
// 5) is also later than held("a", 2).
Held held(const QString& key, double value, std::optional<QString> from = std::nullopt, bool replay = false)
{
    return Held{key, JSONValue(value), SyncedState::Stamp{value, QStringLiteral("dev_abc234")}, std::move(from),
                replay};
}

// Keeps the batch's own order, so comparing the result checks the sorting as well as the members.
QStringList keysOf(const Batch& batch)
{
    QStringList keys;
    for (const Held& one : batch)
        keys << one.key;
    return keys;
}

TEST(SyncedGatherTest, ACompleteGroupComesOutWholeAndSortedAndItsStragglerAlone)
{
    Gather gather;
    const Group group{QStringLiteral("9f"), 3};
    EXPECT_FALSE(gather.add(held("c", 1), group, start));
    EXPECT_FALSE(gather.add(held("a", 2), group, start.addMSecs(500)));
    // A second value of one key counts once, and replaces the first.
    EXPECT_FALSE(gather.add(held("a", 5), group, start.addMSecs(600)));
    // The fourth add but only the third distinct key, which is what the group's count of 3 asks
    // for.
    const std::optional<Batch> whole = gather.add(held("b", 3), group, start.addSecs(1));
    ASSERT_TRUE(whole);
    EXPECT_EQ(keysOf(*whole), (QStringList{"a", "b", "c"}));
    EXPECT_EQ((*whole)[0].value, JSONValue(5.0));
    EXPECT_FALSE(gather.nextDue());
    // The finished id stays remembered. Without that, "d" below would open a new group of 3 and
    // wait.
    EXPECT_TRUE(gather.isDone(group.id));

    const std::optional<Batch> late = gather.add(held("d", 4), group, start.addSecs(2));
    ASSERT_TRUE(late);
    EXPECT_EQ(keysOf(*late), QStringList{"d"});
    // Without a group a value never waits.
    EXPECT_EQ(gather.add(held("e", 1), std::nullopt, start), Batch{held("e", 1)});
}

TEST(SyncedGatherTest, AnIncompleteGroupIsReleasedWhenItsWaitEnds)
{
    Gather gather;
    EXPECT_FALSE(gather.add(held("b", 1), Group{QStringLiteral("2"), 3}, start));
    EXPECT_FALSE(gather.add(held("a", 1), Group{QStringLiteral("2"), 3}, start.addSecs(2)));
    // This group opens at 1 s and so falls due at 4 s, while group "2", opened at 0 s, falls due
    // at 3 s.
    EXPECT_FALSE(gather.add(held("z", 1), Group{QStringLiteral("1"), 2}, start.addSecs(1)));
    // The wait runs from the group's first arrival; a later one doesn't extend it.
    EXPECT_EQ(gather.nextDue(), start.addSecs(3));
    // The deadline is inclusive: nothing at 2999 ms, the release at exactly 3000 ms.
    EXPECT_TRUE(gather.due(start.addMSecs(2999)).empty());

    const std::vector<Batch> first = gather.due(start.addSecs(3));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(keysOf(first[0]), (QStringList{"a", "b"}));
    EXPECT_EQ(gather.nextDue(), start.addSecs(4));
    // Long past both deadlines only "z" comes out, because the earlier call already took group "2"
    // away.
    const std::vector<Batch> both = gather.due(start.addSecs(10));
    ASSERT_EQ(both.size(), 1u);
    EXPECT_EQ(keysOf(both[0]), QStringList{"z"});
    EXPECT_FALSE(gather.nextDue());
}

TEST(SyncedGatherTest, OnlyTheNewestFiftyReleasedGroupsAreRemembered)
{
    Gather gather;
    for (int index = 0; index < 51; ++index)
        ASSERT_TRUE(gather.add(held("a", 1), Group{QString::number(index), 1}, start));
    // A count of 1 completes at once; the 51st release pushed out the first.
    EXPECT_FALSE(gather.isDone(QStringLiteral("0")));
    // Ids 0 to 50 were released, so the fifty still known run from 1 to 50.
    EXPECT_TRUE(gather.isDone(QStringLiteral("1")));
    EXPECT_TRUE(gather.isDone(QStringLiteral("50")));
    EXPECT_FALSE(gather.add(held("a", 1), Group{QStringLiteral("0"), 2}, start)); // a new group again
}

TEST(SyncedGatherTest, ArrivalSummaries)
{
    const Arrived one({{"a", JSONValue(1.0), QStringLiteral("dev_one111"), false},
                       {"a", JSONValue(2.0), std::nullopt, false},
                       {"b", JSONValue(), QStringLiteral("dev_two222"), false}});
    EXPECT_EQ(one.keys, (QSet<QString>{"a", "b"}));
    EXPECT_EQ(one.previous.value("a"), JSONValue(1.0)); // the first change's
    EXPECT_EQ(one.from, QStringLiteral("dev_two222"));  // the last one that names a device
    EXPECT_FALSE(one.replay);

    const Arrived replayed({{"c", JSONValue(true), std::nullopt, true}, {"a", JSONValue(9.0), std::nullopt, true}});
    EXPECT_TRUE(replayed.replay);
    EXPECT_FALSE(replayed.from);
    // The receiver counts as the earlier side: its old value 1 for "a" beats the 9, and its device
    // stays because the later side names none.
    const Arrived merged = one.adding(replayed);
    EXPECT_EQ(merged.keys, (QSet<QString>{"a", "b", "c"}));
    EXPECT_EQ(merged.previous.value("a"), JSONValue(1.0));
    EXPECT_EQ(merged.previous.value("c"), JSONValue(true));
    EXPECT_EQ(merged.from, QStringLiteral("dev_two222"));
    // One change that isn't a replay is enough to make the whole summary not a replay.
    EXPECT_FALSE(merged.replay);
    // An empty summary counts as a replay, so adding it can't turn this one's false into true.
    EXPECT_EQ(one.adding(Arrived(std::vector<Arrived::Change>{})), one);
    EXPECT_TRUE(replayed.adding(replayed).replay);

    EXPECT_EQ(JSONValue(replayed.args()).encoded(),
              QByteArray(R"({"from":null,"keys":["a","c"],"previous":{"a":9,"c":true},"replay":true})"));
    const Arrived empty{std::vector<Arrived::Change>{}};
    EXPECT_TRUE(empty.keys.isEmpty());
    EXPECT_TRUE(empty.replay);
}

} // namespace
} // namespace merrowby
