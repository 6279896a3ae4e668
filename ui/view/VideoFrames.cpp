#include "ui/view/VideoFrames.h"

#include <QVideoFrame>

#include <algorithm>

namespace merrowby::VideoFrames {

namespace {

// BT.601 studio range, in fixed point (a scale of 256).
QRgb rgb(int luma, int blue, int red)
{
    const int y = 298 * (luma - 16);
    const int u = blue - 128;
    const int v = red - 128;
    const auto clamp = [](int value) { return std::clamp((value + 128) >> 8, 0, 255); };
    return qRgb(clamp(y + 409 * v), clamp(y - 100 * u - 208 * v), clamp(y + 516 * u));
}

// Where a pixel's chroma lies: a plane of its own for each (planar) or both interleaved.
struct Chroma {
    const uchar* blue;
    const uchar* red;
    int stride;
    int step; // bytes between neighbouring samples of one plane
};

QImage fromYuv420(const QVideoFrame& frame, const Chroma& chroma)
{
    const int width = frame.width();
    const int height = frame.height();
    QImage out(width, height, QImage::Format_RGB32);
    const uchar* luma = frame.bits(0);
    const int lumaStride = frame.bytesPerLine(0);
    for (int row = 0; row < height; ++row) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(row));
        const uchar* lumaLine = luma + row * lumaStride;
        const int chromaOffset = (row / 2) * chroma.stride;
        for (int column = 0; column < width; ++column) {
            const int at = chromaOffset + (column / 2) * chroma.step;
            line[column] = rgb(lumaLine[column], chroma.blue[at], chroma.red[at]);
        }
    }
    return out;
}

// Packed 4:2:2: two pixels in four bytes, at the given offsets of Y0, U, Y1, V.
QImage fromYuv422(const QVideoFrame& frame, int y0, int u, int y1, int v)
{
    const int width = frame.width();
    const int height = frame.height();
    QImage out(width, height, QImage::Format_RGB32);
    for (int row = 0; row < height; ++row) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(row));
        const uchar* packed = frame.bits(0) + row * frame.bytesPerLine(0);
        for (int column = 0; column < width; ++column) {
            const uchar* pair = packed + (column / 2) * 4;
            line[column] = rgb(pair[column % 2 ? y1 : y0], pair[u], pair[v]);
        }
    }
    return out;
}

QImage packed(const QVideoFrame& frame, QImage::Format format)
{
    // Copied: the frame's memory is given back when it unmaps.
    return QImage(frame.bits(0), frame.width(), frame.height(), frame.bytesPerLine(0), format)
        .convertToFormat(QImage::Format_RGB32);
}

QImage convert(const QVideoFrame& frame)
{
    switch (frame.pixelFormat()) {
    case QVideoFrameFormat::Format_YUV420P:
        return fromYuv420(frame, {frame.bits(1), frame.bits(2), frame.bytesPerLine(1), 1});
    case QVideoFrameFormat::Format_YV12:
        return fromYuv420(frame, {frame.bits(2), frame.bits(1), frame.bytesPerLine(1), 1});
    case QVideoFrameFormat::Format_NV12:
        return fromYuv420(frame, {frame.bits(1), frame.bits(1) + 1, frame.bytesPerLine(1), 2});
    case QVideoFrameFormat::Format_NV21:
        return fromYuv420(frame, {frame.bits(1) + 1, frame.bits(1), frame.bytesPerLine(1), 2});
    case QVideoFrameFormat::Format_YUYV:
        return fromYuv422(frame, 0, 1, 2, 3);
    case QVideoFrameFormat::Format_UYVY:
        return fromYuv422(frame, 1, 0, 3, 2);
    // QImage's 32-bit formats are words: B, G, R, A in memory on this little-endian machine.
    case QVideoFrameFormat::Format_BGRA8888:
    case QVideoFrameFormat::Format_BGRA8888_Premultiplied:
    case QVideoFrameFormat::Format_BGRX8888:
        return packed(frame, QImage::Format_RGB32);
    case QVideoFrameFormat::Format_RGBA8888:
    case QVideoFrameFormat::Format_RGBX8888:
        return packed(frame, QImage::Format_RGBX8888);
    default:
        return {};
    }
}

} // namespace

QImage image(const QVideoFrame& given)
{
    QVideoFrame frame = given;
    if (!frame.isValid() || !frame.map(QVideoFrame::ReadOnly))
        return {};
    QImage out = convert(frame);
    frame.unmap();
    return out;
}

} // namespace merrowby::VideoFrames
