#pragma once

// The one view that draws a whole card of an app: its layout, an optional footer under a
// hairline and an optional top bar with the toolbar and a Back button, all under one context.
// Every host that shows a card builds a CardView; the card reaches its host only through the
// context. When a text anywhere in the card reads the current time, the card redraws itself each
// minute, or each second when it shows seconds (never in a widget).

#include "core/cards/CardContext.h"
#include "core/expr/LiveNow.h"
#include "core/json/JSONValue.h"

#include <functional>
#include <optional>

namespace merrowby {

namespace view {
class View;
}

struct CardView {
    // Stores its arguments and works out the clock from the layout, footer and toolbar.
    CardView(JSONValue layout, std::optional<JSONValue> footer, std::optional<JSONValue> toolbar, CardContext context,
             std::function<void()> onBack);

    JSONValue layout;                // the card's root part
    std::optional<JSONValue> footer; // drawn under the layout after a hairline
    CardContext context;
    LiveNow tick;                     // the clock of this card
    std::optional<JSONValue> toolbar; // handed unchanged to the top bar
    std::function<void()> onBack;     // present: the top bar is always shown

    view::View body() const;

    // Whether the top bar is drawn: with a Back action, or with a toolbar that is shown or has a
    // message of one of its actions.
    bool showsTopBar() const;

    // The app's toast as the card lays it over its bottom edge; empty when the context shows no
    // toasts or has no key. A host that scrolls the card turns the card's own off and lays this
    // over the scroll view, so the toast sits at the bottom of what shows, not below the fold.
    static view::View toast(const CardContext& context);
};
} // namespace merrowby
