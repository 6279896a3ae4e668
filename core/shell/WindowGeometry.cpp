/*
 * Computes where windows go and what the agent panel asks for and answers, from its arguments
 * alone and with no state kept between calls. `screen` picks the area a frame belongs to, and
 * `snapped` and `onScreen` both build on its choice and hand the frame back unchanged when there
 * is none. Sizes pass through untouched except in `onScreen` and `panelFrame`, which shrink a
 * rectangle larger than its area.
 */
#include "core/shell/WindowGeometry.h"

#include <algorithm>
#include <cmath>

namespace merrowby {

namespace WindowGeometry {

namespace {

double area(const Rect& r)
{
    return r.isEmpty() ? 0 : r.width * r.height;
}

// From the point to the nearest point of the rectangle.
double distance(Point p, const Rect& r)
{
    // `std::clamp` needs its upper bound not below the lower one, which the inner max ensures. A
    // point inside the rectangle gives distance 0.
    const double x = std::clamp(p.x, r.minX(), std::max(r.minX(), r.maxX()));
    const double y = std::clamp(p.y, r.minY(), std::max(r.minY(), r.maxY()));
    return std::hypot(p.x - x, p.y - y);
}

// Moves one axis: to `margin` inside the near edge, else the far edge, when within reach.
double snapAxis(double min, double length, double areaMin, double areaMax)
{
    // A window that cannot keep the margin at both ends stays put: in an area from 0 to 1000, 980
    // is more than 976.
    if (length > (areaMax - areaMin) - 2 * margin)
        return min;
    // A frame beyond the edge gives a negative difference and so snaps too. The near edge is
    // tested first and wins when both are in reach.
    if (min - areaMin <= snapDistance)
        return areaMin + margin;
    // In an area from 0 to 1000, a length of 300 at 685 ends 15 short of the edge and moves to
    // 688.
    if (areaMax - (min + length) <= snapDistance)
        return areaMax - margin - length;
    return min;
}

} // namespace

std::optional<Rect> screen(const Rect& frame, const std::vector<Rect>& visible)
{
    if (visible.empty())
        return std::nullopt;
    size_t best = 0;
    double bestArea = area(frame.intersected(visible[0]));
    for (size_t i = 1; i < visible.size(); ++i) {
        const double a = area(frame.intersected(visible[i]));
        if (a > bestArea) {
            bestArea = a;
            best = i;
        }
    }
    if (bestArea > 0 || visible.size() == 1)
        return visible[best];
    // Nothing overlaps, so every area is measured from the frame's centre; on a tie the first
    // listed stays.
    const Point centre = frame.center();
    best = 0;
    double nearest = distance(centre, visible[0]);
    for (size_t i = 1; i < visible.size(); ++i) {
        const double d = distance(centre, visible[i]);
        if (d < nearest) {
            nearest = d;
            best = i;
        }
    }
    return visible[best];
}

Rect snapped(const Rect& frame, const std::vector<Rect>& visible)
{
    const std::optional<Rect> s = screen(frame, visible);
    if (!s)
        return frame;
    Rect result = frame;
    result.x = snapAxis(frame.minX(), frame.width, s->minX(), s->maxX());
    result.y = snapAxis(frame.minY(), frame.height, s->minY(), s->maxY());
    return result;
}

Rect onScreen(const Rect& frame, const std::vector<Rect>& visible)
{
    const Point centre = frame.center();
    // Only the centre and the size count: a frame 300 wide at 800 in an area 1000 wide stays,
    // though it hangs over the edge.
    for (const Rect& area : visible) {
        if (area.contains(centre) && area.width >= frame.width && area.height >= frame.height)
            return frame;
    }
    const std::optional<Rect> s = screen(frame, visible);
    if (!s)
        return frame;
    const double w = std::min(frame.width, s->width), h = std::min(frame.height, s->height);
    // As w and h are no larger than the area, the far limit never lies below the near one. At 1200
    // with width 300, an area from 0 to 1000 gives 700.
    return {std::min(std::max(frame.minX(), s->minX()), s->maxX() - w),
            std::min(std::max(frame.minY(), s->minY()), s->maxY() - h), w, h};
}

std::vector<Rect> arranged(const std::vector<Size>& sizes, const Rect& visible)
{
    std::vector<Rect> frames;
    frames.reserve(sizes.size());
    double right = visible.maxX() - margin, top = visible.maxY() - margin, column = 0;
    for (const Size& size : sizes) {
        // The first window of a column is placed even when it is too tall, so no column is left
        // empty.
        if (column > 0 && visible.minY() + margin > top - size.height) {
            top = visible.maxY() - margin;
            right -= column + spacing;
            column = 0;
        }
        // Once the columns reach the left margin, further windows stay there and overlap.
        frames.push_back(
            {std::max(visible.minX() + margin, right - size.width), top - size.height, size.width, size.height});
        column = std::max(column, size.width);
        top -= size.height + spacing;
    }
    return frames;
}

Point fromDisplay(Point point, const Rect& mainScreen)
{
    // With a main screen of 1920 by 1080 at the origin, (100, 200) becomes (100, 880).
    return {point.x - mainScreen.minX(), mainScreen.maxY() - point.y};
}

Rect fromDisplay(const Rect& rect, const Rect& mainScreen)
{
    // The bottom edge on the display is the lowest edge here.
    const Point origin = fromDisplay(Point{rect.minX(), rect.maxY()}, mainScreen);
    return {origin.x, origin.y, rect.width, rect.height};
}

Rect toDisplay(const Rect& rect, const Rect& mainScreen)
{
    return {rect.minX() + mainScreen.minX(), mainScreen.maxY() - rect.maxY(), rect.width, rect.height};
}

} // namespace WindowGeometry

namespace ShowUI {

double timeout(const JSONValue& request)
{
    const std::optional<double> seconds = request[QStringLiteral("timeout")].numberValue();
    // NaN would pass through the min and max below, as comparisons with it are false.
    if (!seconds || std::isnan(*seconds))
        return defaultTimeout;
    return std::min(std::max(*seconds, 1.0), 3600.0);
}

JSONObject roots(const JSONValue& request)
{
    const JSONValue state = request[QStringLiteral("state")];
    JSONObject result = state.isObject() ? *state.objectValue() : JSONObject{};
    result.insert(QStringLiteral("ui"), JSONValue(JSONObject{}));
    return result;
}

JSONValue result(const QString& status, const std::optional<QString>& button, const JSONValue& values)
{
    JSONObject o{{"status", status}, {"values", values.isObject() ? values : JSONValue(JSONObject{})}};
    if (button)
        o.insert(QStringLiteral("button"), *button);
    return JSONValue(std::move(o));
}

Rect panelFrame(Size size, const Rect& visible)
{
    const double w = std::min(size.width, visible.width), h = std::min(size.height, visible.height);
    return {roundHalfAway(visible.midX() - w / 2), roundHalfAway(visible.midY() - h / 2), w, h};
}

double cappedHeight(double height, double visibleHeight, double titleBar, double margin)
{
    // A wanted 200 stays 200 even with room for 150, while a wanted 900 with room for 732 becomes
    // 732.
    return std::max(std::min(height, visibleHeight - titleBar - margin), std::min(height, 240.0));
}

std::optional<int> activeScreen(const std::optional<Rect>& window, Point pointer, const std::vector<Rect>& screens)
{
    if (screens.empty())
        return std::nullopt;
    auto first = [&](Point p) -> std::optional<int> {
        for (size_t i = 0; i < screens.size(); ++i) {
            if (screens[i].contains(p))
                return int(i);
        }
        return std::nullopt;
    };
    // A window whose centre is on no screen falls through to the pointer.
    if (window) {
        if (const std::optional<int> found = first(window->center()))
            return found;
    }
    if (const std::optional<int> found = first(pointer))
        return found;
    return 0;
}

} // namespace ShowUI
} // namespace merrowby
