// The tree's values: modifiers, the environment flowing down, colours and the symbol table.

#include "core/view/Inspect.h"
#include "core/view/Symbols.h"
#include "core/view/View.h"

#include <gtest/gtest.h>

namespace merrowby {

using namespace view;

namespace {

// Follows the first child through each Modified element until another kind turns up, so a text
// with an id and padding yields the text itself. An element that isn't Modified comes back as it
// is. The result refers into the tree passed in, so that tree must outlive it.
const Element& innermost(const Element& e)
{
    const Element* cur = &e;
    while (cur->kind() == Kind::Modified)
        cur = &cur->children.front();
    return *cur;
}

::testing::AssertionResult near(const Rgba& a, const Rgba& b, double eps = 0.01)
{
    // Every channel, alpha included, must differ by strictly less than eps. The default 0.01 is
    // about two and a half steps of an 8-bit channel, enough to absorb rounding.
    if (std::abs(a.r - b.r) < eps && std::abs(a.g - b.g) < eps && std::abs(a.b - b.b) < eps
        && std::abs(a.a - b.a) < eps)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.r << "," << a.g << "," << a.b << "," << a.a << ") vs (" << b.r
                                         << "," << b.g << "," << b.b << "," << b.a << ")";
}

} // namespace

TEST(ViewTree, ModifiersWrapAndLeaveTheirInputUntouched)
{
    const View base = text("a");
    // The modifier applied last is the outermost node: Background wraps Padding, which wraps the
    // text. The checks below peel them off in that order.
    const View padded = base.padding(4).background(Color::white());
    EXPECT_EQ(base.node().kind(), Kind::Text);
    ASSERT_EQ(padded.node().kind(), Kind::Modified);
    EXPECT_TRUE(std::holds_alternative<mod::Background>(padded.node().as<Modified>()->modifier));
    const View inner = padded.node().as<Modified>()->content;
    EXPECT_TRUE(std::holds_alternative<mod::Padding>(inner.node().as<Modified>()->modifier));
    // Compares the shared nodes themselves, so an equal copy of the text would not pass.
    EXPECT_EQ(inner.node().as<Modified>()->content.shared(), base.shared()) << "the subtree is shared, not copied";

    // Paint applies to shapes only.
    const View shape = circle().fill(Color::black()).strokeBorder(Color::white(), 2);
    // Fatal on failure, because the next lines dereference the shape. That it is a Shape at all
    // shows that paint is stored in the node and adds no Modified wrapper.
    ASSERT_TRUE(shape.node().as<Shape>());
    EXPECT_EQ(shape.node().as<Shape>()->fill, Color::black());
    EXPECT_TRUE(shape.node().as<Shape>()->stroke->inside);
    // On a text, fill adds neither paint nor wrapper, so the kind stays Text.
    EXPECT_EQ(text("x").fill(Color::black()).node().kind(), Kind::Text);
}

TEST(ViewTree, EnvironmentFlowsDownAndTheNearestValueWins)
{
    // Both stacks set foreground and depth, but only the outer one sets tint and disabled. The
    // inner text can therefore show overriding and inheritance side by side.
    const View tree =
        vstack({
                   text("outer").id("outer"),
                   vstack({text("inner").id("inner")}).foreground(Color::hue(Hue::Red)).environment("depth", 2),
                   button("Go", [] {}).id("go"),
               })
            .foreground(Color::hue(Hue::Blue))
            .environment("depth", 1)
            .tint(Color::hue(Hue::Green))
            .disabled();
    Inspector ins(tree);
    const Environment& outer = *innermost(*ins.find("outer")).env;
    const Environment& inner = *innermost(*ins.find("inner")).env;
    EXPECT_EQ(outer.foreground, Color::hue(Hue::Blue));
    EXPECT_EQ(inner.foreground, Color::hue(Hue::Red));
    EXPECT_EQ(outer.valueOr<int>("depth", 0), 1);
    EXPECT_EQ(inner.valueOr<int>("depth", 0), 2);
    EXPECT_EQ(inner.value<QString>("depth"), nullptr) << "a value of another type reads as absent";
    // The inner stack sets no tint, so the green from the outer stack passes through it.
    EXPECT_EQ(inner.tint, Color::hue(Hue::Green));
    EXPECT_FALSE(ins.button("Go")->enabled);
    EXPECT_FALSE(ins.press("Go"));
    // .tint(none) leaves the tint as it is.
    EXPECT_EQ(text("x").tint(std::nullopt).node().kind(), Kind::Text);
}

TEST(ViewColor, HuesSchemesAndTint)
{
    const Color red = Color::hue(Hue::Red);
    EXPECT_TRUE(near(red.resolve(ColorScheme::Light), {1, 59 / 255.0, 48 / 255.0, 1}));
    EXPECT_TRUE(near(red.resolve(ColorScheme::Dark), {1, 69 / 255.0, 58 / 255.0, 1}));
    EXPECT_EQ(Color::hueNamed(u"indigo"), Hue::Indigo);
    // Hue names match by exact case. Black, below, is a colour but not a hue, so it has no match
    // either.
    EXPECT_EQ(Color::hueNamed(u"Red"), std::nullopt);
    EXPECT_EQ(Color::hueNamed(u"black"), std::nullopt);

    // The tint is the environment's when set, else the accent.
    EXPECT_TRUE(near(Color::tint().resolve(ColorScheme::Light), Color::accent().resolve(ColorScheme::Light)));
    // The second argument supplies the tint. Pink replaces the accent, and the opacity step still
    // applies to it, giving alpha 0.5.
    EXPECT_TRUE(near(Color::tint().opacity(0.5).resolve(ColorScheme::Dark, Color::hue(Hue::Pink)),
                     {1, 55 / 255.0, 95 / 255.0, 0.5}));
    // Semantic levels flip with the scheme.
    EXPECT_LT(Color::primary().resolve(ColorScheme::Light).r, 0.1);
    EXPECT_GT(Color::primary().resolve(ColorScheme::Dark).r, 0.9);
    EXPECT_GT(Color::primary().resolve(ColorScheme::Light).a, Color::secondary().resolve(ColorScheme::Light).a);
}

TEST(ViewColor, DerivedColoursApplyInOrder)
{
    struct Case {
        const char* what;
        Color color;
        Rgba expected;
    };
    // Brightness adds 0.1 to each channel: 0.95 becomes 1.05 and is clamped to 1, while 0 becomes
    // 0.1. For the perceptual mix, half lightness cubed is 0.125 in linear light, which sRGB
    // encodes as about 0.389. In the last case the full mix replaces alpha as well, so the earlier
    // opacity is lost; mixing first would leave alpha at 0.5.
    const Case cases[] = {
        {"opacity multiplies alpha", Color::rgba(1, 0, 0, 0.5).opacity(0.5), {1, 0, 0, 0.25}},
        {"brightness adds and clamps", Color::rgba(0.5, 0.95, 0).brightness(0.1), {0.6, 1, 0.1, 1}},
        {"mix 0 keeps the colour", Color::rgba(0.2, 0.4, 0.6).mix(Color::black(), 0), {0.2, 0.4, 0.6, 1}},
        {"mix 1 gives the other", Color::rgba(0.2, 0.4, 0.6).mix(Color::black(), 1), {0, 0, 0, 1}},
        // Perceptual: halfway between black and white is mid lightness, not the sRGB average.
        {"mix is perceptual", Color::black().mix(Color::white(), 0.5), {0.389, 0.389, 0.389, 1}},
        {"order matters", Color::rgba(1, 1, 1).opacity(0.5).mix(Color::black(), 1), {0, 0, 0, 1}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(near(c.color.resolve(ColorScheme::Light), c.expected)) << c.what;
    EXPECT_FALSE(Color::rgba(1, 0, 0).opacity(0.5) == Color::rgba(1, 0, 0));
    // Two chains built separately from the same steps compare equal, so equality goes by content.
    EXPECT_TRUE(Color::black().mix(Color::white(), 0.3) == Color::black().mix(Color::white(), 0.3));
}

TEST(ViewSymbols, TableMapsNamesToGlyphsAndUnknownNamesToNothing)
{
    for (const char* name :
         {"star.fill", "checkmark.circle", "chevron.left", "circle", "map", "play.rectangle", "trash"}) {
        EXPECT_TRUE(Symbols::exists(QString::fromLatin1(name))) << name;
        EXPECT_EQ(Symbols::glyph(QString::fromLatin1(name)).size(), 1) << name;
    }
    // Lookup is exact: a name cut short, a capital letter or a well-formed name missing from the
    // table finds nothing, with no fallback to a near match.
    for (const char* name : {"", "star.fil", "Star.fill", "no.such.symbol"}) {
        EXPECT_FALSE(Symbols::exists(QString::fromLatin1(name))) << name;
        EXPECT_TRUE(Symbols::glyph(QString::fromLatin1(name)).isEmpty()) << name;
    }
    // The outlined and filled forms need separate glyphs, or one would be drawn as the other.
    EXPECT_NE(Symbols::codePoint(u"star"), Symbols::codePoint(u"star.fill"));
}
} // namespace merrowby
