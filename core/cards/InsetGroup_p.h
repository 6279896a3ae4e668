#pragma once

// The part of kind "column" with "style" "inset": its children as the rows of one rounded,
// lightly filled group with hairlines between them, the look of a settings screen. A plain list
// straight inside (a "list" child without a "style") puts each of its rows into the group.
//
//   view::View v = InsetGroup{part, context}.body();

#include "core/cards/CardContext.h"
#include "core/json/JSONValue.h"
#include "core/view/View.h"

#include <vector>

namespace merrowby {

struct InsetGroup {
    JSONObject part; // as written
    CardContext context;

    view::View body() const;

    // The positions of the children that take a row: a child that is not an object always does;
    // one whose "platforms" array leaves this platform out never does; one with a "when" only
    // while it holds (a text that does not parse hides it).
    static std::vector<qsizetype> visibleIndices(const JSONArray& children, const CardContext& context);

    static constexpr double cornerRadius = 10;
    static constexpr double lightFill = 0.72; // white, in the light scheme
    static constexpr double darkFill = 0.05;
    static constexpr double lightStroke = 0.08; // the primary colour, inside the edge
    static constexpr double darkStroke = 0.10;
};

// One row of an inset group: padded, with a hairline along its top when divided.
struct GroupRow {
    bool divided = false;

    view::View body(const view::View& content) const;

    static constexpr double sidePadding = 12;
    static constexpr double verticalPadding = 8;
};

// The hairline between two rows of a group: half a point of the primary colour at 8%, from 12
// points in from the leading edge to the trailing edge.
view::View groupHairline();
} // namespace merrowby
