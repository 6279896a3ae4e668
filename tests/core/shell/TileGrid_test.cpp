#include "core/shell/TileGrid.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

// The saved placements in memory, as the settings file would keep them.
struct Store {
    QVariant value;
    int writes = 0;
    TilePlacements placements()
    {
        return {[this] { return value; },
                [this](const QVariant& written) {
                    value = written;
                    ++writes;
                }};
    }
};

TileGrid gridOf(std::vector<TileGrid::Child> tiles, Store& store)
{
    TileGrid grid;
    grid.children.push_back({}); // the slot
    for (TileGrid::Child& tile : tiles)
        grid.children.push_back(std::move(tile));
    grid.placements = store.placements();
    return grid;
}

auto heightsOf(std::vector<double> heights)
{
    // Child 0 is the slot.
    return [heights](std::size_t child, double) { return child == 0 ? 0.0 : heights[child - 1]; };
}

TEST(TileGridTest, ColumnsSpansAndFrames)
{
    Store store;
    TileGrid grid = gridOf({{"a", "s"}, {"b", "l"}, {"c", "m"}}, store);
    // 748 points: two columns of 368.
    const TileGrid::Arrangement two = grid.arrangement(748, heightsOf({100, 50, 30}), true);
    EXPECT_EQ(two.frames.value(1), (Rect{0, 0, 368, 100}));
    EXPECT_EQ(two.frames.value(2), (Rect{0, 112, 748, 50})); // large spans both columns
    EXPECT_EQ(two.frames.value(3), (Rect{0, 174, 748, 30}));
    EXPECT_EQ(two.height, 204);
    EXPECT_FALSE(two.slot);

    // One column at 747, where every tile spans one.
    TileGrid narrow = gridOf({{"a", "s"}, {"b", "l"}, {"c", "weird"}}, store);
    const TileGrid::Arrangement one = narrow.arrangement(747, heightsOf({10, 20, 30}), true);
    EXPECT_EQ(one.frames.value(2).width, 747);
    EXPECT_EQ(one.frames.value(3), (Rect{0, 54, 747, 30}));
    EXPECT_EQ(narrow.cache->key, (QStringList{"1", "a:s:", "b:l:", "c:weird:"}));
    const TileGrid::Arrangement zero = narrow.arrangement(0, heightsOf({10, 20, 30}), true);
    EXPECT_EQ(zero.frames.value(1).width, 0);
}

