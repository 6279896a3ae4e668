#pragma once

// Pictures of cards and steps: the short references that name them ("assets/", "received/",
// "drawings/", "files/", plain and file:// paths) turned into files, and picture files or bytes
// decoded into frames for display: the size test every picture must pass, frames no larger
// than the pixel size asked for, animations sampled to at most 120 frames within a budget of
// pixels, and one memory cache of decoded pictures for the process. PNG, GIF and WebP pictures are
// decoded straight into the size they are shown at (libpng, giflib, libwebp), the others by Qt's
// image readers with the size set before the read and an allocation limit, so a header that
// lies can't make them take more memory than the largest picture. Safe on any thread.

#include "core/network/RemotePicture.h"
#include "core/pictures/PictureFiles.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace merrowby::Pictures {

inline constexpr qint64 largestPicture = 50000000; // pixels of the picture (a GIF's canvas)
inline constexpr int mostFrames = 120;             // frames decoded of an animation
inline constexpr qint64 animationBudget = 4000000; // pixels over all decoded frames
inline constexpr int smallestSampledSide = 16;     // long side of a frame of a sampled animation
inline constexpr double shortestDelay = 0.011;     // seconds; a shorter or missing delay...
inline constexpr double defaultDelay = 0.1;        // ...becomes this
inline constexpr int cachedPictures = 200;         // entries of the memory cache
inline constexpr qint64 cacheBytes = 134217728;    // what the cached frames may take
inline constexpr qint64 largestFile = 20971520;    // bytes of a local picture file

// The places with `canRead` answered now, on the calling thread, for the one path the reference
// leads to: work on another thread then reads nothing of the app's (its document, its settings).
Places settled(const QString& reference, const Places& places);
// The picture of a local reference with every frame's long side at most `maxPixels`: only the
// first frame unless `animated`. None when the reference doesn't resolve, names no regular
// file, a file over `largestFile`, or one that doesn't decode. Cached by path, limit and
// modification time, so a file changed in place decodes again.
std::optional<RemoteImages::Picture> local(const QString& reference, const Places& places, int maxPixels,
                                           bool animated);
// The modification time (seconds since 1970) of the file a reference names; none when it
// doesn't resolve or has no readable time.
std::optional<double> version(const QString& reference, const Places& places);
// When a view may play an animated picture: on screen, and neither reduced motion nor the
// power saver on.
bool animates(bool visible, bool reduceMotion, bool lowPower);

// The pixel size of the picture in the bytes, for a GIF its whole canvas: none unless they read
// as a picture whose width and height are above 0 and whose area is at most `largestPicture`.
std::optional<QSize> pixelSize(const QByteArray& bytes);
// Whether the bytes are a picture `pixelSize` accepts whose first frame also reads whole (a
// body cut short has a sound header but doesn't read); read small, where the format can.
bool opens(const QByteArray& bytes);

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
