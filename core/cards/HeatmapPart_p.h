#pragma once

// The part of kind "heatmap": a list's values summed by day as a grid of small squares, one
// column a week and one row a weekday, the current week at the trailing end, each square shaded
// by its day's share of the scale; a click on a past or present day runs "on_select" with the
// day's first moment and value.
//
//   view::View v = HeatmapPart{part, context}.body();

#include "core/cards/CardContext.h"
#include "core/json/JSONValue.h"
#include "core/time/DailyValues.h"
#include "core/view/Color.h"

#include <QString>

#include <optional>
#include <vector>

namespace merrowby {

namespace view {
class View;
}

struct HeatmapPart {
    JSONObject part; // as written
    CardContext context;

    view::View body() const;

    // The weeks the part shows now, from its keys and the scope.
    std::vector<std::vector<TimeMath::Day>> weeks() const;

    static constexpr int defaultDays = 91;
    static constexpr double square = 10;
    static constexpr double gap = 2;
    static constexpr double height = 7 * square + 6 * gap; // 82

    // One day's square.
    struct DayCell {
        TimeMath::Day day;
        view::Color colour;
        std::optional<QString> action;
        CardContext context;

        // Clear for a future day, the colour at 0.25 to 1 by level, else the faintest fill.
        view::Color fill() const;
        // The day in the locale's abbreviated style, ": " and its value ("4 Mar 2024: 3").
        QString label() const;
        view::View body() const;
    };
};

} // namespace merrowby
