#include "core/pictures/GIFFrames_p.h"
#include "core/pictures/ShownCanvas_p.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace merrowby::GIFFrames {

namespace {

int readBytes(GifFileType* gif, GifByteType* data, int length)
{
    auto* device = static_cast<QIODevice*>(gif->UserData);
    const qint64 got = device->read(reinterpret_cast<char*>(data), length);
    return got > 0 ? int(got) : 0;
}

struct Closer {
    void operator()(GifFileType* gif) const
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using GIF = std::unique_ptr<GifFileType, Closer>;

GIF open(QIODevice& device)
{
    if (!device.seek(0))
        return nullptr;
    int error = 0;
    return GIF(DGifOpen(&device, &readBytes, &error));
}

// What a graphic control extension says of the frame after it.
struct Control {
    int disposal = 0;     // 2: cleared to the background after it shows; 3: the canvas put back
    int delay = -1;       // hundredths of a second; -1 when not given
    int transparent = -1; // the colour index that leaves the canvas as it is
};

enum class Next { Frame, End, Broken };

// Reads on to the next frame's descriptor, taking in the extensions before it.
Next nextFrame(GifFileType* gif, Control& control)
{
    control = {};
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            return Next::Broken;
        if (type == TERMINATE_RECORD_TYPE)
            return Next::End;
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) == GIF_ERROR)
                return Next::Broken;
            // giflib keeps a copy of every descriptor read; only the current one matters here.
            GifFreeSavedImages(gif);
            gif->ImageCount = 0;
            return Next::Frame;
        }
        if (type != EXTENSION_RECORD_TYPE)
            return Next::Broken;
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
            return Next::Broken;
        // The block's first byte is its length: flags, the delay (two bytes), the index.
        if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
            control.disposal = (block[1] >> 2) & 7;
            control.delay = int(block[2]) | int(block[3]) << 8;
            control.transparent = (block[1] & 1) ? int(block[4]) : -1;
        }
        while (block)
            if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                return Next::Broken;
    }
}

// The rest of a frame's compressed data passed over without decoding it.
bool skipPixels(GifFileType* gif)
{
    int size = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(gif, &size, &block) == GIF_ERROR)
        return false;
    while (block)
        if (DGifGetCodeNext(gif, &block) == GIF_ERROR)
            return false;
    return true;
}

// A frame's colours by index, opaque; 0 for an index that leaves the canvas as it is (the
// transparent one, and any past the end of the colour table).
using Palette = std::array<QRgb, 256>;

Palette palette(const ColorMapObject* colours, int transparent)
{
    Palette made{};
    const int count = colours ? std::min(colours->ColorCount, 256) : 0;
    for (int index = 0; index < count; ++index) {
        const GifColorType& colour = colours->Colors[index];
        made[size_t(index)] = qRgb(colour.Red, colour.Green, colour.Blue);
    }
    if (transparent >= 0)
        made[size_t(transparent)] = 0;
    return made;
}

// A frame's rows averaged into the cells of the shown canvas its rectangle touches: per cell of
// the band of rows being read, the sums of its opaque pixels' colours and their number. A cell
// shows their average, with as much alpha as the part of its pixels that are opaque.
class Averager {
public:
    // `area`: the frame's rectangle on the canvas, within it; `out`: the frame shrunk to the
    // cells of `area`.
    Averager(const ShownCanvas& canvas, QRect area, QImage& out)
        : m_columns(canvas.columns()),
          m_rows(canvas.rows()),
          m_area(area),
          m_first(canvas.cellsOf(area).topLeft()),
          m_out(out),
          m_sums(size_t(out.width()) * 4, 0),
          m_across(size_t(out.width()), 0)
    {
        for (int x = area.left(); x <= area.right(); ++x)
            ++m_across[size_t(m_columns.of(x) - m_first.x())];
    }

