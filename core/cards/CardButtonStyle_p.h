#pragma once

// The one compact chrome of buttons in cards: a rounded, softly filled shape with a hairline
// border, a medium-weight label, a hover highlight, a press darkening, a focus ring in the tint
// and a dimmed disabled state.
//
//   button(label, press).buttonStyle(CardButtonStyle{CardButtonStyle::Kind::Primary, 10}.style())
//   CardChrome{10}.body(menuTrigger)      // the same look on a control that is not a button
//   ControlSizing{ControlSizing::fromPartSize(size)}.body(control)

#include "core/view/View.h"

#include <QString>

#include <optional>

namespace merrowby {

struct CardButtonStyle {
    enum class Kind { Standard, Primary, Destructive };

    Kind kind = Kind::Standard;
    double radius = 10; // corner radius in points

    // The style to hand to View::buttonStyle.
    view::ButtonStyle style() const;
    // One button drawn in this style for a configuration, in an environment.
    view::View button(const view::ButtonConfiguration& configuration, const view::Environment& environment) const;

    struct Metrics {
        double fontSize;
        double horizontalPadding;
        double minimumHeight;
    };
    // Label size, side padding and height by control size.
    static Metrics metrics(view::ControlSize size);

    static constexpr double verticalPadding = 4;
    static constexpr double focusRingWidth = 2;
    static constexpr double disabledOpacity = 0.45;
    static constexpr double hairlineWidth = 0.5;
    static constexpr double hairlineOpacity = 0.08;
};

// The card button look for content that is not a button: no pressed state, no focus ring,
// and the label colour left to the content.
struct CardChrome {
    double radius = 10;

    view::View body(const view::View& content) const;

    static constexpr double fontSize = 13;
    static constexpr double horizontalPadding = 12;
    static constexpr double minimumHeight = 28;
};

// Sets the control size of its content, or leaves it as it is without one.
struct ControlSizing {
    std::optional<view::ControlSize> size;

    view::View body(const view::View& content) const;

    // A part's "size": "l" large, "s" small, anything else none.
    static std::optional<view::ControlSize> fromPartSize(const std::optional<QString>& size);
};
} // namespace merrowby
