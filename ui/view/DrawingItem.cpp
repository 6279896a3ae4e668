/*
 * Paints a drawing's marks (rectangles, lines, outlines and arcs) and repaints only when they
 * would look different. setDrawing compares the new marks with those painted last and asks for an
 * update if anything differs; paint then gets the marks afresh, turns each one's paint into a
 * brush and keeps the list for the next comparison. Animated drawings skip that comparison: a
 * timer asks for frames while the item is visible in a window, and the time since it was first
 * shown is handed to the drawing.
 */
#include "ui/view/DrawingItem_p.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace merrowby {

namespace ui {

using namespace view;

namespace {

// About 30 frames a second for animated drawings.
constexpr int frameMs = 33;

QColor qcolor(const Color& color, const Environment& env)
{
    const Rgba rgba = color.resolve(env);
    return QColor::fromRgbF(float(rgba.r), float(rgba.g), float(rgba.b), float(rgba.a));
}

// Gradients span the mark's own bounds, but a linear one may span the whole drawing instead, so
// that several marks share one run of colours.
QBrush brush(const Paint& paint, const QRectF& bounds, const QSizeF& drawing, const Environment& env)
{
    if (paint.colors.empty())
        return QBrush(Qt::transparent);
    // A lone colour must end here whatever the kind: the gradients below divide by count - 1.
    if (paint.kind == Paint::Kind::Solid || paint.colors.size() == 1)
        return QBrush(qcolor(paint.colors.front(), env));
    const std::size_t count = paint.colors.size();
    if (paint.kind == Paint::Kind::Linear) {
        const double from =
            paint.downward ? (paint.acrossDrawing ? 0 : bounds.top()) : (paint.acrossDrawing ? 0 : bounds.left());
        const double to = paint.downward ? (paint.acrossDrawing ? drawing.height() : bounds.bottom())
                                         : (paint.acrossDrawing ? drawing.width() : bounds.right());
        QLinearGradient gradient = paint.downward ? QLinearGradient(QPointF(0, from), QPointF(0, to))
                                                  : QLinearGradient(QPointF(from, 0), QPointF(to, 0));
        // The stops are evenly spaced: three colours lie at 0, 0.5 and 1.
        for (std::size_t i = 0; i < count; ++i)
            gradient.setColorAt(double(i) / double(count - 1), qcolor(paint.colors[i], env));
        return QBrush(gradient);
    }
    if (paint.kind == Paint::Kind::Radial) {
        const QPointF centre(bounds.left() + paint.centerX * bounds.width(),
                             bounds.top() + paint.centerY * bounds.height());
        // Kept above zero because the start radius is divided by it.
        const double end = std::max(paint.endRadius, 0.001);
        // The start radius as a share of the end radius, with the colours spread over the rest.
        // Radii 10 and 40 give 0.25, so three colours lie at 0.25, 0.625 and 1, and inside 0.25
        // the first colour fills.
        const double start = std::clamp(paint.startRadius / end, 0.0, 1.0);
        QRadialGradient gradient(centre, end);
        for (std::size_t i = 0; i < count; ++i)
            gradient.setColorAt(start + (1 - start) * double(i) / double(count - 1), qcolor(paint.colors[i], env));
        return QBrush(gradient);
    }
    // Qt's conical gradient runs counter-clockwise from its angle; ours runs clockwise from
    // 12 o'clock, so the stops are mirrored.
    QConicalGradient gradient(bounds.center(), 90);
    for (std::size_t i = 0; i < count; ++i)
        gradient.setColorAt(1 - double(i) / double(count - 1), qcolor(paint.colors[i], env));
    return QBrush(gradient);
}

// Compares what brush() reads. A new field used there must be added here as well, or a change to
// it would leave the old picture standing.
bool samePaint(const Paint& a, const Paint& b)
{
    return a.kind == b.kind && a.colors == b.colors && a.acrossDrawing == b.acrossDrawing && a.centerX == b.centerX
           && a.centerY == b.centerY && a.startRadius == b.startRadius && a.endRadius == b.endRadius
           && a.downward == b.downward;
}

// Two absent clips are the same; an absent one never equals a present one, even one that cuts
// nothing.
bool sameClip(const std::optional<Mark::Clip>& a, const std::optional<Mark::Clip>& b)
{
    if (!a || !b)
        return !a && !b;
    return a->x == b->x && a->y == b->y && a->width == b->width && a->height == b->height
           && a->cornerRadius == b->cornerRadius;
}

// Order counts, since later marks are painted over earlier ones, and lists of different length
// differ.
bool sameMarks(const std::vector<Mark>& a, const std::vector<Mark>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Mark& x, const Mark& y) {
        return x.kind == y.kind && x.x == y.x && x.y == y.y && x.width == y.width && x.height == y.height
               && x.cornerRadius == y.cornerRadius && x.from == y.from && x.to == y.to && x.lineWidth == y.lineWidth
               && x.roundCap == y.roundCap && x.dashes == y.dashes && x.dashPhase == y.dashPhase && x.points == y.points
               && samePaint(x.paint, y.paint) && sameClip(x.clip, y.clip);
    });
}

} // namespace

