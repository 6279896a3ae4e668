#pragma once

// The badge part's "round" style: a short label (three characters at most) in display type on
// a filled circle, in the poster colours.

#include "core/cards/CardContext.h"
#include "core/json/JSONValue.h"

#include <QString>

#include <optional>

namespace merrowby {

namespace view {
class View;
}

struct RoundBadge {
    JSONObject part;
    CardContext context;

    // Reads the environment value tileText where it is drawn.
    view::View body() const;

    // "xs" and "s" 24, "l" 44, "xl" 56, anything else 32.
    static double side(const std::optional<QString>& size);
    // The hue when a fill hue, else the tone's colour, else the tile's text colour when a fill
    // hue, else "accent".
    static QString fillName(const std::optional<QString>& hue, const std::optional<QString>& tone,
                            const std::optional<QString>& tileText);

    static constexpr int maxLabel = 3;
    static constexpr double inset = 0.12;    // of the side, on every edge
    static constexpr double ringWidth = 0.5; // points
    static constexpr double ringOpacity = 0.12;
};
} // namespace merrowby
