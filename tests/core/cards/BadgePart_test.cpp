/*
 * Draws badges from JSON in both their forms, the capsule and the round one, and checks text,
 * colours and spinner in the element tree. Drawn takes makeBadge, scope values, an optional change
 * to the card context and an environment, through which colour scheme, marks without colour and
 * tile text reach the badge. The capsule and the round badge use different shapes, so each has its
 * own helper to find its fill. The last lines call RoundBadge directly for the choice of the
 * fill's name.
 */
#include "core/cards/BadgePart_p.h"
#include "core/cards/CardEnvironment_p.h"
#include "core/cards/Design.h"
#include "core/cards/RoundBadge_p.h"
#include "tests/core/cards/PartDrawing.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using PartDrawing::Drawn;
using PartDrawing::lookOf;
using PartDrawing::rgba;
using namespace view;

View makeBadge(const JSONObject& part, const CardContext& context)
{
    return BadgePart{part, context}.body();
}

JSONObject roots()
{
    return {{QStringLiteral("state"), "Open"},
            {QStringLiteral("on"), true},
            {QStringLiteral("off"), false},
            {QStringLiteral("tone"), "warn"}};
}

// The flag for marks without colour is inserted only when wanted, so the other cases also cover an
// environment that lacks the key.
Environment scheme(ColorScheme s, bool noColour = false)
{
    Environment env;
    env.colorScheme = s;
    if (noColour)
        env.custom.insert(CardEnvironment::differentiateWithoutColor, true);
    return env;
}

// The fill of the capsule behind the badge.
Rgba fillOf(const Element& root)
{
    // Takes the first filled rounded rectangle and resolves it in that element's environment, so
    // the colour scheme given to Drawn counts.
    for (const Element* e : findAll(root, [](const Element& e) { return e.as<Shape>() != nullptr; }))
        if (const Shape* s = e->as<Shape>(); s->fill && s->geometry.kind == ShapeKind::RoundedRectangle)
            return s->fill->resolve(*e->env);
    // Without a capsule the test is marked as failed but goes on with a default colour, so the
    // comparison in the caller may fail as well.
    ADD_FAILURE() << "no capsule";
    return {};
}

