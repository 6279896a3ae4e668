// Grid cards drawn offscreen as a host draws them: the cells land in equal columns, row after
// row in the children's order, a span covering its columns, at every card width.

#include "core/cards/CardContext.h"
#include "core/cards/CardView.h"
#include "core/expr/Scope.h"
#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <QQuickItem>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace merrowby {

namespace {

// The scope and the context end with this call, so the returned view has to be usable without
// them.
view::View gridCard(const QByteArray& layout, CardWidth width)
{
    // A fixed moment keeps the drawing independent of the clock.
    const Scope scope({}, QLocale::c(), QTimeZone::utc(),
                      QDateTime::fromSecsSinceEpoch(1'800'000'000, QTimeZone::utc()));
    CardContext context(
        scope, width, std::nullopt, false, {}, [](const QString&, const JSONObject&) {}, [](const QString&) {},
        [](const QUrl&) {}, [](const QString&, const QStringList&, const JSONValue&) {});
    return CardView(*JSONValue::parse(layout), std::nullopt, std::nullopt, context, {}).body();
}

// Returns the first item whose text matches exactly, or null, so each cell in a layout needs a
// label of its own.
QQuickItem* findText(QQuickItem* root, const QString& text)
{
    for (QQuickItem* item : root->findChildren<QQuickItem*>())
        if (item->property("text").toString() == text)
            return item;
    return nullptr;
}

// Where a cell starts, counted from zero; a span shows only in where the cells after it land.
struct Cell {
    const char* text;
    int row, column;
};

TEST(GridCard, CellsLandInEqualColumnsInOrderWithTheirSpans)
{
    struct Case {
        const char* label;
        const char* layout;
        CardWidth width;
        int columns;
        std::vector<Cell> cells;
    };
    // "b" fills columns 1 and 2, so "c" starts row 1. After "d" one column is left, too few for
    // "e", which moves to row 2. "f" asks for 9, is held to 3 and takes row 3, leaving "g" to row
    // 4.
    const char* spans = R"({"grid": [{"text": "a"}, {"text": "b", "span": 2}, {"text": "c"}, {"text": "d"},
                                      {"text": "e", "span": 3}, {"text": "f", "span": 9}, {"text": "g"}],
                            "columns": 3})";
    // The same six cells make three rows of 2, two rows of 3 or one row of 6, depending only on
    // the width passed in.
    const char* perWidth = R"({"grid": [{"text": "a"}, {"text": "b"}, {"text": "c"}, {"text": "d"}, {"text": "e"},
                                        {"text": "f"}], "columns": {"narrow": 2, "default": 3, "wide": 6}})";
    // No count is given here: the expected 5 columns follow from the card's width, and the sixth
    // cell starts a new row.
    const char* automatic = R"({"grid": [{"text": "a"}, {"text": "b"}, {"text": "c"}, {"text": "d"}, {"text": "e"},
                                         {"text": "f"}], "columns": "auto:m"})";
    const std::vector<Case> cases{
        {"spans: a child that doesn't fit starts the next row, a wide span covers the row",
         spans,
         CardWidth::Default,
         3,
         {{"a", 0, 0}, {"b", 0, 1}, {"c", 1, 0}, {"d", 1, 1}, {"e", 2, 0}, {"f", 3, 0}, {"g", 4, 0}}},
        {"per width: narrow",
         perWidth,
         CardWidth::Narrow,
         2,
         {{"a", 0, 0}, {"b", 0, 1}, {"c", 1, 0}, {"d", 1, 1}, {"e", 2, 0}, {"f", 2, 1}}},
        {"per width: default",
         perWidth,
         CardWidth::Default,
         3,
         {{"a", 0, 0}, {"b", 0, 1}, {"c", 0, 2}, {"d", 1, 0}, {"e", 1, 1}, {"f", 1, 2}}},
        {"per width: wide",
         perWidth,
         CardWidth::Wide,
         6,
         {{"a", 0, 0}, {"b", 0, 1}, {"c", 0, 2}, {"d", 0, 3}, {"e", 0, 4}, {"f", 0, 5}}},
        {"auto:m on a wide card",
         automatic,
         CardWidth::Wide,
         5,
         {{"a", 0, 0}, {"b", 0, 1}, {"c", 0, 2}, {"d", 0, 3}, {"e", 0, 4}, {"f", 1, 0}}},
        {"a row that no child fills keeps the grid's columns, the rest left empty",
         R"({"grid": [{"text": "a"}, {"text": "b"}], "columns": 3})",
         CardWidth::Default,
         3,
         {{"a", 0, 0}, {"b", 0, 1}}},
        {"absurd columns are held at 20 and still draw within the card",
         R"({"grid": [{"text": "a"}, {"text": "b"}, {"text": "c"}], "columns": 1e300})",
         CardWidth::Narrow,
         20,
         {{"a", 0, 0}, {"b", 0, 1}, {"c", 0, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new view for each case, so no items of an earlier layout can be found by the same
        // labels.
        ui::OffscreenView v({.width = c.width.points()});
        v.setView(gridCard(QByteArray(c.layout), c.width));
        const QImage image = v.grab();
        // The first cell seen in a column or row records its position and later ones are compared
        // with it. The maps are ordered by number, which the checks after the loop depend on.
        std::map<int, double> columnX, rowY;
        double right = 0;
        for (const Cell& cell : c.cells) {
            SCOPED_TRACE(cell.text);
            QQuickItem* item = findText(v.host().rootItem(), QString::fromLatin1(cell.text));
            ASSERT_NE(item, nullptr);
            const QPointF at = item->mapToScene(QPointF());
            right = std::max(right, at.x() + item->width());
            // Every cell of a column starts at the same place; every cell of a row at the same top.
            if (auto [it, fresh] = columnX.emplace(cell.column, at.x()); !fresh) {
                // A failed emplace leaves the stored value alone, so this is still the first
                // cell's x: in the spans case "c" is compared with "a".
                EXPECT_NEAR(it->second, at.x(), 0.5);
            }
            if (auto [it, fresh] = rowY.emplace(cell.row, at.y()); !fresh) {
                EXPECT_NEAR(it->second, at.y(), 0.5);
            }
        }
        // The image is measured in device pixels and the items in points, hence the division: 680
        // pixels at a ratio of 2 are 340 points.
        EXPECT_LE(right, image.width() / image.devicePixelRatio());
        // Rows go down in order; columns go right at one even step.
        for (auto it = std::next(rowY.begin()); it != rowY.end(); ++it)
            EXPECT_GT(it->second, std::prev(it)->second + 5);
        if (columnX.size() >= 2) {
            // One step is a column plus the gap after it. This needs cells in columns 0 and 1,
            // which every case has. With 3 columns on a 340 point card it would be (340 + 12) / 3,
            // about 117.3.
            const double step = std::next(columnX.begin())->second - columnX.begin()->second;
            EXPECT_GT(step, 5);
            for (const auto& [column, x] : columnX)
                EXPECT_NEAR(x, columnX.begin()->second + step * column, 1);
            // Equal columns across the whole width: the columns and the gaps between them (12
            // points, the default gap) add up to it.
            EXPECT_NEAR(step * c.columns - 12, c.width.points(), 1);
        }
    }
}

TEST(GridCard, ThousandsOfCellsDrawWithinTheCard)
{
    QByteArray cells;
    // The spans cycle through 0 to 4, so a span of zero is drawn as well.
    for (int i = 0; i < 3000; ++i)
        cells += QStringLiteral(R"({"button": "%1", "on": "go", "span": %2},)").arg(i).arg(i % 5).toUtf8();
    // Drops the comma after the last cell, which JSON doesn't allow; gridCard dereferences the
    // parsed value unchecked.
    cells.chop(1);
    ui::OffscreenView v({.width = 340});
    // The column count is far beyond a 32-bit integer, so it must be limited before it is used as
    // one.
    v.setView(gridCard("{\"grid\": [" + cells + "], \"columns\": 1e12}", CardWidth::Narrow));
    const QImage image = v.grab();
    EXPECT_EQ(image.width() / image.devicePixelRatio(), 340);
    // The first, a middle and the last button stand for the rest; their spans are 0, 4 and 4.
    for (const char* label : {"0", "1499", "2999"}) {
        QQuickItem* item = findText(v.host().rootItem(), QString::fromLatin1(label));
        ASSERT_NE(item, nullptr) << label;
        const QPointF at = item->mapToScene(QPointF());
        EXPECT_GE(at.x(), 0) << label;
        // The half point leaves room for rounding at the right edge.
        EXPECT_LE(at.x() + item->width(), 340.5) << label;
    }
}

} // namespace
} // namespace merrowby
