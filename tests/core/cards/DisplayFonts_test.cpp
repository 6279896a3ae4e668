/*
 * Checks which font and letter spacing a display size gets, with the card font present and with
 * the system font standing in. The first test passes the font's presence as an argument, so both
 * branches run on one machine. The second sends a table of size names through the size, font and
 * tracking lookups and compares each result.
 */
#include "core/cards/Design.h"
#include "core/cards/DisplayFonts_p.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using namespace view;

TEST(DisplayFontsTest, CardFontOrSystemFallback)
{
    const Font inter = Design::display(32, 850, true);
    EXPECT_EQ(inter.family, Design::fontFamily());
    EXPECT_EQ(inter.weight, 850);
    EXPECT_EQ(inter.size, 32);
    // Without the card font: heavy from 800 up, bold below.
    EXPECT_EQ(Design::display(32, 850, false), Font::system(32, Weight::heavy));
    EXPECT_EQ(Design::display(32, 800, false), Font::system(32, Weight::heavy));
    EXPECT_EQ(Design::display(32, 700, false), Font::system(32, Weight::bold));
}

TEST(DisplayFontsTest, SizesFontsAndTracking)
{
    struct Case {
        const char* size; // nullptr: none
        std::optional<double> display;
        std::optional<double> font;     // strong, not tall
        std::optional<double> tallFont; // strong, tall
        double tracking, tallTracking;
    };
    // "fill" has no display size of its own, yet it still gets a font: 144, or 400 when tall.
    // Names match by exact case, so "XL" gets nothing. Tracking is -0.02 times the font size: 32
    // gives -0.64, and the tall fill's 400 gives -8.
    const Case cases[] = {
        {"fill", std::nullopt, 144, 400, -2.88, -8},
        {"l", 20, 20, 20, -0.4, -0.4},
        {"xl", 32, 32, 32, -0.64, -0.64},
        {"xxl", 56, 56, 56, -1.12, -1.12},
        {"m", std::nullopt, std::nullopt, std::nullopt, 0, 0},
        {"XL", std::nullopt, std::nullopt, std::nullopt, 0, 0},
        {nullptr, std::nullopt, std::nullopt, std::nullopt, 0, 0},
    };
    for (const Case& c : cases) {
        const std::optional<QString> size = c.size ? std::optional<QString>(QString::fromUtf8(c.size)) : std::nullopt;
        EXPECT_EQ(Design::displaySize(size), c.display) << (c.size ? c.size : "none");
        const std::optional<Font> font = Design::displayFont(size, true, false);
        const std::optional<Font> tall = Design::displayFont(size, false, true);
        EXPECT_EQ(font ? std::optional<double>(font->size) : std::nullopt, c.font) << (c.size ? c.size : "none");
        EXPECT_EQ(tall ? std::optional<double>(tall->size) : std::nullopt, c.tallFont) << (c.size ? c.size : "none");
        if (font) {
            // Expected weights come from display() itself, so they follow whichever font it picks.
            // Reading tall here relies on the table, where both fonts are set or both are missing.
            EXPECT_EQ(font->weight, Design::display(1, 850).weight);
            EXPECT_EQ(tall->weight, Design::display(1, 700).weight);
            EXPECT_EQ(font->monospacedDigits, size == QStringLiteral("fill"));
        }
        EXPECT_DOUBLE_EQ(Design::displayTracking(size, false), c.tracking);
        EXPECT_DOUBLE_EQ(Design::displayTracking(size, true), c.tallTracking);
    }
}

} // namespace
} // namespace merrowby
