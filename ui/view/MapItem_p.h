#pragma once

// The item that draws a map of the view tree: tiles, the route and the markers over the Web
// Mercator world, moved by the person (drag to pan, wheel to zoom) and framed again whenever
// the tree's camera changes. Only the tiles it shows are asked for; one asked for and moved out
// of sight before it came is given up. With tiles, the attribution sits in the bottom right.

#include "core/view/View.h"
#include "ui/view/PaintedItem_p.h"

#include <QCache>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QTimer>

#include <memory>

namespace merrowby {

namespace ui {

class MapItem final : public PaintedItem {
    Q_OBJECT
public:
    explicit MapItem(QQuickItem* parent = nullptr);
    ~MapItem() override;

    // The map as drawn now; its camera is framed only when it differs from the one framed last.
    void setMap(const view::Map& map, std::shared_ptr<const view::Environment> env);
    void paint(QPainter* painter) override;

    // What the item shows now (for tests).
    view::MapPlace center() const { return center_; }
    double zoom() const { return zoom_; }
    // The marker under a point of the item, or -1.
    int markerAt(QPointF point) const;

    static constexpr double markerRadius = 11;        // the round pin
    static constexpr double clickSlop = 4;            // points a press may move and still click
    static constexpr qint64 keptTileBytes = 33554432; // decoded tile pictures kept by one map
    static constexpr int retryAfterMs = 2000;         // before a tile that failed is asked again
    static constexpr int longestRetryMs = 300000;     // the wait doubles with each failure up to this

protected:
    void geometryChange(const QRectF& now, const QRectF& before) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void frameCamera();
    void askTiles();
    void reportMove();
    QPointF pointOf(const view::MapPlace& place) const;

    view::Map map_;
    std::shared_ptr<const view::Environment> env_;
    std::optional<view::MapRegion> framed_; // the tree's camera framed last
    bool framedOnce_ = false;
    bool personMoved_ = false; // since the tree's camera was framed last
    view::MapPlace center_{};
    double zoom_ = 0;
    QCache<QString, QImage> tiles_{keptTileBytes}; // weighed by bytes
    QHash<QString, CancelToken> asked_;            // on their way; cancelled once not shown
    QHash<QString, qint64> failedAt_;              // by clock_, kept for the wait its failures give
    QHash<QString, int> failures_;                 // in a row, until the tile comes
    QElapsedTimer clock_;
    QTimer retry_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::optional<QPointF> pressedAt_;
    QPointF lastDrag_;
    bool dragged_ = false;
};

} // namespace ui
} // namespace merrowby