// A missing or null badge shows a dash. When colour may not carry the meaning, a mark in front of
// the text stands for the tone: a hollow circle when there is no tone, and none at all for "info".
TEST(BadgePartTest, TextMarkAndSpinner)
{
    struct Case {
        const char* part;
        bool noColour;
        QStringList texts;
        // Busy follows truthiness, not the word: the text "false" and the number 1 both start the
        // spinner, while a binding to false or a broken template such as "{$on" does not.
        bool spinner;
    };
    const Case cases[] = {
        {R"({"badge": "$state"})", false, {"Open"}, false},
        {R"({"badge": 3})", false, {"3"}, false},
        {R"({"badge": null})", false, {"—"}, false},
        {R"({"tone": "good"})", false, {"—"}, false},
        {R"({"badge": "x"})", true, {"○ x"}, false},
        {R"({"badge": "x", "tone": "good"})", true, {"● x"}, false},
        {R"({"badge": "x", "tone": "$tone"})", true, {"▲ x"}, false},
        {R"({"badge": "x", "tone": "bad"})", true, {"■ x"}, false},
        {R"({"badge": "x", "tone": "accent"})", true, {"◆ x"}, false},
        // The mark follows the tone even when a hue colours the badge.
        {R"({"badge": "x", "tone": "good", "hue": "purple"})", true, {"● x"}, false},
        {R"({"badge": "x", "tone": "info"})", true, {"x"}, false},
        {R"({"badge": "x", "busy": "$on"})", false, {"x"}, true},
        {R"({"badge": "x", "busy": "$off"})", false, {"x"}, false},
        {R"({"badge": "x", "busy": "false"})", false, {"x"}, true},
        {R"({"badge": "x", "busy": false})", false, {"x"}, false},
        {R"({"badge": "x", "busy": "{$on"})", false, {"x"}, false},
        {R"({"badge": "x", "busy": 1})", false, {"x"}, true},
    };
    for (const Case& c : cases) {
        // The empty fourth argument leaves the card context unchanged.
        Drawn drawn(c.part, makeBadge, roots(), {}, scheme(ColorScheme::Light, c.noColour));
        EXPECT_EQ(drawn.texts(), c.texts) << c.part;
        const auto spinners = view::findAll(drawn.inspector.root(),
                                            [](const view::Element& e) { return e.as<view::Spinner>() != nullptr; });
        EXPECT_EQ(!spinners.empty(), c.spinner) << c.part;
        EXPECT_TRUE(drawn.inspector.notBuilt().isEmpty()) << c.part;
    }
}

TEST(BadgePartTest, ColoursByHueToneAndScheme)
{
    const Color red = Color::hue(Hue::Red);
    const Color purple = Color::hue(Hue::Purple);
    struct Case {
        const char* part;
        ColorScheme scheme;
        // Resolved for the scheme of the row; the dark rows must pass Dark to rgba() as well, or
        // both sides would be resolved differently.
        Rgba fill;
        Rgba ink;
    };
    const Case cases[] = {
        {R"({"badge": "x", "tone": "bad"})", ColorScheme::Light, rgba(red.opacity(0.13)),
         rgba(*Design::toneInk(QStringLiteral("bad"), std::nullopt, ColorScheme::Light))},
        {R"({"badge": "x", "tone": "bad"})", ColorScheme::Dark, rgba(red.opacity(0.15), ColorScheme::Dark),
         rgba(red, ColorScheme::Dark)},
        {R"({"badge": "x", "hue": "purple", "tone": "good"})", ColorScheme::Light, rgba(purple.opacity(0.13)),
         rgba(purple.mix(Color::black(), 0.3))},
        {R"({"badge": "x", "hue": "purple"})", ColorScheme::Dark, rgba(purple.opacity(0.15), ColorScheme::Dark),
         rgba(purple, ColorScheme::Dark)},
        {R"({"badge": "x"})", ColorScheme::Light, rgba(Color::secondary().opacity(0.13)), rgba(Color::secondary())},
        {R"({"badge": "x", "tone": "unknown"})", ColorScheme::Light, rgba(Color::secondary().opacity(0.13)),
         rgba(Color::secondary())},
        {R"({"badge": "x", "tone": 5})", ColorScheme::Light, rgba(Color::secondary().opacity(0.13)),
         rgba(Color::secondary())},
    };
    for (const Case& c : cases) {
        Drawn drawn(c.part, makeBadge, roots(), {}, scheme(c.scheme));
        EXPECT_EQ(fillOf(drawn.inspector.root()), c.fill) << c.part;
        const auto look = lookOf(drawn.inspector.root(), QStringLiteral("x"));
        EXPECT_EQ(look.color, c.ink) << c.part;
        EXPECT_EQ(look.font.size, 12) << c.part;
        EXPECT_EQ(look.weight, Weight::medium) << c.part;
        EXPECT_EQ(look.lineLimit, 1) << c.part;
    }
}

// The circle behind a round badge and the ring over it.
struct Round {
    std::optional<Color> fill;
    std::optional<Color> ring;
};
// Walks every shape and lets the last fill and the last stroke win. It also expects each shape to
// be a circle, so a capsule drawn by mistake fails here.
Round roundOf(const Element& root)
{
    Round r;
    for (const Element* e : findAll(root, [](const Element& e) { return e.as<Shape>() != nullptr; })) {
        const Shape* s = e->as<Shape>();
        EXPECT_EQ(s->geometry.kind, ShapeKind::Circle);
        if (s->fill)
            r.fill = s->fill;
        if (s->stroke)
            r.ring = s->stroke->color;
    }
    return r;
}

TEST(BadgePartTest, RoundBadge)
{
    // Set as the card's accent further down. It is the fill of a round badge that names neither
    // tone nor hue.
    const Color own = Color::rgb8(10, 20, 30);
    struct Case {
        const char* part;
        // When set, it goes into the environment and replaces the accent: tone "accent" with tile
        // text "teal" fills with teal.
        std::optional<QString> tileText;
        QString label;
        // Shorter labels get larger text. At the default side of 32 one character has size 16,
        // half the side, while three characters have 32 * 0.36 = 11.52.
        double fontSize;
        Color fill;
        // White on most fills, but black on white and yellow, where white text could not be read.
        Color ink;
        // Clear except on a white fill, which gets a faint edge so that it stands out from a light
        // ground.
        Color ring;
    };
    const Color faint = Color::primary().opacity(0.12);
    // The text is trimmed and cut to three characters, so "  hello " becomes "hel". A hue bound to
    // the number 3 is ignored and the tone "good" decides.
    const Case cases[] = {
        {R"({"badge": "  hello ", "style": "round"})", {}, "hel", 32 * 0.36, own, Color::white(), Color::clear()},
        {R"({"badge": 7, "style": "round", "size": "l"})", {}, "7", 22, own, Color::white(), Color::clear()},
        {R"({"style": "round", "size": "xs"})", {}, "—", 12, own, Color::white(), Color::clear()},
        {R"({"badge": "x", "style": "round", "tone": "accent"})", QStringLiteral("teal"), "x", 16,
         Color::hue(Hue::Teal), Color::white(), Color::clear()},
        {R"({"badge": "x", "style": "round", "tone": "good", "hue": "$n"})",
         {},
         "x",
         16,
         Color::hue(Hue::Green),
         Color::white(),
         Color::clear()},
        {R"({"badge": "x", "style": "round", "hue": "white", "size": "xl"})",
         {},
         "x",
         28,
         Color::white(),
         Color::black(),
         faint},
        {R"({"badge": "x", "style": "round", "hue": "$word"})",
         {},
         "x",
         16,
         Color::hue(Hue::Yellow),
         Color::black(),
         Color::clear()},
        {R"({"badge": "x", "style": "round", "hue": "blue", "busy": true})",
         {},
         "x",
         16,
         Color::hue(Hue::Blue),
         Color::white(),
         Color::clear()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        Environment env;
        if (c.tileText)
            env.custom.insert(CardEnvironment::tileText, *c.tileText);
        Drawn drawn(
            c.part, makeBadge, {{QStringLiteral("n"), 3}, {QStringLiteral("word"), "yellow"}},
            [&](CardContext& context) { context.accent = own; }, env);
        EXPECT_EQ(drawn.texts(), QStringList{c.label});
        EXPECT_TRUE(drawn.inspector.notBuilt().isEmpty());
        const auto look = lookOf(drawn.inspector.root(), c.label);
        EXPECT_DOUBLE_EQ(look.font.size, c.fontSize);
        EXPECT_EQ(look.lineLimit, 1);
        EXPECT_EQ(look.minimumScale, 0.5);
        EXPECT_EQ(look.color, rgba(c.ink));
        const Round round = roundOf(drawn.inspector.root());
        EXPECT_EQ(round.fill, c.fill);
        // The ring must exist even where it is transparent, since an empty optional does not equal
        // Color::clear().
        EXPECT_EQ(round.ring, c.ring);
    }
    // Compared as written: a binding that gives "round" is not the round badge.
    Drawn bound(R"({"badge": "x", "style": "$look"})", makeBadge, {{QStringLiteral("look"), "round"}});
    EXPECT_EQ(bound.texts(), QStringList{"x"});

    // The arguments are hue, tone and tile text. A hue wins over a tone, except "accent", which
    // gives way to it, so accent with bad is red. A neutral tone stays gray although the tile text
    // says white.
    EXPECT_EQ(RoundBadge::fillName(QStringLiteral("black"), QStringLiteral("bad"), {}), "black");
    EXPECT_EQ(RoundBadge::fillName(QStringLiteral("accent"), QStringLiteral("bad"), {}), "red");
    EXPECT_EQ(RoundBadge::fillName({}, QStringLiteral("neutral"), QStringLiteral("white")), "gray");
    EXPECT_EQ(RoundBadge::fillName({}, {}, QStringLiteral("accent")), "accent");
    EXPECT_EQ(RoundBadge::side(QStringLiteral("m")), 32);
}

} // namespace
} // namespace merrowby
