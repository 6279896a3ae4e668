#pragma once

// The part of kind "checklist": a column of check boxes, one per item of a list, whose ticked
// items' values live in one list state key ("bind"). Label, value, note and default_checked
// are read per item with `item` and `index` in scope. Nothing is kept between draws: every draw
// reads the bound key afresh, and a tick writes the whole new list through onWrite.
//
//   view::View v = ChecklistPart{part, context}.body();

#include "core/cards/CardContext.h"
#include "core/json/JSONValue.h"
#include "core/syntax/Expression.h"
#include "core/view/View.h"

#include <optional>
#include <vector>

namespace merrowby {

struct ChecklistPart {
    JSONObject part; // as written
    CardContext context;

    struct Item {
        QString label;
        QString note; // empty or "—": no badge
        JSONValue value;
        bool byDefault = false;
        CardContext context; // with the item in scope
    };

    view::View body() const;

    // ---- readings, taken on every draw ----
    JSONArray items() const;
    std::vector<Item> readItems() const;
    // "bind" when it is one whole binding: without one the checklist only shows.
    std::optional<Binding> binding() const;
    // The bound key's value, its pipes not applied; null without a binding.
    JSONValue boundValue() const;
    // The bound list when it is one, else the defaults.
    JSONArray ticked(const std::vector<Item>& items) const;
    static JSONArray defaults(const std::vector<Item>& items);

    // The list with every copy of `value` dropped and, when `on`, the value put at its end.
    static JSONArray toggled(const JSONArray& ticked, const JSONValue& value, bool on);

    static constexpr double spacing = 6;
    static constexpr double boxSize = 14;
    static constexpr int labelLines = 2;
};
} // namespace merrowby
