#pragma once

// The backgrounds of the shell: `CardSurface`, the panel behind one app card, and
// `WindowSurface`, the backdrop of a floating window or panel. Both are rounded rectangles with a
// hairline border and a light rim along the top, follow the pointer, take the shell theme's
// colours (and its border beam) when `Themed` handed one down, and give way to a poster look.

#include "core/cards/PosterLook.h"
#include "core/view/Color.h"
#include "core/view/View.h"

#include <optional>

namespace merrowby {

namespace Surfaces {
inline constexpr double cardRadius = 14;
inline constexpr double windowRadius = 18;
inline constexpr double hairline = 0.5;
inline constexpr double rimWidth = 1;
inline constexpr double glowMinRadius = 120;
// The environment key a host sets (bool) while the desktop asks for less transparency.
inline const QString reduceTransparency = QStringLiteral("reduceTransparency");
// The environment key a host sets (bool) while a screen reader runs.
inline const QString screenReader = QStringLiteral("screenReader");

// The hairline: white at 0.08 on dark, black at 0.06 on light.
view::Color hairlineColour(view::ColorScheme scheme);
// The top rim's colour where it is strongest: white at 0.1 on dark, 0.6 on light.
view::Color rimColour(view::ColorScheme scheme);
// The glow's strength: 0.24 on dark, 0.12 on light.
double glowStrength(view::ColorScheme scheme);
} // namespace Surfaces

// The radial glow of an area `width` wide: the colour at `strength` opacity at the unit point
// (0.3, 0), fading out at the larger of 120 points and 0.8 of the width.
view::Paint glowGradient(double width, const view::Color& colour, double strength);

struct CardSurface {
    bool opaque = false;              // the card stands alone: a solid base, shadowed while hovered
    std::optional<view::Color> glow;  // the status glow's colour
    std::optional<PosterLook> poster; // replaces the plain layers

    view::View body(const view::View& content) const;
};

struct WindowSurface {
    std::optional<PosterLook> poster;

    view::View body(const view::View& content) const;
};
} // namespace merrowby
