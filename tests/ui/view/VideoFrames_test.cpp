// Camera frames read as pictures from their own planes: a frame of each format laid out by hand
// (red on the left, blue on the right) must come out red and blue, not swapped, shifted or torn.

#include "ui/view/VideoFrames.h"

#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace merrowby {

namespace {

// BT.601 studio-range YUV of pure red and pure blue.
struct Yuv {
    uchar y, u, v;
};
// Chroma is neutral at 128. Red has its high value in v and blue in u, so a reader that swaps the
// two gets clearly wrong colours.
constexpr Yuv red{81, 90, 240};
constexpr Yuv blue{41, 240, 110};

// Both sizes are even, as formats with halved chroma need, and the border at column 4 is even too,
// so no chroma sample covers both a red and a blue pixel.
constexpr int width = 8;
constexpr int height = 4;

// Fills a mapped frame: the left half red, the right half blue.
using Fill = std::function<void(QVideoFrame&)>;

const Yuv& at(int column)
{
    return column < width / 2 ? red : blue;
}

// The plane numbers say where u and v lie: 1 and 2 for I420, 2 and 1 for YV12. Plane 0 is luma in
// both.
void planar(QVideoFrame& frame, int bluePlane, int redPlane)
{
    // Rows are stepped by bytesPerLine, not by width, since a frame may pad its rows.
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            frame.bits(0)[row * frame.bytesPerLine(0) + column] = at(column).y;
    // One chroma sample serves a block of two by two pixels, so these planes are 4 by 2. Sample 1
    // takes its colour from column 2, still red, and sample 2 from column 4, the first blue one.
    for (int row = 0; row < height / 2; ++row)
        for (int column = 0; column < width / 2; ++column) {
            frame.bits(bluePlane)[row * frame.bytesPerLine(bluePlane) + column] = at(column * 2).u;
            frame.bits(redPlane)[row * frame.bytesPerLine(redPlane) + column] = at(column * 2).v;
        }
}

// `blueFirst` is used as a flag: true puts u before v in each pair (NV12), false v before u
// (NV21).
void semiPlanar(QVideoFrame& frame, int blueFirst)
{
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            frame.bits(0)[row * frame.bytesPerLine(0) + column] = at(column).y;
    for (int row = 0; row < height / 2; ++row)
        for (int column = 0; column < width / 2; ++column) {
            // A pair is two bytes for two pixels across, so chroma column 2 starts at byte 4 of
            // its row.
            uchar* pair = frame.bits(1) + row * frame.bytesPerLine(1) + column * 2;
            pair[blueFirst ? 0 : 1] = at(column * 2).u;
            pair[blueFirst ? 1 : 0] = at(column * 2).v;
        }
}

// The numbers are byte offsets in a group of four bytes that holds two pixels: two lumas and the u
// and v they share. YUYV is 0, 1, 2, 3; UYVY has y0 at 1, u at 0, y1 at 3 and v at 2.
void packed422(QVideoFrame& frame, int y0, int u, int y1, int v)
{
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; column += 2) {
            uchar* pair = frame.bits(0) + row * frame.bytesPerLine(0) + column * 2;
            pair[y0] = at(column).y;
            // The second pixel can take the first one's luma, as the pairs 2-3 and 4-5 lie on
            // either side of the border.
            pair[y1] = at(column).y;
            pair[u] = at(column).u;
            pair[v] = at(column).v;
        }
}

// Four bytes a pixel, in the given memory order of red, green, blue and the spare byte.
void packed32(QVideoFrame& frame, int r, int g, int b, int spare)
{
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) {
            uchar* pixel = frame.bits(0) + row * frame.bytesPerLine(0) + column * 4;
            const bool left = column < width / 2;
            pixel[r] = left ? 255 : 0;
            pixel[g] = 0;
            pixel[b] = left ? 0 : 255;
            pixel[spare] = 255;
        }
}

} // namespace

TEST(VideoFrames, EachFormatReadsAsItsColours)
{
    const struct {
        const char* name;
        QVideoFrameFormat::PixelFormat format;
        Fill fill;
    } cases[] = {
        {"I420", QVideoFrameFormat::Format_YUV420P, [](QVideoFrame& frame) { planar(frame, 1, 2); }},
        {"YV12", QVideoFrameFormat::Format_YV12, [](QVideoFrame& frame) { planar(frame, 2, 1); }},
        {"NV12", QVideoFrameFormat::Format_NV12, [](QVideoFrame& frame) { semiPlanar(frame, true); }},
        {"NV21", QVideoFrameFormat::Format_NV21, [](QVideoFrame& frame) { semiPlanar(frame, false); }},
        {"YUYV", QVideoFrameFormat::Format_YUYV, [](QVideoFrame& frame) { packed422(frame, 0, 1, 2, 3); }},
        {"UYVY", QVideoFrameFormat::Format_UYVY, [](QVideoFrame& frame) { packed422(frame, 1, 0, 3, 2); }},
        {"BGRX", QVideoFrameFormat::Format_BGRX8888, [](QVideoFrame& frame) { packed32(frame, 2, 1, 0, 3); }},
        {"RGBX", QVideoFrameFormat::Format_RGBX8888, [](QVideoFrame& frame) { packed32(frame, 0, 1, 2, 3); }},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        QVideoFrame frame(QVideoFrameFormat(QSize(width, height), each.format));
        // The planes can be written only while the frame is mapped, so the test stops here if
        // mapping fails.
        ASSERT_TRUE(frame.map(QVideoFrame::WriteOnly));
        each.fill(frame);
        // Unmapping ends the write and keeps the bytes in the frame, so it comes before the
        // picture is read.
        frame.unmap();
        const QImage image = VideoFrames::image(frame);
        // Checked first, as the loops below read pixels by the expected size.
        ASSERT_EQ(image.size(), QSize(width, height));
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column) {
                const QColor got = image.pixelColor(column, row);
                const QColor wanted = column < width / 2 ? QColor(255, 0, 0) : QColor(0, 0, 255);
                // The YUV values are rounded to whole bytes, so red comes back as about 254, 0, 0.
                // The tolerance of 4 allows for that, yet not for colours blended across the
                // border.
                EXPECT_NEAR(got.red(), wanted.red(), 4) << column << "," << row;
                EXPECT_NEAR(got.green(), wanted.green(), 4) << column << "," << row;
                EXPECT_NEAR(got.blue(), wanted.blue(), 4) << column << "," << row;
            }
    }
}

TEST(VideoFrames, AFormatItDoesntReadGivesNoPicture)
{
    // The frame is valid but never filled: the null picture must come from its format. The
    // default-made frame below has no format at all.
    QVideoFrame frame(QVideoFrameFormat(QSize(width, height), QVideoFrameFormat::Format_P010));
    EXPECT_TRUE(VideoFrames::image(frame).isNull());
    EXPECT_TRUE(VideoFrames::image(QVideoFrame()).isNull());
}

} // namespace merrowby