    // The frame's row on canvas row `y`, from the area's left edge (rows in order).
    void add(int y, const GifPixelType* row, const Palette& colours)
    {
        const int band = m_rows.of(y);
        if (band != m_band && m_count > 0)
            flush();
        m_band = band;
        int cell = 0;
        int next = m_columns.start(m_first.x() + 1);
        quint64* sum = m_sums.data();
        for (int x = m_area.left(); x <= m_area.right(); ++x, ++row) {
            if (x >= next) {
                ++cell;
                next = m_columns.start(m_first.x() + cell + 1);
                sum = m_sums.data() + size_t(cell) * 4;
            }
            const QRgb colour = colours[*row];
            if (qAlpha(colour) == 0)
                continue;
            sum[0] += quint64(qRed(colour));
            sum[1] += quint64(qGreen(colour));
            sum[2] += quint64(qBlue(colour));
            ++sum[3];
        }
        ++m_count;
    }

    void finish()
    {
        if (m_count > 0)
            flush();
    }

private:
    void flush()
    {
        auto* line = reinterpret_cast<QRgb*>(m_out.scanLine(m_band - m_first.y()));
        for (size_t cell = 0; cell < m_across.size(); ++cell) {
            quint64* sum = m_sums.data() + cell * 4;
            const quint64 count = quint64(m_across[cell]) * m_count;
            const auto average = [&](quint64 total) {
                return int(std::min<quint64>(255, count ? (total + count / 2) / count : 0));
            };
            const int alpha = average(sum[3] * 255);
            line[cell] = qRgba(std::min(alpha, average(sum[0])), std::min(alpha, average(sum[1])),
                               std::min(alpha, average(sum[2])), alpha);
            std::fill(sum, sum + 4, 0);
        }
        m_count = 0;
    }

    const Cells& m_columns;
    const Cells& m_rows;
    QRect m_area;
    QPoint m_first; // the first cell
    QImage& m_out;
    std::vector<quint64> m_sums;   // per cell: red, green, blue, opaque pixels
    std::vector<quint32> m_across; // per cell: the frame's columns in it
    int m_band = -1;
    quint32 m_count = 0; // rows in the band so far
};

// The interlaced passes: the first row and the step of each.
constexpr std::array<std::array<int, 2>, 4> passes{{{0, 8}, {4, 8}, {2, 4}, {1, 2}}};

// The pixels of the frame just described, shrunk to the cells of `area` (its rectangle within
// the canvas) in `out`. False when they don't read whole.
bool readFrame(GifFileType* gif, const ShownCanvas& canvas, QRect area, const Palette& colours, QImage& out)
{
    const GifImageDesc& frame = gif->Image;
    const int width = frame.Width;
    const int height = frame.Height;
    Averager averager(canvas, area, out);
    std::vector<GifPixelType> row(static_cast<size_t>(width));
    // Each row from the area's left edge: columns past the canvas are left out.
    const GifPixelType* const shown = row.data() + (area.left() - frame.Left);
    const int bottom = area.bottom();
    if (!frame.Interlace) {
        for (int y = 0; y < height && frame.Top + y <= bottom; ++y) {
            if (DGifGetLine(gif, row.data(), width) == GIF_ERROR)
                return false;
            averager.add(frame.Top + y, shown, colours);
        }
        averager.finish();
        // Rows past the canvas are passed over undecoded.
        return frame.Top + height - 1 <= bottom || skipPixels(gif);
    }

    const int rows = area.height();
    // Shown at half its height or less, an interlaced frame is read from its last pass, every
    // second row, each standing for itself and the one above. Shown larger, it is read whole,
    // the part within the canvas only.
    if (rows >= 2 && out.height() * 2 <= rows) {
        int last = -1; // the last canvas row given
        for (const auto& [first, step] : passes)
            for (int y = first; y < height; y += step) {
                if (DGifGetLine(gif, row.data(), width) == GIF_ERROR)
                    return false;
                if (step != 2 || frame.Top + y > bottom)
                    continue;
                averager.add(frame.Top + y - 1, shown, colours);
                averager.add(frame.Top + y, shown, colours);
                last = frame.Top + y;
                if (last == bottom - 1) {
                    // A last row of its own (an odd height) takes the one above.
                    averager.add(bottom, shown, colours);
                    last = bottom;
                }
            }
        averager.finish();
        return last >= 0;
    }
    const size_t across = size_t(area.width());
    std::vector<GifPixelType> whole(across * size_t(rows));
    for (const auto& [first, step] : passes)
        for (int y = first; y < height; y += step) {
            if (DGifGetLine(gif, row.data(), width) == GIF_ERROR)
                return false;
            if (frame.Top + y <= bottom)
                std::copy(shown, shown + across,
                          whole.begin() + ptrdiff_t(across * size_t(frame.Top + y - area.top())));
        }
    for (int y = 0; y < rows; ++y)
        averager.add(area.top() + y, whole.data() + across * size_t(y), colours);
    averager.finish();
    return true;
}

} // namespace

