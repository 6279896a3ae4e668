#pragma once

// The base of the items that paint themselves with QPainter (app text, drawings, the spinner, the
// slider). Each paint goes into one image that is handed to the scene graph as the item's texture
// and kept nowhere else: Qt's painted item keeps its pixmap and, once painted again, a second
// stale copy in its texture, twice the pixels for every item shown.

#include "core/view/View.h"

#include <QPainterPath>
#include <QQuickItem>

class QPainter;

namespace merrowby {

namespace ui {

class PaintedItem : public QQuickItem {
    Q_OBJECT
public:
    explicit PaintedItem(QQuickItem* parent = nullptr);

    // Draws the item, its top left at the painter's origin, in item coordinates.
    virtual void paint(QPainter* painter) = 0;

    // Paints the items under `root` again, as after the scale they are shown at changed.
    static void repaintIn(QQuickItem* root);

protected:
    void geometryChange(const QRectF& now, const QRectF& before) override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
};

// The outline a shape cuts what an item paints to, over `bounds`: a circle keeps to the middle
// square, a capsule and a rounded rectangle round their corners by at most half the shorter side.
QPainterPath clipOutline(const view::ShapeGeometry& shape, const QRectF& bounds);

} // namespace ui
} // namespace merrowby
