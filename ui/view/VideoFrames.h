#pragma once

// Camera frames as pictures, read from the frame's own mapped planes: Qt 6.4's GStreamer frames
// corrupt the heap when QVideoFrame::toImage converts them, so they are converted here.

#include <QImage>

class QVideoFrame;

namespace merrowby::VideoFrames {

// The frame as an RGB picture: planar and semi-planar 4:2:0 YUV (I420, YV12, NV12, NV21), packed
// 4:2:2 (YUYV, UYVY) with BT.601's studio range, and the 32-bit RGB orders. A null picture for
// any other format, or a frame that doesn't map.
QImage image(const QVideoFrame& frame);

} // namespace merrowby::VideoFrames
