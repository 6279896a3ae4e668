#include "core/cards/ListPart_p.h"
#include "core/cards/TablePart_p.h"
#include "tests/core/cards/PartDrawing.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using PartDrawing::Drawn;
using PartDrawing::modifiers;
using namespace view;

View makeTable(const JSONObject& part, const CardContext& context)
{
    return TablePart{part, context}.body();
}

JSONObject rows(int count)
{
    JSONArray items;
    for (int i = 0; i < count; ++i)
        items.push_back(JSONValue{{"name", QStringLiteral("n%1").arg(i)}, {"size", i * 1.5}, {"on", i % 2 == 0}});
    return {{"rows", JSONValue(items)}, {"nothing", JSONValue()}, {"title", "Name"}};
}

std::size_t scrolls(const Drawn& drawn)
{
    return findAll(drawn.inspector.root(), [](const Element& e) { return e.kind() == Kind::Scroll; }).size();
}

bool fixedAt(const Drawn& drawn, double height)
{
    for (const Frame* frame : modifiers<Frame>(drawn.inspector.root()))
        if (frame->height == height)
            return true;
    return false;
}

TEST(TablePartTest, HeaderDividerAndOneCellPerColumn)
{
    const Drawn drawn(R"({"table": "$rows", "columns": [{"label": "$title", "value": "$item.name"},
                          {"label": "Size", "value": "$item.size"}, {"value": "$item.missing"},
                          {"label": "On", "value": "$item.on"}, {"label": "#", "value": "{$index}"}, 7]})",
                      makeTable, rows(2));
    EXPECT_EQ(drawn.texts(), (QStringList{"Name", "Size", "—", "On", "#", "—",    // the header
                                          "n0", "0", "—", "true", "0", "—",       // row 0
                                          "n1", "1.5", "—", "false", "1", "—"})); // row 1
    const Grid* grid = drawn.inspector.root().as<Grid>();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->horizontalSpacing, TablePart::columnSpacing);
    EXPECT_EQ(grid->verticalSpacing, TablePart::rowSpacing);
    ASSERT_EQ(grid->rows.size(), 4u);
    EXPECT_EQ(grid->rows[1].cells.size(), 1u); // the divider across every column
    const auto header = PartDrawing::lookOf(drawn.inspector.root(), "Size");
    EXPECT_EQ(header.font.size, 11);
    EXPECT_EQ(header.color, PartDrawing::rgba(Color::secondary()));
    const auto cell = PartDrawing::lookOf(drawn.inspector.root(), "n1");
    EXPECT_EQ(cell.lineLimit, 1);
    EXPECT_TRUE(cell.selectable);
    EXPECT_FALSE(cell.font.monospaced);
}

TEST(TablePartTest, OnlyTrueMonoIsMonospaced)
{
    const Drawn drawn(R"({"table": "$rows", "columns": [{"value": "$item.name", "mono": true},
                          {"value": "{$item.name}!", "mono": "true"}]})",
                      makeTable, rows(1));
    EXPECT_TRUE(PartDrawing::lookOf(drawn.inspector.root(), "n0").font.monospaced);
    EXPECT_FALSE(PartDrawing::lookOf(drawn.inspector.root(), "n0!").font.monospaced);
}

TEST(TablePartTest, RowsLimitsAndEmptyTexts)
{
    struct Case {
        const char* part;
        int count;
        std::optional<QString> empty; // the empty text shown, for no rows
    } cases[] = {
        {R"({"table": "$rows", "columns": [{"value": "$item.name"}], "limit": 5})", 5, std::nullopt},
        {R"({"table": "$rows", "columns": [{"value": "$item.name"}], "limit": 2.5})", 30, std::nullopt},
        {R"({"table": "$rows", "columns": [{"value": "$item.name"}], "limit": "5"})", 30, std::nullopt},
        {R"({"table": "$nothing", "columns": []})", 0, "Nothing here yet"},
        {R"({"table": "{$rows", "columns": [], "empty": "No rows"})", 0, "No rows"},
        {R"({"table": [], "empty": "$nothing"})", 0, "—"},
        {R"({"table": "$rows", "columns": [{"value": "$item.name"}], "limit": 0, "empty": "None yet"})", 0, "None yet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        const Drawn drawn(c.part, makeTable, rows(30));
        if (c.empty) {
            EXPECT_EQ(drawn.texts(), QStringList{*c.empty});
            continue;
        }
        // The rows built: all of them for a short table, the first rows of a long one.
        const QStringList texts = drawn.texts();
        EXPECT_EQ(texts.size(), 1 + std::min<qsizetype>(c.count, ListPart::firstRowsBuilt));
    }
    // A table with rows and no columns draws only its divider.
    const Drawn bare(R"({"table": "$rows", "columns": {}})", makeTable, rows(2));
    EXPECT_TRUE(bare.texts().isEmpty());
    EXPECT_EQ(findAll(bare.inspector.root(), [](const Element& e) { return e.kind() == Kind::Divider; }).size(), 1u);
}

TEST(TablePartTest, NineRowsScrollWithin320PointsAndAWidgetShowsTwelve)
{
    const char* part = R"({"table": "$rows", "columns": [{"value": "$item.name"}]})";
    const Drawn eight(part, makeTable, rows(8));
    EXPECT_EQ(scrolls(eight), 0u);
    const Drawn nine(part, makeTable, rows(9));
    EXPECT_EQ(scrolls(nine), 1u);
    EXPECT_TRUE(fixedAt(nine, ListPart::scrollHeight));

    const Drawn widget(part, makeTable, rows(30), [](CardContext& c) { c.inWidget = true; });
    EXPECT_EQ(scrolls(widget), 0u);
    EXPECT_EQ(widget.texts().size(), 1 + 12); // the header's "—", then the rows
    EXPECT_EQ(widget.texts().back(), "n11");
    EXPECT_FALSE(PartDrawing::lookOf(widget.inspector.root(), "n0").selectable);
}

TEST(TablePartTest, TenThousandRowsBuildOnlyWhatTheAreaReaches)
{
    const Drawn drawn(R"({"table": "$rows", "columns": [{"label": "Name", "value": "$item.name"},
                          {"label": "Size", "value": "$item.size"}]})",
                      makeTable, rows(10000));
    EXPECT_EQ(scrolls(drawn), 1u);
    EXPECT_TRUE(fixedAt(drawn, ListPart::scrollHeight));
    EXPECT_EQ(drawn.texts().size(), 2 + 2 * ListPart::firstRowsBuilt);
    // The rows not built yet hold room below, so the area scrolls as far as the whole table.
    const Element* rest = drawn.inspector.find("rest");
    ASSERT_NE(rest, nullptr);
    const auto frames = modifiers<Frame>(*rest);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front()->height, (10000 - ListPart::firstRowsBuilt) * ListPart::heldRowHeight);
}

TEST(TablePartTest, ControlAndBidiCharactersStayInTheirCell)
{
    const JSONObject roots{
        {"rows", JSONValue(JSONArray{JSONValue{{"a", QStringLiteral("\u202Eevil\nline\u0007")}, {"b", "after"}}})}};
    const Drawn drawn(R"({"table": "$rows", "columns": [{"value": "$item.a"}, {"value": "$item.b"}]})", makeTable,
                      roots);
    ASSERT_EQ(drawn.texts().size(), 4);       // two headers "—", two cells
    EXPECT_EQ(drawn.texts().back(), "after"); // its own cell, after the other
    EXPECT_EQ(PartDrawing::lookOf(drawn.inspector.root(), drawn.texts()[2]).lineLimit, 1);
}

} // namespace
} // namespace merrowby
