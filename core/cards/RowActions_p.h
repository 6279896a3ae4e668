#pragma once

// The actions a person reaches with a right click: the swipe entries and row-template menu of
// a list row, a part's own "context_menu", and the buttons inside every such menu. There is no
// swipe gesture on the desktop: a row's leading and trailing entries head its context menu.

#include "core/cards/ActionItem_p.h"
#include "core/cards/CardContext.h"
#include "core/json/JSONValue.h"

#include <QStringList>

#include <vector>

namespace merrowby {

namespace view {
class View;
struct MenuItem;
} // namespace view

namespace RowActions {

// The items of a JSON array of entries: each element read with its position in the array, the
// base arguments and the id offset; elements that give none are dropped. Not an array: none.
std::vector<ActionItem> read(const JSONValue* entries, const JSONObject& base, const CardContext& context,
                             qint64 idOffset);

// The menu's buttons: destructive role, the symbol of an icon, disabled when the action can't
// run here; choosing one calls the context's onAction with the item's action and arguments.
std::vector<view::MenuItem> buttons(const std::vector<ActionItem>& items, const CardContext& context);

} // namespace RowActions

// The actions of one list row.
struct SwipeActions {
    std::vector<ActionItem> leading;  // "swipe"."leading" of the list
    std::vector<ActionItem> trailing; // "swipe"."trailing" of the list
    std::vector<ActionItem> menu;     // "context_menu" of the row template
    CardContext context;              // the row's

    // Leading, trailing, then menu. The joined menu tells its buttons apart by their place in
    // it: each item's id is its position there, so elements skipped in an array (which keep
    // their positions while the next array's offset counts only kept items) never give two
    // buttons one id.
    std::vector<ActionItem> joined() const;
    // The row with a context menu over the joined items; unchanged when there are none or the
    // card is drawn in a widget.
    view::View body(const view::View& row) const;

    // The row's actions: swipe entries get the base arguments "item" and "index"; the
    // template's menu entries only their own "args" (their bindings still read the row's roots).
    static SwipeActions forRow(const JSONObject& list, const JSONValue& item, qint64 index,
                               const CardContext& rowContext);
    // The messages under a list: the error of each action its swipe entries and template menu
    // name, each name once, in ascending order of name.
    static QStringList errors(const JSONObject& list, const CardContext& context);
};
} // namespace merrowby
