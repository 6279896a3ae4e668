#pragma once

// The part of kind "steps": a sequence of stages, each a state mark, a label and an optional
// note, the marks joined by connector lines; top to bottom, or left to right on request when
// the row fits the width. A click on a step can run an action with that step's item.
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

    static constexpr double markSide = 16;
    static constexpr double connectorThickness = 1.5;
};

// The state mark of a step: a symbol in a 16-point square, coloured by the state.
struct StepMark {
    QString state;
    CardContext context;

    view::View body() const;
};

} // namespace merrowby
