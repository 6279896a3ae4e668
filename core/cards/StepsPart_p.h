#pragma once

// The part of kind "steps": a sequence of stages, each a state mark, a label and an optional
// note, the marks joined by connector lines; top to bottom, or left to right on request when
// the row fits the width. A click on a step can run an action with that step's item. A long
// sequence (`pagedFrom` steps or more, outside a widget) scrolls in a box of its own whose steps
// are read and built a page at a time, as a long list's rows are.
//
//   view::View v = StepsPart{part, context}.body();

#include "core/cards/CardContext.h"
#include "core/json/JSONValue.h"

#include <QString>

#include <optional>
#include <vector>

namespace merrowby {

namespace view {
class View;
}

struct StepsPart {
    JSONObject part; // as written
    CardContext context;

    // One step as read from its item.
    struct Step {
        QString label;
        QString state;               // one of FlowMath::stepStates()
        std::optional<QString> note; // never empty when present
        JSONValue item;              // the element of "steps", unchanged
        friend bool operator==(const Step&, const Step&) = default;
    };

    view::View body() const;

    // The steps the part shows, in order.
    std::vector<Step> steps() const;
    // The "steps" value: its items when it is an array, else none.
    JSONValue items() const;
    // Step i of those items, read from its item.
    Step step(const JSONArray& items, size_t i) const;

    static constexpr double markSide = 16;
    static constexpr double connectorThickness = 1.5;
    // From this many steps the part scrolls in a box of its own.
    static constexpr size_t pagedFrom = 50;
};

// The state mark of a step: a symbol in a 16-point square, coloured by the state.
struct StepMark {
    QString state;
    CardContext context;

    view::View body() const;
};

} // namespace merrowby
