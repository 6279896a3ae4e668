#pragma once

// Colours of the view tree as plain values. A colour is resolved to RGBA only when it is drawn
// (or read by a test), against the colour scheme and the tint of the place where it appears, so
// a tree built once can be shown light or dark and under any tint.

#include <QStringView>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace merrowby {

namespace view {

struct Environment;

enum class ColorScheme { Light, Dark };

// Components 0...1, not premultiplied.
struct Rgba {
    double r = 0, g = 0, b = 0, a = 1;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

// A colour in the OKLab space (lightness, green-red, blue-yellow), the space colours are mixed in.
struct Oklab {
    double L = 0, a = 0, b = 0;
};
// The OKLab coordinates of an sRGB colour (alpha ignored).
Oklab toOklab(const Rgba& rgba);

// The relative luminance of an sRGB colour, 0...1 (alpha ignored): each component made linear
// (c / 12.92 up to `linearBelow`, else ((c + 0.055) / 1.055)^2.4), then weighted 0.2126, 0.7152,
// 0.0722.
double relativeLuminance(const Rgba& rgba, double linearBelow = 0.04045);
// The contrast ratio of two luminances: (lighter + 0.05) / (darker + 0.05), 1...21.
double contrastRatio(double luminance1, double luminance2);

// The named hues; each has a light and a dark value.
enum class Hue { Red, Orange, Yellow, Green, Mint, Teal, Cyan, Blue, Indigo, Purple, Pink, Brown, Gray };

class Color {
public:
    enum class Kind {
        Fixed,    // one value for both schemes (rgba, black, white, clear)
        Adaptive, // a light and a dark value (hues, custom pairs)
        Primary,  // hierarchical foreground levels
        Secondary,
        Tertiary,
        Tint,      // the environment's tint, else the accent
        Accent,    // the system accent
        Separator, // hairline dividers
    };

    Color(); // clear
    static Color rgba(double r, double g, double b, double a = 1);
    static Color rgb8(int r, int g, int b, double a = 1);
    static Color adaptive(Rgba light, Rgba dark);
    static Color hue(Hue h);
    static std::optional<Hue> hueNamed(QStringView name); // "red" ... "gray", else none
    static Color black();
    static Color white();
    static Color clear();
    static Color primary();
    static Color secondary();
    static Color tertiary();
    static Color tint();
    static Color accent();
    static Color separator();

    // Derived colours: applied in the order they are chained.
    [[nodiscard]] Color opacity(double factor) const;                   // alpha *= factor
    [[nodiscard]] Color mix(const Color& other, double fraction) const; // perceptual (OKLab)
    [[nodiscard]] Color brightness(double delta) const;                 // adds delta to r, g and b

    // The drawn value in an environment (scheme and tint).
    Rgba resolve(const Environment& env) const;
    Rgba resolve(ColorScheme scheme, const std::optional<Color>& tint = std::nullopt) const;

    friend bool operator==(const Color& a, const Color& b);
    // Equal colours hash alike.
    friend std::size_t qHash(const Color& c, std::size_t seed) noexcept;

private:
    struct Op {
        enum class Kind { Opacity, Mix, Brightness } kind;
        double amount;
        std::shared_ptr<const Color> other;
    };
    Kind kind_ = Kind::Fixed;
    Rgba light_{0, 0, 0, 0};
    Rgba dark_{0, 0, 0, 0};
    std::optional<Hue> hue_;
    std::vector<Op> ops_;
};

} // namespace view
} // namespace merrowby
