/*
 * Wraps a calendar event's drawn content in its click behaviour. click() reads the choice from the
 * part, and body() then builds a button that runs the action, content that ignores clicks, or a
 * button that opens a QuickEventView.
 */
#include "core/cards/CalendarAgenda_p.h"
#include "core/cards/CalendarEventButton_p.h"
#include "core/cards/PartValues_p.h"

namespace merrowby {

using namespace view;

EventButton::Click EventButton::click(const JSONObject& part)
{
    // Only the JSON value false turns the popover off: "false" or 0 keep it.
    const JSONValue* quick = part.find(QStringLiteral("quick"));
    // A "quick" that isn't a boolean gives an empty optional, which differs from false and so
    // keeps the popover.
    if (!quick || quick->boolValue() != false)
        return Click::Popover;
    return PartValues::literal(part, QStringLiteral("on_select")) ? Click::Select : Click::Nothing;
}

View EventButton::body() const
{
    switch (click(part)) {
    case Click::Select: {
        // The dereference relies on click(), which gives Select only when this same text is
        // present.
        const QString action = *PartValues::literal(part, QStringLiteral("on_select"));
        return button(content,
                      [context = context, action, item = event.item] {
                          if (context.onAction)
                              context.onAction(action, JSONObject{{QStringLiteral("item"), item}});
                      })
            .buttonStyle(ButtonStyle::plain())
            .accessibilityLabel(label);
    }
    case Click::Nothing:
        return content.allowsHitTesting(false).accessibilityLabel(label);
    case Click::Popover:
        break;
    }
    // The closure runs after body() returns, so it keeps its own copy. Both the button and the
    // quick view's close callback set the one `showing` state.
    return build([self = *this](BuildScope& scope) {
        const State<bool> showing = scope.state(QStringLiteral("showing"), false);
        const QuickEventView quick{self.event, self.part, self.context, self.calendar,
                                   [showing] { showing.set(false); }};
        return button(self.content, [showing] { showing.set(true); })
            .buttonStyle(ButtonStyle::plain())
            .accessibilityLabel(self.label)
            .popover(showing.binding(), quick.body(), Edge::Top);
    });
}
} // namespace merrowby
