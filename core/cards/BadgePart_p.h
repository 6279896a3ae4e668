#pragma once

// The part of kind "badge": a short status word in a tinted capsule, with a spinner while
// something is under way. "style" "round" hands the part to the round badge of poster cards.
//
//   view::View v = BadgePart{part, context}.body();

#include "core/cards/CardContext.h"
#include "core/json/JSONValue.h"

namespace merrowby {

namespace view {
class View;
}

struct BadgePart {
    JSONObject part; // as written
    CardContext context;

    view::View body() const;

    static constexpr double textSize = 12;
    static constexpr double spacing = 6; // between the spinner and the text
    static constexpr double spinnerSize = 10;
    static constexpr double horizontalPadding = 8;
    static constexpr double verticalPadding = 3;
    static constexpr double radius = 6;
    static constexpr double lightFillOpacity = 0.13;
    static constexpr double darkFillOpacity = 0.15;
    static constexpr double hueBlack = 0.3; // black mixed into a hue in the light scheme
};
} // namespace merrowby
