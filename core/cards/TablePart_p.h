#pragma once

// The part of kind "table": a list value as a grid of text, a header row of column labels, a
// divider, and one row per item with one cell per column, each cell the column's "value"
// evaluated with the roots "item" and "index". Read-only. From 9 rows it scrolls inside 320
// points; a long table builds the rows in reach of the scroll area and more as it nears them.
//
//   view::View v = TablePart{part, context}.body();

#include "core/cards/CardContext.h"
#include "core/json/JSONValue.h"
#include "core/view/View.h"

namespace merrowby {

struct TablePart {
    JSONObject part; // as written
    CardContext context;

    view::View body() const;

    static constexpr int scrollFrom = 9; // rows from which the table scrolls
    static constexpr double columnSpacing = 12;
    static constexpr double rowSpacing = 4;
    static constexpr double headerSize = 11;
};
} // namespace merrowby
