/*
 * Checks how card buttons, the card chrome and part sizes look, by rendering them without a window
 * and reading colours, strokes and sizes from the element tree. Drawn builds one button for a
 * given kind, state, colour scheme and control size, and its helpers pick out the fill, label and
 * opacity. The chrome is rendered on its own, since its hover comes from pointer events and not
 * from a configuration passed in.
 */
#include "core/cards/CardButtonStyle_p.h"
#include "tests/core/cards/PartDrawing.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using namespace view;
using PartDrawing::modifiers;
using PartDrawing::rgba;
using Kind = CardButtonStyle::Kind;

struct Drawn {
    // Starts empty because the environment must be set before the button goes in, and that is only
    // known in the constructor body.
    Inspector inspector{empty()};
    Environment env;

    Drawn(Kind kind, ButtonConfiguration config, ColorScheme scheme = ColorScheme::Light,
          ControlSize size = ControlSize::Regular)
    {
        env.colorScheme = scheme;
        env.controlSize = size;
        // A fixed tint gives the primary fill a known colour to be compared with.
        env.tint = Color::hue(Hue::Blue);
        config.label = text(QStringLiteral("Save"));
        // The inspector gets the same environment as the style, and before the update, so that
        // what is resolved from the tree agrees with what the style was given.
        inspector.setEnvironment(env);
        inspector.update(CardButtonStyle{kind, 10}.button(config, env));
    }

    // Shapes in drawing order: the fill behind, then the border and the ring over the label.
    std::vector<const Shape*> shapes() const
    {
        std::vector<const Shape*> out;
        for (const Element* e : findAll(inspector.root(), [](const Element& e) { return e.as<Shape>() != nullptr; }))
            out.push_back(e->as<Shape>());
        return out;
    }
    // Takes the first shape, which has to be the filled one. A style that drew its border first
    // would break this helper.
    Rgba fill(ColorScheme scheme = ColorScheme::Light) const
    {
        return shapes().front()->fill->resolve(scheme, env.tint);
    }
    // Needs an opacity modifier in the tree even when the button is fully opaque, as the first one
    // is read with no check.
    double opacity() const { return modifiers<mod::Opacity>(inspector.root()).front()->value; }
    // Resolves the colour in the environment that reaches the text, so it sees a colour set
    // further out on the button as well as one on the label.
    Rgba label() const
    {
        const Element* t = PartDrawing::findText(inspector.root(), QStringLiteral("Save"));
        return t->env->foreground.resolve(*t->env);
    }
};

// The order is pressed, hovered, focused, enabled. The defaults give an unfocused, enabled button,
// so a disabled one needs all four arguments.
ButtonConfiguration state(bool pressed, bool hovered, bool focused = false, bool enabled = true)
{
    ButtonConfiguration c;
    c.pressed = pressed;
    c.hovered = hovered;
    c.focused = focused;
    c.enabled = enabled;
    return c;
}

TEST(CardButtonStyleTest, FillsByKindAndState)
{
    const Color blue = Color::hue(Hue::Blue);
    struct Case {
        Kind kind;
        bool pressed, hovered;
        Rgba fill;
    };
    // Pressed wins over hovered: with both set, a standard button has 14% and not 10%. Destructive
    // shares the standard fill and differs in its label, while primary gets lighter under the
    // pointer and darker when pressed.
    const Case cases[] = {
        {Kind::Standard, false, false, rgba(Color::primary().opacity(0.06))},
        {Kind::Standard, false, true, rgba(Color::primary().opacity(0.10))},
        {Kind::Standard, true, true, rgba(Color::primary().opacity(0.14))},
        {Kind::Destructive, false, false, rgba(Color::primary().opacity(0.06))},
        {Kind::Primary, false, false, rgba(blue)},
        {Kind::Primary, false, true, rgba(blue.brightness(0.04))},
        {Kind::Primary, true, false, rgba(blue.brightness(-0.08))},
    };
    for (const Case& c : cases) {
        const Drawn drawn(c.kind, state(c.pressed, c.hovered));
        // On failure the kind and the two flags are printed as digits run together, as in "001"
        // for kind 0, not pressed, hovered.
        EXPECT_EQ(drawn.fill(), c.fill) << int(c.kind) << c.pressed << c.hovered;
        EXPECT_EQ(drawn.opacity(), 1);
    }
}