DrawingItem::DrawingItem(QQuickItem* parent) : PaintedItem(parent)
{
    setAntialiasing(true);
    frames_.setParent(this);
    frames_.setInterval(frameMs);
    connect(&frames_, &QTimer::timeout, this, [this] { update(); });
    // Hiding the item stops the timer, and showing it starts the timer again.
    connect(this, &QQuickItem::visibleChanged, this, [this] { animate(); });
}

void DrawingItem::setDrawing(const Drawing& drawing, std::shared_ptr<const Environment> env)
{
    // Two draw functions cannot be compared, so the new one is run and its marks are. That comes
    // last, after the cheap checks and after the check that there is a function to call. Scheme
    // and tint are compared because the marks hold colours that are resolved only while painting.
    const bool unchanged = painted_ && env && drawing.draw && !drawing.animated && painted_->size == size()
                           && painted_->scheme == env->colorScheme && painted_->tint == env->tint
                           && painted_->clipCapsule == drawing.clipCapsule
                           && sameMarks(drawing.draw(width(), height(), 0), painted_->marks);
    // Stored even when nothing looks different, so a later repaint, after a resize for instance,
    // uses the newest function and environment.
    drawing_ = drawing;
    env_ = std::move(env);
    animate();
    if (!unchanged) {
        painted_.reset();
        update();
    }
}

void DrawingItem::animate()
{
    // Frames run only while the drawing is animated and shown in a window.
    const bool run = drawing_.animated && isVisible() && window();
    // Started once and never reset, so time runs on while the item is hidden and the animation
    // reappears further along.
    if (run && !shown_.isValid())
        shown_.start();
    // Starting a running timer would begin its interval anew, and drawings set more often than
    // every 33 ms would then hold back the frames.
    if (run && !frames_.isActive())
        frames_.start();
    else if (!run)
        frames_.stop();
}

void DrawingItem::itemChange(ItemChange change, const ItemChangeData& value)
{
    PaintedItem::itemChange(change, value);
    // Entering or leaving a window changes what animate() decides.
    if (change == ItemSceneChange)
        animate();
}

std::vector<Mark> DrawingItem::marks() const
{
    if (!drawing_.draw)
        return {};
    // Time in seconds, 2500 ms being 2.5; it stays 0 until an animated drawing has been shown.
    const double seconds = shown_.isValid() ? double(shown_.elapsed()) / 1000 : 0;
    return drawing_.draw(width(), height(), seconds);
}

void DrawingItem::paint(QPainter* painter)
{
    if (!env_ || width() <= 0 || height() <= 0)
        return;
    const Environment& env = *env_;
    const QSizeF size(width(), height());
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    if (drawing_.clipCapsule) {
        QPainterPath clip;
        // Half the shorter side rounds the short ends fully: a 100 by 20 drawing gets a radius of
        // 10.
        const double radius = std::min(size.width(), size.height()) / 2;
        clip.addRoundedRect(QRectF(QPointF(), size), radius, radius);
        painter->setClipPath(clip);
    }
    std::vector<Mark> drawn = marks();
    for (const Mark& mark : drawn) {
        QRectF bounds(mark.x, mark.y, mark.width, mark.height);
        // A line's points are in the drawing's coordinates, so its own rectangle is not used: its
        // gradient spans the whole drawing, and an empty rectangle does not make it skipped.
        if (mark.kind == Mark::Kind::Line)
            bounds = QRectF(QPointF(), size);
        // Written as "not greater than zero" so that NaN is skipped along with empty and negative
        // sizes.
        if (!(bounds.width() > 0) || !(bounds.height() > 0))
            continue;
        const QBrush fill = brush(mark.paint, bounds, size, env);
        painter->save();
        if (mark.clip) {
            QPainterPath clip;
            const Mark::Clip& clipRect = *mark.clip;
            clip.addRoundedRect(QRectF(clipRect.x, clipRect.y, clipRect.width, clipRect.height), clipRect.cornerRadius,
                                clipRect.cornerRadius);
            // Intersected, not replaced, so the capsule's clip still holds; the restore below
            // lifts the mark's clip before the next one.
            painter->setClipPath(clip, Qt::IntersectClip);
        }
        paintMark(painter, mark, bounds, fill);
        painter->restore();
    }
    // An animated drawing moves on by itself: it is never kept.
    if (drawing_.animated)
        painted_.reset();
    else
        painted_ = Painted{size, env.colorScheme, env.tint, drawing_.clipCapsule, std::move(drawn)};
}

