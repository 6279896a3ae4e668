#pragma once

// The words of layout the view tree is described in: alignments, edges and insets, axes, the
// small choices of texts and controls, and the outlines shapes and clips take.

#include <limits>

namespace merrowby {

namespace view {

inline constexpr double infinity = std::numeric_limits<double>::infinity();

// ---- geometry words ---------------------------------------------------------------------

enum class HAlign { Leading, Center, Trailing };
enum class VAlign { Top, Center, Bottom, FirstTextBaseline, LastTextBaseline };

struct Alignment {
    HAlign h = HAlign::Center;
    VAlign v = VAlign::Center;
    static const Alignment center, leading, trailing, top, bottom, topLeading, topTrailing, bottomLeading,
        bottomTrailing;
    friend bool operator==(const Alignment&, const Alignment&) = default;
};
inline constexpr Alignment Alignment::center{HAlign::Center, VAlign::Center};
inline constexpr Alignment Alignment::leading{HAlign::Leading, VAlign::Center};
inline constexpr Alignment Alignment::trailing{HAlign::Trailing, VAlign::Center};
inline constexpr Alignment Alignment::top{HAlign::Center, VAlign::Top};
inline constexpr Alignment Alignment::bottom{HAlign::Center, VAlign::Bottom};
inline constexpr Alignment Alignment::topLeading{HAlign::Leading, VAlign::Top};
inline constexpr Alignment Alignment::topTrailing{HAlign::Trailing, VAlign::Top};
inline constexpr Alignment Alignment::bottomLeading{HAlign::Leading, VAlign::Bottom};
inline constexpr Alignment Alignment::bottomTrailing{HAlign::Trailing, VAlign::Bottom};

enum class Edge { Top, Leading, Bottom, Trailing };

// A set of edges for padding.
enum Edges : unsigned {
    EdgeTop = 1,
    EdgeLeading = 2,
    EdgeBottom = 4,
    EdgeTrailing = 8,
    EdgesHorizontal = EdgeLeading | EdgeTrailing,
    EdgesVertical = EdgeTop | EdgeBottom,
    EdgesAll = EdgesHorizontal | EdgesVertical,
};

struct EdgeInsets {
    double top = 0, leading = 0, bottom = 0, trailing = 0;
    friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

enum class Axis { Vertical, Horizontal };
enum class TextAlignment { Leading, Center, Trailing };
// Where a text that doesn't fit is cut: at its end, or in the middle (a path keeps its start and
// its last folder).
enum class TruncationMode { Tail, Middle };
enum class ControlSize { Mini, Small, Regular, Large, ExtraLarge };
enum class ButtonRole { None, Destructive, Cancel };
enum class Cadence { Minute, Second };
enum class ContentMode { Fit, Fill };

// Modifier keys of a keyboard shortcut.
enum KeyModifier : unsigned { KeyCtrl = 1, KeyShift = 2, KeyAlt = 4, KeyMeta = 8 };

// ---- shapes' outlines -------------------------------------------------------------------

enum class ShapeKind { Rectangle, RoundedRectangle, Capsule, Circle };

struct ShapeGeometry {
    ShapeKind kind = ShapeKind::Rectangle;
    double cornerRadius = 0; // rounded rectangle
    bool continuous = true;  // smooth corners
    double inset = 0;        // grown outward when negative
    friend bool operator==(const ShapeGeometry&, const ShapeGeometry&) = default;

    static ShapeGeometry rectangle() { return {}; }
    static ShapeGeometry rounded(double radius, bool continuous = true)
    {
        return {ShapeKind::RoundedRectangle, radius, continuous, 0};
    }
    static ShapeGeometry capsule() { return {ShapeKind::Capsule, 0, true, 0}; }
    static ShapeGeometry circle() { return {ShapeKind::Circle, 0, true, 0}; }
};

} // namespace view
} // namespace merrowby
