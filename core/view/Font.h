#pragma once

// Fonts of the view tree as plain values. An empty family is the system font; the renderer
// picks the actual face.

#include <QString>

#include <optional>

namespace merrowby {

namespace view {

// The platform text styles a font may be relative to (sizes follow the user's text size).
enum class TextStyle {
    LargeTitle,
    Title,
    Title2,
    Title3,
    Headline,
    Subheadline,
    Body,
    Callout,
    Footnote,
    Caption,
    Caption2
};

namespace Weight {
inline constexpr int thin = 100;
inline constexpr int ultraLight = 200;
inline constexpr int light = 300;
inline constexpr int regular = 400;
inline constexpr int medium = 500;
inline constexpr int semibold = 600;
inline constexpr int bold = 700;
inline constexpr int heavy = 800;
inline constexpr int black = 900;
} // namespace Weight

struct Font {
    QString family{};                      // empty: the system font
    double size = 13;                      // points
    int weight = Weight::regular;          // 100...1000 (variable fonts take any value)
    std::optional<TextStyle> relativeTo{}; // scales with the text size setting relative to this style
    bool monospacedDigits = false;
    bool monospaced = false;
    bool italic = false;

    // The system font at a size, or at the base size of a text style.
    static Font system(double size, int weight = Weight::regular);
    static Font system(TextStyle style);
    static Font custom(const QString& family, double size, int weight = Weight::regular);
    // Base point size of a platform text style.
    static double baseSize(TextStyle style);

    [[nodiscard]] Font withWeight(int w) const
    {
        Font f = *this;
        f.weight = w;
        return f;
    }
    [[nodiscard]] Font withMonospacedDigits(bool on = true) const
    {
        Font f = *this;
        f.monospacedDigits = on;
        return f;
    }
    [[nodiscard]] Font withRelativeTo(TextStyle s) const
    {
        Font f = *this;
        f.relativeTo = s;
        return f;
    }

    friend bool operator==(const Font&, const Font&) = default;
};

} // namespace view
} // namespace merrowby
