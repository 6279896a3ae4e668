#pragma once

// One glyph in a card: a symbol by its system name or a single emoji, sized by a size word and
// coloured by a hue or a tone. Cells draw their leading symbol through it.
//
//   view::View v = IconPart{part, context}.body();

#include "core/cards/CardContext.h"
#include "core/json/JSONValue.h"

namespace merrowby {

namespace view {
class View;
}

struct IconPart {
    JSONObject part; // as written: "icon", "size", "hue", "tone"
    CardContext context;

    view::View body() const;

    static constexpr double largestSize = 56; // "xxl", semibold, always the system font
    static constexpr double hueBlack = 0.3;   // a hue's darkening in the light scheme
};

} // namespace merrowby