TEST(CardButtonStyleTest, LabelColourAndBorder)
{
    const Drawn standard(Kind::Standard, state(false, false));
    EXPECT_EQ(standard.label(), rgba(Color::primary()));
    const Drawn destructive(Kind::Destructive, state(false, false));
    EXPECT_EQ(destructive.label(), rgba(Color::hue(Hue::Red)));
    const Drawn primary(Kind::Primary, state(false, false));
    EXPECT_EQ(primary.label(), rgba(Color::white()));

    // A hairline inside the edge, black at 8% in light and white at 8% in dark; none on primary.
    const Drawn light(Kind::Standard, state(false, false), ColorScheme::Light);
    // The fill and the border. The size is asserted because the border is then read by index.
    ASSERT_EQ(light.shapes().size(), 2u);
    const StrokeStyle border = *light.shapes()[1]->stroke;
    EXPECT_TRUE(border.inside);
    EXPECT_EQ(border.width, 0.5);
    EXPECT_EQ(border.color.resolve(ColorScheme::Light), rgba(Color::black().opacity(0.08)));
    const Drawn dark(Kind::Destructive, state(false, false), ColorScheme::Dark);
    EXPECT_EQ(dark.shapes()[1]->stroke->color.resolve(ColorScheme::Dark),
              Color::white().opacity(0.08).resolve(ColorScheme::Dark));
    // One shape means the fill alone, in light and dark alike.
    for (ColorScheme scheme : {ColorScheme::Light, ColorScheme::Dark})
        EXPECT_EQ(Drawn(Kind::Primary, state(false, false), scheme).shapes().size(), 1u);
}

TEST(CardButtonStyleTest, FocusRingDisabledAndSizes)
{
    const Drawn focused(Kind::Standard, state(false, false, true));
    const std::vector<const Shape*> shapes = focused.shapes();
    ASSERT_EQ(shapes.size(), 3u);
    // A negative inset puts the ring 2 outside the button's edge, where it doesn't cover the
    // border. Focus adds this shape and leaves the fill as it was.
    EXPECT_EQ(shapes[2]->geometry.inset, -2);
    EXPECT_EQ(shapes[2]->stroke->width, 2);
    EXPECT_EQ(shapes[2]->stroke->color, Color::tint());
    EXPECT_FALSE(shapes[2]->fill);
    EXPECT_EQ(focused.fill(), rgba(Color::primary().opacity(0.06)));

    EXPECT_EQ(Drawn(Kind::Standard, state(false, false, false, false)).opacity(), 0.45);

    struct Case {
        ControlSize size;
        double font, padding, height;
    };
    // Five control sizes share three looks: mini goes with small, and extra large with large.
    // Regular differs from large only in its height.
    const Case cases[] = {{ControlSize::Mini, 12, 10, 24},
                          {ControlSize::Small, 12, 10, 24},
                          {ControlSize::Regular, 13, 12, 28},
                          {ControlSize::Large, 13, 12, 32},
                          {ControlSize::ExtraLarge, 13, 12, 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "control size " << int(c.size));
        const Drawn drawn(Kind::Standard, state(false, false), ColorScheme::Light, c.size);
        const Element* t = PartDrawing::findText(drawn.inspector.root(), QStringLiteral("Save"));
        EXPECT_EQ(t->env->font.size, c.font);
        EXPECT_EQ(t->env->font.weight, Weight::medium);
        const auto paddings = modifiers<mod::Padding>(drawn.inspector.root());
        EXPECT_EQ(paddings.size(), 2u);
        // Skips to the next size where an assert would end the test, and keeps the indexing below
        // within the list.
        if (paddings.size() != 2u)
            continue;
        // There are two paddings: a fixed 4 on one axis, and one on the other that depends on the
        // size.
        EXPECT_EQ(paddings[0]->insets, (EdgeInsets{4, 0, 4, 0}));
        EXPECT_EQ(paddings[1]->insets, (EdgeInsets{0, c.padding, 0, c.padding}));
        EXPECT_EQ(modifiers<Frame>(drawn.inspector.root()).front()->minHeight, c.height);
    }
}

