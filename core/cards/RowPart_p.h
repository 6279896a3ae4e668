#pragma once

// The part of kind "row": its children side by side, with the messages of the buttons it holds
// (errors of their actions, and why an action can't run here) in lines under it. In a list
// whose rows all start with a number, the first child is drawn as a leading number as wide as
// the widest of them.
//
//   view::View v = RowPart{part, context}.body();

#include "core/cards/CardContext.h"
#include "core/json/JSONValue.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace merrowby {

namespace view {
class View;
}

struct RowPart {
    JSONObject part; // as written
    CardContext context;

    view::View body() const;

    // The children in their order, without those meant for another platform.
    std::vector<JSONValue> keptChildren() const;
    // Space between children: the "gap" word with the card's density.
    double spacing() const;
    // The context handed to one child: button messages left to the row, no leading number of
    // its own, not a list row, and a row action for a non-primary button of a list row.
    CardContext childContext(const JSONValue& child) const;

    // An overlapping row: the shown children each covering the one before by a share of the
    // first one's avatar side, the first "limit" of them, and a "+N" bubble for the rest.
    view::View overlapContent(const std::vector<JSONValue>& children) const;

    // The children kinds a numbered row can align on their first text baseline.
    static const QStringList& baselineKinds(); // the part rows with a text baseline

    static constexpr double messageSpacing = 4;
    static constexpr double messageSize = 11;
    static constexpr double overlapShare = 0.3;      // of the side, covered by the next child
    static constexpr double bubbleLabelShare = 0.36; // of the side, the "+N" label's size
    static constexpr double ringWidth = 1.5;
};

// The number that starts a row of a numbered list: the widest number of the list laid under it
// unseen, so that every row's number takes the same width.
struct LeadingNumber {
    JSONValue part;      // the row's first child
    CardContext context; // that child's context
    QString widest;

    view::View body() const;
};
} // namespace merrowby
