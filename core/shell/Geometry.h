#pragma once

// The plain geometry of the desktop surfaces: points, sizes and rectangles in screen points as
// doubles. Screen rectangles have their origin at the bottom left of the main screen with y
// growing upward, unless a caller says top-left (the dashboard grid's y grows downward).

#include <algorithm>
#include <cmath>

namespace merrowby {

struct Point {
    double x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0, height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    double x = 0, y = 0, width = 0, height = 0;

    double minX() const { return x; }
    double midX() const { return x + width / 2; }
    double maxX() const { return x + width; }
    double minY() const { return y; }
    double midY() const { return y + height / 2; }
    double maxY() const { return y + height; }
    Point center() const { return {midX(), midY()}; }
    bool isEmpty() const { return width <= 0 || height <= 0; }

    // The minimum edges inside, the maximum edges outside.
    bool contains(Point p) const
    {
        return !isEmpty() && p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
    }
    // The common part; an empty rectangle (zero size) when they don't overlap.
    Rect intersected(const Rect& other) const
    {
        const double left = std::max(minX(), other.minX()), right = std::min(maxX(), other.maxX());
        const double bottom = std::max(minY(), other.minY()), top = std::min(maxY(), other.maxY());
        if (right <= left || top <= bottom)
            return {};
        return {left, bottom, right - left, top - bottom};
    }

    friend bool operator==(const Rect&, const Rect&) = default;
};

// Rounds to the nearest whole number, halves away from zero (2.5 gives 3, -2.5 gives -3).
inline double roundHalfAway(double value)
{
    return std::round(value);
}
} // namespace merrowby
