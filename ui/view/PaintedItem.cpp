#include "ui/view/PaintedItem_p.h"

#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace merrowby {

namespace ui {

PaintedItem::PaintedItem(QQuickItem* parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

void PaintedItem::repaintIn(QQuickItem* root)
{
    if (auto* painted = qobject_cast<PaintedItem*>(root))
        painted->update();
    for (QQuickItem* child : root->childItems())
        repaintIn(child);
}

void PaintedItem::geometryChange(const QRectF& now, const QRectF& before)
{
    QQuickItem::geometryChange(now, before);
    if (now.size() != before.size())
        update();
}

void PaintedItem::itemChange(ItemChange change, const ItemChangeData& data)
{
    if (change == ItemDevicePixelRatioHasChanged)
        update();
    QQuickItem::itemChange(change, data);
}

QSGNode* PaintedItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    // Whole pixels covering the item as the window shows it: at its pixel ratio, and as much
    // larger as the items above it are scaled (a picture drawn larger than the window).
    const QSize bounds = QRectF(0, 0, width(), height()).toAlignedRect().size();
    QQuickWindow* shownIn = window();
    if (bounds.isEmpty() || !shownIn) {
        delete old;
        return nullptr;
    }
    const QRectF inScene = mapRectToScene(QRectF(0, 0, 1, 1));
    const qreal scale = std::max({std::abs(inScene.width()), std::abs(inScene.height()), qreal(1)});
    const qreal ratio = shownIn->effectiveDevicePixelRatio() * scale;
    const QSize pixels(int(std::ceil(bounds.width() * ratio)), int(std::ceil(bounds.height() * ratio)));
    // An image keeps the paint engine that drew on it for as long as its pixels live, and the
    // texture shares them: the pixels are painted through one image, which takes its engine
    // along when it goes, and handed over in another.
    constexpr QImage::Format format = QImage::Format_ARGB32_Premultiplied;
    const qsizetype bytesPerLine = qsizetype(pixels.width()) * 4;
    auto* bits = static_cast<uchar*>(std::malloc(std::size_t(bytesPerLine) * std::size_t(pixels.height())));
    if (!bits) {
        delete old;
        return nullptr;
    }
    {
        QImage canvas(bits, pixels.width(), pixels.height(), bytesPerLine, format);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        if (antialiasing())
            painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing
                                   | QPainter::SmoothPixmapTransform);
        painter.scale(pixels.width() / qreal(bounds.width()), pixels.height() / qreal(bounds.height()));
        paint(&painter);
    }
    QImage image(bits, pixels.width(), pixels.height(), bytesPerLine, format, std::free, bits);
    QSGTexture* texture = shownIn->createTextureFromImage(image);
    // Only the texture keeps the pixels from here on.
    image = QImage();
    if (!texture) {
        delete old;
        return nullptr;
    }
    auto* node = static_cast<QSGImageNode*>(old);
    if (!node) {
        node = shownIn->createImageNode();
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
    }
    node->setTexture(texture);
    node->setRect(QRectF(QPointF(0, 0), bounds));
    node->setSourceRect(QRectF(QPointF(0, 0), pixels));
    return node;
}

QPainterPath clipOutline(const view::ShapeGeometry& shape, const QRectF& bounds)
{
    QPainterPath outline;
    const double side = std::min(bounds.width(), bounds.height());
    if (shape.kind == view::ShapeKind::Circle) {
        outline.addEllipse(QRectF(bounds.center() - QPointF(side / 2, side / 2), QSizeF(side, side)));
    } else if (shape.kind == view::ShapeKind::Rectangle) {
        outline.addRect(bounds);
    } else {
        const double radius =
            shape.kind == view::ShapeKind::Capsule ? side / 2 : std::min(shape.cornerRadius, side / 2);
        outline.addRoundedRect(bounds, radius, radius);
    }
    return outline;
}

} // namespace ui
} // namespace merrowby
