#pragma once

// A picture turned into the JPEG an app's photo is saved as. Apart from Pictures.h so that a
// caller needs no image types of its own.

#include <QByteArray>

#include <optional>

namespace merrowby::Pictures {

inline constexpr int jpegQuality = 85; // of a photo saved for an app

// The first picture in the bytes as JPEG data, its orientation applied and scaled down so its
// long side is at most `maxPixels`; none when the bytes don't read as a picture of at most
// `largestPicture` pixels.
std::optional<QByteArray> jpeg(const QByteArray& bytes, int maxPixels);

} // namespace merrowby::Pictures
