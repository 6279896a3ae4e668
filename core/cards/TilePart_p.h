#pragma once

// A column with "style": "tile": its column drawn on a rounded fill of the "hue" (the card's
// accent without one), in a text colour that reads on that fill. The parts inside learn the
// colour through the environment values onTile and tileText, and take it as their accent.
//
//   view::View v = TilePart{part, context}.body();

#include "core/cards/CardContext.h"
#include "core/json/JSONValue.h"

#include <QString>

#include <optional>

namespace merrowby {

namespace view {
class View;
}

struct TilePart {
    JSONObject part;     // as written
    CardContext context; // its poster look decides the fill and the text colour

    view::View body() const;

    // The fill's colour name ("hue" in the scope, when it names a fill), else none: the accent.
    std::optional<QString> hue() const;
    // The colour word of the tile's text, inside a poster look or not.
    QString textWord(bool inPoster) const;
    // The fill: the hue (or accent) darkened off posters, where it stays as it is.
    view::Color fill(bool inPoster) const;

    static constexpr double cornerRadius = 14;
    static constexpr double horizontalInset = 12;
    static constexpr double verticalInset = 10;
    // Black mixed into the fill off posters: more on the light hues, so white text reads.
    static constexpr double lightFillShade = 0.30;
    static constexpr double fillShade = 0.12;
};
} // namespace merrowby
