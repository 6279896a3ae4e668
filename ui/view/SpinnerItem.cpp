/*
 * Paints a ring and an arc whose angle is read from the wall clock at each paint, not counted in
 * ticks, so late frames don't slow the turning. The timer only asks for repaints; changes of look,
 * visibility or window go through schedule(), which starts or stops it.
 */
#include "core/view/View.h"
#include "ui/view/SpinnerItem_p.h"

#include <QDateTime>
#include <QPainter>

#include <cmath>

namespace merrowby {

namespace ui {

namespace {

// Seconds from 1 January 2001 UTC to the Unix epoch: turns are counted from that date.
constexpr double referenceOffset = 978307200.0;

} // namespace

SpinnerItem::SpinnerItem(QQuickItem* parent) : PaintedItem(parent)
{
    setAntialiasing(true);
    timer_.setInterval(int(std::ceil(1000 / view::Spinner::framesPerSecond)));
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { update(); });
}

void SpinnerItem::setLook(const QColor& color, double lineWidth, bool turning)
{
    if (color == color_ && lineWidth == lineWidth_ && turning == turning_)
        return;
    color_ = color;
    lineWidth_ = lineWidth;
    turning_ = turning;
    schedule();
    update();
}

void SpinnerItem::schedule()
{
    if (turning_ && isVisible() && window())
        timer_.start();
    else
        timer_.stop();
}

void SpinnerItem::itemChange(ItemChange change, const ItemChangeData& data)
{
    PaintedItem::itemChange(change, data);
    // Both notices arrive after the change, so schedule() reads the new visibility and window.
    if (change == ItemVisibleHasChanged || change == ItemSceneChange)
        schedule();
}

double SpinnerItem::angle() const
{
    if (!turning_)
        return 0;
    const double seconds = double(QDateTime::currentMSecsSinceEpoch()) / 1000 - referenceOffset;
    const double turns = seconds / view::Spinner::period;
    // Only the fraction of a turn counts: with a period of 0.9, 2.25 seconds make 2.5 turns, so
    // 180 degrees.
    return (turns - std::floor(turns)) * 360;
}

void SpinnerItem::paint(QPainter* painter)
{
    const double stroke = lineWidth_;
    // The pen straddles its path, so half a stroke of inset keeps it inside the item: width 16 and
    // stroke 2 span 1 to 15.
    const QRectF square(stroke / 2, stroke / 2, width() - stroke, height() - stroke);
    if (square.width() <= 0 || square.height() <= 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    QColor ring = color_;
    ring.setAlphaF(float(color_.alphaF() * view::Spinner::ringOpacity));
    painter->setPen(QPen(ring, stroke, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter->drawEllipse(square);
    // The arc starts at three o'clock and runs clockwise; Qt counts angles anticlockwise.
    painter->setPen(QPen(color_, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // drawArc takes sixteenths of a degree: 90 degrees clockwise becomes -1440.
    const int start = int(std::lround(-angle() * 16));
    const int span = int(std::lround(-360 * view::Spinner::arcFraction * 16));
    painter->drawArc(square, start, span);
}

} // namespace ui
} // namespace merrowby
