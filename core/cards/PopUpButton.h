#pragma once

// A pop-up button, the one look of every picker of a value: the chosen value's text with an
// up-and-down chevron on a light rounded background. A click opens the choices as a drop-down
// menu under it, the chosen one ticked; choosing runs the entry.

#include "core/view/View.h"

#include <QString>

#include <vector>

namespace merrowby {

struct PopUpButton {
    QString current;                   // the text on the button
    std::vector<view::MenuItem> items; // the choices, in order
    QString name;                      // read out before the value
    bool enabled = true;

    view::View body() const;
};

} // namespace merrowby
