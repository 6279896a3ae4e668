#pragma once

// The picture loader of image composition, which the drawing save uses for a drawing's
// background too. Apart from ImageCompose.h because it gives Qt GUI's image type.

#include <QImage>
#include <QString>

#include <optional>

namespace merrowby {

namespace ImageCompose {

// The picture in the file, orientation applied, its long side at most the limit (its own
// without one); none when the file isn't a picture, or one of more than
// Pictures::largestPicture pixels (refused from its header, before decoding).
std::optional<QImage> load(const QString& file, std::optional<int> maxPixels);

} // namespace ImageCompose
} // namespace merrowby
