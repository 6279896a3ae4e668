#pragma once

// The part of kind "grid": its children in equal columns, row after row, a child covering as
// many columns as its "span" asks. The number of columns is fixed by the part, chosen per card
// width, or derived from a minimum column width.
//
//   view::View v = GridPart{part, context}.body();

#include "core/cards/CardContext.h"
#include "core/json/JSONValue.h"

#include <vector>

namespace merrowby {

namespace view {
class View;
}

struct GridPart {
    JSONObject part; // as written
    CardContext context;

    view::View body() const;

    // The number of columns for the part and the card's width, 1 to maxColumns.
    int columnCount() const;
    // The children's positions grouped into rows: a child that doesn't fit at the end of a row
    // starts the next one; nothing moves back to fill a gap.
    static std::vector<std::vector<int>> packRows(const std::vector<JSONValue>& children, int columns);
    // How many columns a child covers: its whole "span", 1 to columns.
    static int span(const JSONValue& child, int columns);

    // More columns than this would leave the gaps alone wider than a narrow card at the widest
    // gap, so a count past it (a huge or unbounded number) is held here before it becomes an int.
    static constexpr int maxColumns = 20;
};
} // namespace merrowby
