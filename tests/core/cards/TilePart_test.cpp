/*
 * Draws tile parts from JSON and checks their colours, environment values and layout. makeTile
 * builds the part's body, Drawn draws it and keeps an inspector over the resulting elements, and
 * lookOf boils those down to one TileLook. Expected colours go through inScheme, so both sides are
 * compared as resolved Rgba values. lookOf finds the tile by its rounded rectangle and its content
 * by the text "x", so a part handed to it needs that text and just one such shape. The last test
 * enters through PartView to cover the choice of a tile as well.
 */
#include "core/cards/CardEnvironment_p.h"
#include "core/cards/PartView.h"
#include "core/cards/PosterLook.h"
#include "core/cards/TilePart_p.h"
#include "tests/core/cards/PartDrawing.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using PartDrawing::Drawn;
using PartDrawing::modifiers;
using namespace view;

View makeTile(const JSONObject& part, const CardContext& context)
{
    return TilePart{part, context}.body();
}

// What a tile came out with: the fill behind it and how its text "x" is drawn.
struct TileLook {
    Rgba fill;
    Rgba text;
    Rgba tint;
    ColorScheme scheme = ColorScheme::Light;
    bool onTile = false;
    QString tileText;
};

// Uses EXPECT and null checks because ASSERT can't be used in a function that returns a value;
// after a failure the untouched fields keep their defaults and the test goes on.
TileLook lookOf(const Drawn& drawn)
{
    TileLook look;
    const std::vector<const Element*> shapes = findAll(drawn.inspector.root(), [](const Element& e) {
        return e.as<Shape>() && e.as<Shape>()->geometry.kind == ShapeKind::RoundedRectangle;
    });
    EXPECT_EQ(shapes.size(), 1u);
    if (!shapes.empty()) {
        const Shape& shape = *shapes.front()->as<Shape>();
        EXPECT_EQ(shape.geometry.cornerRadius, TilePart::cornerRadius);
        // The fill is resolved in the shape's own environment, because the colour scheme in force
        // there decides the final value. A shape without a fill counts as clear.
        look.fill = shape.fill.value_or(Color::clear()).resolve(*shapes.front()->env);
    }
    const Element* text = PartDrawing::findText(drawn.inspector.root(), QStringLiteral("x"));
    EXPECT_NE(text, nullptr);
    if (text) {
        const Environment& env = *text->env;
        look.text = PartDrawing::lookOf(drawn.inspector.root(), QStringLiteral("x")).color;
        look.tint = env.effectiveTint().resolve(env);
        look.scheme = env.colorScheme;
        look.onTile = env.valueOr<bool>(CardEnvironment::onTile, false);
        look.tileText = env.valueOr<QString>(CardEnvironment::tileText, {});
    }
    return look;
}

Rgba inScheme(const Color& color, ColorScheme scheme)
{
    return color.resolve(scheme);
}

