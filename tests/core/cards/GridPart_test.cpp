/*
 * Checks how a grid part's JSON becomes rows of cells. The sums behind it (column count, row
 * packing, span) are called directly on parsed JSON, while the drawing tests build the view
 * through Drawn and search the finished tree for grids, frames and texts. The counting tests come
 * first because the drawn rows rest on them: the column count limits each span, and the spans
 * decide where a row ends. The last test asks Availability whether a document using grids is
 * supported.
 */
#include "core/cards/GridPart_p.h"
#include "core/platform/Availability.h"
#include "tests/core/cards/PartDrawing.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using PartDrawing::Drawn;
using PartDrawing::modifiers;
using namespace view;

// The builder handed to Drawn. The GridPart is a temporary that is gone once body() returns, so
// the view has to stand without it.
View makeGrid(const JSONObject& part, const CardContext& context)
{
    return GridPart{part, context}.body();
}

// Counts columns without drawing anything. The text must hold a JSON object, as the result of
// objectValue() is dereferenced unchecked, and the parsed value stays in a local so that the
// object outlives the part.
int columnsOf(const char* part, CardWidth width)
{
    const JSONValue value = TestJson::json(part);
    CardContext context = CardTesting::context(std::make_shared<CardTesting::Calls>());
    context.width = width;
    return GridPart{*value.objectValue(), context}.columnCount();
}

TEST(GridPartTest, ColumnCountByFormAndCardWidth)
{
    struct Case {
        const char* part;
        int narrow, standard, wide;
    };
    // Fractions are cut, not rounded (2.9 gives 2), and counts below one become 1. In the object
    // form a width without its own entry takes "default", and without a usable default it gets 2,
    // even on the wide card where a grid with no "columns" has 3. That is why a default of 9e16
    // ends at 2 while 8e15 is held to maxColumns. "xxxxxm" counts like "auto:m", and a bare "m"
    // like "auto:xl".
    const Case cases[] = {
        {R"({"grid": []})", 2, 3, 3},
        {R"({"grid": [], "columns": 4})", 4, 4, 4},
        {R"({"grid": [], "columns": 0})", 1, 1, 1},
        {R"({"grid": [], "columns": -3})", 1, 1, 1},
        {R"({"grid": [], "columns": 1.9})", 1, 1, 1},
        {R"({"grid": [], "columns": 2.9})", 2, 2, 2},
        {R"({"grid": [], "columns": {"default": 3, "narrow": 1}})", 1, 3, 3},
        {R"({"grid": [], "columns": {"narrow": 2}})", 2, 2, 2},
        {R"({"grid": [], "columns": {"default": 2.5, "wide": 6}})", 2, 2, 6},
        {R"({"grid": [], "columns": "auto:xs"})", 5, 7, 12},
        {R"({"grid": [], "columns": "auto:s"})", 3, 4, 8},
        {R"({"grid": [], "columns": "auto:m"})", 2, 3, 5},
        {R"({"grid": [], "columns": "auto:l"})", 1, 2, 4},
        {R"({"grid": [], "columns": "auto:xl"})", 1, 1, 3},
        {R"({"grid": [], "columns": "m"})", 1, 1, 3},
        {R"({"grid": [], "columns": "xxxxxm"})", 2, 3, 5},
        {R"({"grid": [], "columns": true})", 2, 3, 3},
        // Absurd counts are held before they become integers: no overflow, no zero.
        {R"({"grid": [], "columns": 1e300})", GridPart::maxColumns, GridPart::maxColumns, GridPart::maxColumns},
        {R"({"grid": [], "columns": -1e300})", 1, 1, 1},
        {R"({"grid": [], "columns": 9.3e18})", GridPart::maxColumns, GridPart::maxColumns, GridPart::maxColumns},
        {R"({"grid": [], "columns": {"default": 8e15}})", GridPart::maxColumns, GridPart::maxColumns,
         GridPart::maxColumns},
        {R"({"grid": [], "columns": {"default": 9e16}})", 2, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        EXPECT_EQ(columnsOf(c.part, CardWidth::Narrow), c.narrow);
        EXPECT_EQ(columnsOf(c.part, CardWidth::Default), c.standard);
        EXPECT_EQ(columnsOf(c.part, CardWidth::Wide), c.wide);
    }
}

TEST(GridPartTest, RowsArePackedInOrderWithSpansHeldToTheRow)
{
    // The elements are copied out because the parsed value they belong to ends with the lambda.
    auto children = [](const char* json) {
        const JSONValue value = TestJson::json(json);
        return std::vector<JSONValue>(value.arrayValue()->begin(), value.arrayValue()->end());
    };
    // The rows hold indices into the children, and the spans have one entry per child in the same
    // order.
    struct Case {
        const char* children;
        int columns;
        std::vector<std::vector<int>> rows;
        std::vector<int> spans;
    };
    // In the first filled case spans 1 and 2 use up the three columns, the next two take two, and
    // the last needs three, so it starts a new row and leaves a column open. A span of 5 is held
    // to 3 before packing. Zero, negative and text spans count as 1, as does a child that is no
    // object. 1e300 also counts as 1, but 8e15 is held to the row's 4.
    const Case cases[] = {
        {"[]", 3, {}, {}},
        {R"([{"span": 1}, {"span": 2}, {"span": 1}, {"span": 1}, {"span": 3}])",
         3,
         {{0, 1}, {2, 3}, {4}},
         {1, 2, 1, 1, 3}},
        {R"([{"text": "a"}, {"span": 5}, {"text": "b"}])", 3, {{0}, {1}, {2}}, {1, 3, 1}},
        {R"([{"span": 5}, {"text": "b"}])", 3, {{0}, {1}}, {3, 1}},
        {R"([{"span": 0}, {"span": -2}, {"span": 1.5}, {"span": "2"}, 7])", 2, {{0, 1}, {2, 3}, {4}}, {1, 1, 1, 1, 1}},
        {R"([{"span": 1e300}, {"span": 8e15}, {"span": -8e15}])", 4, {{0}, {1}, {2}}, {1, 4, 1}},
        {R"([{"text": "a"}, {"text": "b"}, {"text": "c"}])", 1, {{0}, {1}, {2}}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.children);
        const std::vector<JSONValue> kids = children(c.children);
        EXPECT_EQ(GridPart::packRows(kids, c.columns), c.rows);
        // Asked with the same column count as the packing, since a span depends on the width of
        // its row.
        std::vector<int> spans;
        for (const JSONValue& kid : kids)
            spans.push_back(GridPart::span(kid, c.columns));
        EXPECT_EQ(spans, c.spans);
    }
}

TEST(GridPartTest, DrawsItsRowsWithSpansSpacingAndFilledButtons)
{
    const Drawn drawn(R"({"grid": [{"button": "1", "on": "d"}, {"text": "two", "span": 2},
                                   {"text": "ios", "platforms": ["ios"]}, {"text": "three"}, {"text": "four", "span": 9}],
                          "columns": 3, "gap": "s"})",
                      makeGrid, {}, [](CardContext& ctx) { ctx.compact = true; });
    const Element& root = drawn.inspector.root();
    const Grid* grid = root.as<Grid>();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->alignment, Alignment::topLeading);
    EXPECT_EQ(grid->horizontalSpacing, 4);
    EXPECT_EQ(grid->verticalSpacing, 4);
    // The child for another platform takes no cell; "three" no longer fits beside "two", and
    // "four" covers a whole row. The rest of the short row is two empty cells.
    EXPECT_EQ(root.gridRowSizes, (std::vector<int>{2, 3, 1}));
    EXPECT_EQ(drawn.texts(), QStringList({"1", "two", "three", "four"}));
    // Four counts for six cells: the two empty cells that fill the short row carry no column count
    // of their own.
    std::vector<int> spans;
    for (const mod::GridCellColumns* columns : modifiers<mod::GridCellColumns>(root))
        spans.push_back(columns->count);
    EXPECT_EQ(spans, (std::vector<int>{1, 2, 1, 3}));

    // Each cell stretches across its columns from the top-leading corner; only the button
    // fills its cell (its label takes the cell's width). The two empty cells stretch too.
    int cellFrames = 0;
    // Both conditions are needed to pick out cell frames, as the button's label has an endlessly
    // wide frame too. The six are the row sizes added up, 2 + 3 + 1.
    for (const Frame* frame : modifiers<Frame>(root))
        if (frame->maxWidth == infinity && frame->alignment == Alignment::topLeading)
            ++cellFrames;
    EXPECT_EQ(cellFrames, 6);
    const std::vector<const Element*> buttons = findAll(root, [](const Element& e) { return e.as<Button>(); });
    ASSERT_EQ(buttons.size(), 1u);
    // One such frame anywhere under the button is enough.
    bool labelFills = false;
    for (const Frame* frame : modifiers<Frame>(*buttons.front()))
        labelFills = labelFills || frame->maxWidth == infinity;
    EXPECT_TRUE(labelFills);
}

