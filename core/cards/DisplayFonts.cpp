/*
 * Builds the large display fonts and their letter spacing from a size word. displayFont() picks
 * the weight and size, then display() chooses between the card font and the system font.
 */
#include "core/cards/Design.h"
#include "core/cards/DisplayFonts_p.h"

namespace merrowby {

namespace Design {

view::Font display(double size, int weight, bool registered)
{
    if (registered)
        return view::Font::custom(fontFamily(), size, weight);
    // The system font gets just two weights: heavy or above becomes heavy, and anything lighter
    // becomes bold.
    return view::Font::system(size, weight >= view::Weight::heavy ? view::Weight::heavy : view::Weight::bold);
}

view::Font display(double size, int weight)
{
    return display(size, weight, fontRegistered());
}

std::optional<double> displaySize(const std::optional<QString>& size)
{
    if (size == QStringLiteral("l"))
        return 20;
    if (size == QStringLiteral("xl"))
        return 32;
    if (size == QStringLiteral("xxl"))
        return 56;
    return std::nullopt;
}

std::optional<view::Font> displayFont(const std::optional<QString>& size, bool strong, bool tall)
{
    const int weight = strong ? 850 : view::Weight::bold;
    // "fill" is tested first because displaySize() has no entry for it; it is also the one size
    // given monospaced digits.
    if (size == QStringLiteral("fill"))
        return display(tall ? fillTallSize : fillSize, weight).withMonospacedDigits();
    if (const std::optional<double> points = displaySize(size))
        return display(*points, weight);
    return std::nullopt;
}

// For "l", "xl" and "xxl" the tracking is -2% of displaySize(): 20 gives -0.4, 32 gives -0.64 and
// 56 gives -1.12. Change both together.
double displayTracking(const std::optional<QString>& size, bool tall)
{
    if (size == QStringLiteral("fill"))
        return tall ? -8 : -2.88;
    if (size == QStringLiteral("l"))
        return -0.4;
    if (size == QStringLiteral("xl"))
        return -0.64;
    if (size == QStringLiteral("xxl"))
        return -1.12;
    return 0;
}

} // namespace Design
} // namespace merrowby
