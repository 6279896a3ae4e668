#pragma once

// Draws the activity indicator: a faint ring and a bright arc that turns once every 0.9
// seconds, redrawn at most 30 times a second and only while it is visible and turning.

#include "ui/view/PaintedItem_p.h"

#include <QColor>
#include <QTimer>

namespace merrowby {

namespace ui {

class SpinnerItem : public PaintedItem {
    Q_OBJECT
    Q_PROPERTY(double angle READ angle)
    Q_PROPERTY(bool running READ running)

public:
    explicit SpinnerItem(QQuickItem* parent = nullptr);
    void setLook(const QColor& color, double lineWidth, bool turning);

    // The arc's angle now in degrees, clockwise from its start.
    double angle() const;
    bool running() const { return timer_.isActive(); }
    void paint(QPainter* painter) override;

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;

private:
    void schedule();
    QColor color_;
    double lineWidth_ = 1.5;
    bool turning_ = true;
    QTimer timer_;
};

} // namespace ui
} // namespace merrowby