TEST(GridPartTest, GapAndEmptyGrids)
{
    struct Case {
        const char* part;
        bool compact;
        double spacing;
    };
    // Without a usable gap the spacing follows the card, 12 or 8 when compact. A gap is a size
    // word, so the number 4 is passed over and gives 12.
    const Case cases[] = {
        {R"({"grid": [{"text": "a"}]})", false, 12},
        {R"({"grid": [{"text": "a"}]})", true, 8},
        {R"({"grid": [{"text": "a"}], "gap": "l"})", false, 16},
        {R"({"grid": [{"text": "a"}], "gap": 4})", false, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        const Drawn drawn(c.part, makeGrid, {}, [&](CardContext& ctx) { ctx.compact = c.compact; });
        const Grid* grid = drawn.inspector.root().as<Grid>();
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->horizontalSpacing, c.spacing);
    }
    // An empty list, a value that is no list and a list whose one child is switched off by "when"
    // draw no text, and none of them is reported as not built.
    for (const char* part : {R"({"grid": []})", R"({"grid": 3})", R"({"grid": [{"text": "x", "when": false}]})"}) {
        SCOPED_TRACE(part);
        const Drawn drawn(part, makeGrid);
        EXPECT_TRUE(drawn.texts().isEmpty());
        EXPECT_TRUE(drawn.inspector.notBuilt().isEmpty());
    }
}

TEST(GridPartTest, GridsTilesAndWrappingRowsAreInThisBuild)
{
    EXPECT_TRUE(Availability::drawsPart(QStringLiteral("grid")));
    EXPECT_FALSE(Availability::unavailableParts().contains(QStringLiteral("grid")));
    // The parts sit inside a card's layout because issues() is given a whole document. The grid's
    // children bring the tile style, wrapping and overlapping rows into the same check.
    const JSONValue document = TestJson::json(R"({"cards": [{"id": "main", "layout": {"grid": [
        {"column": [{"text": "a"}], "style": "tile", "hue": "blue"},
        {"row": [{"text": "b"}], "wrap": true}, {"row": [{"text": "c"}], "overlap": true, "limit": 1}]}}]})");
    EXPECT_TRUE(Availability::issues(document).empty());
}

} // namespace
} // namespace merrowby
