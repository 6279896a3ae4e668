/*
 * Composites an animation's frames onto a bitmap of the shown size, so the memory used follows the
 * display and not the picture. Callers pass rectangles in whole-canvas pixels, which are clipped
 * to the canvas and turned into cells; draw and fill then go through mix, which weighs each cell
 * by the share of it that the rectangle covers. A flag marks the untouched canvas, so that a full
 * first frame can simply replace the bitmap, and whatever writes pixels must clear it. To undo a
 * frame, save its rectangle before drawing and restore with the same rectangle.
 */
#include "core/pictures/ShownCanvas_p.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace merrowby {

namespace {

// `over` laid on `under` (both premultiplied) where it covers `part` of the pixel: over what is
// there, or in its place.
QRgb mixed(QRgb under, QRgb over, float part, bool blend)
{
    const int coverAlpha = qAlpha(over);
    if (part >= 1.0f && (!blend || coverAlpha == 255))
        return over;
    // An opaque pixel over half a cell keeps 0.5 of what was there. With `blend` and alpha 128 it
    // keeps about 0.75, without it 0.5 whatever the alpha.
    const float keep = 1.0f - part * (blend ? float(coverAlpha) / 255.0f : 1.0f);
    const auto channel = [&](int top, int bottom) {
        return std::clamp(int(float(top) * part + float(bottom) * keep + 0.5f), 0, 255);
    };
    const int alpha = channel(coverAlpha, qAlpha(under));
    // Premultiplied: no channel above the alpha, whatever the rounding.
    return qRgba(std::min(alpha, channel(qRed(over), qRed(under))),
                 std::min(alpha, channel(qGreen(over), qGreen(under))),
                 std::min(alpha, channel(qBlue(over), qBlue(under))), alpha);
}

} // namespace

float Cells::share(int cell, int from, int to) const
{
    // With 10 pixels shown in 4 cells, cell 1 holds pixels 3 and 4, so the span [4, 10) covers 0.5
    // of it.
    const int first = start(cell);
    const int end = start(cell + 1);
    const int covered = std::min(end, to) - std::max(first, from);
    return covered <= 0 ? 0.0f : float(covered) / float(end - first);
}

ShownCanvas::ShownCanvas(QSize whole, QSize shown)
    : m_whole(whole),
      m_columns(whole.width(), shown.width()),
      m_rows(whole.height(), shown.height()),
      m_image(shown, QImage::Format_ARGB32_Premultiplied)
{
    m_image.fill(Qt::transparent);
}

QRect ShownCanvas::cellsOf(QRect area) const
{
    return QRect(QPoint(m_columns.of(area.left()), m_rows.of(area.top())),
                 QPoint(m_columns.of(area.right()), m_rows.of(area.bottom())));
}

QImage ShownCanvas::save(QRect area) const
{
    area = area.intersected(QRect(QPoint(0, 0), m_whole));
    return area.isEmpty() ? QImage() : m_image.copy(cellsOf(area));
}

void ShownCanvas::restore(QRect area, const QImage& saved)
{
    area = area.intersected(QRect(QPoint(0, 0), m_whole));
    const QRect cells = area.isEmpty() ? QRect() : cellsOf(area);
    // The rows below are copied without further bounds checks, so the saved cells must match in
    // size; a null image from an empty save is refused here too.
    if (cells.isEmpty() || saved.size() != cells.size())
        return;
    m_blank = false;
    const size_t bytes = size_t(cells.width()) * sizeof(QRgb);
    for (int y = 0; y < cells.height(); ++y)
        std::memcpy(reinterpret_cast<QRgb*>(m_image.scanLine(cells.top() + y)) + cells.left(), saved.constScanLine(y),
                    bytes);
}

template <typename Source>
void ShownCanvas::mix(QRect area, bool blend, const Source& source)
{
    m_blank = false;
    const QRect cells = cellsOf(area);
    std::vector<float> across(size_t(cells.width()));
    // QRect's right and bottom edges are inclusive, hence the + 1 for a half-open span. Column
    // shares are the same for every row, so they are worked out once; a corner cell half covered
    // each way gets 0.25.
    for (int x = 0; x < cells.width(); ++x)
        across[size_t(x)] = m_columns.share(cells.left() + x, area.left(), area.right() + 1);
    for (int y = 0; y < cells.height(); ++y) {
        const float down = m_rows.share(cells.top() + y, area.top(), area.bottom() + 1);
        auto* line = reinterpret_cast<QRgb*>(m_image.scanLine(cells.top() + y)) + cells.left();
        for (int x = 0; x < cells.width(); ++x)
            line[x] = mixed(line[x], source(x, y), down * across[size_t(x)], blend);
    }
}

void ShownCanvas::draw(const QImage& frame, QRect area, bool blend)
{
    const QRect whole(QPoint(0, 0), m_whole);
    area = area.intersected(whole);
    if (area.isEmpty() || frame.size() != cellsOf(area).size())
        return;
    const QImage premultiplied = frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The first frame over the whole canvas is the canvas.
    if (m_blank && area == whole) {
        // Over a transparent canvas, blending and replacing give the same result, and the size
        // test above has shown that the frame has the canvas's shown size.
        m_image = premultiplied;
        m_blank = false;
        return;
    }
    mix(area, blend, [&](int x, int y) { return reinterpret_cast<const QRgb*>(premultiplied.constScanLine(y))[x]; });
}

void ShownCanvas::fill(QRect area, QRgb colour)
{
    area = area.intersected(QRect(QPoint(0, 0), m_whole));
    // Clearing a blank canvas changes nothing, and returning early keeps the shortcut in draw
    // available.
    if (area.isEmpty() || (m_blank && colour == 0))
        return;
    // Without blending, colour 0 erases: a cell half covered keeps half of each channel.
    mix(area, false, [colour](int, int) { return colour; });
}

} // namespace merrowby
