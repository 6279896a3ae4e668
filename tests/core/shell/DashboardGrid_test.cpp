/*
 * Pins the arithmetic of the dashboard's tile grid with plain numbers, without drawing a view.
 * Widths give a column count, spans and heights give each tile a starting column and a top, and
 * pointer positions give a tile, a slot or a scroll speed. The expected sizes rest on columns at
 * least 368 wide with gaps of 12.
 */
#include "core/shell/DashboardGrid.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using namespace DashboardGrid;

TEST(DashboardGridTest, ColumnsWidthsAndTokens)
{
    // Two columns need 368 + 12 + 368 = 748, so 747 still gives one. The count stays between 1 and
    // 1000000, even for negative or huge widths.
    const std::pair<double, int> counts[] = {{0, 1}, {747, 1}, {748, 2}, {1128, 3}, {-500, 1}, {1e300, 1000000}};
    for (const auto& [width, count] : counts)
        EXPECT_EQ(columnCount(width), count) << width;
    EXPECT_EQ(columnWidth(760, 2), 374);
    // Two gaps take 24 of the 10, and the negative rest becomes 0.
    EXPECT_EQ(columnWidth(10, 3), 0);
    EXPECT_EQ(columnWidth(100, 0), 100);
    EXPECT_EQ(tileWidth(3, 374), 1146);
    EXPECT_EQ(span("l", 2), 2);
    EXPECT_EQ(span("l", 5), 3);
    EXPECT_EQ(span("m", 3), 2);
    // An unknown size, or one in the wrong case, spans one column.
    EXPECT_EQ(span("xl", 3), 1);
    EXPECT_EQ(span("M", 3), 1);
    EXPECT_EQ(token(720), CardWidth::Wide);
    EXPECT_EQ(token(719.9), CardWidth::Default);
    EXPECT_EQ(token(420), CardWidth::Default);
    EXPECT_EQ(token(419.9), CardWidth::Narrow);
}

TEST(DashboardGridTest, WindowFrameRoundsHalvesAway)
{
    // Nine tenths of the area, centred: the height 875 gives 787.5, which rounds to 788.
    EXPECT_EQ(windowFrame({0, 25, 1440, 875}), (Rect{72, 69, 1296, 788}));
    EXPECT_EQ(roundHalfAway(2.5), 3);
    EXPECT_EQ(roundHalfAway(-2.5), -3);
}

TEST(DashboardGridTest, AutoScroll)
{
    // Speed grows with depth into a 40-point edge zone: at 480 the pointer is 20 deep, so 20 / 40
    // of the top speed 20 is 10. Beyond the edge it stays at 20.
    const std::pair<double, double> cases[] = {{10, -15}, {-30, -20}, {250, 0}, {480, 10}, {600, 20}};
    for (const auto& [pointer, speed] : cases)
        EXPECT_DOUBLE_EQ(autoScroll(pointer, 0, 500, 40, 20), speed) << pointer;
}

TEST(DashboardGridTest, HitTestPrefersTheLeastId)
{
    const QMap<QString, Rect> frames{{"b", {0, 0, 100, 100}}, {"a", {50, 50, 100, 100}}, {"c", {300, 0, 10, 10}}};
    EXPECT_EQ(tile({60, 60}, frames), "a");
    EXPECT_EQ(tile({10, 10}, frames), "b");
    EXPECT_EQ(tile({100, 10}, frames), std::nullopt); // the maximum edge is outside
    EXPECT_EQ(tile({500, 500}, frames), std::nullopt);
}

TEST(DashboardGridTest, AssignAndTops)
{
    EXPECT_EQ(assign({1, 1, 1}, {100, 50, 80}, 3, {}), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(assign({1, 1, 1, 1}, {100, 50, 80, 10}, 3, {}), (std::vector<int>{0, 1, 2, 1}));
    // The wide tile starts at column 1, because columns 1 and 2 reach 80 where columns 0 and 1
    // reach 100.
    EXPECT_EQ(assign({1, 1, 1, 1, 2}, {100, 50, 80, 10, 10}, 3, {}), (std::vector<int>{0, 1, 2, 1, 1}));
    // A wanted column is clamped so that the span fits: two of three columns can start at 1 at the
    // latest.
    EXPECT_EQ(assign({2}, {10}, 3, {5}), std::vector<int>{1});
    EXPECT_EQ(assign({2}, {10}, 3, {-1}), std::vector<int>{0});
    EXPECT_EQ(assign({3, 1}, {10, 10}, 0, {}), (std::vector<int>{0, 0})); // a count below 1 is 1
    EXPECT_TRUE(assign({}, {}, 3, {}).empty());

    // The second top is 100 + 12; the total of 162 has no gap after the last tile.
    EXPECT_EQ(tops({1, 1}, {0, 0}, {100, 50}, 1), (Tops{{0, 112}, 162}));
    EXPECT_EQ(tops({2, 1}, {5, 0}, {100, 50}, 3), (Tops{{0, 0}, 100})); // a start past the end is the last column
    EXPECT_EQ(tops({}, {}, {}, 2), (Tops{{}, 0}));
}

TEST(DashboardGridTest, SlotIndexHysteresis)
{
    // With slot 1 current, the middle at 150 is passed only beyond 160; without a current slot,
    // 155 is already past it.
    EXPECT_EQ(slotIndex(155, {50, 150}, 1, 10), 1);
    EXPECT_EQ(slotIndex(161, {50, 150}, 1, 10), 2);
    EXPECT_EQ(slotIndex(155, {50, 150}, std::nullopt, 10), 2);
    EXPECT_EQ(slotIndex(45, {50, 150}, 1, 10), 1); // before the slot: middle − band
    EXPECT_EQ(slotIndex(39, {50, 150}, 1, 10), 0);
    EXPECT_TRUE(GridTile({"a", 2, 10, 1}).touches(2, 1));
    EXPECT_FALSE(GridTile({"a", 2, 10, 1}).touches(3, 1));
    EXPECT_FALSE(GridTile({"a", 1, 10, 1}).touches(0, 1));
}

} // namespace
} // namespace merrowby
