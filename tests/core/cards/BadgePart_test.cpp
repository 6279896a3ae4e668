#include "core/cards/BadgePart_p.h"

#include "core/cards/CardEnvironment_p.h"
#include "core/cards/Design.h"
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
    for (const Element* e : findAll(root, [](const Element& e) { return e.as<Shape>() != nullptr; }))
        if (const Shape* s = e->as<Shape>(); s->fill && s->geometry.kind == ShapeKind::RoundedRectangle)
            return s->fill->resolve(*e->env);
    ADD_FAILURE() << "no capsule";
    return {};
}

TEST(BadgePartTest, TextMarkAndSpinner)
{
    struct Case {
        const char* part;
        bool noColour;
        QStringList texts;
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

TEST(BadgePartTest, RoundStyleIgnoresEverythingElse)
{
    Drawn round(R"({"badge": "x", "style": "round", "busy": true, "tone": "bad"})", makeBadge);
    EXPECT_EQ(round.inspector.notBuilt(), QStringList{"badge.round"});
    EXPECT_TRUE(round.texts().isEmpty());
    // Compared as written: a binding that gives "round" is not the round badge.
    Drawn bound(R"({"badge": "x", "style": "$look"})", makeBadge, {{QStringLiteral("look"), "round"}});
    EXPECT_EQ(bound.texts(), QStringList{"x"});
}

} // namespace
} // namespace merrowby
