#pragma once

// What every reader of animated pictures shares: the shape of a file read without decoding a
// pixel, the size its frames are shown at, and the frames it keeps as it reads (every step-th,
// each shown as long as itself and the frames passed over after it). Internal to core/pictures.

#include "core/network/RemotePicture.h"

#include <QImage>
#include <QList>
#include <QSize>

#include <optional>

namespace merrowby::FrameSampling {

// A picture as its header and the layout of its frames tell it, before any pixel is decoded.
struct Layout {
    QSize canvas;  // what the frames are drawn on
    int count = 0; // frames in the file
};

// The size a picture of `whole` pixels is shown at: its long side at most `side` and its area at
// most `area`, never larger than itself and never below one pixel a side.
QSize shownSize(QSize whole, int side, double area);

// How long a frame shows, from the seconds its file gives: a missing (negative) or shorter
// delay than `shortestDelay` shows for `defaultDelay`.
double delay(double seconds);

// The frames kept of `count` as they are read in order: every `step`-th of an animation (at most
// `mostFrames`), only the first of a still request.
class Frames {
public:
    Frames(int count, int step, bool animated);

    // How many frames are kept when every one reads.
    int keeping() const { return m_last / m_step + 1; }
    // Whether frame `index` is one of those kept.
    bool keeps(int index) const { return index <= m_last && index % m_step == 0; }
    // Whether frame `index` is drawn: a frame passed over before the last kept one is still drawn
    // on the canvas the next kept one is drawn on. After it only the delays count.
    bool draws(int index) const { return index <= m_last; }
    // Whether reading may stop after frame `index`: a still request needs nothing after the first.
    bool done(int index) const { return !m_animated && index >= 0; }

    void keep(QImage frame, double seconds);
    // A frame passed over: its time goes to the kept frame before it.
    void pass(double seconds);

    // None without frames; delays only for two frames or more.
    std::optional<RemoteImages::Picture> picture();

private:
    int m_step = 1;
    int m_last = 0; // the index of the last frame kept
    bool m_animated = false;
    QList<QImage> m_frames;
    QList<double> m_delays;
};

} // namespace merrowby::FrameSampling
