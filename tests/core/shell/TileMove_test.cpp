#include "core/shell/TileMove.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

// Three one-column tiles a, b, c side by side in a grid of three columns of 368 points.
struct ThreeTiles {
    QMap<QString, Rect> frames{{"a", {0, 0, 368, 100}}, {"b", {380, 0, 368, 100}}, {"c", {760, 0, 368, 100}}};
    QMap<QString, double> headers{{"a", 24}, {"b", 24}, {"c", 24}};
    std::vector<std::pair<QString, QString>> tiles{{"a", "s"}, {"b", "s"}, {"c", "s"}};
    TileMove move;

    ThreeTiles() { move.press({50, 10}, frames, headers, tiles, 1128); }
};

TEST(TileMoveTest, PressOnTheBodyIsIgnored)
{
    ThreeTiles t;
    t.move.press({50, 60}, t.frames, t.headers, t.tiles, 1128);
    EXPECT_FALSE(t.move.drag({450, 60}, true));
    EXPECT_EQ(t.move, TileMove());
    t.move.press({50, 10}, t.frames, {}, t.tiles, 1128); // no header height
    EXPECT_FALSE(t.move.drag({450, 10}, true));
    t.move.press({2000, 10}, t.frames, t.headers, t.tiles, 1128);
    EXPECT_FALSE(t.move.drag({450, 10}, true));
}

TEST(TileMoveTest, ThresholdStartsTheDragOnce)
{
    ThreeTiles t;
    EXPECT_FALSE(t.move.drag({55, 10}, true));
    EXPECT_EQ(t.move.app(), std::nullopt);
    EXPECT_TRUE(t.move.drag({56, 10}, true));
    EXPECT_EQ(t.move.app(), "a");
    EXPECT_EQ(t.move.columnCount(), 3);
    EXPECT_TRUE(t.move.drag({52, 10}, true));
    EXPECT_EQ(t.move.translation(), (Size{2, 0}));
}

TEST(TileMoveTest, DragToAnotherColumnAndBack)
{
    ThreeTiles t;
    ASSERT_TRUE(t.move.drag({450, 10}, true));
    const TileArrangement moved{{"a", "b", "c"}, {{"a", 1}, {"b", 1}, {"c", 2}}};
    EXPECT_EQ(t.move.preview(), moved);
    EXPECT_EQ(t.move.finalArrangement(), moved);

    // Outside the grid: the arrangement of the press, whatever slot the drag held before.
    ASSERT_TRUE(t.move.drag({450, 10}, false));
    EXPECT_EQ(t.move.preview(), (TileArrangement{{"a", "b", "c"}, {{"a", 0}, {"b", 1}, {"c", 2}}}));
    EXPECT_EQ(t.move.finalArrangement(), std::nullopt);

    ASSERT_TRUE(t.move.drag({450, 10}, true));
    ASSERT_TRUE(t.move.drag({60, 10}, true)); // back home
    EXPECT_EQ(t.move.finalArrangement(), std::nullopt);
    EXPECT_EQ(TileMove().finalArrangement(), std::nullopt);
}

TEST(TileMoveTest, WideTilesTargetByTheirLeftEdge)
{
    // A two-column tile pressed at its left edge; the lifted edge moves with the pointer.
    const QMap<QString, Rect> frames{{"w", {0, 0, 748, 100}}};
    const std::pair<double, int> cases[] = {{150, 0}, {200, 1}, {700, 1}};
    for (const auto& [x, column] : cases) {
        SCOPED_TRACE(x);
        TileMove move;
        move.press({0, 5}, frames, {{"w", 24}}, {{"w", "m"}}, 1128);
        ASSERT_TRUE(move.drag({x, 5}, true));
        EXPECT_EQ(move.preview()->columns.value("w"), column);
    }
}

TEST(TileMoveTest, SlotWithinAColumnHasHysteresis)
{
    // One column: a (middle 50), the pressed m, then b (middle 150 once m is lifted out).
    const QMap<QString, Rect> frames{{"a", {0, 0, 368, 100}}, {"m", {0, 112, 368, 100}}, {"b", {0, 224, 368, 76}}};
    const QMap<QString, double> headers{{"a", 20}, {"m", 20}, {"b", 20}};
    TileMove move;
    move.press({10, 115}, frames, headers, {{"a", "s"}, {"m", "s"}, {"b", "s"}}, 368);
    ASSERT_TRUE(move.drag({10, 271}, true));
    EXPECT_EQ(move.preview()->order, (QStringList{"a", "m", "b"})); // not yet past b's middle plus the band
    ASSERT_TRUE(move.drag({10, 280}, true));
    EXPECT_EQ(move.preview()->order, (QStringList{"a", "b", "m"}));
    ASSERT_TRUE(move.drag({10, 150}, true));
    EXPECT_EQ(move.preview()->order, (QStringList{"a", "b", "m"})); // still past b's middle minus the band
    ASSERT_TRUE(move.drag({10, 100}, true));
    EXPECT_EQ(move.preview()->order, (QStringList{"a", "m", "b"}));
    EXPECT_EQ(move.finalArrangement(), std::nullopt);
}

} // namespace
} // namespace merrowby
