/*
 * Tests which frame of a picture is shown at a given time, and when a picture counts as animated.
 */
#include "core/network/RemotePicture.h"

#include <gtest/gtest.h>

namespace merrowby {
namespace {

using RemoteImages::Picture;

// The pixels are left unset, since only the number of frames and their delays matter.
Picture frames(const QList<double>& delays, int count)
{
    QList<QImage> images;
    for (int i = 0; i < count; ++i)
        images.append(QImage(2, 2, QImage::Format_ARGB32));
    return Picture(images, delays);
}

TEST(RemotePictureTest, FrameAtATimeWalksTheDelaysCycleByCycle)
{
    const Picture three = frames({0.1, 0.2, 0.3}, 3);
    EXPECT_TRUE(three.isAnimated());
    EXPECT_DOUBLE_EQ(three.duration(), 0.6);
    // Times wrap around the 0.6 second cycle in both directions: 0.65 becomes 0.05, frame 0, and
    // -0.35 becomes 0.25, within frame 1.
    const struct {
        double at;
        int frame;
    } cases[] = {{0.05, 0}, {0.15, 1}, {0.45, 2}, {0.65, 0}, {-0.05, 2}, {-0.35, 1}, {600.15, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        EXPECT_EQ(three.frame(c.at), c.frame);
    }
}

TEST(RemotePictureTest, StillPicturesAndZeroDelaysStayOnTheFirstFrame)
{
    const Picture still(QImage(4, 3, QImage::Format_ARGB32));
    EXPECT_FALSE(still.isAnimated());
    EXPECT_EQ(still.duration(), 0);
    EXPECT_EQ(still.frame(12.5), 0);
    // ARGB32 takes four bytes a pixel, so 4 by 3 pixels make 48.
    EXPECT_EQ(RemoteImages::byteCount(still.frames), 4 * 4 * 3);

    const Picture zero = frames({0, 0}, 2);
    EXPECT_FALSE(zero.isAnimated());
    EXPECT_EQ(zero.frame(1), 0);
    // Frames without any delays don't animate either.
    EXPECT_FALSE(frames({}, 2).isAnimated());
}

} // namespace
} // namespace merrowby
