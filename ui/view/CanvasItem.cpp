/*
 * Draws a canvas in two layers: a still one, cached as an image until its key or pixel size
 * changes, and a live one painted anew each time on top. There are two ways to the screen, both
 * using the same cache through paintStill(): updatePaintNode() makes textures for the scene graph,
 * and paint() draws straight into a painter. In the scene graph the still node is the root's first
 * child and the live node its sibling, an order the code relies on to find them. Mouse events
 * become drag calls between a press and one end.
 */
#include "ui/view/CanvasItem_p.h"

#include <QMouseEvent>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>

#include <algorithm>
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
    // Equal keys stand for equal pictures: a new still function under the old key isn't run while
    // the cached image fits.
    if (!stillPainted_ || canvas.stillKey != stillKey_)
        still_ = QImage();
    canvas_ = canvas;
    setAcceptedMouseButtons(canvas_.onDrag ? Qt::LeftButton : Qt::NoButton);
    // The drag is dropped without a call to onDragEnd, as endDrag() does nothing once pressed_ is
    // false.
    if (!canvas_.onDrag && pressed_)
        pressed_ = false;
    update();
}

// Returns true only when it painted, which tells the caller that a texture made earlier is out of
// date.
bool CanvasItem::paintStill(QSize pixels)
{
    const double w = width(), h = height();
    pixels = pixels.expandedTo(QSize(1, 1));
    if (!still_.isNull() && still_.size() == pixels && stillKey_ == canvas_.stillKey && stillPainted_)
        return false;
    still_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    still_.fill(Qt::transparent);
    if (canvas_.still) {
        QPainter layer(&still_);
        layer.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        // Lets the canvas draw in points: 100 x 50 points on 200 x 100 pixels scale by 2. The
        // lower bound of 1 keeps an empty item from dividing by zero.
        layer.scale(pixels.width() / std::max(w, 1.0), pixels.height() / std::max(h, 1.0));
        clipped(layer);
        canvas_.still(layer, w, h);
    }
    stillKey_ = canvas_.stillKey;
    stillPainted_ = true;
    ++stillPaints_;
    return true;
}

void CanvasItem::paint(QPainter* painter)
{
    const double w = width(), h = height();
    // The pixels the painter draws into per point: the window's ratio and any scale above.
    const QTransform scale = painter->transform();
    paintStill(QSize(int(std::ceil(w * scale.m11())), int(std::ceil(h * scale.m22()))));
    // Pixel for pixel: the layer was painted at the painter's own scale.
    painter->save();
    // Without the reset the image, already in device pixels, would be scaled a second time; only
    // the offset is carried over.
    painter->resetTransform();
    painter->setCompositionMode(QPainter::CompositionMode_Source);
    painter->drawImage(QPointF(scale.dx(), scale.dy()), still_);
    painter->restore();
    if (canvas_.live) {
        painter->save();
        clipped(*painter);
        canvas_.live(*painter, w, h);
        painter->restore();
    }
}

void CanvasItem::clipped(QPainter& painter) const
{
    if (canvas_.clip && canvas_.clip->kind != view::ShapeKind::Rectangle)
        painter.setClipPath(clipOutline(*canvas_.clip, QRectF(0, 0, width(), height())), Qt::IntersectClip);
}

