/*
 * Draws the glyph from fixed offsets around the centre, leaving the painter's state as it was.
 */
#include "ui/view/MediaGlyphs.h"

#include <QPainter>
#include <QPainterPath>

namespace merrowby::MediaGlyphs {

void drawPlayPause(QPainter& painter, QPointF centre, bool playing)
{
    const QPointF& c = centre;
    if (playing) {
        painter.drawRect(QRectF(c.x() - 5, c.y() - 6, 3.5, 12));
        painter.drawRect(QRectF(c.x() + 1.5, c.y() - 6, 3.5, 12));
        return;
    }
    // The corners' mean x is (-4 + 7 - 4) / 3, about -0.3, so the triangle looks centred.
    QPainterPath triangle;
    triangle.moveTo(c.x() - 4, c.y() - 7);
    triangle.lineTo(c.x() + 7, c.y());
    triangle.lineTo(c.x() - 4, c.y() + 7);
    triangle.closeSubpath();
    painter.drawPath(triangle);
}

} // namespace merrowby::MediaGlyphs
