#pragma once

// The item that shows a canvas of the view tree: the still part painted once per key and size
// and kept as pixels, the live part painted over it on every frame, and the pointer's press,
// moves and release handed to the tree's handlers.

#include "core/view/View.h"
#include "ui/view/PaintedItem_p.h"

#include <QImage>

namespace merrowby {

namespace ui {

class CanvasItem final : public PaintedItem {
    Q_OBJECT
    Q_PROPERTY(int stillPaints READ stillPaints)
public:
    explicit CanvasItem(QQuickItem* parent = nullptr);

    // A canvas as drawn now: its still part is painted again only when its key changed.
    void setCanvas(const view::Canvas& canvas);
    void paint(QPainter* painter) override;

    // How many times the still part was painted (for tests and the benchmark).
    int stillPaints() const { return stillPaints_; }

protected:
    // Two textures: the still part's, made again only when it changed, and under the live part's
    // bounds a small one made each frame.
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;

private:
    // Paints the still layer again when its key or pixel size changed; whether it did.
    bool paintStill(QSize pixels);
    // Cuts what `painter` paints next (in the item's coordinates) to the canvas's clip.
    void clipped(QPainter& painter) const;
    void drag(QPointF at);
    void endDrag();

    view::Canvas canvas_;
    QImage still_; // the still part at the pixels it was last painted at
    quint64 stillKey_ = 0;
    bool stillPainted_ = false;
    bool stillShown_ = false; // the still texture shows the layer as painted last
    int stillPaints_ = 0;
    bool pressed_ = false;
};

} // namespace ui
} // namespace merrowby
