#pragma once

// A picture decoded for a card: its frames and how long each one shows. Remote pictures and
// the picture files an app carries both end as one of these.

#include <QImage>
#include <QList>

namespace merrowby::RemoteImages {

struct Picture {
    QList<QImage> frames; // at least one
    QList<double> delays; // seconds each frame shows; empty for a still picture

    explicit Picture(QImage image) : frames{std::move(image)} {}
    Picture(QList<QImage> frames, QList<double> delays) : frames(std::move(frames)), delays(std::move(delays)) {}

    const QImage& image() const { return frames.first(); }
    // More than one frame, with delays that add up to more than 0.
    bool isAnimated() const;
    // The sum of the delays; 0 for a still picture.
    double duration() const;
    // The frame to show at `seconds` (any clock): the cycle repeats, and a time before 0
    // counts back from the end of a cycle.
    int frame(double seconds) const;
};

// What the frames take in memory: bytes per row times height, summed.
qint64 byteCount(const QList<QImage>& frames);

} // namespace merrowby::RemoteImages
