#pragma once

// How a drawing looks: each item's outline, the eraser's hit test, the marks of a paper, the
// colours of tones and paper, and the rendering of a whole drawing into a picture. The canvas
// views paint with the same members, so the screen matches the saved picture. Apart from
// Markup.h because it needs Qt GUI's types; pure functions, safe on any thread.

#include "core/pictures/Markup.h"

#include <QColor>
#include <QImage>
#include <QPainterPath>

#include <optional>
#include <vector>

class QPainter;

namespace merrowby {

namespace Markup {

// The outline of one item in drawing units: a rectangle for rect and redact (corners its first
// and last point), the ellipse inside it, a segment for a line, a segment with a two-stroke
// head for an arrow, and for any other kind a free line smoothed with quadratic curves through
// the midpoints of its points. A line, arrow or free line whose points all lie on one spot is a
// tiny segment, so its round ends show a dot. Empty without points.
QPainterPath path(const Item& item);
// The items, in order, that a touch of the radius at the point leaves: a filled item goes when
// the point lies inside it, any item when the point lies within radius of its stroke.
std::vector<Item> erase(const std::vector<Item>& items, const QPointF& at, double radius);
// The marks of a paper on a drawing of the size: grid lines, ruled lines or dots every 1/24 of
// the long side; empty for "blank" and any other name.
QPainterPath paperPath(const QString& paper, const QSizeF& size);

// A tone's opaque colour: black and white of their own, a hue its HueColours row, any other
// text gray.
QColor colour(const QString& tone);
QColor paperColour();     // white
QColor paperMarkColour(); // the grid lines, ruled lines and dots

// Paints one item as the saved picture shows it: its colour at its kind's opacity, filled for
// redact, else stroked at its size with round ends and joins.
void paint(QPainter& painter, const Item& item);

// The drawing as a picture of its size in pixels (each side rounded, 1 to maxPixels, else
// none): the background picture stretched over it, or without one the paper and its marks,
// then the items in order.
std::optional<QImage> render(const Drawing& drawing, const QString& paper, const std::optional<QImage>& picture);

} // namespace Markup
} // namespace merrowby
