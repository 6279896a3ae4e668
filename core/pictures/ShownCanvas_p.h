#pragma once

// The canvas an animation's frames are drawn on, kept at the size it is shown rather than its
// own: each of its pixels (a cell) stands for a block of the whole canvas, and a frame is drawn
// already shrunk to the cells it touches, a cell it covers only in part mixed by the part it
// covers. Frames that are drawn this way look as the whole canvas shrunk would, and no bitmap of
// the whole size is ever made. Internal to core/pictures.

#include <QImage>
#include <QRect>
#include <QSize>

namespace merrowby {

// How `whole` pixels along one side are shown in `shown` (at most `whole`): pixel x falls in
// cell x × shown / whole, rounded down, so cell c holds the pixels [start(c), start(c + 1)).
class Cells {
public:
    Cells(int whole, int shown) : m_whole(whole), m_shown(shown) {}

    int shown() const { return m_shown; }
    int of(int pixel) const { return int(qint64(pixel) * m_shown / m_whole); }
    int start(int cell) const { return int((qint64(cell) * m_whole + m_shown - 1) / m_shown); }
    // The part of cell `cell` that the pixels [from, to) cover, 0 to 1.
    float share(int cell, int from, int to) const;

private:
    int m_whole;
    int m_shown;
};

class ShownCanvas {
public:
    // A transparent canvas of `whole` pixels shown at `shown` (each side at most the whole's).
    ShownCanvas(QSize whole, QSize shown);

    // The canvas as shown, premultiplied.
    const QImage& image() const { return m_image; }
    // The cells the rectangle `area` of the whole canvas touches as they are now, and those cells
    // put back as they were saved.
    QImage save(QRect area) const;
    void restore(QRect area, const QImage& saved);
    const Cells& columns() const { return m_columns; }
    const Cells& rows() const { return m_rows; }
    // The cells the rectangle `area` of the whole canvas touches.
    QRect cellsOf(QRect area) const;

    // `frame`, the rectangle `area` of the whole canvas already shrunk to `cellsOf(area)`,
    // premultiplied, drawn over what is there (`blend`) or in its place.
    void draw(const QImage& frame, QRect area, bool blend);
    // The rectangle `area` of the whole canvas filled with `colour` (premultiplied).
    void fill(QRect area, QRgb colour);

private:
    template <typename Source>
    void mix(QRect area, bool blend, const Source& source);

    QSize m_whole;
    Cells m_columns;
    Cells m_rows;
    QImage m_image;
    bool m_blank = true; // nothing drawn yet
};

} // namespace merrowby
