#pragma once

// The part of kind "map": markers with a label, symbol and colour, an optional route drawn as a
// line, and a camera that frames them, or a given centre and radius, until the person moves it.
// Selecting a marker runs the part's action with that marker's item.
//
//   view::View v = MapPart{part, context}.body();

#include "core/cards/CardContext.h"
#include "core/cards/MapMath.h"
#include "core/json/JSONValue.h"

#include <QString>

#include <optional>
#include <vector>

namespace merrowby {

namespace view {
class View;
}

struct MapPart {
    JSONObject part; // as written
    CardContext context;

    // What the part shows, read from its keys on every draw.
    struct Content {
        std::vector<MapMath::Marker> markers;
        std::vector<MapMath::Place> route;
        std::optional<MapMath::Place> center;
        double radiusKm = MapMath::defaultRadius;
        std::optional<MapMath::Fit> fit;
    };
    Content content() const;

    view::View body() const;

    // "Map", or "Map with " and the labels that aren't empty.
    static QString accessibilityLabel(const std::vector<MapMath::Marker>& markers);

    static constexpr double defaultHeight = 160;
    static constexpr double cornerRadius = 8;
};

} // namespace merrowby
