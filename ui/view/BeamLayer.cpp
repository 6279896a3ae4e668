#include "core/async/BootClock.h"
#include "core/cards/BorderBeam.h"
#include "ui/view/BeamLayer_p.h"
#include "ui/view/PaintedItem_p.h"

#include <QConicalGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace merrowby {

namespace ui {

// One piece of the band along the edge, painted from the layer.
class BeamBand final : public PaintedItem {
public:
    explicit BeamBand(BeamLayer* layer) : PaintedItem(layer), layer_(layer) { setAntialiasing(true); }

    void paint(QPainter* painter) override { layer_->paintArea(painter, QRectF(position(), size())); }

private:
    BeamLayer* layer_;
};

BeamLayer::BeamLayer(QQuickItem* parent) : QQuickItem(parent), fade_(this, "opacity")
{
    for (BeamBand*& band : bands_)
        band = new BeamBand(this);
    setOpacity(0);
    setVisible(false);
    frames_.setInterval(int(std::ceil(1000 / framesPerSecond)));
    connect(&frames_, &QTimer::timeout, this, &BeamLayer::repaint);
    fade_.setDuration(int(std::lround(BorderBeam::fadeSeconds * 1000)));
    connect(&fade_, &QPropertyAnimation::finished, this, [this] {
        // A show that came during the fade keeps the beam.
        if (!wantsShown_)
            settleHidden();
    });
}

BeamLayer::~BeamLayer() = default;

void BeamLayer::update(const QSizeF& size, double radius, const QColor& head, const QColor& tail, double scale)
{
    setSize(size);
    cornerRadius_ = std::max(0.0, radius - inset);
    const QRectF inside(inset, inset, std::max(0.0, size.width() - 2 * inset),
                        std::max(0.0, size.height() - 2 * inset));
    const double corner = std::min(cornerRadius_, std::min(inside.width(), inside.height()) / 2);
    outline_ = QPainterPath();
    outline_.addRoundedRect(inside, corner, corner);
    head_ = head;
    tail_ = tail;
    scale_ = scale;
    ++layouts_;
    placeBands();
    repaint();
}

void BeamLayer::placeBands()
{
    // The glows lie across the outline, so the band reaches out past the bounds as far as the
    // widest reaches out, and in as far as it reaches in at the corners' middle, where the
    // outline curves furthest in (1 - 1/√2 of its radius); a point more each way for the soft
    // edge.
    const double halfGlow = strokes.back().width / 2;
    const double out = std::ceil(halfGlow - inset + 1);
    const double deep = std::ceil(inset + (1 - std::numbers::sqrt2 / 2) * cornerRadius_ + halfGlow + 1);
    const double w = width(), h = height();
    const double across = std::min(deep, h / 2), side = std::min(deep, w / 2);
    const QRectF areas[4] = {{-out, -out, w + 2 * out, out + across},
                             {-out, h - across, w + 2 * out, across + out},
                             {-out, across, out + side, h - 2 * across},
                             {w - side, across, side + out, h - 2 * across}};
    for (int i = 0; i < 4; ++i) {
        bands_[i]->setPosition(areas[i].topLeft());
        bands_[i]->setSize(areas[i].size());
    }
}

std::array<QColor, 5> BeamLayer::colours() const
{
    QColor clearHead = head_, clearTail = tail_;
    clearHead.setAlphaF(0);
    clearTail.setAlphaF(0);
    return {clearHead, clearTail, tail_, head_, clearHead};
}

double BeamLayer::angle() const
{
    if (!spinBegin_)
        return angle_;
    const double turns = (BootClock::now() - *spinBegin_) / BorderBeam::seconds;
    return -2 * std::numbers::pi * (turns - std::floor(turns));
}

void BeamLayer::paintArea(QPainter* painter, const QRectF& area) const
{
    if (outline_.isEmpty() || area.isEmpty())
        return;
    painter->save();
    painter->translate(-area.topLeft());
    painter->setRenderHint(QPainter::Antialiasing);
    // The strokes make the mask; the gradient then shows only where they are.
    painter->setBrush(Qt::NoBrush);
    for (const Stroke& stroke : strokes) {
        painter->setOpacity(stroke.opacity);
        painter->setPen(QPen(Qt::black, stroke.width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter->drawPath(outline_);
    }
    painter->setOpacity(1);
    // Qt's conic gradient runs anticlockwise from its angle; the beam's stops run clockwise.
    QConicalGradient gradient(QRectF(0, 0, width(), height()).center(), angle() * 180 / std::numbers::pi);
    const std::array<QColor, 5> colour = colours();
    for (std::size_t i = 0; i < stops.size(); ++i)
        gradient.setColorAt(1 - stops[i], colour[i]);
    painter->setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter->fillRect(area, gradient);
    painter->restore();
}

void BeamLayer::repaint()
{
    for (BeamBand* band : bands_)
        band->update();
}

void BeamLayer::setAngle(double radians)
{
    spinBegin_.reset();
    angle_ = radians;
    schedule();
    repaint();
}

void BeamLayer::setMoving(bool moving)
{
    if (moving) {
        // Already turning: its phase stays.
        if (spinBegin_)
            return;
        spinBegin_ = BorderBeam::sharedBeginTime(BootClock::now());
    } else {
        spinBegin_.reset();
        angle_ = restAngle;
    }
    schedule();
    repaint();
}

void BeamLayer::setShown(bool shown, bool moving, bool fade)
{
    if (shown == wantsShown_) {
        if (shown)
            setMoving(moving);
        return;
    }
    wantsShown_ = shown;
    if (shown) {
        setVisible(true);
        setMoving(moving);
    }
    const double target = shown ? 1 : 0;
    fade_.stop();
    if (fade) {
        fade_.setStartValue(opacity());
        fade_.setEndValue(target);
        fade_.start();
        return;
    }
    setOpacity(target);
    if (!shown)
        settleHidden();
}

void BeamLayer::settleHidden()
{
    spinBegin_.reset();
    angle_ = restAngle;
    setVisible(false);
    schedule();
    repaint();
}

void BeamLayer::schedule()
{
    if (spinBegin_ && isVisible() && window())
        frames_.start();
    else
        frames_.stop();
}

void BeamLayer::itemChange(ItemChange change, const ItemChangeData& data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemVisibleHasChanged || change == ItemSceneChange)
        schedule();
}

} // namespace ui
} // namespace merrowby