QSGNode* CanvasItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    const QSize bounds = QRectF(0, 0, width(), height()).toAlignedRect().size();
    QQuickWindow* shownIn = window();
    if (bounds.isEmpty() || !shownIn) {
        // The textures go with their nodes, so stillShown_ is cleared for the next root to be
        // given one.
        delete old;
        stillShown_ = false;
        return nullptr;
    }
    // As PaintedItem: the window's ratio and as much larger as the items above scale it.
    const QRectF inScene = mapRectToScene(QRectF(0, 0, 1, 1));
    // A window ratio of 2 under items scaled by 1.5 gives 3. Items scaled down keep the window's
    // ratio.
    const qreal ratio = shownIn->effectiveDevicePixelRatio()
                        * std::max({std::abs(inScene.width()), std::abs(inScene.height()), qreal(1)});
    const QSize pixels(int(std::ceil(bounds.width() * ratio)), int(std::ceil(bounds.height() * ratio)));

    QSGNode* root = old;
    if (!root) {
        root = new QSGNode;
        stillShown_ = false;
    }
    // A node joins the tree only with its texture: the renderer reads it at once.
    auto* stillNode = static_cast<QSGImageNode*>(root->firstChild());
    const bool newStill = !stillNode;
    if (newStill) {
        stillNode = shownIn->createImageNode();
        stillNode->setOwnsTexture(true);
        stillNode->setFiltering(QSGTexture::Linear);
        stillShown_ = false;
    }
    // paintStill() stands first so that it runs every time; stillShown_ covers a new node whose
    // cached image is still good.
    if (paintStill(pixels) || !stillShown_) {
        stillNode->setTexture(shownIn->createTextureFromImage(still_));
        stillShown_ = true;
    }
    stillNode->setRect(QRectF(QPointF(0, 0), bounds));
    stillNode->setSourceRect(QRectF(QPointF(0, 0), still_.size()));
    if (newStill)
        root->appendChildNode(stillNode);

    // The live part: painted only inside its bounds, into a texture of that size.
    QSGNode* liveNode = stillNode->nextSibling();
    QRect area;
    if (canvas_.live) {
        QRectF shown(0, 0, width(), height());
        if (canvas_.liveBounds) {
            const std::optional<std::array<double, 4>> given = canvas_.liveBounds(width(), height());
            // Without a liveBounds function the whole item is live; a function that answers none
            // leaves nothing to paint.
            shown = given ? QRectF((*given)[0], (*given)[1], (*given)[2], (*given)[3]) : QRectF();
        }
        const QRectF inPixels(shown.x() * ratio, shown.y() * ratio, shown.width() * ratio, shown.height() * ratio);
        // Rounds outwards to whole pixels, then cuts to the item: at ratio 2, x 10.3 and width 5
        // span 20.6 to 30.6, which becomes 20 to 31.
        area = inPixels.toAlignedRect().intersected(QRect(QPoint(0, 0), pixels));
    }
    if (area.isEmpty()) {
        if (liveNode) {
            // Removed, as a node left in place would go on showing the last live picture.
            root->removeChildNode(liveNode);
            delete liveNode;
        }
        return root;
    }
    QImage live(area.size(), QImage::Format_ARGB32_Premultiplied);
    live.fill(Qt::transparent);
    {
        // The enclosing block ends the painter before the image is made into a texture.
        QPainter painter(&live);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        // Comes before the scale because area is in pixels; after both, the canvas draws in the
        // item's own points.
        painter.translate(-area.topLeft());
        painter.scale(ratio, ratio);
        clipped(painter);
        canvas_.live(painter, width(), height());
    }
    auto* liveImage = static_cast<QSGImageNode*>(liveNode);
    const bool newLive = !liveImage;
    if (newLive) {
        liveImage = shownIn->createImageNode();
        liveImage->setOwnsTexture(true);
        liveImage->setFiltering(QSGTexture::Linear);
    }
    liveImage->setTexture(shownIn->createTextureFromImage(live));
    // Taken from the rounded pixels, not the bounds asked for, so that texture and screen pixels
    // match: 20 to 31 at ratio 2 is x 10, width 5.5.
    liveImage->setRect(QRectF(area.x() / ratio, area.y() / ratio, area.width() / ratio, area.height() / ratio));
    liveImage->setSourceRect(QRectF(QPointF(0, 0), area.size()));
    if (newLive)
        root->appendChildNode(liveImage);
    return root;
}

void CanvasItem::drag(QPointF at)
{
    // A copy: the handler redraws the tree, which replaces it.
    const auto onDrag = canvas_.onDrag;
    // When the handler returns false the item repaints itself; otherwise nothing is asked for
    // here.
    if (onDrag && !onDrag(at.x(), at.y(), width(), height()))
        update();
}

void CanvasItem::endDrag()
{
    if (!pressed_)
        return;
    // Cleared before the handler runs, so a release followed by the loss of the grab reports one
    // end only.
    pressed_ = false;
    const auto onDragEnd = canvas_.onDragEnd;
    if (onDragEnd)
        onDragEnd(width(), height());
}

void CanvasItem::mousePressEvent(QMouseEvent* event)
{
    if (!canvas_.onDrag || event->button() != Qt::LeftButton) {
        // Ignoring the press lets it go on to an item beneath.
        event->ignore();
        return;
    }
    pressed_ = true;
    event->accept();
    // The press counts as the first point, so a click without movement still gives one onDrag and
    // then the end.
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
