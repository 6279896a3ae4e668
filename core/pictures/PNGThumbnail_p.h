#pragma once

// PNG pictures decoded straight to the size they are shown at: the rows are read one at a time
// and averaged into the smaller picture as they come, so a large PNG never takes its full size
// in memory. (Qt's reader downscales only non-interlaced colour PNGs as it reads; a grey,
// palette or interlaced one it decodes whole and then scales.) Internal to core/pictures.

#include <QIODevice>
#include <QImage>
#include <QSize>

#include <optional>

namespace merrowby::PNGThumbnail {

// The PNG read from the device's current position at `size` (each side at most the PNG's own),
// every pixel the average of those it covers, premultiplied; none unless the device holds a
// whole PNG. An interlaced PNG shown at half its height or less is read from its last pass
// (every second row, whole), each of whose rows stands for itself and the one above; one shown
// larger is read whole, which is then at most four times the picture made.
std::optional<QImage> read(QIODevice& device, QSize size);

} // namespace merrowby::PNGThumbnail