TEST(TilePartTest, FillAndTextColourFromHueAndTextColour)
{
    const Color black = Color::black(), white = Color::white();
    struct Case {
        const char* part;
        bool poster;
        Color fill;   // before the tile's own scheme is applied
        QString text; // the colour word of the text
    };
    // Yellow and mint are mixed with 0.3 black, the other colours with 0.12, and on the poster
    // yellow stays unmixed. An unknown hue name, a number or a broken expression gives the accent
    // colour. Leaving out text_color differs from "auto": mint gets white without the key and
    // black with it. White asked for on yellow comes out black and black on blue comes out white,
    // while red on blue is kept and the unknown "teal!" ends up white.
    const Case cases[] = {
        {R"({"column": [{"text": "x"}], "hue": "yellow"})", false, Color::hue(Hue::Yellow).mix(black, 0.3), "white"},
        {R"({"column": [{"text": "x"}], "hue": "yellow"})", true, Color::hue(Hue::Yellow), "black"},
        {R"({"column": [{"text": "x"}], "hue": "blue"})", false, Color::hue(Hue::Blue).mix(black, 0.12), "white"},
        {R"({"column": [{"text": "x"}], "hue": "white"})", false, white.mix(black, 0.12), "black"},
        {R"({"column": [{"text": "x"}], "hue": "black"})", false, black.mix(black, 0.12), "white"},
        {R"({"column": [{"text": "x"}]})", false, Color::accent().mix(black, 0.12), "white"},
        {R"({"column": [{"text": "x"}], "hue": "chartreuse"})", false, Color::accent().mix(black, 0.12), "white"},
        {R"({"column": [{"text": "x"}], "hue": 3})", false, Color::accent().mix(black, 0.12), "white"},
        {R"({"column": [{"text": "x"}], "hue": "$item.hue"})", false, Color::hue(Hue::Green).mix(black, 0.12), "white"},
        {R"({"column": [{"text": "x"}], "hue": "$item.hue | nope("})", false, Color::accent().mix(black, 0.12),
         "white"},
        {R"({"column": [{"text": "x"}], "hue": "mint", "text_color": "auto"})", false,
         Color::hue(Hue::Mint).mix(black, 0.3), "black"},
        {R"({"column": [{"text": "x"}], "hue": "mint"})", false, Color::hue(Hue::Mint).mix(black, 0.3), "white"},
        {R"({"column": [{"text": "x"}], "hue": "yellow", "text_color": "white"})", false,
         Color::hue(Hue::Yellow).mix(black, 0.3), "black"},
        {R"({"column": [{"text": "x"}], "hue": "blue", "text_color": "black"})", false,
         Color::hue(Hue::Blue).mix(black, 0.12), "white"},
        {R"({"column": [{"text": "x"}], "hue": "blue", "text_color": "red"})", false,
         Color::hue(Hue::Blue).mix(black, 0.12), "red"},
        {R"({"column": [{"text": "x"}], "hue": "blue", "text_color": "teal!"})", false,
         Color::hue(Hue::Blue).mix(black, 0.12), "white"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        SCOPED_TRACE(c.poster ? "poster" : "plain");
        const Drawn drawn(c.part, makeTile, {{"item", JSONValue{{"hue", "green"}}}}, [&](CardContext& ctx) {
            if (c.poster)
                ctx.poster = PosterLook::make(CardStyle{QStringLiteral("yellow"), QStringLiteral("black")}, {});
        });
        const TileLook look = lookOf(drawn);
        // Black text puts the tile in the light scheme; any other word, red included, means the
        // dark one. The expected fill and ink are then resolved in that scheme.
        const ColorScheme scheme = c.text == u"black" ? ColorScheme::Light : ColorScheme::Dark;
        EXPECT_EQ(look.scheme, scheme);
        EXPECT_EQ(look.fill, inScheme(c.fill, scheme));
        const Rgba ink = inScheme(PosterLook::color(c.text, std::nullopt), scheme);
        EXPECT_EQ(look.text, ink);
        EXPECT_EQ(look.tint, ink);
        // Being in the dark scheme isn't enough: with red text the scheme is dark and onTile is
        // still false.
        EXPECT_EQ(look.onTile, c.text == u"white");
        EXPECT_EQ(look.tileText, c.text);
    }
}

TEST(TilePartTest, ABoundHueRecoloursAndTheTextColourIsTheAccentInside)
{
    const char* part = R"({"column": [{"text": "x"}, {"button": "Go", "on": "go", "style": "plain"}],
                           "hue": "$item.hue"})";
    // Both drawings share one part and differ only in the bound data, so a hue fixed before the
    // data is known would fail one of them.
    const Drawn green(part, makeTile, {{"item", JSONValue{{"hue", "green"}}}});
    const Drawn red(part, makeTile, {{"item", JSONValue{{"hue", "red"}}}});
    EXPECT_EQ(lookOf(green).fill, inScheme(Color::hue(Hue::Green).mix(Color::black(), 0.12), ColorScheme::Dark));
    EXPECT_EQ(lookOf(red).fill, inScheme(Color::hue(Hue::Red).mix(Color::black(), 0.12), ColorScheme::Dark));

    // A plain button draws in the tint, which inside the tile is its text colour.
    const Drawn blue(R"({"column": [{"text": "x"}, {"button": "Go", "on": "go", "style": "plain"}],
                         "hue": "blue", "text_color": "red"})",
                     makeTile);
    const Rgba red8 = inScheme(Color::hue(Hue::Red), ColorScheme::Dark);
    EXPECT_EQ(PartDrawing::lookOf(blue.inspector.root(), QStringLiteral("Go")).color, red8);
}

TEST(TilePartTest, TheColumnKeysAndInsetsApply)
{
    // The first stack and the first padding found are taken as the tile's own, and the numbers
    // below hold for a compact card with gap "l".
    const Drawn drawn(R"({"column": [{"text": "x"}, {"text": "y"}], "hue": "blue", "gap": "l", "align": "center"})",
                      makeTile, {}, [](CardContext& ctx) { ctx.compact = true; });
    const std::vector<const Element*> stacks =
        findAll(drawn.inspector.root(), [](const Element& e) { return e.as<Stack>() != nullptr; });
    ASSERT_FALSE(stacks.empty());
    const Stack& column = *stacks.front()->as<Stack>();
    EXPECT_EQ(column.spacing, 12);
    EXPECT_EQ(column.alignment.h, HAlign::Center);
    const auto paddings = modifiers<mod::Padding>(drawn.inspector.root());
    ASSERT_FALSE(paddings.empty());
    EXPECT_EQ(paddings.front()->insets, (EdgeInsets{10, 12, 10, 12}));
    bool fullWidth = false;
    // Both conditions must hold on one and the same frame; a wide frame and a separate leading one
    // wouldn't do.
    for (const Frame* frame : modifiers<Frame>(drawn.inspector.root()))
        fullWidth = fullWidth || (frame->maxWidth == infinity && frame->alignment == Alignment::leading);
    EXPECT_TRUE(fullWidth);
}

TEST(TilePartTest, PartViewDrawsAColumnStyledTileAsATile)
{
    const Drawn drawn(R"({"column": [{"text": "x"}], "style": "tile", "hue": "teal"})",
                      [](const JSONObject& part, const CardContext& context) {
                          return PartView{JSONValue(part), context}.body();
                      });
    EXPECT_TRUE(drawn.inspector.notBuilt().isEmpty());
    // lookOf also checks the tile's corner radius, so a plain column with no rounded rectangle
    // fails here even if it was built.
    EXPECT_EQ(lookOf(drawn).fill, inScheme(Color::hue(Hue::Teal).mix(Color::black(), 0.12), ColorScheme::Dark));
}

} // namespace
} // namespace merrowby
