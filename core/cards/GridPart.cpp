#include "core/cards/Design.h"
#include "core/cards/GridPart_p.h"
#include "core/cards/PartValues_p.h"
#include "core/cards/PartView.h"
#include "core/view/View.h"

#include <algorithm>
#include <cmath>

namespace merrowby {

namespace {

using namespace view;

// A count read from a document number, truncated toward zero and held to 1...maxColumns while
// still a double, so that no value (NaN, infinite, beyond any integer) reaches a conversion.
int heldCount(double number)
{
    const double truncated = std::trunc(number);
    if (!(truncated >= 1))
        return 1;
    return int(std::min(truncated, double(GridPart::maxColumns)));
}

std::optional<int> wholeCount(const JSONValue* value)
{
    const std::optional<int64_t> whole = value ? value->intValue() : std::nullopt;
    if (!whole)
        return std::nullopt;
    return heldCount(double(*whole));
}

QString widthKey(CardWidth width)
{
    switch (width) {
    case CardWidth::Narrow:
        return QStringLiteral("narrow");
    case CardWidth::Wide:
        return QStringLiteral("wide");
    case CardWidth::Default:
        break;
    }
    return QStringLiteral("default");
}

} // namespace

int GridPart::columnCount() const
{
    const JSONValue* columns = part.find(QStringLiteral("columns"));
    if (columns && columns->isObject()) {
        if (std::optional<int> count = wholeCount(columns->member(widthKey(context.width))))
            return *count;
        return wholeCount(columns->member(QStringLiteral("default"))).value_or(2);
    }
    if (const std::optional<QString> text = columns ? columns->stringValue() : std::nullopt)
        return heldCount(context.width.points() / Design::columnWidth(text->mid(5)));
    if (const std::optional<double> number = columns ? columns->numberValue() : std::nullopt)
        return heldCount(*number);
    return context.width == CardWidth::Narrow ? 2 : 3;
}

int GridPart::span(const JSONValue& child, int columns)
{
    const JSONValue* span = child.member(QStringLiteral("span"));
    const std::optional<int64_t> whole = span ? span->intValue() : std::nullopt;
    // Limited while still 64 bits wide: a span of any size covers at most the whole row.
    return int(std::clamp<int64_t>(whole.value_or(1), 1, std::max(columns, 1)));
}

std::vector<std::vector<int>> GridPart::packRows(const std::vector<JSONValue>& children, int columns)
{
    std::vector<std::vector<int>> rows(1);
    int used = 0;
    for (int index = 0; index < int(children.size()); ++index) {
        const int covers = span(children[std::size_t(index)], columns);
        if (used + covers > columns) {
            rows.emplace_back();
            used = 0;
        }
        rows.back().push_back(index);
        used += covers;
    }
    std::erase_if(rows, [](const std::vector<int>& row) { return row.empty(); });
    return rows;
}

View GridPart::body() const
{
    // A grid places its children by position, so a child for another platform takes no cell.
    std::vector<JSONValue> children;
    if (const JSONValue* all = part.find(QStringLiteral("grid")); all && all->isArray())
        for (const JSONValue& child : *all->arrayValue())
            if (PartView::shows(child))
                children.push_back(child);

    const double spacing =
        Design::gap(PartValues::literal(part, QStringLiteral("gap")).value_or(QStringLiteral("m")), context.compact);
    const int columns = columnCount();

    Frame cellFrame;
    cellFrame.maxWidth = infinity;
    cellFrame.alignment = Alignment::topLeading;
    std::vector<GridRow> rows;
    for (const std::vector<int>& indices : packRows(children, columns)) {
        GridRow row;
        row.cells.reserve(std::size_t(columns));
        int used = 0;
        for (const int index : indices) {
            const JSONValue& child = children[std::size_t(index)];
            CardContext inner = context;
            inner.fillsCell = child.member(QStringLiteral("button")) != nullptr;
            row.cells.push_back(PartView{child, inner}.body().frame(cellFrame).gridCellColumns(span(child, columns)));
            used += span(child, columns);
        }
        // The rest of a short row stays empty, so the grid keeps its columns even when no row fills
        // them all.
        for (; used < columns; ++used)
            row.cells.push_back(spacer(0.0).frame(cellFrame));
        rows.push_back(std::move(row));
    }
    return grid(std::move(rows), Alignment::topLeading, spacing, spacing);
}
} // namespace merrowby
