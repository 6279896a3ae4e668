#pragma once

// One row of a timeline: a dot in the card's accent beside the content, and under the dot a
// thin line down to the row's bottom that joins it to the next row (none on the last row).
//
//   TimelineRow{isLast, context, content}.body()

#include "core/cards/CardContext.h"
#include "core/view/View.h"

namespace merrowby {

struct TimelineRow {
    bool isLast = false;
    CardContext context; // its accent colours the dot
    view::View content;

    view::View body() const;

    static constexpr double markerWidth = 7; // the dot's side and the column's width
    static constexpr double dotTop = 5;      // the dot's distance from the row's top
    static constexpr double spacing = 8;     // between the marker column and the content
    static constexpr double bottomPadding = 10;
};
} // namespace merrowby
