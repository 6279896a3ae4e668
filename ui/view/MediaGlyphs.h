#pragma once

// The play and pause glyph that a card's player and the camera window's review draw on their
// buttons, in the painter's pen and brush.

#include <QPointF>

class QPainter;

namespace merrowby::MediaGlyphs {

// Pause bars while `playing`, else a play triangle, around `centre`.
void drawPlayPause(QPainter& painter, QPointF centre, bool playing);

} // namespace merrowby::MediaGlyphs