// The style sets 12 or 13, so a size of 15 can only have come from the label. The style's font is
// a default, not an override.
TEST(CardButtonStyleTest, ALabelFontOfItsOwnWins)
{
    Environment env;
    ButtonConfiguration config;
    config.label = text(QStringLiteral("Save")).font(Font::system(15, Weight::medium));
    Inspector inspector(CardButtonStyle{Kind::Standard, 10}.button(config, env));
    EXPECT_EQ(PartDrawing::findText(inspector.root(), QStringLiteral("Save"))->env->font.size, 15);
}

TEST(CardChromeTest, HoverFillFollowsThePointerWhileEnabled)
{
    // Returns the first fill it finds, skipping shapes that are only stroked. With no fill at all
    // it gives an empty colour.
    auto fillOf = [](const Inspector& ins) {
        for (const Element* e : findAll(ins.root(), [](const Element& e) { return e.as<Shape>() != nullptr; }))
            if (e->as<Shape>()->fill)
                return e->as<Shape>()->fill->resolve(ColorScheme::Light);
        return Rgba{};
    };
    Inspector chrome(
        CardChrome{10}.body(text(QStringLiteral("Pick")).id(QStringLiteral("pick"))).id(QStringLiteral("chrome")));
    EXPECT_EQ(fillOf(chrome), rgba(Color::primary().opacity(0.06)));
    // The same height and side padding as a regular button, so the two line up in a row.
    EXPECT_EQ(modifiers<Frame>(chrome.root()).front()->minHeight, 28);
    EXPECT_EQ(modifiers<mod::Padding>(chrome.root()).back()->insets, (EdgeInsets{0, 12, 0, 12}));
    // Asserted, because if the hover weren't taken the colours below would say nothing about it.
    ASSERT_TRUE(chrome.hover(QStringLiteral("chrome"), true));
    EXPECT_EQ(fillOf(chrome), rgba(Color::primary().opacity(0.10)));
    chrome.hover(QStringLiteral("chrome"), false);
    EXPECT_EQ(fillOf(chrome), rgba(Color::primary().opacity(0.06)));

    // When disabled, the pointer changes nothing: the fill stays at 6% and the whole fades to
    // 0.45, as a disabled button does.
    Inspector disabled(CardChrome{10}.body(text(QStringLiteral("Pick"))).disabled().id(QStringLiteral("chrome")));
    disabled.hover(QStringLiteral("chrome"), true);
    EXPECT_EQ(fillOf(disabled), rgba(Color::primary().opacity(0.06)));
    EXPECT_EQ(modifiers<mod::Opacity>(disabled.root()).front()->value, 0.45);
}

TEST(ControlSizingTest, PartSizes)
{
    EXPECT_EQ(ControlSizing::fromPartSize(QStringLiteral("l")), ControlSize::Large);
    EXPECT_EQ(ControlSizing::fromPartSize(QStringLiteral("s")), ControlSize::Small);
    // "m" and a missing size both give no value, which leaves the control size to the surroundings
    // instead of forcing the regular one.
    EXPECT_EQ(ControlSizing::fromPartSize(QStringLiteral("m")), std::nullopt);
    EXPECT_EQ(ControlSizing::fromPartSize(std::nullopt), std::nullopt);
    const View content = text(QStringLiteral("x"));
    // Compares the shared pointers: with no size set the content itself comes back, not a wrapper
    // around it.
    EXPECT_EQ(ControlSizing{std::nullopt}.body(content).shared(), content.shared());
}

} // namespace
} // namespace merrowby
