#pragma once

// The part of kind "stat": one prominent value (a count, a price, a temperature) with an
// optional small label under it. Digits keep a fixed width; the value never wraps, it shrinks.
//
//   view::View v = StatPart{part, context}.body();

#include "core/cards/CardContext.h"
#include "core/json/JSONValue.h"

namespace merrowby {

namespace view {
class View;
}

struct StatPart {
    JSONObject part; // as written
    CardContext context;

    view::View body() const;

    static constexpr double labelSize = 11;
    static constexpr double spacing = 2;            // between the value and its label
    static constexpr double tracking = -0.3;        // letter spacing without a poster font
    static constexpr double posterTracking = -0.02; // times the display size
    static constexpr double hueBlack = 0.3;         // black mixed into a hue in the light scheme
};
} // namespace merrowby
