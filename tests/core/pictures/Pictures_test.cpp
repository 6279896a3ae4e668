#include "core/pictures/Pictures.h"

#include "tests/core/pictures/TestPictures.h"

#include <gtest/gtest.h>

namespace merrowby {
namespace {

TEST(PicturesTest, PlanSamplesLongAnimationsAndKeepsThemWithinTheirPixelBudget)
{
    const struct {
        const char* name;
        int count, width, height, limit;
        Pictures::Plan plan;
    } cases[] = {
        {"still, smaller than asked", 1, 300, 200, 1000, {1, 300}},
        {"still, larger than asked", 1, 3000, 2000, 1000, {1, 1000}},
        {"120 frames: every one", 120, 10, 10, 100, {1, 10}},
        {"121 frames: every second", 121, 10, 10, 100, {2, 10}},
        {"300 frames: every third", 300, 10, 10, 100, {3, 10}},
        {"ten frames of 2000 by 2000", 10, 2000, 2000, 2000, {1, 632}},
        {"120 frames of 5000 by 5000", 120, 5000, 5000, 5000, {1, 182}},
        {"100000 frames: at most 120", 100000, 64, 64, 64, {834, 64}},
        {"a limit of 0 still gives a pixel", 1, 10, 10, 0, {1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Pictures::plan(c.count, c.width, c.height, c.limit), c.plan);
    }
}

TEST(PicturesTest, PixelSizeAcceptsAtMostFiftyMillionPixels)
{
    using TestPictures::bmpHeader;
    EXPECT_EQ(Pictures::pixelSize(bmpHeader(10000, 5000)), QSize(10000, 5000));
    EXPECT_EQ(Pictures::pixelSize(bmpHeader(10000, 5001)), std::nullopt);
    EXPECT_EQ(Pictures::pixelSize(TestPictures::png(3, 2)), QSize(3, 2));
    EXPECT_EQ(Pictures::pixelSize("<html>not a picture</html>"), std::nullopt);
    EXPECT_EQ(Pictures::pixelSize({}), std::nullopt);
}

TEST(PicturesTest, AnimationsKeepTheirLengthWhenFramesAreSampled)
{
    QList<int> delays;
    for (int i = 0; i < 300; ++i)
        delays.append(2 + i % 3); // 0.02, 0.03, 0.04 s
    const std::optional<RemoteImages::Picture> picture = Pictures::decode(TestPictures::gif(4, 4, delays), 100);
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->frames.size(), 100);
    ASSERT_EQ(picture->delays.size(), 100);
    for (double delay : picture->delays)
        EXPECT_NEAR(delay, 0.09, 1e-9);
    EXPECT_NEAR(picture->duration(), 9, 1e-6);
    // Every third frame: colours 0, 3, 2, 1, 0...
    EXPECT_EQ(QColor(picture->frames[1].pixel(0, 0)), QColor(Qt::white));
    EXPECT_EQ(QColor(picture->frames[2].pixel(0, 0)), QColor(Qt::blue));

    // Delays that are missing or too short show for a tenth of a second.
    const std::optional<RemoteImages::Picture> quick = Pictures::decode(TestPictures::gif(2, 2, {0, 1, 5}), 10);
    ASSERT_TRUE(quick);
    EXPECT_EQ(quick->delays, (QList<double>{0.1, 0.1, 0.05}));
    // One frame is a still picture, without delays.
    const std::optional<RemoteImages::Picture> one = Pictures::decode(TestPictures::gif(2, 2, {7}), 10);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->frames.size(), 1);
    EXPECT_TRUE(one->delays.isEmpty());
}

TEST(PicturesTest, DecodingShrinksToTheLimitAndCachesByBytesAndLimit)
{
    const QByteArray bytes = TestPictures::png(40, 20);
    const std::optional<RemoteImages::Picture> small = Pictures::decode(bytes, 10);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->image().size(), QSize(10, 5));
    EXPECT_TRUE(small->delays.isEmpty());

    const std::optional<RemoteImages::Picture> again = Pictures::decode(bytes, 10);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->image().cacheKey(), small->image().cacheKey());
    const std::optional<RemoteImages::Picture> large = Pictures::decode(bytes, 100);
    ASSERT_TRUE(large);
    EXPECT_EQ(large->image().size(), QSize(40, 20));
    EXPECT_NE(large->image().cacheKey(), small->image().cacheKey());

    EXPECT_EQ(Pictures::decode("not a picture", 10), std::nullopt);
    EXPECT_EQ(Pictures::decode(TestPictures::bmpHeader(10000, 5001), 10), std::nullopt);
}

} // namespace
} // namespace merrowby
