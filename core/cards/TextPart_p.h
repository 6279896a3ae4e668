#pragma once

// The part of kind "text": one run of text whose content, emphasis, size and tone may come
// from bindings. Besides the plain look it has a display look for big numbers and headlines
// ("size" "xxl" and "fill"), a poster look, and a muted look on tiles.
//
//   view::View v = TextPart{part, context}.body();

#include "core/cards/CardContext.h"
#include "core/json/JSONValue.h"

namespace merrowby {

namespace view {
class View;
}

struct TextPart {
    JSONObject part; // as written
    CardContext context;

    view::View body() const;

    // How far the type may shrink before it is cut: in the fill look down to 13 points, in the
    // display look to 30%.
    static constexpr double displayMinimumScale = 0.3;
    // Subtle text on a tile: white at this opacity.
    static constexpr double tileSubtleOpacity = 0.85;
};
} // namespace merrowby
