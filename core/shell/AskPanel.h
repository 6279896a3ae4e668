#pragma once

// An app's ask step as a question panel: the question (an AskRequest) made into the panel's
// request, and what the person did in the panel read back as the step's answer. The panel is the
// agent's question panel (ShowUIView) with a card of the program's own making; every text of the
// question reaches it through the card's state, so nothing the app wrote is read as a binding.

#include "core/json/JSONValue.h"
#include "core/services/WindowService.h"

#include <QString>

#include <optional>

namespace merrowby {

namespace AskPanel {

// What the field of a typed answer says while it is empty, for a number.
QString numberPlaceholder();
// The line that replaces the message after a typed number that doesn't read.
QString notANumber();
// The panel's width, padding included, so that the answer's field or list of choices is 260
// wide: a question's panel is as narrow as the box it asks in.
double panelWidth();

// The panel for the question: the title; the message, or the not-a-number
// line when `retry`; then a text field, or a pop-up list of the choices in order; then "Cancel"
// and "OK" (OK answers on Return).
JSONValue request(const AskRequest& question, bool retry);
// The values the panel's field starts with: `typed` (what was typed before a retry) or the
// question's initial text; for choices the initial choice when it is listed, else the first.
JSONObject startValues(const AskRequest& question, const std::optional<QString>& typed);

// What the panel's answer means for the step.
struct Reading {
    enum class Kind {
        Answered, // `answer` is the step's result
        Gave,     // Cancel, the close button, Escape or the time limit: no answer
        Again,    // a typed number that doesn't read: ask again, keeping `typed`
    };
    Kind kind = Kind::Gave;
    std::optional<JSONValue> answer;
    QString typed;
};
// Reads the panel's {"status", "button"?, "values"} for the question.
Reading read(const AskRequest& question, const JSONValue& panelAnswer);

} // namespace AskPanel
} // namespace merrowby
