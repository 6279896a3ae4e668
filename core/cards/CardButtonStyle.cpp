/*
 * Draws the look of card buttons and gives other content the same neutral chrome. A button style
 * wraps a copy of the settings and draws from the press, hover and focus state it is handed, while
 * the chrome has no such configuration and tracks hovering in view state itself. Both share the
 * hairline border, the vertical padding and the dimming when disabled. The control size that
 * ControlSizing sets on its content is what the button's metrics are chosen by.
 */
#include "core/cards/CardButtonStyle_p.h"
#include "core/cards/Design.h"

namespace merrowby {

namespace {

using namespace view;

// The fill opacity of the neutral kinds.
double neutralFill(bool pressed, bool hovered)
{
    // Pressed is tested first, because a button pressed with the pointer is usually hovered too
    // and should get the stronger 0.14.
    return pressed ? 0.14 : hovered ? 0.10 : 0.06;
}

Color hairline(ColorScheme scheme)
{
    // The line takes the colour opposite to the scheme, so it stands out on dark and light cards
    // alike.
    const Color base = scheme == ColorScheme::Dark ? Color::white() : Color::black();
    return base.opacity(CardButtonStyle::hairlineOpacity);
}

View hairlineBorder(double radius, ColorScheme scheme)
{
    // The shape has no fill, so it can be laid over a label without covering it.
    return shape(Shape{Design::rounded(radius), std::nullopt,
                       StrokeStyle{hairline(scheme), CardButtonStyle::hairlineWidth, true}});
}

} // namespace

CardButtonStyle::Metrics CardButtonStyle::metrics(ControlSize size)
{
    switch (size) {
    case ControlSize::Mini:
    case ControlSize::Small:
        return {12, 10, 24};
    case ControlSize::Regular:
        return {13, 12, 28};
    case ControlSize::Large:
    case ControlSize::ExtraLarge:
        return {13, 12, 32};
    }
    // Reached only by a value outside the listed sizes, which then gets the regular measures.
    return {13, 12, 28};
}

ButtonStyle CardButtonStyle::style() const
{
    // The closure can outlive this object, so it works on a copy.
    CardButtonStyle self = *this;
    return ButtonStyle::custom([self](const ButtonConfiguration& configuration, const Environment& environment) {
        return self.button(configuration, environment);
    });
}

View CardButtonStyle::button(const ButtonConfiguration& configuration, const Environment& environment) const
{
    const Metrics m = metrics(environment.controlSize);
    const bool pressed = configuration.pressed;
    const bool hovered = configuration.hovered;

    // These are the neutral colours, and the kinds below change what differs: a destructive button
    // gets a red label but keeps the neutral fill, a primary one replaces both.
    Color label = Color::primary();
    Color fill = Color::primary().opacity(neutralFill(pressed, hovered));
    if (kind == Kind::Destructive) {
        label = Color::hue(Hue::Red);
    } else if (kind == Kind::Primary) {
        label = Color::white();
        fill = Color::tint().brightness(pressed ? -0.08 : hovered ? 0.04 : 0);
    }

    // Padding is applied before the frame, so it counts towards the minimum height, and a taller
    // label can still grow the button. The background comes after the frame and therefore fills
    // the full height.
    Frame frame;
    frame.minHeight = m.minimumHeight;
    View drawn = configuration.label.font(Design::fixed(m.fontSize, Weight::medium))
                     .padding(EdgesHorizontal, m.horizontalPadding)
                     .padding(EdgesVertical, verticalPadding)
                     .frame(frame)
                     .foreground(label)
                     .background(shape(Shape{Design::rounded(radius), fill, std::nullopt}));
    // A primary button is set off by its tinted fill and gets no hairline.
    if (kind != Kind::Primary)
        drawn = drawn.overlay(hairlineBorder(radius, environment.colorScheme));
    if (configuration.focused) {
        // The shape grown outward by the ring's width, stroked inside that edge: the ring lies
        // just outside the button and leaves the fill alone.
        ShapeGeometry grown = Design::rounded(radius);
        grown.inset = -focusRingWidth;
        drawn = drawn.overlay(shape(Shape{grown, std::nullopt, StrokeStyle{Color::tint(), focusRingWidth, true}}));
    }
    // Applied last, so label, fill, border and focus ring fade together.
    return drawn.opacity(configuration.enabled ? 1 : disabledOpacity);
}

View CardChrome::body(const View& content) const
{
    // Copied because the closure captures the radius and not this object.
    const double r = radius;
    return build([content, r](BuildScope& scope) {
        const Environment& env = scope.environment();
        const bool enabled = env.enabled;
        State<bool> hovering = scope.state<bool>(QStringLiteral("hovering"), false);
        // A disabled control never shows the hover fill, even when the pointer stays on it.
        const bool hovered = enabled && hovering.get();
        Frame frame;
        frame.minHeight = minimumHeight;
        return content.font(Design::fixed(fontSize, Weight::medium))
            .padding(EdgesHorizontal, horizontalPadding)
            .padding(EdgesVertical, CardButtonStyle::verticalPadding)
            .frame(frame)
            .background(shape(Shape{Design::rounded(r), Color::primary().opacity(hovered ? 0.10 : 0.06), std::nullopt}))
            .overlay(hairlineBorder(r, env.colorScheme))
            .opacity(enabled ? 1 : CardButtonStyle::disabledOpacity)
            .onHover([hovering, enabled](bool inside) {
                // The state is set only when it really changes, so repeated reports of the same
                // hover do nothing.
                if (hovering.get() != (inside && enabled))
                    hovering.set(inside && enabled);
            })
            .onDisappear([hovering] {
                // Content that disappears under the pointer may get no report of its leaving;
                // clearing the state keeps it from coming back with the hover fill.
                if (hovering.get())
                    hovering.set(false);
            });
    });
}

View ControlSizing::body(const View& content) const
{
    // Without a size the content is returned untouched and keeps the control size of its
    // surroundings.
    return size ? content.controlSize(*size) : content;
}

// Only "l" and "s" select a size. A missing size equals neither, so it ends like any other text:
// with no size, which body() passes over.
std::optional<ControlSize> ControlSizing::fromPartSize(const std::optional<QString>& size)
{
    if (size == QStringLiteral("l"))
        return ControlSize::Large;
    if (size == QStringLiteral("s"))
        return ControlSize::Small;
    return std::nullopt;
}
} // namespace merrowby
