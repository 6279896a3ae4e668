#pragma once

// Two small shared views of the card renderer: the activity indicator, and the switch that
// lets a person select and copy the text of a view.

#include "core/view/View.h"

namespace merrowby {

// A spinner of side `size` in the foreground colour around it; it stands still when the
// environment asks to reduce motion, and is hidden from accessibility.
view::View spinnerView(double size);

// With `on` the text under `content` can be selected and copied; without, `content` unchanged.
view::View selectableText(const view::View& content, bool on);

} // namespace merrowby
