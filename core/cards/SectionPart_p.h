#pragma once

// The part of kind "section": child parts under a title, with an optional part at the title's
// end. A collapsible section's title is a button with a chevron that folds the children; the
// person's last fold is kept while the view lives and, for a card with a view-state key, in the
// remembered view state under "section.<key>.<title>".
//
//   view::View v = SectionPart{part, context}.body();

#include "core/cards/CardContext.h"
#include "core/json/JSONValue.h"

#include <optional>

namespace merrowby {

namespace view {
class View;
}

struct SectionPart {
    JSONObject part; // as written: "section", "collapsible", "collapsed", "children", "trailing"
    CardContext context;

    view::View body() const;

    QString title() const;
    bool collapsible() const; // only the JSON value true
    // The remembered state's key; none without a view-state key.
    std::optional<QString> memoryKey() const;
    // Whether the children show: the person's choice in this view, else the remembered one,
    // else the opposite of "collapsed"'s truth. A section that doesn't fold is always open.
    bool isOpen(std::optional<bool> choice) const;

    static constexpr double titleSpacing = 6;
    static constexpr double chevronSpacing = 4;
};

} // namespace merrowby