// Relies on paint() having turned away empty bounds: the upper limits of the radius clamps must
// not fall below zero.
void DrawingItem::paintMark(QPainter* painter, const Mark& mark, const QRectF& bounds, const QBrush& fill)
{
    if (mark.kind == Mark::Kind::Rect) {
        const double radius = std::clamp(mark.cornerRadius, 0.0, std::min(bounds.width(), bounds.height()) / 2);
        QPainterPath path;
        path.addRoundedRect(bounds, radius, radius);
        painter->fillPath(path, fill);
        return;
    }
    if (mark.kind == Mark::Kind::Line) {
        // The points are a flat list of x and y, so a line needs four numbers. In the loop below
        // an odd number left at the end is ignored.
        if (mark.points.size() < 4 || !(mark.lineWidth > 0))
            return;
        QPainterPath path(QPointF(mark.points[0], mark.points[1]));
        for (std::size_t i = 2; i + 1 < mark.points.size(); i += 2)
            path.lineTo(mark.points[i], mark.points[i + 1]);
        const QPen pen(fill, mark.lineWidth, Qt::SolidLine, mark.roundCap ? Qt::RoundCap : Qt::FlatCap, Qt::RoundJoin);
        painter->strokePath(path, pen);
        return;
    }
    if (mark.kind == Mark::Kind::Outline) {
        // Stroked inside the bounds: the path runs half a line width in from the edge.
        if (!(mark.lineWidth > 0))
            return;
        const double half = mark.lineWidth / 2;
        const QRectF inner = bounds.adjusted(half, half, -half, -half);
        if (!(inner.width() > 0) || !(inner.height() > 0))
            return;
        const double radius = std::clamp(mark.cornerRadius - half, 0.0, std::min(inner.width(), inner.height()) / 2);
        QPainterPath path;
        path.addRoundedRect(inner, radius, radius);
        QPen pen(fill, mark.lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        QList<qreal> pattern;
        for (const double length : mark.dashes)
            pattern.append(std::max(length, 0.0) / mark.lineWidth); // Qt counts dashes in line widths
        double total = 0;
        for (const qreal length : pattern)
            total += length;
        // The outline is dashed only with an even, non-empty pattern of some length; otherwise it
        // is solid. The phase is divided by the line width like the dashes: 6 at width 2 becomes
        // 3.
        if (pattern.size() >= 2 && pattern.size() % 2 == 0 && total > 0) {
            pen.setDashPattern(pattern);
            pen.setDashOffset(mark.dashPhase / mark.lineWidth);
        }
        painter->strokePath(path, pen);
        return;
    }
    // Any other kind is an arc, with its ends given in turns clockwise from 12 o'clock. One that
    // ends at or before its start draws nothing.
    const double from = std::clamp(mark.from, -1.0, 2.0);
    const double to = std::clamp(mark.to, -1.0, 2.0);
    if (!(to > from) || !(mark.lineWidth > 0))
        return;
    QPainterPath arc;
    // Qt measures degrees counter-clockwise from 3 o'clock, hence the 90 and the negative sweep.
    // From 0.25 to 0.75 starts at 0 degrees and sweeps -180: from 3 o'clock through 6 to 9.
    const double start = 90 - from * 360;
    arc.arcMoveTo(bounds, start);
    arc.arcTo(bounds, start, -(to - from) * 360);
    QPen pen(fill, mark.lineWidth, Qt::SolidLine, mark.roundCap ? Qt::RoundCap : Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    // The stroke is centred on the ellipse that fills the bounds, so unlike the outline, half its
    // width falls outside them.
    painter->strokePath(arc, pen);
}

} // namespace ui
} // namespace merrowby
