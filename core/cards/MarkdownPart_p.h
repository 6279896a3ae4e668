#pragma once

// The part of kind "markdown": a whole Markdown document (headings, lists, tasks, quotes,
// code, tables, rules) drawn across the card's width.
//
//   view::View v = MarkdownPart{part, context}.body();

#include "core/cards/CardContext.h"
#include "core/json/JSONValue.h"

namespace merrowby {

namespace view {
class View;
}

struct MarkdownPart {
    JSONObject part; // as written
    CardContext context;

    view::View body() const;

    static constexpr double emptySize = 11;
};
} // namespace merrowby
