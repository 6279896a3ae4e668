/*
 * Draws a drawing into an image and decides what an eraser touch removes, both from the same
 * outline that path builds for an item. Render lays down the background picture or the paper's
 * marks, then hands the items in order to paint, which fills or strokes each outline. Erase widens
 * those outlines by the touch radius and keeps the items that miss. The smaller functions supply
 * the widths, colours, names and sizes the rest work with. Nothing is kept between calls but
 * constant lookup values, so results depend on the arguments alone.
 */
#include "core/pictures/MarkupPaint.h"

#include "core/pictures/HueColours.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>

namespace merrowby {

namespace Markup {

namespace {

// An arrow's head strokes leave its tip at 0.84 pi either side of the shaft.
constexpr double headTurn = 2.638937829015426;
constexpr double strokeMiterLimit = 10;

double rounded(double value)
{
    return std::round(value); // halves away from zero
}

// Accepts the two corners in either order: a drag from (50, 40) to (10, 20) gives a box at (10,
// 20), 40 wide and 20 high.
QRectF spanned(const QPointF& first, const QPointF& last)
{
    return QRectF(QPointF(std::min(first.x(), last.x()), std::min(first.y(), last.y())),
                  QSizeF(std::abs(last.x() - first.x()), std::abs(last.y() - first.y())));
}

// The smallest box around every point, not just the first and last, because a free line can wander
// far outside those two. It has no width or height for a single point.
QRectF pointBox(const QList<QPointF>& points)
{
    if (points.isEmpty())
        return {};
    double left = points.first().x(), right = left, top = points.first().y(), bottom = top;
    for (const QPointF& point : points) {
        left = std::min(left, point.x());
        right = std::max(right, point.x());
        top = std::min(top, point.y());
        bottom = std::max(bottom, point.y());
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

QPen itemPen(const QColor& colour, double width)
{
    QPen pen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(strokeMiterLimit);
    return pen;
}

// The opacity goes into the colour, so one stroke crossing itself stays even, while two marker
// items on top of each other get darker.
QColor itemColour(const Item& item)
{
    QColor made = colour(item.tone);
    made.setAlphaF(float(opacity(item.kind)));
    return made;
}

} // namespace

double points(const QString& tool)
{
    if (tool == u"marker")
        return 16;
    if (tool == u"eraser")
        return 10;
    if (tool == u"arrow")
        return 4;
    return 3;
}

double opacity(const QString& kind)
{
    return kind == u"marker" ? 0.4 : 1;
}

bool isFilled(const QString& kind)
{
    return kind == u"redact";
}

double paperLineWidth(const QSizeF& size)
{
    return std::max(1.0, std::max(size.width(), size.height()) / 1200);
}

QString symbol(const QString& tool)
{
    static const QHash<QString, QString> icons{
        {QStringLiteral("pen"), QStringLiteral("pencil.tip")},
        {QStringLiteral("marker"), QStringLiteral("highlighter")},
        {QStringLiteral("eraser"), QStringLiteral("eraser")},
        {QStringLiteral("arrow"), QStringLiteral("arrow.up.right")},
        {QStringLiteral("line"), QStringLiteral("line.diagonal")},
        {QStringLiteral("rect"), QStringLiteral("rectangle")},
        {QStringLiteral("ellipse"), QStringLiteral("circle")},
        {QStringLiteral("redact"), QStringLiteral("rectangle.fill")},
    };
    return icons.value(tool, QStringLiteral("questionmark"));
}

QString label(const QString& tool)
{
    if (tool == u"rect")
        return QStringLiteral("Box");
    if (tool == u"redact")
        return QStringLiteral("Hide");
    if (tool.isEmpty())
        return tool;
    return tool.left(1).toUpper() + tool.mid(1);
}

std::optional<QSizeF> pictureSize(const QString& file)
{
    // The size is asked of the reader without decoding the pixels. It is the size as stored,
    // before any orientation, hence the swap below.
    QImageReader reader(file);
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.width() <= 0 || stored.height() <= 0)
        return std::nullopt;
    QSizeF size(stored);
    // Orientations 5 to 8 all turn the picture a quarter.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        size.transpose();
    return capped(size);
}

// 8192 by 4096 is scaled by 0.5 to 4096 by 2048. For 10000 by 1 the short side comes to 0.41 and
// rounds to 0, so the lower bound of 1 keeps the size usable.
QSizeF capped(const QSizeF& size)
{
    const double longSide = std::max(size.width(), size.height());
    const double scale = longSide > maxPixels ? maxPixels / longSide : 1;
    return {std::max(1.0, rounded(size.width() * scale)), std::max(1.0, rounded(size.height() * scale))};
}

QRectF fit(const QSizeF& content, const QSizeF& container)
{
    const double cw = content.width(), ch = content.height();
    const double width = container.width(), height = container.height();
    if (!(cw > 0) || !(ch > 0) || !(width > 0) || !(height > 0))
        return QRectF(0, 0, width, height);
    // The smaller ratio makes both sides fit: 200 by 100 in a container of 100 by 100 is scaled by
    // 0.5 to 100 by 50 and placed at (0, 25).
    const double scale = std::min(width / cw, height / ch);
    return QRectF((width - cw * scale) / 2, (height - ch * scale) / 2, cw * scale, ch * scale);
}

// Builds the bare outline without its stroke width. Paint and erase both use it, so a change here
// alters what is drawn and what can be erased together.
QPainterPath path(const Item& item)
{
    QPainterPath made;
    const QList<QPointF>& at = item.points;
    if (at.isEmpty())
        return made;
    const QPointF first = at.first();
    const QPointF last = at.last();
    // The segment is 0.01 long, too short to see by itself; the round caps of itemPen make it a
    // dot as wide as the stroke.
    const auto dot = [&] {
        made.moveTo(first);
        made.lineTo(first.x() + 0.01, first.y());
    };
    // The box shapes are left out of the dot test, so they keep their rectangle or ellipse even
    // when it has no extent.
    const bool shape = item.kind == u"rect" || item.kind == u"redact" || item.kind == u"ellipse";
    // A stroke of no length draws nothing here, round ends or not: a tap of a line, an arrow or a
    // free line becomes the tiny segment a free line of one point is, so it shows as a dot.
    if (!shape && std::all_of(at.cbegin(), at.cend(), [&](const QPointF& point) { return point == first; })) {
        dot();
        return made;
    }
    if (item.kind == u"rect" || item.kind == u"redact") {
        made.addRect(spanned(first, last));
    } else if (item.kind == u"ellipse") {
        made.addEllipse(spanned(first, last));
    } else if (item.kind == u"line") {
        made.moveTo(first);
        made.lineTo(last);
    } else if (item.kind == u"arrow") {
        made.moveTo(first);
        made.lineTo(last);
        const double angle = std::atan2(last.y() - first.y(), last.x() - first.x());
        const double length = std::hypot(last.x() - first.x(), last.y() - first.y());
        // The head grows with the stroke but is at least 8 and at most 0.6 of the shaft. Size 4
        // gives 18; on a shaft 20 long that is cut to 12, so a short arrow isn't all head.
        const double head = std::min(std::max(8.0, item.size * 4.5), 0.6 * length);
        for (const double turn : {headTurn, -headTurn}) {
            // Each side of the head starts anew at the tip, so the outline is three separate
            // strokes rather than a closed triangle.
            made.moveTo(last);
            made.lineTo(last + head * QPointF(std::cos(angle + turn), std::sin(angle + turn)));
        }
    } else {
        made.reserve(int(at.size()) + 1);
        made.moveTo(first);
        // Smooths the line by using each point as a control point and ending each curve halfway to
        // the next. For (0, 0), (10, 0), (10, 10) the curves end at (5, 0) and (10, 5), so the
        // corner is rounded off; the line after the loop covers the last half step to (10, 10).
        for (qsizetype i = 0; i + 1 < at.size(); ++i)
            made.quadTo(at[i], (at[i] + at[i + 1]) / 2);
        made.lineTo(last);
    }
    return made;
}

// Works on whole items: one that is touched anywhere disappears entirely, and the rest keep their
// drawing order. The list passed in is unchanged.
std::vector<Item> erase(const std::vector<Item>& items, const QPointF& at, double radius)
{
    std::vector<Item> kept;
    kept.reserve(items.size());
    for (const Item& item : items) {
        // An outline lies within its points' box (an arrow's head reaches past its tip): a touch
        // further off than the stroke's reach can't hit, and no outline is made for it.
        const double reach =
            radius + item.size / 2 + (item.kind == u"arrow" ? std::max(8.0, item.size * 4.5) : 0) + 0.01;
        if (!pointBox(item.points).adjusted(-reach, -reach, reach, reach).contains(at)) {
            kept.push_back(item);
            continue;
        }
        const QPainterPath outline = path(item);
        bool hit = false;
        // Only a filled item is hit by a touch in its middle; a rect or ellipse has to be touched
        // near its edge. A touch just outside a filled item goes on to the stroke test.
        if (isFilled(item.kind) && outline.contains(at)) {
            hit = true;
        } else {
            QPainterPathStroker stroker;
            // The stroke reaches half its width to each side, so a radius of 10 and a size of 3
            // give a width of 23: a hit is anything within 11.5 of the outline.
            stroker.setWidth(2 * radius + item.size);
            stroker.setCapStyle(Qt::RoundCap);
            stroker.setJoinStyle(Qt::RoundJoin);
            stroker.setMiterLimit(strokeMiterLimit);
            QPainterPath stroke = stroker.createStroke(outline);
            // The stroke of a line that crosses itself overlaps, and the default odd-even rule
            // would count such overlaps as outside.
            stroke.setFillRule(Qt::WindingFill);
            hit = stroke.contains(at);
        }
        if (!hit)
            kept.push_back(item);
    }
    return kept;
}

QPainterPath paperPath(const QString& paper, const QSizeF& size)
{
    QPainterPath made;
    const double width = size.width(), height = size.height();
    // The long side is divided into 24 steps and the short side uses the same step, so cells are
    // square. At 2400 by 1200 the step is 100, which gives 23 columns and 11 rows, with no mark on
    // the edges.
    const double step = std::max(width, height) / 24;
    if (!(step > 0))
        return made;
    // Each place is a whole multiple of the step: sums of a step that isn't a whole number drift
    // below the edge and would add a mark on it.
    const bool grid = paper == u"grid";
    if (grid || paper == u"lines") {
        for (int row = 1; row * step < height; ++row) {
            made.moveTo(0, row * step);
            made.lineTo(width, row * step);
        }
        if (grid) {
            for (int column = 1; column * step < width; ++column) {
                made.moveTo(column * step, 0);
                made.lineTo(column * step, height);
            }
        }
    } else if (paper == u"dots") {
        // A step of 100 gives a radius of about 5.6; below a step of 18 the radius stays at 1, so
        // dots remain visible on a small drawing.
        const double r = std::max(1.0, step / 18);
        for (int row = 1; row * step < height; ++row)
            for (int column = 1; column * step < width; ++column)
                made.addEllipse(QRectF(column * step - r, row * step - r, 2 * r, 2 * r));
    }
    return made;
}

QColor colour(const QString& tone)
{
    if (tone == u"black")
        return QColor::fromRgbF(0.11f, 0.11f, 0.12f);
    if (tone == u"white")
        return QColor::fromRgbF(1, 1, 1);
    // A tone that HueColours doesn't know is drawn in its gray, and in default components if that
    // is missing too, so a colour always comes back.
    const HueColours::Components hue =
        HueColours::of(tone).value_or(HueColours::of(QStringLiteral("gray")).value_or(HueColours::Components{}));
    return QColor::fromRgbF(float(hue.red), float(hue.green), float(hue.blue));
}

QColor paperColour()
{
    static const QColor white = QColor::fromRgbF(1, 1, 1);
    return white;
}

QColor paperMarkColour()
{
    static const QColor mark = QColor::fromRgbF(0.78f, 0.8f, 0.84f);
    return mark;
}

// The outline is in drawing units and no scale is applied here; a caller wanting another size sets
// the painter's transform first.
void paint(QPainter& painter, const Item& item)
{
    const QPainterPath outline = path(item);
    const QColor shade = itemColour(item);
    if (isFilled(item.kind)) {
        painter.fillPath(outline, shade);
    } else {
        painter.strokePath(outline, itemPen(shade, item.size));
    }
}

std::optional<QImage> render(const Drawing& drawing, const QString& paper, const std::optional<QImage>& picture)
{
    const double pw = rounded(drawing.width);
    const double ph = rounded(drawing.height);
    // Tested before the conversion to int below, which needs values in its range; NaN fails the
    // test too.
    if (!(pw >= 1 && pw <= maxPixels && ph >= 1 && ph <= maxPixels))
        return std::nullopt;
    QImage image(int(pw), int(ph), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    const bool onPicture = picture && !picture->isNull();
    // Under a picture the image starts transparent, so see-through parts of the picture stay so in
    // the result. An absent or null picture gets the paper colour.
    image.fill(onPicture ? QColor(Qt::transparent) : paperColour());
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF size(pw, ph);
    if (onPicture) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The picture is stretched over the whole image, without fit, so its proportions hold only
        // when the drawing has the same ones.
        painter.drawImage(QRectF(QPointF(0, 0), size), *picture);
    } else if (papers().contains(paper) && paper != u"blank") {
        const QPainterPath marks = paperPath(paper, size);
        if (paper == u"dots") {
            QPainterPath dots = marks;
            // On a very small drawing the dots overlap: a long side of 24 gives a step of 1 and a
            // radius of 1. The winding rule fills the overlaps, which odd-even would leave as
            // holes.
            dots.setFillRule(Qt::WindingFill);
            painter.fillPath(dots, paperMarkColour());
        } else {
            painter.strokePath(
                marks, QPen(paperMarkColour(), paperLineWidth(size), Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        }
    }
    for (const Item& item : drawing.items)
        paint(painter, item);
    // Ended by hand so that the painter no longer holds the image when it is returned.
    painter.end();
    return image;
}

} // namespace Markup
} // namespace merrowby
