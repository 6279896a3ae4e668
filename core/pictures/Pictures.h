#pragma once

// Picture bytes decoded into frames for display: the size test every downloaded picture must
// pass, frames no larger than the pixel size asked for, animations sampled to at most 120
// frames within a budget of pixels, and one memory cache of decoded pictures for the process.
// Qt's image readers do the decoding. Safe on any thread.

#include "core/network/RemotePicture.h"

#include <QByteArray>
#include <QSize>

#include <optional>

namespace merrowby::Pictures {

inline constexpr qint64 largestPicture = 50000000; // pixels of the first frame
inline constexpr int mostFrames = 120;             // frames decoded of an animation
inline constexpr qint64 animationBudget = 4000000; // pixels over all decoded frames
inline constexpr int smallestSampledSide = 16;     // long side of a frame of a sampled animation
inline constexpr double shortestDelay = 0.011;     // seconds; a shorter or missing delay...
inline constexpr double defaultDelay = 0.1;        // ...becomes this
inline constexpr int cachedPictures = 200;         // entries of the memory cache
inline constexpr qint64 cacheBytes = 134217728;    // what the cached frames may take

// The pixel size of the first picture in the bytes: none unless they read as a picture whose
// width and height are above 0 and whose area is at most `largestPicture`.
std::optional<QSize> pixelSize(const QByteArray& bytes);

// Which frames of an animation are decoded (0, step, 2 step...) and the longest side each gets.
struct Plan {
    int step = 1;
    int side = 1;
    friend bool operator==(const Plan&, const Plan&) = default;
};
// For `count` frames of `width` by `height` pixels asked for at most `limit` pixels a side.
Plan plan(int count, int width, int height, int limit);

// The picture in the bytes with every frame's long side at most `maxPixels`; none when they
// don't decode or the picture is too large. The same bytes and limit give the cached picture.
std::optional<RemoteImages::Picture> decode(const QByteArray& bytes, int maxPixels);

} // namespace merrowby::Pictures
