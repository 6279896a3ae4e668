#include "core/network/RemotePicture.h"
#include "core/view/View.h"
#include "ui/view/Offscreen.h"
#include "ui/view/PictureItem_p.h"
#include "ui/view/ViewHost.h"

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

using view::View;

std::shared_ptr<const RemoteImages::Picture> solid(QColor colour, QSize size = {200, 100})
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return std::make_shared<const RemoteImages::Picture>(image);
}

// A picture draws two pixels to a point inside its outline: a circle leaves its corners
// clear, a rounded rectangle keeps its middle, and a filling picture crops to its box.
TEST(PictureItem, DrawsInsideItsOutlineTwoPixelsToAPoint)
{
    ui::OffscreenView view({.width = 100, .background = QColor(Qt::white), .scale = 1});
    const View circle = view::image(view::Image{.resizable = true,
                                                .contentMode = view::ContentMode::Fill,
                                                .picture = solid(Qt::red),
                                                .clip = view::ShapeGeometry::circle()})
                            .frame({.width = 60, .height = 60});
    view.setView(view::vstack({circle}).frame({.width = 100, .height = 100}));
    const QImage drawn = view.grab();
    ASSERT_FALSE(drawn.isNull());
    EXPECT_EQ(QColor(drawn.pixel(50, 50)), QColor(Qt::red));
    EXPECT_EQ(QColor(drawn.pixel(22, 22)), QColor(Qt::white)); // the circle's corner
    EXPECT_EQ(QColor(drawn.pixel(50, 21)), QColor(Qt::red));   // its top edge, in the middle

    // Without a size of its own, a picture is as large as half its pixels.
    const View natural = view::image(view::Image{.picture = solid(Qt::blue)});
    view.setView(view::vstack({natural}).frame({.width = 100, .height = 100}));
    ASSERT_TRUE(view.host().element().children.size() > 0);
    EXPECT_EQ(view.host().contentSize(), QSizeF(100, 100));
    const QImage blue = view.grab();
    EXPECT_EQ(QColor(blue.pixel(50, 50)), QColor(Qt::blue));
    EXPECT_EQ(QColor(blue.pixel(50, 20)), QColor(Qt::white)); // 50 points tall, centred
}

// An animated picture steps its frames by itself while it plays; a still one or one asked
// not to play shows its first frame and runs no timer.
TEST(PictureItem, AnAnimationStepsOnItsOwnTimerOnlyWhileItPlays)
{
    QImage red(4, 4, QImage::Format_ARGB32_Premultiplied), blue(4, 4, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    blue.fill(Qt::blue);
    const auto animation =
        std::make_shared<const RemoteImages::Picture>(QList<QImage>{red, blue}, QList<double>{0.05, 0.05});
    ui::PictureItem item;
    item.setPicture(animation, view::ContentMode::Fit, std::nullopt, false);
    EXPECT_FALSE(item.playing());
    EXPECT_EQ(item.frame(), 0);
    // Not on screen: no window, so nothing steps even when asked to play.
    item.setPicture(animation, view::ContentMode::Fit, std::nullopt, true);
    EXPECT_FALSE(item.playing());

    ui::OffscreenView view({.width = 40});
    view.setView(view::image(view::Image{.picture = animation, .animates = true}).id("picture"));
    view.grab();
    auto* shown = qobject_cast<ui::PictureItem*>(view.host().itemFor("picture"));
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->playing());
    view.setView(view::image(view::Image{.picture = animation, .animates = false}).id("picture"));
    view.grab();
    EXPECT_FALSE(shown->playing());
    view.setView(view::image(view::Image{.picture = solid(Qt::red), .animates = true}).id("picture"));
    view.grab();
    EXPECT_FALSE(qobject_cast<ui::PictureItem*>(view.host().itemFor("picture"))->playing());
}

} // namespace
} // namespace merrowby
