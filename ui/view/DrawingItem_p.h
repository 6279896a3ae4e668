#pragma once

// The item that paints a drawing of the view tree (meters, rings, tick rows) with QPainter.

#include "core/view/View.h"
#include "ui/view/PaintedItem_p.h"

#include <QElapsedTimer>
#include <QSizeF>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

namespace merrowby {

namespace ui {

class DrawingItem final : public PaintedItem {
    Q_OBJECT
public:
    explicit DrawingItem(QQuickItem* parent = nullptr);

    // A new drawing (or the same one drawn again) in an environment: painted anew, unless it
    // still gives the marks last painted at this size, in the same scheme and tint (a redraw of
    // the tree that changed something else leaves a chart of a thousand points as it was).
    void setDrawing(const view::Drawing& drawing, std::shared_ptr<const view::Environment> env);
    void paint(QPainter* painter) override;

    // The marks of the drawing at the item's size now (for tests).
    std::vector<view::Mark> marks() const;

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void animate();
    static void paintMark(QPainter* painter, const view::Mark& mark, const QRectF& bounds, const QBrush& fill);

    // What was painted last; none once it must be painted again.
    struct Painted {
        QSizeF size;
        view::ColorScheme scheme = view::ColorScheme::Light;
        std::optional<view::Color> tint;
        bool clipCapsule = false;
        std::vector<view::Mark> marks;
    };

    view::Drawing drawing_;
    std::shared_ptr<const view::Environment> env_;
    std::optional<Painted> painted_;
    QTimer frames_;
    QElapsedTimer shown_;
};

} // namespace ui
} // namespace merrowby
