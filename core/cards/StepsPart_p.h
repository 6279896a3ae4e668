#pragma once

// The part of kind "steps": a sequence of stages, each a state mark, a label and an optional
// note, the marks joined by connector lines; top to bottom, or left to right on request when
// the row fits the width. A click on a step can run an action with that step's item.
//
//   view::View v = StepsPart{part, context}.body();

#include "core/cards/CardContext.h"
#include "core/json/JSONValue.h"

#include <QString>
#include <QStringList>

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
        QString state;               // one of states()
        std::optional<QString> note; // never empty when present
        JSONValue item;              // the element of "steps", unchanged
        friend bool operator==(const Step&, const Step&) = default;
    };

    view::View body() const;

    // The steps the part shows, in order.
    std::vector<Step> steps() const;

    // "done", "active", "failed", "skipped", "pending".
    static const QStringList& states();
    // The state of a value: its plain text trimmed and lower-cased when that is a state, else
    // "pending".
    static QString state(const JSONValue& value);
    // The label of an item: for an object the plain text of the first of "label", "name",
    // "title" present and not null (else empty); for any other value its plain text.
    static QString label(const JSONValue& item);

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
