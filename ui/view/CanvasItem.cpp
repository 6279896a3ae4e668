#include "ui/view/CanvasItem_p.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace merrowby {

namespace ui {

CanvasItem::CanvasItem(QQuickItem* parent) : PaintedItem(parent)
{
    setAntialiasing(true);
    setClip(true);
}

void CanvasItem::setCanvas(const view::Canvas& canvas)
{
    if (!stillPainted_ || canvas.stillKey != stillKey_)
        still_ = QImage();
    canvas_ = canvas;
    setAcceptedMouseButtons(canvas_.onDrag ? Qt::LeftButton : Qt::NoButton);
    if (!canvas_.onDrag && pressed_)
        pressed_ = false;
    update();
}

void CanvasItem::paint(QPainter* painter)
{
    const double w = width(), h = height();
    // The pixels the painter draws into per point: the window's ratio and any scale above.
    const QTransform scale = painter->transform();
    const QSize pixels(int(std::ceil(w * scale.m11())), int(std::ceil(h * scale.m22())));
    if (still_.isNull() || still_.size() != pixels || stillKey_ != canvas_.stillKey || !stillPainted_) {
        still_ = QImage(pixels.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        still_.fill(Qt::transparent);
        if (canvas_.still) {
            QPainter layer(&still_);
            layer.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            layer.scale(pixels.width() / std::max(w, 1.0), pixels.height() / std::max(h, 1.0));
            canvas_.still(layer, w, h);
        }
        stillKey_ = canvas_.stillKey;
        stillPainted_ = true;
        ++stillPaints_;
    }
    // Pixel for pixel: the layer was painted at the painter's own scale.
    painter->save();
    painter->resetTransform();
    painter->setCompositionMode(QPainter::CompositionMode_Source);
    painter->drawImage(QPointF(scale.dx(), scale.dy()), still_);
    painter->restore();
    if (canvas_.live) {
        painter->save();
        canvas_.live(*painter, w, h);
        painter->restore();
    }
}

void CanvasItem::drag(QPointF at)
{
    // A copy: the handler redraws the tree, which replaces it.
    const auto onDrag = canvas_.onDrag;
    if (onDrag && !onDrag(at.x(), at.y(), width(), height()))
        update();
}

void CanvasItem::endDrag()
{
    if (!pressed_)
        return;
    pressed_ = false;
    const auto onDragEnd = canvas_.onDragEnd;
    if (onDragEnd)
        onDragEnd(width(), height());
}

void CanvasItem::mousePressEvent(QMouseEvent* event)
{
    if (!canvas_.onDrag || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    pressed_ = true;
    event->accept();
    drag(event->position());
}

void CanvasItem::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressed_)
        return;
    event->accept();
    drag(event->position());
}

void CanvasItem::mouseReleaseEvent(QMouseEvent* event)
{
    if (!pressed_)
        return;
    event->accept();
    endDrag();
}

void CanvasItem::mouseUngrabEvent()
{
    // The gesture ends where it was when something else takes the pointer.
    endDrag();
}

} // namespace ui
} // namespace merrowby
