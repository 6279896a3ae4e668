#pragma once

// GIF pictures decoded at the size they are shown at (over giflib): frame by frame, each frame's
// rows averaged into the shown canvas as they are read, with each frame's own colours, its
// transparent colour, its place on the canvas and what becomes of it after it shows (left,
// cleared to the background, or the canvas put back as it was). Nothing of the whole size is
// held but one row of a frame (a whole interlaced frame only when it is shown at more than half
// its height, which is then at most the size of the frame made). Internal to core/pictures.

#include "core/pictures/FrameSampling_p.h"

#include <QIODevice>

#include <optional>

namespace merrowby::GIFFrames {

// The GIF on the device (read from its start): its canvas (the logical screen, or where the first
// frame reaches when the screen has no size) and its number of frames, read without decoding a
// pixel. None unless it is a GIF with a frame.
std::optional<FrameSampling::Layout> layout(QIODevice& device);

// The frames `kept` asks for, each the canvas at `shown` once the frame is drawn, read again
// from the device's start. Stops at the first frame that doesn't read whole (a file cut short, a
// broken one), keeping the frames made before it.
void read(QIODevice& device, const FrameSampling::Layout& layout, QSize shown, FrameSampling::Frames& kept);

} // namespace merrowby::GIFFrames
