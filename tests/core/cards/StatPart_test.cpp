/*
 * Draws a stat part from JSON and reads the text nodes back from the view tree. The tests look in
 * turn at which texts appear, how the value is sized and shrunk, and which colour it takes. The
 * look depends on more than the JSON: the scope supplies bound values, the context says whether
 * the part fills a tall space, and the environment carries the colour scheme and the poster look.
 * A value that comes to nothing is drawn as a dash, which the size test uses to find its text.
 */
#include "core/cards/CardEnvironment_p.h"
#include "core/cards/Design.h"
#include "core/cards/PosterLook.h"
#include "core/cards/StatPart_p.h"
#include "tests/core/cards/PartDrawing.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using PartDrawing::Drawn;
using PartDrawing::lookOf;
using PartDrawing::rgba;
using namespace view;

View makeStat(const JSONObject& part, const CardContext& context)
{
    return StatPart{part, context}.body();
}

JSONObject roots()
{
    // "size" holds a size name, so that "$size" can stand for "m". "nothing" is present but null,
    // while "$missing" in the cases below has no entry at all; both end as a dash.
    return {{QStringLiteral("price"), 12.5}, {QStringLiteral("size"), "m"}, {QStringLiteral("nothing"), JSONValue()}};
}

TEST(StatPartTest, ValueAndLabelTexts)
{
    struct Case {
        const char* part;
        QStringList shown;
    };
    // An absent label draws no second text, but a label that is there and comes to null draws a
    // dash. An unclosed "{$price" counts as null too, while false and 42 are values and are shown
    // as text.
    const Case cases[] = {
        {R"({})", {"—"}},
        {R"({"stat": "$price"})", {"12.5"}},
        {R"({"stat": "{$price} €"})", {"12.5 €"}},
        {R"({"stat": 42})", {"42"}},
        {R"({"stat": false})", {"false"}},
        {R"({"stat": "$nothing"})", {"—"}},
        {R"({"stat": "{$price"})", {"—"}},
        {R"({"stat": 1, "label": "today"})", {"1", "today"}},
        {R"({"stat": 1, "label": null})", {"1", "—"}},
        {R"({"stat": 1, "label": "$missing"})", {"1", "—"}},
        {R"({"stat": 1, "label": 7})", {"1", "7"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Drawn(c.part, makeStat, roots()).texts(), c.shown) << c.part;
}

TEST(StatPartTest, SizesFontsAndShrinking)
{
    struct Case {
        const char* part;
        bool poster;
        bool tall;
        double size;
        int weight;
        double tracking;
        double minScale;
    };
    // Poster tracking is -0.02 of the font size: 32 gives -0.64 and 400 gives -8; elsewhere it
    // stays at -0.3. For "fill" the smallest scale is 13 / size, so both 400 and 144 can shrink to
    // 13 points. A size that isn't a string, such as 3, gives the same 24 as no size.
    const Case cases[] = {
        {R"({})", false, false, 24, Weight::medium, -0.3, 0.6},
        {R"({"size": "xxl"})", false, false, 48, Weight::medium, -0.3, 0.3},
        {R"({"size": "m"})", false, false, 20, Weight::medium, -0.3, 0.6},
        {R"({"size": "$size"})", false, false, 20, Weight::medium, -0.3, 0.6},
        {R"({"size": "l"})", false, false, 24, Weight::medium, -0.3, 0.6},
        {R"({"size": "xs"})", false, false, 13, Weight::medium, -0.3, 0.6},
        {R"({"size": 3})", false, false, 24, Weight::medium, -0.3, 0.6},
        {R"({"size": "fill"})", false, true, 400, Weight::medium, -0.3, 13.0 / 400},
        {R"({"size": "fill"})", false, false, 144, Weight::medium, -0.3, 13.0 / 144},
        // Poster cards: the display font at 700 with its own spacing; no size counts as "xl".
        {R"({})", true, false, 32, Weight::bold, -0.64, 0.6},
        {R"({"size": "l"})", true, false, 20, Weight::bold, -0.4, 0.6},
        {R"({"size": "xxl"})", true, false, 56, Weight::bold, -1.12, 0.3},
        {R"({"size": "fill"})", true, true, 400, Weight::bold, -8, 13.0 / 400},
        {R"({"size": "fill"})", true, false, 144, Weight::bold, -2.88, 13.0 / 144},
        // A size without a display size keeps the stat font in a poster card.
        {R"({"size": "m"})", true, false, 20, Weight::medium, -0.3, 0.6},
    };
    for (const Case& c : cases) {
        Environment env;
        // The entry in the environment is what makes this a poster card; the part's JSON is the
        // same either way. It has to be there before the part is drawn.
        if (c.poster)
            env.custom.insert(CardEnvironment::poster, PosterLook{});
        Drawn drawn(
            c.part, makeStat, roots(), [&](CardContext& ctx) { ctx.fillsTall = c.tall; }, env);
        // None of the cases has a "stat", so the value is drawn as the dash and can be looked up
        // by it.
        const auto look = lookOf(drawn.inspector.root(), QStringLiteral("—"));
        EXPECT_EQ(look.font.size, c.size) << c.part << " poster " << c.poster;
        EXPECT_EQ(look.weight, c.weight) << c.part << " poster " << c.poster;
        EXPECT_DOUBLE_EQ(look.tracking, c.tracking) << c.part << " poster " << c.poster;
        EXPECT_DOUBLE_EQ(look.minimumScale, c.minScale) << c.part << " poster " << c.poster;
        EXPECT_TRUE(look.monospacedDigits) << c.part;
        EXPECT_EQ(look.lineLimit, 1) << c.part;
    }
}

TEST(StatPartTest, HueWinsOverTone)
{
    Environment dark;
    dark.colorScheme = ColorScheme::Dark;
    // In the light scheme a hue is darkened with black at 0.3 before it is used for the value; the
    // dark case below expects the hue as it is.
    const Rgba greenLight = rgba(Color::hue(Hue::Green).mix(Color::black(), 0.3));
    const Rgba badInk = rgba(*Design::toneInk(QStringLiteral("bad"), std::nullopt, ColorScheme::Light));
    struct Case {
        const char* part;
        Environment env;
        Rgba color;
    };
    // Hue names are matched exactly: "Green" is no hue, so the tone "bad" applies, and "teal!"
    // with no tone beside it leaves the primary colour.
    const Case cases[] = {
        {R"({"stat": 1, "hue": "green", "tone": "bad"})", {}, greenLight},
        {R"({"stat": 1, "hue": "green"})", dark, Color::hue(Hue::Green).resolve(ColorScheme::Dark)},
        {R"({"stat": 1, "tone": "bad"})", {}, badInk},
        {R"({"stat": 1, "hue": "Green", "tone": "bad"})", {}, badInk},
        {R"({"stat": 1, "hue": "teal!"})", {}, rgba(Color::primary())},
    };
    for (const Case& c : cases) {
        Drawn drawn(c.part, makeStat, {}, {}, c.env);
        EXPECT_EQ(lookOf(drawn.inspector.root(), QStringLiteral("1")).color, c.color) << c.part;
    }

    Drawn label(R"({"stat": 1, "label": "x"})", makeStat);
    const auto look = lookOf(label.inspector.root(), QStringLiteral("x"));
    EXPECT_EQ(look.font.size, 11);
    EXPECT_EQ(look.color, rgba(Color::secondary()));
    EXPECT_EQ(look.lineLimit, 1);
}

} // namespace
} // namespace merrowby
