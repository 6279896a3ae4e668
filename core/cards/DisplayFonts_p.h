#pragma once

// The big type of poster cards and of values at the size "fill": the card font with its optical
// size set for display, and the letter spacing that goes with it.

#include "core/view/Font.h"

#include <QString>

#include <optional>

namespace merrowby {

namespace Design {

// The card font at a size and weight (700 or 850) tuned for display; without the card font,
// the system font, heavy from weight 800 up and bold below.
view::Font display(double size, int weight, bool registered);
view::Font display(double size, int weight);

// Display size of a part size: "l" 20, "xl" 32, "xxl" 56; none for others.
std::optional<double> displaySize(const std::optional<QString>& size);

// The poster font of a text part: "fill" at 400 points when tall (else 144) with monospaced
// digits, "l", "xl", "xxl" at their display sizes; weight 850 when strong, else 700; none for
// other or absent sizes.
std::optional<view::Font> displayFont(const std::optional<QString>& size, bool strong, bool tall);

// Letter spacing of the poster font: "fill" -8 when tall, else -2.88; "l" -0.4; "xl" -0.64;
// "xxl" -1.12; 0 for others and none.
double displayTracking(const std::optional<QString>& size, bool tall);

// Point sizes of a value at the size "fill".
inline constexpr double fillTallSize = 400;
inline constexpr double fillSize = 144;
// The smallest such a value may shrink to, in points.
inline constexpr double fillMinimumSize = 13;

} // namespace Design
} // namespace merrowby
