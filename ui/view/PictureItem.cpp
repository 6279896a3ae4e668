/*
 * Paints one frame of a shared picture, fitted to the item or filling it and cut to an optional
 * shape. setPicture() stores the settings and calls schedule(), which runs the timer only while an
 * animated picture is visible in a window. Each tick asks the picture which frame is due at the
 * clock's time, so late ticks skip frames instead of slowing the animation.
 */
#include "ui/view/PictureItem_p.h"

#include <QDateTime>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace merrowby {

namespace ui {

namespace {

// Seconds from 1 January 2001 UTC to the Unix epoch.
constexpr double referenceOffset = 978307200.0;

} // namespace

PictureItem::PictureItem(QQuickItem* parent) : PaintedItem(parent)
{
    setAntialiasing(true);
    timer_.setInterval(frameMilliseconds);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { step(); });
}

double PictureItem::clock()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000 - referenceOffset;
}

void PictureItem::setPicture(std::shared_ptr<const RemoteImages::Picture> picture, view::ContentMode mode,
                             std::optional<view::ShapeGeometry> clip, bool animates, bool smooth)
{
    // Pictures are compared by pointer, so setting the same one again costs no repaint.
    if (picture == picture_ && mode == mode_ && clip == clip_ && animates == animates_ && smooth == smooth_)
        return;
    smooth_ = smooth;
    picture_ = std::move(picture);
    mode_ = mode;
    clip_ = clip;
    animates_ = animates;
    frame_ = animates_ && picture_ ? picture_->frame(clock()) : 0;
    schedule();
    update();
}

void PictureItem::schedule()
{
    if (animates_ && picture_ && picture_->isAnimated() && isVisible() && window())
        timer_.start();
    else
        timer_.stop();
}

void PictureItem::step()
{
    const int now = picture_ ? picture_->frame(clock()) : 0;
    // Ticks can come more often than frames change; only a new frame is painted.
    if (now == frame_)
        return;
    frame_ = now;
    update();
}

void PictureItem::itemChange(ItemChange change, const ItemChangeData& data)
{
    PaintedItem::itemChange(change, data);
    // Hiding the item or taking it out of its window stops the timer, and the reverse starts it
    // again.
    if (change == ItemVisibleHasChanged || change == ItemSceneChange)
        schedule();
}

void PictureItem::paint(QPainter* painter)
{
    if (!picture_ || width() <= 0 || height() <= 0)
        return;
    const QImage& image = picture_->frames[std::clamp(frame_, 0, int(picture_->frames.size()) - 1)];
    if (image.isNull())
        return;
    const QRectF bounds(0, 0, width(), height());
    // A 200 by 100 image in a 100 by 100 item is drawn 100 by 50 at (0, 25) when fitted, and 200
    // by 100 at (-50, 0) when filling.
    QSizeF drawn = QSizeF(image.size())
                       .scaled(bounds.size(),
                               mode_ == view::ContentMode::Fit ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
    const QRectF target(bounds.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn);
    // The outline goes round what shows: the fitted picture, or the bounds a filling one covers.
    const QRectF shown = mode_ == view::ContentMode::Fit ? target : bounds;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, smooth_);
    if (clip_ && clip_->kind != view::ShapeKind::Rectangle) {
        painter->setClipPath(clipOutline(*clip_, shown));
    } else {
        painter->setClipRect(bounds);
    }
    painter->drawImage(target, image);
}

} // namespace ui
} // namespace merrowby
