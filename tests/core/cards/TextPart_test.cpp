#include "core/cards/CardEnvironment_p.h"
#include "core/cards/Design.h"
#include "core/cards/DisplayFonts_p.h"
#include "core/cards/PosterLook.h"
#include "core/cards/TextPart_p.h"
#include "tests/core/cards/PartDrawing.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using PartDrawing::Drawn;
using PartDrawing::lookOf;
using PartDrawing::rgba;
using namespace view;

View makeText(const JSONObject& part, const CardContext& context)
{
    return TextPart{part, context}.body();
}

JSONObject roots()
{
    return {{QStringLiteral("count"), 3},
            {QStringLiteral("big"), "xxl"},
            {QStringLiteral("nothing"), JSONValue()},
            {QStringLiteral("word"), "strong"}};
}

Environment posterEnv(ColorScheme scheme = ColorScheme::Light)
{
    Environment env;
    env.colorScheme = scheme;
    env.custom.insert(CardEnvironment::poster, PosterLook{});
    return env;
}

TEST(TextPartTest, ContentAndItsDash)
{
    struct Case {
        const char* part;
        const char* shown;
    };
    const Case cases[] = {
        {R"({"text": "Hello"})", "Hello"},
        {R"({"text": "{$count} items"})", "3 items"},
        {R"({"text": "$count"})", "3"},
        {R"({"text": 3})", "3"},
        {R"({"text": 2.5})", "2.5"},
        {R"({"text": true})", "true"},
        {R"({"text": [1, "a"]})", "[1,\"a\"]"},
        {R"({"text": null})", "—"},
        {R"({"text": "$nothing"})", "—"},
        {R"({"text": "$missing"})", "—"},
        {R"({"text": "{$count"})", "—"},
        {R"({"size": "m"})", "—"},
        // Verbatim: markup and tags are characters.
        {R"({"text": "<img src=x> **bold**"})", "<img src=x> **bold**"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Drawn(c.part, makeText, roots()).texts(), QStringList{QString::fromUtf8(c.shown)}) << c.part;
}

TEST(TextPartTest, SizesPickFontsLinesAndShrinking)
{
    const bool reg = Design::fontRegistered();
    struct Case {
        const char* part;
        bool tall;
        double size;
        int weight;
        bool monoDigits;
        std::optional<int> lines;
        double minScale;
    };
    const Font body = Design::scaled(TextStyle::Body, reg);
    const Case cases[] = {
        {R"({"text": "a"})", false, body.size, body.weight, false, std::nullopt, 1},
        {R"({"text": "a", "size": "xs"})", false, 11, Weight::regular, false, std::nullopt, 1},
        {R"({"text": "a", "size": "xl"})", false, 20, Weight::regular, false, std::nullopt, 1},
        {R"({"text": "a", "size": "huge"})", false, body.size, body.weight, false, std::nullopt, 1},
        {R"({"text": "a", "size": "xxl"})", false, 48, Weight::semibold, true, 1, 0.3},
        {R"({"text": "a", "size": "$big"})", false, 48, Weight::semibold, true, 1, 0.3},
        {R"({"text": "a", "size": "xxl", "lines": 2})", false, 48, Weight::semibold, true, 2, 0.3},
        {R"({"text": "a", "size": "xxl", "lines": "2"})", false, 48, Weight::semibold, true, std::nullopt, 0.3},
        {R"({"text": "a", "lines": 3})", false, body.size, body.weight, false, 3, 1},
        {R"({"text": "a", "lines": 2.5})", false, body.size, body.weight, false, std::nullopt, 1},
        // Below one is passed on as written (drawn as one line), not dropped as no limit.
        {R"({"text": "a", "lines": -1})", false, body.size, body.weight, false, -1, 1},
        {R"({"text": "a", "size": "xxl", "lines": -2})", false, 48, Weight::semibold, true, -2, 0.3},
        {R"({"text": "a", "size": "fill"})", true, 400, Weight::semibold, true, 1, 13.0 / 400},
        {R"({"text": "a", "size": "fill"})", false, 144, Weight::semibold, true, 1, 13.0 / 144},
        {R"({"text": "a", "size": "m", "emphasis": "strong"})", false, 13, Weight::semibold, false, std::nullopt, 1},
        {R"({"text": "a", "emphasis": "$word"})", false, body.size, Weight::semibold, false, std::nullopt, 1},
    };
    for (const Case& c : cases) {
        Drawn drawn(c.part, makeText, roots(), [&](CardContext& ctx) { ctx.fillsTall = c.tall; });
        const auto look = lookOf(drawn.inspector.root(), QStringLiteral("a"));
        EXPECT_EQ(look.font.size, c.size) << c.part;
        EXPECT_EQ(look.weight, c.weight) << c.part;
        EXPECT_EQ(look.monospacedDigits, c.monoDigits) << c.part;
        EXPECT_EQ(look.lineLimit, c.lines) << c.part;
        EXPECT_DOUBLE_EQ(look.minimumScale, c.minScale) << c.part;
        EXPECT_EQ(look.tracking, 0) << c.part;
    }
}

TEST(TextPartTest, PosterCardsUseTheDisplayFont)
{
    struct Case {
        const char* part;
        double size;
        int weight;
        double tracking;
    };
    const Font body = Design::scaled(TextStyle::Body);
    const Case cases[] = {
        // The display font carries its own weight: no further override.
        {R"({"text": "a", "size": "xl", "emphasis": "strong"})", 32, Design::display(32, 850).weight, -0.64},
        {R"({"text": "a", "size": "xxl"})", 56, Design::display(56, 700).weight, -1.12},
        {R"({"text": "a", "size": "l"})", 20, Design::display(20, 700).weight, -0.4},
        // Sizes without a display size keep their font, strong ones semibold.
        {R"({"text": "a", "size": "m", "emphasis": "strong"})", 13, Weight::semibold, 0},
        // No size: the body font at medium weight.
        {R"({"text": "a"})", body.size, Weight::medium, 0},
    };
    for (const Case& c : cases) {
        Drawn drawn(c.part, makeText, {}, {}, posterEnv());
        const auto look = lookOf(drawn.inspector.root(), QStringLiteral("a"));
        EXPECT_EQ(look.font.size, c.size) << c.part;
        EXPECT_EQ(look.weight, c.weight) << c.part;
        EXPECT_DOUBLE_EQ(look.tracking, c.tracking) << c.part;
    }

    Drawn tall(R"({"text": "7", "size": "fill"})", makeText, {}, [](CardContext& c) { c.fillsTall = true; },
               posterEnv());
    const auto look = lookOf(tall.inspector.root(), QStringLiteral("7"));
    EXPECT_EQ(look.font.size, 400);
    EXPECT_TRUE(look.font.monospacedDigits);
    EXPECT_DOUBLE_EQ(look.tracking, -8);

    // Without the poster font the letter spacing is 0, whatever the surroundings set.
    Environment spaced;
    spaced.tracking = 1.5;
    Drawn plain(R"({"text": "a"})", makeText, {}, {}, spaced);
    EXPECT_EQ(lookOf(plain.inspector.root(), QStringLiteral("a")).tracking, 0);
}

TEST(TextPartTest, ColourFollowsToneEmphasisAndTiles)
{
    Environment tile;
    tile.custom.insert(CardEnvironment::onTile, true);
    Environment dark;
    dark.colorScheme = ColorScheme::Dark;
    const Rgba primary = rgba(Color::primary());
    const Rgba secondary = rgba(Color::secondary());
    const Rgba badInk = rgba(*Design::toneInk(QStringLiteral("bad"), std::nullopt, ColorScheme::Light));
    const Rgba white85 = rgba(Color::white().opacity(0.85));

    struct Case {
        const char* part;
        Environment env;
        Rgba color;
    };
    const Case cases[] = {
        {R"({"text": "a"})", {}, primary},
        {R"({"text": "a", "emphasis": "subtle"})", {}, secondary},
        {R"({"text": "a", "tone": "bad"})", {}, badInk},
        {R"({"text": "a", "tone": "bad", "emphasis": "subtle"})", {}, badInk},
        {R"({"text": "a", "tone": "nope"})", {}, primary},
        {R"({"text": "a", "emphasis": "subtle"})", tile, white85},
        // Any "tone" key, even one that resolves to nothing, leaves the tile look.
        {R"({"text": "a", "emphasis": "subtle", "tone": "$missing"})", tile, secondary},
        {R"({"text": "a", "emphasis": "subtle", "tone": "bad"})", tile, badInk},
    };
    for (const Case& c : cases) {
        Drawn drawn(c.part, makeText, roots(), {}, c.env);
        EXPECT_EQ(lookOf(drawn.inspector.root(), QStringLiteral("a")).color, c.color) << c.part;
    }

    // The dark scheme keeps the tone's own colour.
    Drawn darkBad(R"({"text": "a", "tone": "bad"})", makeText, {}, {}, dark);
    EXPECT_EQ(lookOf(darkBad.inspector.root(), QStringLiteral("a")).color,
              Color::hue(Hue::Red).resolve(ColorScheme::Dark));
}

TEST(TextPartTest, MonoSelectionAndMarkdown)
{
    Drawn mono(R"({"text": "a", "mono": true})", makeText);
    EXPECT_TRUE(lookOf(mono.inspector.root(), QStringLiteral("a")).font.monospaced);
    EXPECT_TRUE(lookOf(mono.inspector.root(), QStringLiteral("a")).selectable);
    Drawn monoText(R"({"text": "a", "mono": "true"})", makeText);
    EXPECT_FALSE(lookOf(monoText.inspector.root(), QStringLiteral("a")).font.monospaced);

    Drawn widget(R"({"text": "a"})", makeText, {}, [](CardContext& c) { c.inWidget = true; });
    EXPECT_FALSE(lookOf(widget.inspector.root(), QStringLiteral("a")).selectable);

    // Markdown is read only when asked for, and goes to the block view as soon as a block shows.
    EXPECT_EQ(Drawn(R"({"text": "- a", "markdown": "yes"})", makeText).texts(), QStringList{"- a"});
    EXPECT_EQ(Drawn(R"({"text": "- a\n- b", "markdown": true})", makeText).texts(),
              QStringList({"\u2022", "a", "\u2022", "b"}));
    Drawn inlineOnly(R"({"text": "some **bold** {icon:star}", "markdown": true, "tone": "bad"})", makeText);
    ASSERT_EQ(inlineOnly.texts(), QStringList{"some bold "}) << "one flowing text";
    const Element* flowing = PartDrawing::findText(inlineOnly.inspector.root(), QStringLiteral("some bold "));
    const std::vector<TextRun>& runs = flowing->as<Text>()->runs;
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[1].weight, Weight::bold);
    EXPECT_EQ(runs[3].symbol, "star");
    EXPECT_EQ(lookOf(inlineOnly.inspector.root(), QStringLiteral("some bold ")).color,
              Design::toneInk(QStringLiteral("bad"), std::nullopt, ColorScheme::Light)->resolve(ColorScheme::Light))
        << "the part's colour reaches inline Markdown";
    EXPECT_TRUE(inlineOnly.inspector.notBuilt().isEmpty());
}

} // namespace
} // namespace merrowby