TEST(TileGridTest, KeepsColumnsWhileHeightsChangeAndRecomputesForANewKey)
{
    Store store;
    TileGrid grid = gridOf({{"a", "s"}, {"b", "s"}, {"c", "s"}}, store);
    grid.arrangement(748, heightsOf({100, 10, 10}), true);
    EXPECT_EQ(grid.cache->starts, (std::vector<int>{0, 1, 1}));
    // "b" grows past "a": a fresh assignment would put "c" in column 0, the cache keeps it.
    const TileGrid::Arrangement grown = grid.arrangement(748, heightsOf({100, 300, 10}), true);
    EXPECT_EQ(grid.cache->starts, (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(grown.frames.value(3).x, 380);
    // Measuring alone never touches the cache.
    TileGrid other = gridOf({{"a", "s"}, {"c", "s"}}, store);
    other.cache = grid.cache;
    other.arrangement(748, heightsOf({100, 10}), false);
    EXPECT_EQ(grid.cache->starts, (std::vector<int>{0, 1, 1}));
    // Pinning a tile changes the key: columns are handed out anew.
    grid.layouts["2"]["c"] = 0;
    grid.arrangement(748, heightsOf({100, 300, 10}), true);
    EXPECT_EQ(grid.cache->starts, (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(grid.cache->key.last(), "c:s:0");
    EXPECT_EQ(store.writes, 0);
}

TEST(TileGridTest, SettledPlacementIsSavedAndShownFromTheNextShowing)
{
    Store store;
    TileGrid first = gridOf({{"a", "s"}, {"b", "s"}, {"c", "s"}}, store);
    first.arrangement(748, heightsOf({100, 10, 10}), true);
    first.settled = true;
    first.arrangement(748, heightsOf({10, 100, 10}), true);
    EXPECT_EQ(first.cache->starts, (std::vector<int>{0, 1, 0})); // computed, not saved before: shown
    EXPECT_EQ(store.writes, 1);
    first.arrangement(748, heightsOf({10, 100, 10}), true);
    EXPECT_EQ(store.writes, 1); // once per key

    // A new showing starts from the saved placement, and after settling saves the new one
    // without moving the tiles on screen.
    TileGrid second = gridOf({{"a", "s"}, {"b", "s"}, {"c", "s"}}, store);
    second.arrangement(748, heightsOf({100, 10, 10}), true);
    EXPECT_TRUE(second.cache->fromSaved);
    EXPECT_EQ(second.cache->starts, (std::vector<int>{0, 1, 0}));
    second.settled = true;
    second.arrangement(748, heightsOf({100, 10, 10}), true);
    EXPECT_EQ(second.cache->starts, (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(first.placements.load(second.cache->key), (std::vector<int>{0, 1, 1}));
}

TEST(TileGridTest, SavedPlacementsAreBoundedAndReadWithCare)
{
    Store store;
    const TilePlacements placements = store.placements();
    for (int i = 0; i < 9; ++i)
        placements.save({i}, {QString::number(i)});
    EXPECT_EQ(store.value.toList().size(), TilePlacements::kept);
    EXPECT_FALSE(placements.load({"0"})); // the oldest went
    placements.save({42}, {"3"});
    EXPECT_EQ(store.value.toList().first().toMap().value("key").toStringList(), QStringList{"3"});
    EXPECT_EQ(placements.load({"3"}), std::vector<int>{42});

    // A hostile or torn value counts as empty or as no match; nothing throws.
    const QVariant broken[] = {
        QVariant(QStringLiteral("not a list")),
        QVariant(QVariantList{QVariant(5), QVariantMap{{"key", "1"}, {"starts", QVariantList{1}}}}),
        QVariant(QVariantList{QVariantMap{{"key", QVariantList{"1"}}, {"starts", QVariantList{"x"}}}}),
    };
    for (const QVariant& value : broken) {
        store.value = value;
        EXPECT_FALSE(placements.load({"1"})) << value.toString().toStdString();
    }
    // A saved placement with the wrong number of starts is ignored.
    store.value = QVariant();
    placements.save({0, 1, 0, 1}, {"2", "a:s:", "b:s:"});
    TileGrid grid = gridOf({{"a", "s"}, {"b", "s"}}, store);
    grid.arrangement(748, heightsOf({10, 10}), true);
    EXPECT_FALSE(grid.cache->fromSaved);
    EXPECT_EQ(grid.cache->starts, (std::vector<int>{0, 1}));
}

TEST(TileGridTest, DragPreviewMovesTheOthersAndPlacesTheSlot)
{
    Store store;
    TileGrid grid = gridOf({{"a", "s"}, {"b", "s"}, {"c", "s"}}, store);
    grid.arrangement(748, heightsOf({100, 100, 40}), true); // a:0 b:1 c:0 at 112
    grid.preview = TileArrangement{{"c", "a", "b"}, {{"c", 0}, {"a", 0}, {"b", 1}}};
    grid.lifted = "c";
    grid.translation = {5, -7};
    const TileGrid::Arrangement dragged = grid.arrangement(748, heightsOf({100, 100, 40}), true);
    EXPECT_EQ(dragged.slot, (Rect{0, 0, 368, 40}));
    EXPECT_EQ(dragged.frames.value(1), (Rect{0, 52, 368, 100})); // "a" slides down under the slot
    EXPECT_EQ(dragged.frames.value(3), (Rect{5, 105, 368, 40})); // "c" held where the pointer took it
    EXPECT_EQ(dragged.height, 152);
    // The content never gets shorter than the committed wall during a drag.
    grid.preview = TileArrangement{{"a", "b", "c"}, {{"a", 0}, {"b", 1}, {"c", 1}}};
    EXPECT_GE(grid.arrangement(748, heightsOf({100, 100, 40}), true).height, 152);
}

} // namespace
} // namespace merrowby