std::optional<FrameSampling::Layout> layout(QIODevice& device)
{
    const GIF gif = open(device);
    if (!gif)
        return std::nullopt;
    FrameSampling::Layout found{QSize(gif->SWidth, gif->SHeight), 0};
    Control control;
    while (nextFrame(gif.get(), control) == Next::Frame) {
        if (found.count++ == 0) {
            // A screen without a size is as large as the first frame reaches.
            const GifImageDesc& frame = gif->Image;
            if (found.canvas.width() <= 0)
                found.canvas.setWidth(frame.Left + frame.Width);
            if (found.canvas.height() <= 0)
                found.canvas.setHeight(frame.Top + frame.Height);
        }
        if (!skipPixels(gif.get()))
            break;
    }
    if (found.count == 0 || found.canvas.isEmpty())
        return std::nullopt;
    return found;
}

void read(QIODevice& device, const FrameSampling::Layout& layout, QSize shown, FrameSampling::Frames& kept)
{
    const GIF gif = open(device);
    if (!gif)
        return;
    ShownCanvas canvas(layout.canvas, shown);
    const QRect whole(QPoint(0, 0), layout.canvas);
    const ColorMapObject* global = gif->SColorMap;
    // What clearing to the background leaves where a frame without a transparent colour was:
    // the background colour of the global table, else nothing.
    const QRgb background = global && gif->SBackGroundColor >= 0 && gif->SBackGroundColor < global->ColorCount
                                ? palette(global, -1)[size_t(gif->SBackGroundColor)]
                                : 0;
    Control control;
    for (int index = 0; nextFrame(gif.get(), control) == Next::Frame; ++index) {
        const double delay = control.delay < 0 ? -1.0 : control.delay / 100.0;
        if (!kept.draws(index)) {
            if (!skipPixels(gif.get()))
                return;
            kept.pass(delay);
            continue;
        }
        const GifImageDesc& frame = gif->Image;
        const QRect area = QRect(frame.Left, frame.Top, frame.Width, frame.Height).intersected(whole);
        // A first frame smaller than the canvas shows on the background, unless it has a
        // transparent colour.
        if (index == 0 && area != whole && control.transparent < 0)
            canvas.fill(whole, background);
        // What the canvas is put back to after a frame that asks for it, and what a frame cleared
        // after it shows leaves: clearing what it was drawn on keeps nothing of the frame in the
        // cells it covers in part.
        const QImage before = control.disposal == 2 || control.disposal == 3 ? canvas.save(area) : QImage();
        if (area.isEmpty()) {
            if (!skipPixels(gif.get()))
                return;
        } else {
            QImage cells(canvas.cellsOf(area).size(), QImage::Format_ARGB32_Premultiplied);
            if (cells.isNull()
                || !readFrame(gif.get(), canvas, area,
                              palette(frame.ColorMap ? frame.ColorMap : global, control.transparent), cells))
                return;
            canvas.draw(cells, area, true);
        }
        if (kept.keeps(index))
            kept.keep(canvas.image(), delay);
        else
            kept.pass(delay);
        if (kept.done(index))
            return;
        if (control.disposal == 2 || control.disposal == 3)
            canvas.restore(area, before);
        if (control.disposal == 2)
            canvas.fill(area, control.transparent >= 0 ? 0 : background);
    }
}

} // namespace merrowby::GIFFrames
