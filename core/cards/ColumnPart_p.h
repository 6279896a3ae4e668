#pragma once

// The part of kind "column" (without a "style" of "inset" or "tile"): its children stacked,
// each as wide as the column and placed by "align".
//
//   view::View v = ColumnPart{part, context}.body();

#include "core/cards/CardContext.h"
#include "core/json/JSONValue.h"

namespace merrowby {

namespace view {
class View;
}

struct ColumnPart {
    JSONObject part; // as written
    CardContext context;

    view::View body() const;
};
} // namespace merrowby
