/*
 * Lays out a list value as a grid of text under a header and a divider. Rows and columns are read
 * first, and an empty list ends in a message. The header and fonts are then prepared once, and one
 * builder makes the grid for as many rows as it is asked for. Widgets and short tables get the
 * full grid at once; otherwise the builder is handed to the paging that long lists use.
 */
#include "core/cards/Design.h"
#include "core/cards/ListPart_p.h"
#include "core/cards/TablePart_p.h"
#include "core/cards/WidgetParts_p.h"

namespace merrowby {

using namespace view;

View TablePart::body() const
{
    JSONArray rows =
        ListPart::items(part.find(QStringLiteral("table")), part.find(QStringLiteral("limit")), false, context);
    if (context.inWidget)
        rows = WidgetParts::rows(rows, false);
    JSONArray columns;
    if (const JSONValue* value = part.find(QStringLiteral("columns")); value && value->isArray())
        columns = *value->arrayValue();
    if (rows.empty()) {
        const JSONValue* empty = part.find(QStringLiteral("empty"));
        return EmptyText{empty ? context.text(empty) : QStringLiteral("Nothing here yet")}.body();
    }

    // The header, evaluated once in the card's scope.
    GridRow header;
    for (const JSONValue& column : columns)
        header.cells.push_back(text(context.text(column.member(QStringLiteral("label"))))
                                   .font(Design::fixed(headerSize, Weight::regular))
                                   .foreground(Color::secondary())
                                   .fixedSize(false, true));
    GridRow rule;
    // The divider spans all the columns; the lower bound of 1 keeps the span positive when there
    // are none.
    rule.cells.push_back(divider().gridCellColumns(std::max<int>(1, int(columns.size()))));

    const Font cellFont = Design::scaled(TextStyle::Callout);
    Font monoFont = cellFont;
    monoFont.monospaced = true;
    const bool selectable = !context.inWidget;
    // The header and rule are made above because this moves the rows and columns away; from here
    // on read them through `shared`. Copies of the builder then share one pair of arrays.
    const auto shared = std::make_shared<const std::pair<JSONArray, JSONArray>>(std::move(rows), std::move(columns));
    const CardContext base = context;
    // The grid of the header and the first `upTo` rows.
    const auto gridOf = [shared, header, rule, base, cellFont, monoFont, selectable](qsizetype upTo) {
        const auto& [items, cols] = *shared;
        // This name hides the function of the same name, so the call in the return below must stay
        // qualified as view::grid.
        std::vector<GridRow> grid{header, rule};
        grid.reserve(size_t(upTo) + 2);
        for (qsizetype r = 0; r < upTo; ++r) {
            const CardContext rowContext = ListPart::rowContext(base, items[size_t(r)], r);
            GridRow row;
            row.cells.reserve(cols.size());
            for (const JSONValue& column : cols) {
                const bool mono =
                    column.member(QStringLiteral("mono")) && column[QStringLiteral("mono")].boolValue() == true;
                row.cells.push_back(text(rowContext.text(column.member(QStringLiteral("value"))))
                                        .font(mono ? monoFont : cellFont)
                                        .lineLimit(1)
                                        .textSelection(selectable));
            }
            grid.push_back(std::move(row));
        }
        // Each column as wide as its widest cell; when the card is too narrow the long columns are
        // cut (their one-line cells truncated) before the short ones lose anything.
        return view::grid(std::move(grid), Alignment::leading, columnSpacing, rowSpacing, GridNarrowing::WidestFirst);
    };
    const qsizetype count = qsizetype(shared->first.size());
    // Eight rows are drawn whole, a grid of 10 with the header and rule; nine already page, except
    // in a widget.
    if (context.inWidget || count < scrollFrom)
        return gridOf(count);
    return ListPart::pagedRows(count, std::nullopt, gridOf, false);
}
} // namespace merrowby
