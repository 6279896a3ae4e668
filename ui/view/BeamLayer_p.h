#pragma once

// The border beam's drawing: the rounded outline of its item stroked three times (a line and two
// glows) with a conic gradient around the item's centre that is clear for half the turn, then the
// tail colour fading in and running into the head colour, which leads as the beam turns
// clockwise. The layer is hidden and at rest (45 degrees) until first shown.
//
// Angles are the gradient's rotation in radians, counter-clockwise on screen: at rest π/4, and
// while turning from 0 down to -2π once every BorderBeam::seconds, counted from a multiple of it
// on the boot clock so every beam keeps one phase. Only the band along the edge is painted, in
// four pieces, so a frame of the turn repaints the edge and not the card beneath.
//
// Main thread only.

#include <QColor>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QQuickItem>
#include <QTimer>

#include <array>
#include <optional>

class QPainter;

namespace merrowby {

namespace ui {

class BeamBand;

class BeamLayer final : public QQuickItem {
    Q_OBJECT
public:
    struct Stroke {
        double width; // points
        double opacity;
    };
    // The line, the near glow and the far glow.
    static constexpr std::array<Stroke, 3> strokes{{{1.5, 1.0}, {5, 0.35}, {12, 0.12}}};
    // The outline lies this far inside the bounds, its corner radius as much smaller.
    static constexpr double inset = 0.75;
    static constexpr double restAngle = 0.785398163397448309616; // π/4
    // The gradient's stops, as fractions of a clockwise turn from its start.
    static constexpr std::array<double, 5> stops{0, 0.5, 0.82, 0.97, 1};
    static constexpr double framesPerSecond = 30; // at most, while turning

    explicit BeamLayer(QQuickItem* parent = nullptr);
    ~BeamLayer() override;

    using QQuickItem::update;
    // Lays the layer out without animating: its bounds, the outline and the colours. `scale`
    // is the pixels per point it is shown at; the pieces paint at the ratio they are shown at.
    void update(const QSizeF& size, double radius, const QColor& head, const QColor& tail, double scale);
    // Stops the turning and holds the beam at `radians`.
    void setAngle(double radians);
    // Shows or hides the beam (opacity 1 or 0, over BorderBeam::fadeSeconds when `fade`), and
    // starts or stops its turning with `moving`. A hide that is answered by a show before its
    // fade ends leaves the beam shown.
    void setShown(bool shown, bool moving, bool fade);
    // Starts or stops the turning; starting it again while it turns keeps its phase.
    void setMoving(bool moving);

    // What it draws now.
    bool wantsShown() const { return wantsShown_; }
    bool isTurning() const { return spinBegin_.has_value(); }
    double angle() const;
    double cornerRadius() const { return cornerRadius_; }
    const QPainterPath& outline() const { return outline_; }
    QColor head() const { return head_; }
    QColor tail() const { return tail_; }
    double contentsScale() const { return scale_; }
    // The times it was laid out.
    int layouts() const { return layouts_; }
    // The gradient's colours at its stops.
    std::array<QColor, 5> colours() const;

    // Paints the part of the beam inside `area` (layer coordinates), its top left at the
    // painter's origin.
    void paintArea(QPainter* painter, const QRectF& area) const;

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;

private:
    void placeBands();
    void repaint();
    void schedule();
    void settleHidden();

    std::array<BeamBand*, 4> bands_{}; // children: top, bottom, left, right
    QPainterPath outline_;
    double cornerRadius_ = 0;
    QColor head_ = Qt::white;
    QColor tail_ = Qt::white;
    double scale_ = 1;
    int layouts_ = 0;
    double angle_ = restAngle;
    std::optional<double> spinBegin_; // the boot time the turning counts from
    bool wantsShown_ = false;
    QTimer frames_;
    QPropertyAnimation fade_;
};

} // namespace ui
} // namespace merrowby
