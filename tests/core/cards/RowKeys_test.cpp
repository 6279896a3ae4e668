#include "core/cards/RowKeys_p.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

TEST(RowKeysTest, ClaimMoveAndEdges)
{
    RowKeys keys;
    int notices = 0;
    keys.changed = [&notices] { ++notices; };
    EXPECT_FALSE(keys.active());

    EXPECT_TRUE(keys.claim(QStringLiteral("a"), 0));
    EXPECT_FALSE(keys.active());
    EXPECT_FALSE(keys.highlighted());

    EXPECT_TRUE(keys.claim(QStringLiteral("a"), 5));
    EXPECT_TRUE(keys.active());
    EXPECT_EQ(keys.highlighted(), 0);
    for (int i = 0; i < 4; ++i)
        keys.move(1, false);
    EXPECT_EQ(keys.highlighted(), 4);
    keys.move(1, false);
    EXPECT_EQ(keys.highlighted(), 4);
    keys.highlight(0);
    keys.move(-1, false);
    EXPECT_EQ(keys.highlighted(), 0);

    // Highlighting outside the rows, or the row already highlighted, tells no one.
    const int before = notices;
    keys.highlight(-1);
    keys.highlight(5);
    keys.highlight(0);
    EXPECT_EQ(notices, before);
    EXPECT_EQ(keys.highlighted(), 0);

    // A claim by the owner with a new count puts the highlight back on the first row.
    keys.highlight(3);
    EXPECT_TRUE(keys.claim(QStringLiteral("a"), 7));
    EXPECT_EQ(keys.highlighted(), 0);
    EXPECT_EQ(keys.count(), 7);
}

TEST(RowKeysTest, ExtendingAndPicking)
{
    RowKeys keys;
    keys.pick();
    keys.move(1, true); // no rows: not even an extension
    EXPECT_EQ(keys.picks(), 0);
    EXPECT_EQ(keys.extends(), 0);

    keys.claim(QStringLiteral("a"), 5);
    keys.highlight(2);
    keys.move(1, true);
    EXPECT_EQ(keys.highlighted(), 3);
    EXPECT_EQ(keys.extendFrom(), 2);
    EXPECT_EQ(keys.extends(), 1);

    keys.pick();
    keys.pick();
    EXPECT_EQ(keys.picks(), 2);
}

TEST(RowKeysTest, OneOwnerAtATime)
{
    RowKeys keys;
    EXPECT_TRUE(keys.claim(QStringLiteral("first"), 3));
    EXPECT_FALSE(keys.claim(QStringLiteral("second"), 8));
    EXPECT_EQ(keys.owner(), QStringLiteral("first"));
    EXPECT_EQ(keys.count(), 3);

    keys.release(QStringLiteral("second")); // not the owner: nothing
    EXPECT_EQ(keys.owner(), QStringLiteral("first"));

    keys.setFocusClaimed(true);
    keys.move(1, true);
    keys.pick();
    keys.release(QStringLiteral("first"));
    EXPECT_FALSE(keys.owner());
    EXPECT_EQ(keys.count(), 0);
    EXPECT_FALSE(keys.highlighted());
    EXPECT_EQ(keys.picks(), 1);
    EXPECT_EQ(keys.extends(), 1);
    EXPECT_EQ(keys.extendFrom(), 0);
    EXPECT_TRUE(keys.focusClaimed());
    EXPECT_FALSE(keys.active());

    // The refused list has the keys only once it claims them again.
    EXPECT_TRUE(keys.claim(QStringLiteral("second"), 8));
    EXPECT_TRUE(keys.active());
}
} // namespace
} // namespace merrowby
