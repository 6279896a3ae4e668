#pragma once

// The strip above a card's parts: a Back button when the host can go back, the card's toolbar
// of icon buttons at the trailing edge, and under them the messages of the toolbar's actions.

#include "core/cards/ActionItem_p.h"
#include "core/cards/CardContext.h"
#include "core/json/JSONValue.h"

#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace merrowby {

namespace view {
class View;
}

// The row of toolbar buttons on its own.
struct CardToolbarButtons {
    std::vector<ActionItem> items; // in document order
    CardContext context;

    // Reads the toolbar list: an entry that is not an object or has no text "on" is skipped;
    // anything but a list gives no buttons.
    static CardToolbarButtons toolbar(const std::optional<JSONValue>& toolbar, const CardContext& context);

    view::View body() const;
};

struct CardTopBar {
    std::optional<JSONValue> toolbar;
    CardContext context;
    std::function<void()> onBack; // empty: the host can't go back

    // The messages in the context's errors under the toolbar's action names, each name once, in
    // ascending order of the names; shown whether or not the toolbar is.
    static QStringList errorLines(const std::optional<JSONValue>& toolbar, const CardContext& context);

    view::View body() const;
};
} // namespace merrowby
