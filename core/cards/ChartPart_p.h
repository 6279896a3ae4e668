#pragma once

// The part of kind "chart": a list of numbers (or objects with a number "value" and a "label")
// as bars, a line, or a sparkline (a small line without axes). Read-only. Bars and lines get a
// value axis of round ticks over the values with a 5% margin (bars always reach 0, with no margin
// past it) and, when some element has a label, the labels under the marks. Many points are thinned
// to the lowest and highest of each run, so every extreme still shows.
//
//   view::View v = ChartPart{part, context}.body();

#include "core/cards/CardContext.h"
#include "core/json/JSONValue.h"
#include "core/view/View.h"

#include <vector>

namespace merrowby {

struct ChartPart {
    JSONObject part; // as written
    CardContext context;

    struct Point {
        qsizetype id = 0; // the element's position in the data list
        QString label;    // the category: its "label", else its position from 1
        double value = 0;
        friend bool operator==(const Point&, const Point&) = default;
    };
    // One bar: from its lowest to its highest value (0 is always inside).
    struct Bar {
        double low = 0, high = 0;
        QString label;
        friend bool operator==(const Bar&, const Bar&) = default;
    };
    enum class Kind { Bars, Line, Spark };
    // The value range drawn, bottom to top.
    struct Range {
        double low = 0, high = 1;
        // How far a value lies down from the top (0) to the bottom (1). Halved before they are
        // subtracted, so values near the largest doubles don't overflow the span.
        double fromTop(double value) const { return (high / 2 - value / 2) / (high / 2 - low / 2); }
        friend bool operator==(const Range&, const Range&) = default;
    };

    view::View body() const;

    // The points of the usable elements: a finite number, or an object whose "value" is one; the
    // others are skipped and keep their position.
    static std::vector<Point> points(const JSONArray& data);
    // Some element is an object with a "label".
    static bool showsLabels(const JSONArray& data);
    static Kind kind(const JSONObject& part);
    // The lowest and highest value with 5% of their span added at each end; bars hold 0 and add
    // nothing past it. A span of nothing opens to one around the value. Ends stay finite, even
    // past the largest doubles.
    static Range range(const std::vector<Point>& points, bool bars);
    // Round ticks within the range, at most `most` of them: steps of 1, 2, 2.5 or 5 times a
    // power of ten; a range too wide for a double's difference too.
    static std::vector<double> ticks(const Range& range, int most);
    // At most `most` points (at least 2), in order: of each run of points the lowest and the
    // highest, so the extremes of the whole list are kept.
    static std::vector<Point> thinned(const std::vector<Point>& points, std::size_t most);
    // One bar per label, in the order the labels first appear: the points of a label stack, the
    // positive values upwards from 0 and the negative ones downwards. More than `mostBars`
    // labels are drawn as runs, each from the lowest to the highest of its bars.
    static std::vector<Bar> bars(const std::vector<Point>& points);

    static constexpr std::size_t mostLinePoints = 1000; // drawn of a line
    static constexpr std::size_t mostBars = 240;
    static constexpr double sparkHeight = 24;
    static constexpr double chartHeight = 100;
    static constexpr double sparkMinWidth = 48;
    static constexpr double sparkMaxWidth = 120;
    static constexpr double labelSize = 10;
    static constexpr double tickLeastScale = 0.7; // a value label shrinks this far to fit the axis
    static constexpr double axisWidth = 32;       // the value labels at the leading edge
    static constexpr double labelRow = 14;        // the category labels under the marks
    static constexpr double tickSpacing = 24;     // at least, between two value ticks
};
} // namespace merrowby
