#pragma once

// Fingerprints of what the renderer draws from, as single numbers: equal fingerprints draw
// alike, so what was drawn from one can be left as it is.

#include "core/view/View.h"

#include <cstddef>

namespace merrowby {

namespace view {

// The values an environment gives the renderer to draw with. Custom values aren't in it: the
// renderer reads them only through a custom button style, which is called anew on every redraw,
// and through drawings, which are drawn anew every time.
std::size_t fingerprintOf(const Environment& env);

// A view as it draws in `env`, whose fingerprint is `envPrint`: its nodes' values and those of
// the environments they draw in. 0 for a view holding a closure (an action, a handler, a
// builder, a timeline) or a picture: what was drawn from it can't be kept without reading the
// new view.
std::size_t fingerprintOf(const View& v, const Environment& env, std::size_t envPrint);

} // namespace view
} // namespace merrowby
