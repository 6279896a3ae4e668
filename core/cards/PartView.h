#pragma once

// Draws one part of a card: the rules every part gets whatever its kind (platform, widget,
// "when", "grow", "context_menu"), then the view of its kind. Containers draw each child
// through a new PartView, so every part of a card passes through here.
//
//   view::View v = PartView{part, context}.body();

#include "core/cards/CardContext.h"
#include "core/json/JSONValue.h"

#include <QString>
#include <QStringList>

namespace merrowby {

namespace view {
class View;
}

struct PartView {
    JSONValue part;      // as written in the document, not evaluated
    CardContext context; // handed unchanged to the kind's view

    // Nothing at all for a part that is not an object, has no known kind, is meant for another
    // platform, is hidden in widgets, or whose "when" is falsy or does not parse. Built when the
    // tree is drawn, noting what its bindings read: a redraw in which those values, the part and
    // the rest of its context are unchanged keeps it as it was drawn.
    view::View body() const&;
    // The same, taking the part and its context over instead of copying them.
    view::View body() &&;
    // The part's view built now, from the context as it stands.
    view::View drawn() const;

    // The view of one kind for the part object: the kind's own part view, a kind drawn here
    // (link, divider, spacer, the widget placeholders), or a not-built marker naming the kind.
    view::View kindView(const QString& kind, const JSONObject& object) const;

    // Whether a part is drawn on this platform: a "platforms" array must hold "macos" (the name
    // documents give this program); no array, or another value, shows it.
    static bool shows(const JSONValue& part);
};
} // namespace merrowby
