/*
 * Turns meter values into lists of marks: rows of ticks, smooth bars with coloured spans, split
 * bars, split rings and the two moving indicators. The marks() methods do the geometry for a given
 * width or side, so they can be worked out without a view. Each body() wraps them in a drawing
 * whose function holds a copy of the struct, so the view does not depend on the struct it came
 * from. The bars pass through barDrawing, which fixes the height and takes the width offered,
 * while rings and moving indicators set up their own drawing.
 */
#include "core/cards/Meters_p.h"

#include <cmath>

namespace merrowby {

using view::Mark;
using view::Paint;
using view::View;

namespace {

// clipCapsule rounds the outer ends of the whole bar. SmoothBar needs it because its marks are
// square rectangles; ticks and split pieces round their own corners and pass false.
View barDrawing(std::function<std::vector<Mark>(double)> marks, double height, bool clipCapsule)
{
    view::Drawing drawing;
    drawing.clipCapsule = clipCapsule;
    drawing.draw = [marks = std::move(marks)](double w, double, double) { return marks(w); };
    view::Frame frame;
    frame.height = height;
    frame.maxWidth = view::infinity;
    return view::drawing(std::move(drawing)).frame(frame);
}

Mark rect(double x, double y, double w, double h, double radius, Paint paint)
{
    Mark m;
    m.kind = Mark::Kind::Rect;
    m.x = x;
    m.y = y;
    m.width = w;
    m.height = h;
    m.cornerRadius = radius;
    m.paint = std::move(paint);
    return m;
}

} // namespace

// ---- tick bar -----------------------------------------------------------------------------

int TickBar::count(double width)
{
    // Written as a negated comparison so that NaN also lands here, together with zero, negative
    // and infinite widths.
    if (!(width > 0) || !std::isfinite(width))
        return 4;
    // Bounded before the conversion: a huge width still gives a count an int holds.
    return std::max(int(std::floor((std::min(width, 1e6) + 3) / 7)), 4);
}

// The inverse of count(): the width left after count - 1 gaps of 3 points, shared equally. At
// width 100, count gives floor(103 / 7) = 14 ticks, each (100 - 39) / 14, about 4.36 points wide.
// The floor of 1 keeps a tick visible when the gaps use up the room.
double TickBar::tickWidth(double width, int count)
{
    const double w = width > 0 && std::isfinite(width) ? width : 0;
    return std::max((w - 3.0 * (count - 1)) / count, 1.0);
}

std::vector<Mark> TickBar::marks(double width) const
{
    const int n = count(width);
    const double w = tickWidth(width, n);
    std::vector<Mark> out;
    out.reserve(size_t(n));
    // The step is the tick plus its gap of 3, the same gap that count() and tickWidth() reckon
    // with; change all three together. A missing colour function leaves the ticks in the track
    // colour.
    for (int i = 0; i < n; ++i)
        out.push_back(rect(i * (w + 3), 0, w, height, std::min(w / 2, 2.0),
                           Paint::solid(colour ? colour(i, n) : Meters::track())));
    return out;
}

View TickBar::body() const
{
    return barDrawing([bar = *this](double w) { return bar.marks(w); }, height, false);
}

// ---- smooth bar ---------------------------------------------------------------------------

std::vector<Mark> SmoothBar::marks(double width) const
{
    // The track goes first and over the full width, so the spans appended after it are drawn on
    // top.
    std::vector<Mark> out{rect(0, 0, width, height, 0, Paint::solid(Meters::track()))};
    // Without fills there is only the track; the test also keeps the modulo below from dividing by
    // zero.
    for (size_t i = 0; i < spans.size() && !fills.empty(); ++i) {
        const auto [a, b] = spans[i];
        Paint fill = fills[i % fills.size()];
        if (wholeWidthFill) {
            // The fill lies over the whole bar and shows only where the span is.
            fill.acrossDrawing = true;
            out.push_back(rect(a * width, 0, (b - a) * width, height, 0, fill));
        } else {
            // A point of track shows between neighbouring spans.
            const double gap = i + 1 < spans.size() ? 1 : 0;
            // The last span keeps its full length. At width 200 a span 0.2 to 0.5 starts at 40 and
            // is 60 long, or 59 when another follows. The maximum keeps a span shorter than the
            // gap from getting a negative width.
            out.push_back(rect(a * width, 0, std::max((b - a) * width - gap, 0.0), height, 0, fill));
        }
    }
    return out;
}

View SmoothBar::body() const
{
    return barDrawing([bar = *this](double w) { return bar.marks(w); }, height, true);
}

// ---- split bar and ring -------------------------------------------------------------------

double SplitBar::share(double value, int pieces, int index)
{
    if (pieces < 1)
        return 0;
    // The value measured in pieces, less those before this one. With value 0.6 and 4 pieces it is
    // 2.4 - index, so the shares are 1, 1, 0.4 and 0. NaN fails the comparison below and gives 0.
    const double s = value * pieces - index;
    if (!(s > 0))
        return 0;
    return std::min(s, 1.0);
}

std::vector<Mark> SplitBar::marks(double width) const
{
    std::vector<Mark> out;
    if (pieces < 1)
        return out;
    // The gaps of 3 points come off first: 4 pieces in 100 points are (100 - 9) / 4 = 22.75 wide.
    // In a width too small for the gaps the pieces shrink to 0 rather than below.
    const double w = std::max((width - 3.0 * (pieces - 1)) / pieces, 0.0);
    const double radius = std::min(w, height) / 2;
    for (int i = 0; i < pieces; ++i) {
        const double x = i * (w + 3);
        out.push_back(rect(x, 0, w, height, radius, Paint::solid(Meters::track())));
        const double filled = w * share(value, pieces, i);
        if (filled > 0) {
            Mark fill = rect(x, 0, filled, height, 0, Paint::solid(colour ? colour(i) : view::Color::accent()));
            // The fill is a plain rectangle cut to the capsule of its piece, so a small share
            // follows the rounded start instead of becoming a tiny capsule of its own.
            fill.clip = Mark::Clip{x, 0, w, height, radius};
            out.push_back(fill);
        }
    }
    return out;
}

View SplitBar::body() const
{
    return barDrawing([bar = *this](double w) { return bar.marks(w); }, height, false);
}

namespace Meters {

Mark ringArc(double w, double h, double lineWidth, double from, double to, Paint paint, bool roundCap)
{
    // The largest centred square, less half a stroke on each side. For 40 × 30 and a stroke of 4
    // the side is 30 and the circle's box starts at 7, 2 and measures 26.
    const double side = std::min(w, h);
    Mark m;
    m.kind = Mark::Kind::Arc;
    m.x = (w - side) / 2 + lineWidth / 2;
    m.y = (h - side) / 2 + lineWidth / 2;
    m.width = m.height = side - lineWidth;
    m.from = from;
    m.to = to;
    m.lineWidth = lineWidth;
    m.roundCap = roundCap;
    m.paint = std::move(paint);
    return m;
}

} // namespace Meters

std::vector<Mark> SplitRing::marks(double side) const
{
    std::vector<Mark> out;
    if (pieces < 1)
        return out;
    // Left open at both ends of a piece, as a fraction of the full turn. With 4 pieces it is
    // 0.0225, so the first arc runs from 0.0225 to 0.2275.
    const double gap = 0.5 / pieces * 0.18;
    for (int n = 0; n < pieces; ++n) {
        const double start = double(n) / pieces + gap;
        const double end = double(n + 1) / pieces - gap;
        out.push_back(Meters::ringArc(side, side, width, start, end, Paint::solid(Meters::track()), false));
        // The same reckoning as SplitBar::share, applied to the arc between the gaps: a share of
        // 0.4 covers 0.4 of the visible arc, not of the whole quarter or third.
        const double l = value * pieces - n;
        if (l > 0)
            out.push_back(
                Meters::ringArc(side, side, width, start, start + (end - start) * std::min(l, 1.0), fill, false));
    }
    return out;
}

View SplitRing::body() const
{
    view::Drawing drawing;
    drawing.draw = [ring = *this](double w, double h, double) {
        std::vector<Mark> marks = ring.marks(std::min(w, h));
        // Centred in a drawing that is not square.
        const double side = std::min(w, h);
        for (Mark& m : marks) {
            m.x += (w - side) / 2;
            m.y += (h - side) / 2;
        }
        return marks;
    };
    return view::drawing(std::move(drawing));
}

// ---- indeterminate indicators --------------------------------------------------------------

namespace Meters {

View spinner(double side)
{
    // The small indicator below 32 points, else the regular one.
    const double size = side < 32 ? 16 : 32;
    view::Drawing drawing;
    drawing.animated = true;
    drawing.draw = [size](double w, double h, double seconds) {
        const double turn = std::fmod(seconds, 1.0);
        // The end may pass 1, as in 0.9 to 1.6; the arc keeps its length of 0.7 while it crosses
        // the top.
        Mark arc =
            ringArc(w, h, std::max(size / 8, 2.0), turn, turn + 0.7, Paint::solid(view::Color::secondary()), true);
        return std::vector<Mark>{arc};
    };
    view::Frame inner;
    inner.width = size;
    inner.height = size;
    view::Frame outer;
    outer.width = side;
    outer.height = side;
    return view::drawing(std::move(drawing)).frame(inner).frame(outer);
}

View indeterminateBar(const view::Color& tint)
{
    view::Drawing drawing;
    drawing.animated = true;
    drawing.clipCapsule = true;
    drawing.draw = [tint](double w, double h, double seconds) {
        // A third of the bar sweeps across it every 1.2 seconds.
        const double phase = std::fmod(seconds / 1.2, 1.0);
        const double length = w / 3;
        // Runs from just before the bar to just past it. At width 90 the stretch is 30 long and x
        // goes from -30 to 90, so the jump back to the start happens out of sight.
        const double x = -length + phase * (w + length);
        return std::vector<Mark>{rect(0, 0, w, h, 0, Paint::solid(Meters::track())),
                                 rect(x, 0, length, h, h / 2, Paint::solid(tint))};
    };
    view::Frame frame;
    frame.height = 4;
    frame.maxWidth = view::infinity;
    return view::drawing(std::move(drawing)).frame(frame);
}

} // namespace Meters
} // namespace merrowby
