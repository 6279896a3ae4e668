#include "core/cards/CardEnvironment_p.h"
#include "core/cards/PosterLook.h"
#include "core/expr/Scope.h"
#include "core/surfaces/CardStyle.h"
#include "core/view/Inspect.h"
#include "core/view/View.h"
#include "tests/core/TestJson.h"

#include <gtest/gtest.h>

#include <cmath>

namespace merrowby {

namespace {

using namespace view;

TEST(PosterLookTest, ColoursAndSchemes)
{
    const Color own = Color::rgb8(1, 2, 3);
    EXPECT_EQ(PosterLook::color("black", own), Color::black());
    EXPECT_EQ(PosterLook::color("white", std::nullopt), Color::white());
    EXPECT_EQ(PosterLook::color("accent", own), own);
    EXPECT_EQ(PosterLook::color("accent", std::nullopt), Color::accent());
    EXPECT_EQ(PosterLook::color("indigo", own), Color::hue(Hue::Indigo));
    EXPECT_EQ(PosterLook::color("grey", own), Color::black());

    struct Case {
        const char* fill;
        const char* text;
        ColorScheme scheme;
    };
    const Case cases[] = {
        {"yellow", "red", ColorScheme::Light}, {"blue", "red", ColorScheme::Dark},
        {"red", "black", ColorScheme::Light},  {"yellow", "white", ColorScheme::Dark},
        {"white", "pink", ColorScheme::Light}, {"teal", "pink", ColorScheme::Dark},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PosterLook::make({c.fill, c.text}, std::nullopt).scheme(), c.scheme) << c.fill << " " << c.text;

    const Scope scope;
    EXPECT_EQ(PosterLook::of(nullptr, scope, own), std::nullopt);
    const JSONValue style = TestJson::json(R"({"look": "poster", "fill": "accent"})");
    const std::optional<PosterLook> look = PosterLook::of(&style, scope, own);
    ASSERT_TRUE(look);
    EXPECT_EQ(look->fill, own);
    EXPECT_EQ(look->text, Color::white());
    EXPECT_EQ(look->style, (CardStyle{"accent", "white"}));
}

TEST(PosterLookTest, SurfacePaintsTheFillAndHandsTheLookDown)
{
    const View content = text("Hi");
    Inspector bare(PosterSurface{std::nullopt, 12, true}.body(content));
    Inspector plain(content);
    EXPECT_EQ(bare.texts(), plain.texts());
    EXPECT_EQ(bare.root().env->custom.contains(CardEnvironment::poster), false);

    const PosterLook look = PosterLook::make({"yellow", "black"}, std::nullopt);
    Inspector rounded(PosterSurface{look, 12, true}.body(content));
    const auto texts = findAll(rounded.root(), [](const Element& e) { return e.as<Text>() != nullptr; });
    ASSERT_EQ(texts.size(), 1u);
    const Element* hi = texts[0];
    EXPECT_EQ(hi->env->colorScheme, ColorScheme::Light);
    EXPECT_EQ(hi->env->foreground, Color::black());
    ASSERT_NE(hi->env->value<PosterLook>(CardEnvironment::poster), nullptr);
    EXPECT_EQ(*hi->env->value<PosterLook>(CardEnvironment::poster), look);
    const auto shapes = findAll(rounded.root(), [](const Element& e) { return e.as<Shape>() != nullptr; });
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(shapes[0]->as<Shape>()->geometry, ShapeGeometry::rounded(12));
    EXPECT_EQ(shapes[0]->as<Shape>()->fill, Color::hue(Hue::Yellow));

    Inspector unfilled(PosterSurface{look, 12, false}.body(content));
    EXPECT_TRUE(findAll(unfilled.root(), [](const Element& e) { return e.as<Shape>() != nullptr; }).empty());
}

// Golden values from colorjs.io (tests/peers/colour-goldens.mjs): each hue's OKLab coordinates,
// its tile fill (mixed with black in OKLab) and the WCAG 2.1 contrast of black and white text.
struct HueGolden {
    const char* name;
    Oklab lab;
    double black;
    Rgba tile;
    double onBlack, onWhite;
};
const HueGolden goldens[] = {
    {"red", {0.654215, 0.203696, 0.111332}, 0.12, {0.844199, 0.189081, 0.152315}, 5.9210, 3.5467},
    {"orange", {0.765240, 0.080701, 0.155514}, 0.12, {0.844199, 0.489901, 0.000000}, 9.5516, 2.1986},
    {"yellow", {0.865209, -0.001178, 0.176824}, 0.30, {0.620499, 0.492443, -0.000000}, 13.8895, 1.5119},
    {"green", {0.730324, -0.163837, 0.104601}, 0.12, {0.165684, 0.657023, 0.289355}, 9.4593, 2.2200},
    {"mint", {0.748115, -0.128002, -0.020339}, 0.30, {-0.000000, 0.479888, 0.457290}, 9.9125, 2.1185},
    {"teal", {0.699755, -0.093310, -0.059950}, 0.12, {0.152315, 0.580146, 0.657023}, 8.1602, 2.5735},
    {"cyan", {0.706785, -0.078236, -0.107223}, 0.30, {0.105761, 0.414604, 0.557727}, 8.2553, 2.5438},
    {"blue", {0.602765, -0.047404, -0.212489}, 0.12, {-0.000000, 0.399655, 0.844199}, 5.2275, 4.0172},
    {"indigo", {0.529455, 0.027698, -0.189011}, 0.12, {0.286012, 0.279327, 0.707159}, 3.7170, 5.6497},
    {"purple", {0.614891, 0.143603, -0.157207}, 0.12, {0.576804, 0.265957, 0.733899}, 5.0847, 4.1301},
    {"pink", {0.649653, 0.226804, 0.073248}, 0.12, {0.844199, 0.142287, 0.275985}, 5.7593, 3.6463},
    {"brown", {0.632213, 0.018999, 0.061449}, 0.12, {0.533352, 0.433079, 0.306067}, 5.9985, 3.5009},
    {"gray", {0.648309, 0.002049, -0.007054}, 0.12, {0.466504, 0.466504, 0.483216}, 6.4407, 3.2605},
};

// WCAG 2.1 relative luminance and contrast ratio.
double luminance(const Rgba& c)
{
    auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}
double contrast(const Rgba& a, const Rgba& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(PosterLookTest, OklabMatchesTheReferenceMatrices)
{
    // Published OKLab values of the sRGB primaries and white.
    struct Reference {
        Rgba rgb;
        Oklab lab;
    };
    const Reference references[] = {
        {{1, 1, 1}, {1.0, 0.0, 0.0}},
        {{1, 0, 0}, {0.627955, 0.224863, 0.125846}},
        {{0, 1, 0}, {0.866440, -0.233888, 0.179498}},
        {{0, 0, 1}, {0.452014, -0.032457, -0.311528}},
        {{0, 0, 0}, {0, 0, 0}},
    };
    for (const Reference& r : references) {
        SCOPED_TRACE(r.lab.L);
        const Oklab lab = toOklab(r.rgb);
        EXPECT_NEAR(lab.L, r.lab.L, 2e-4);
        EXPECT_NEAR(lab.a, r.lab.a, 2e-4);
        EXPECT_NEAR(lab.b, r.lab.b, 2e-4);
    }
}

TEST(PosterLookTest, PosterAndTileFillsAgainstColorjsGoldens)
{
    for (const HueGolden& g : goldens) {
        SCOPED_TRACE(g.name);
        const Color fill = PosterLook::color(g.name, std::nullopt);
        const Rgba rgb = fill.resolve(ColorScheme::Light);
        const Oklab lab = toOklab(rgb);
        EXPECT_NEAR(lab.L, g.lab.L, 5e-4);
        EXPECT_NEAR(lab.a, g.lab.a, 5e-4);
        EXPECT_NEAR(lab.b, g.lab.b, 5e-4);

        // A tile's fill off a poster: the hue with black mixed in, in OKLab.
        const Rgba tile = fill.mix(Color::black(), g.black).resolve(ColorScheme::Light);
        EXPECT_NEAR(tile.r, std::max(g.tile.r, 0.0), 1e-3);
        EXPECT_NEAR(tile.g, std::max(g.tile.g, 0.0), 1e-3);
        EXPECT_NEAR(tile.b, std::max(g.tile.b, 0.0), 1e-3);

        EXPECT_NEAR(contrast(rgb, {0, 0, 0}), g.onBlack, 1e-3);
        EXPECT_NEAR(contrast(rgb, {1, 1, 1}), g.onWhite, 1e-3);
    }
}

TEST(PosterLookTest, AutoTextOnLightAndDarkFillsIsTheMoreReadable)
{
    // WCAG vectors: the extremes and a mid grey.
    EXPECT_NEAR(contrast({0, 0, 0}, {1, 1, 1}), 21.0, 1e-9);
    EXPECT_NEAR(contrast({119 / 255.0, 119 / 255.0, 119 / 255.0}, {1, 1, 1}), 4.48, 5e-3);

    // On every fill named light or dark, the text the readability rule picks reaches the WCAG
    // large-text level, and on the light fills black beats white.
    for (const char* name : {"yellow", "mint", "cyan", "blue", "indigo", "purple", "brown", "red"}) {
        SCOPED_TRACE(name);
        const Rgba fill = PosterLook::color(name, std::nullopt).resolve(ColorScheme::Light);
        const QString text = CardStyle::autoText(name);
        const Rgba ink = text == u"black" ? Rgba{0, 0, 0} : Rgba{1, 1, 1};
        EXPECT_GE(contrast(fill, ink), 3.0);
        if (text == u"black") {
            EXPECT_GT(contrast(fill, {0, 0, 0}), contrast(fill, {1, 1, 1}));
        }
        EXPECT_FALSE(CardStyle::hardToRead(name, text));
    }
}

} // namespace
} // namespace merrowby
