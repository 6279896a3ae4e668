/*
 * Picks the frame of a decoded picture to show at a given time and totals the memory its frames
 * take.
 */
#include "core/network/RemotePicture.h"

#include <cmath>
#include <numeric>

namespace merrowby::RemoteImages {

double Picture::duration() const
{
    return std::accumulate(delays.cbegin(), delays.cend(), 0.0);
}

bool Picture::isAnimated() const
{
    return frames.size() > 1 && !delays.isEmpty() && duration() > 0;
}

int Picture::frame(double seconds) const
{
    const double total = duration();
    if (frames.size() <= 1 || delays.isEmpty() || !(total > 0) || !std::isfinite(seconds))
        return 0;
    // With delays 0.5, 0.25 and 0.25, a time of -0.25 becomes 0.75 and lands on frame 2.
    double left = std::fmod(seconds, total);
    if (left < 0)
        left += total;
    for (int i = 0; i < delays.size(); ++i) {
        if (left < delays[i])
            return std::min(i, int(frames.size()) - 1);
        left -= delays[i];
    }
    // Rounding in the subtractions can carry `left` past the last delay; the last frame then
    // shows.
    return int(frames.size()) - 1;
}

qint64 byteCount(const QList<QImage>& frames)
{
    qint64 total = 0;
    for (const QImage& frame : frames)
        total += qint64(frame.bytesPerLine()) * frame.height();
    return total;
}

} // namespace merrowby::RemoteImages
