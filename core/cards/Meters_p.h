#pragma once

// What the meter parts share: the track colour, colour scales, size tables and the percent text
// (MeterScale.cpp), and the drawings of bars, tick rows and pieces (MeterBars.cpp). The drawings
// are plain values; each takes the width its container offers and draws from its fields alone.

#include "core/json/JSONValue.h"
#include "core/view/View.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace merrowby {

namespace Meters {

// The unfilled part of every meter: the primary colour at 12%.
const view::Color& track();

// A `scale` value: the hue names of an array, in order (others skipped), 2 to 5 of them; none
// for anything else or fewer than two.
std::optional<QStringList> scaleHues(const JSONValue& value);
std::vector<view::Color> scaleColours(const QStringList& hues);
// Where a fraction falls between n colours: the two neighbours and how far towards the second.
struct ScalePosition {
    int lower = 0;
    int upper = 0;
    double amount = 0;
    friend bool operator==(const ScalePosition&, const ScalePosition&) = default;
};
ScalePosition scalePosition(int count, double fraction);
// The colour of a scale at a fraction, mixed in the perceptual space; the accent without colours.
view::Color scaleColour(const QStringList& hues, double fraction);

// xs 3, s 4, m 6, l 10, xl 14, else 4.
double barThickness(const std::optional<QString>& size);
// xs and s 12, l and xl 28, else 20.
double tickBarHeight(const std::optional<QString>& size);
QString percentText(double fraction, const QLocale& locale);

// A stretch of a bar or ring: fractions lower...upper of its length.
using Span = std::pair<double, double>;

} // namespace Meters

// A row of separate rounded ticks, about 7 points apart, at least 4; `colour` decides each.
struct TickBar {
    double height = 20;
    std::function<view::Color(int index, int count)> colour;

    static int count(double width);
    static double tickWidth(double width, int count);
    std::vector<view::Mark> marks(double width) const;
    view::View body() const;
};

// One capsule over the track with coloured spans; a fill over the whole width shows a gradient
// where it lies on the bar rather than squeezed into the span.
struct SmoothBar {
    std::vector<Meters::Span> spans;
    std::vector<view::Paint> fills; // span i takes fill i modulo the count
    bool wholeWidthFill = false;
    double height = 4;

    std::vector<view::Mark> marks(double width) const;
    view::View body() const;
};

// A fraction cut into equal pieces filled one after the other: short capsules in a row...
struct SplitBar {
    double value = 0;
    int pieces = 0;
    double height = 5;
    std::function<view::Color(int index)> colour;

    // The filled share of piece i, 0...1.
    static double share(double value, int pieces, int index);
    std::vector<view::Mark> marks(double width) const;
    view::View body() const;
};

// ...or separate arcs of a circle, from 12 o'clock clockwise.
struct SplitRing {
    double value = 0;
    int pieces = 0;
    double width = 3; // stroke
    view::Paint fill;

    std::vector<view::Mark> marks(double side) const;
    view::View body() const;
};

// The ring and bar drawings the progress part and breakdowns share.
namespace Meters {
// The circle inscribed in a w × h drawing, inset by half a stroke.
view::Mark ringArc(double w, double h, double lineWidth, double from, double to, view::Paint paint, bool roundCap);
// The platform-like indeterminate indicators: a turning arc in a square of `side`, and a moving
// stretch along a bar.
view::View spinner(double side);
view::View indeterminateBar(const view::Color& tint);
} // namespace Meters

} // namespace merrowby
