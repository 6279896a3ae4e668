#pragma once

// One action offered by a toolbar, a row or a context menu, read from its entry in the
// document ({"on": ..., "args": ..., "label": ..., "icon": ..., "hue": ..., "style": ...}).

#include "core/json/JSONValue.h"

#include <QString>

#include <optional>

namespace merrowby {

struct CardContext;

struct ActionItem {
    qint64 id = 0;               // the id offset plus the entry's position in its array
    QString label;               // "—" when missing or unreadable
    std::optional<QString> icon; // a symbol name
    std::optional<QString> hue;  // as written
    QString action;              // the action to run
    JSONObject args;             // base arguments overlaid with the entry's resolved "args"
    bool destructive = false;    // "style" is "destructive"

    // None when the entry is not an object or its "on" is not a text. Texts in "args", "label"
    // and "icon" are resolved in the context's scope; "hue" and "style" are taken as written.
    // `position` counts every element of the entry's array, also those that give no item.
    static std::optional<ActionItem> from(int position, const JSONValue& entry, const JSONObject& base,
                                          const CardContext& context, qint64 idOffset = 0);

    friend bool operator==(const ActionItem&, const ActionItem&) = default;
};
} // namespace merrowby
