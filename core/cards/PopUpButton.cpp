/*
 * Draws the value button and attaches its menu; one open flag, kept between draws, is flipped by
 * the click and bound to the menu, so both agree on whether the choices show.
 */
#include "core/cards/PopUpButton.h"

namespace merrowby {

using namespace view;

View PopUpButton::body() const
{
    // The builder holds its own copy, so it doesn't depend on this struct outliving the call.
    const PopUpButton self = *this;
    return build([self](BuildScope& scope) {
        const State<bool> open = scope.state<bool>(QStringLiteral("open"), false);
        return button(hstack(VAlign::Center, 4,
                             {text(self.current).lineLimit(1),
                              symbol(QStringLiteral("chevron.up.chevron.down")).foreground(Color::secondary())})
                          .padding(EdgesHorizontal, 8)
                          .padding(EdgesVertical, 3)
                          .background(roundedRectangle(6).fill(Color::primary().opacity(0.08))),
                      [open] { open.set(!open.get()); })
            .buttonStyle(ButtonStyle::plain())
            .disabled(!self.enabled)
            .accessibilityLabel(self.name)
            .accessibilityValue(self.current)
            .menu(open.binding(), self.items, Edge::Bottom);
    });
}

} // namespace merrowby
