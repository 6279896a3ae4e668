/*
 * Checks colour reading and conversion in Formatters at two levels. One test passes text to
 * readColor and compares the JSON it returns, where channels, angles and percentages are rounded
 * for display. The other calls hslToRGB, rgbToHSL and hexColor directly and expects unrounded
 * doubles, so an error that rounding would hide in the first test shows up in the second.
 */
#include "core/pipes/Formatters.h"

#include <gtest/gtest.h>

namespace merrowby {

TEST(Colors, EveryFormOfAColour)
{
    // The whole object is compared, so an added, dropped or renamed key fails here. The hue shows
    // the rounding: 60 * 128 / 255 is about 30.12, given as 30.
    EXPECT_EQ(Formatters::readColor("#ff8000"), (JSONValue{{"hex", "#ff8000"},
                                                           {"rgb", "rgb(255, 128, 0)"},
                                                           {"hsl", "hsl(30, 100%, 50%)"},
                                                           {"r", 255},
                                                           {"g", 128},
                                                           {"b", 0},
                                                           {"h", 30},
                                                           {"s", 100},
                                                           {"l", 50},
                                                           {"alpha", 1}}));
    // hex, rgb, hsl, alpha of each text.
    struct Case {
        const char* text;
        const char* hex;
        const char* rgb;
        const char* hsl;
        double alpha;
    };
    // Channels out of range are clamped, while hues wrap: -30 becomes 330. Halves round up, so an
    // alpha of 0.5 is 127.5 of 255 and ends the hex as 80. An alpha of 0.999 rounds to 255 and is
    // written as opaque, without an alpha part. A hue of 359.6 rounds to 360 and must be shown as
    // 0. Hex digits need no leading #, so "bad" and "face" are colours.
    const Case cases[] = {
        {"rgb(255 0 0 / 50%)", "#ff000080", "rgba(255, 0, 0, 0.5)", "hsla(0, 100%, 50%, 0.5)", 0.5},
        {"rgba(255, 0, 0, 0.5)", "#ff000080", "rgba(255, 0, 0, 0.5)", "hsla(0, 100%, 50%, 0.5)", 0.5},
        {"rgb(255,0,0,.5)", "#ff000080", "rgba(255, 0, 0, 0.5)", "hsla(0, 100%, 50%, 0.5)", 0.5},
        {"hsl(120deg, 100%, 25%)", "#008000", "rgb(0, 128, 0)", "hsl(120, 100%, 25%)", 1},
        {"#abc", "#aabbcc", "rgb(170, 187, 204)", "hsl(210, 25%, 73%)", 1},
        {"#aabbccdd", "#aabbccdd", "rgba(170, 187, 204, 0.87)", "hsla(210, 25%, 73%, 0.87)", 0.87},
        {"rgb(300, -5, 127.5, 1.5)", "#ff0080", "rgb(255, 0, 128)", "hsl(330, 100%, 50%)", 1},
        {"hsl(-30, 50%, 50%)", "#bf4080", "rgb(191, 64, 128)", "hsl(330, 50%, 50%)", 1},
        {"hsla(0, 0%, 50%, 0.999)", "#808080", "rgb(128, 128, 128)", "hsl(0, 0%, 50%)", 1},
        {"hsl(90 50 40)", "#669933", "rgb(102, 153, 51)", "hsl(90, 50%, 40%)", 1},
        {"rgb(100%, 50%, 0%)", "#ff8000", "rgb(255, 128, 0)", "hsl(30, 100%, 50%)", 1},
        {" RGB(1,2,3) ", "#010203", "rgb(1, 2, 3)", "hsl(210, 50%, 1%)", 1},
        {"rgba(1, 2, 3)", "#010203", "rgb(1, 2, 3)", "hsl(210, 50%, 1%)", 1},
        {"bad", "#bbaadd", "rgb(187, 170, 221)", "hsl(260, 43%, 77%)", 1},
        {"face", "#ffaaccee", "rgba(255, 170, 204, 0.93)", "hsla(336, 100%, 83%, 0.93)", 0.93},
        {"hsl(359.6, 100%, 50%)", "#ff0002", "rgb(255, 0, 2)", "hsl(0, 100%, 50%)", 1},
        {"rgba(0, 0, 0, 0)", "#00000000", "rgba(0, 0, 0, 0)", "hsla(0, 0%, 0%, 0)", 0},
        {"rgb(1e999, -inf, 0, inf)", "#ff0000", "rgb(255, 0, 0)", "hsl(0, 100%, 50%)", 1}, // clamped, not unread
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const JSONValue color = Formatters::readColor(c.text);
        EXPECT_EQ(color["hex"], c.hex);
        EXPECT_EQ(color["rgb"], c.rgb);
        EXPECT_EQ(color["hsl"], c.hsl);
        // The comparison is exact, so alpha must already be rounded to two places: dd is 221 /
        // 255, about 0.8667, and is expected as 0.87.
        EXPECT_EQ(color["alpha"], c.alpha);
    }
    // An infinite channel is clamped above, but an infinite hue has no place on the circle and is
    // refused, as is nan. Each refusal gives a default JSONValue.
    for (const char* text : {"red", "rgb(1, 2, 3, 4, 5)", "rgb(1, 2)", "#12345", "hsv(1, 2, 3)", "rgb(a, 2, 3)",
                             "rgb(nan, 2, 3)", "hsl(inf, 50%, 50%)", "rgb 1, 2, 3)", "", "#", "rgb()", "#ggg"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Formatters::readColor(text), JSONValue());
    }
}

TEST(Colors, ConversionsAgreeWithTheCssAlgorithm)
{
    // Expected channels from Python's colorsys (hue, lightness, saturation order there).
    struct Case {
        // Hue is in degrees, saturation and lightness are fractions from 0 to 1.
        double h, s, l;
        double r, g, b;
    };
    const Case cases[] = {
        {0, 1, 0.5, 255, 0, 0},
        {120, 1, 0.25, 0, 127.5, 0},
        {240, 1, 0.5, 0, 0, 255},
        {330, 0.5, 0.5, 191.25, 63.75, 127.5},
        {210, 0.25, 0.73, 168.9375, 186.15, 203.3625},
        {0, 0, 0.5, 127.5, 127.5, 127.5},
        {720 + 60, 1, 0.5, 255, 255, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("hsl %1 %2 %3").arg(c.h).arg(c.s).arg(c.l).toStdString());
        const Formatters::RGBA rgb = Formatters::hslToRGB(c.h, c.s, c.l);
        EXPECT_NEAR(rgb.red, c.r, 1e-9);
        EXPECT_NEAR(rgb.green, c.g, 1e-9);
        EXPECT_NEAR(rgb.blue, c.b, 1e-9);
        const Formatters::HSL back = Formatters::rgbToHSL(rgb.red, rgb.green, rgb.blue);
        // A grey has no hue to recover, so 0 is expected; other hues come back within one turn,
        // 780 as 60.
        EXPECT_NEAR(back.hue, c.s == 0 ? 0 : std::fmod(c.h, 360), 1e-9);
        EXPECT_NEAR(back.saturation, c.s, 1e-9);
        EXPECT_NEAR(back.lightness, c.l, 1e-9);
    }
    // Each short digit is doubled, so the final 8 becomes 88, which is 136, and alpha stays
    // unrounded here.
    const std::optional<Formatters::RGBA> short4 = Formatters::hexColor("#f008");
    ASSERT_TRUE(short4);
    EXPECT_EQ(short4->red, 255);
    EXPECT_DOUBLE_EQ(short4->alpha, 136 / 255.0);
}

} // namespace merrowby
