#include "core/pictures/PNGThumbnail_p.h"

#include <png.h>

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <vector>

namespace merrowby::PNGThumbnail {

namespace {

void readBytes(png_structp png, png_bytep data, size_t length)
{
    auto* device = static_cast<QIODevice*>(png_get_io_ptr(png));
    while (length > 0) {
        const qint64 got = device->read(reinterpret_cast<char*>(data), qint64(length));
        if (got <= 0)
            png_error(png, "the picture ends early");
        data += got;
        length -= size_t(got);
    }
}

// libpng's messages go nowhere: a picture that doesn't read is simply none.
void failed(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void warned(png_structp, png_const_charp) {}

// The output rows being made: per output column, the sums of the premultiplied channels and of
// the alpha of the input pixels it covers so far.
class Averager {
public:
    Averager(quint32 width, quint32 height, QImage& out)
        : m_width(width),
          m_height(height),
          m_out(out),
          m_sums(size_t(out.width()) * 4, 0),
          m_columns(size_t(out.width()), 0)
    {
        // How many input columns each output column covers: column x goes to x * ow / width.
        const quint32 ow = quint32(out.width());
        for (quint32 x = 0; x < width; ++x)
            ++m_columns[size_t(quint64(x) * ow / width)];
    }

    // The next input row, 8-bit RGBA.
    void add(const png_byte* row)
    {
        const quint32 oh = quint32(m_out.height());
        const quint32 oy = quint32(quint64(m_y) * oh / m_height);
        if (oy != m_outRow && m_rows > 0)
            flushRow();
        m_outRow = oy;
        const quint32 ow = quint32(m_out.width());
        quint32 ox = 0;
        for (quint32 x = 0; x < m_width; ++x) {
            while (ox + 1 < ow && quint64(x) * ow >= quint64(ox + 1) * m_width)
                ++ox;
            const png_byte* pixel = row + size_t(x) * 4;
            const quint64 alpha = pixel[3];
            quint64* sum = m_sums.data() + size_t(ox) * 4;
            sum[0] += pixel[0] * alpha;
            sum[1] += pixel[1] * alpha;
            sum[2] += pixel[2] * alpha;
            sum[3] += alpha;
        }
        ++m_rows;
        ++m_y;
    }

    void finish()
    {
        if (m_rows > 0)
            flushRow();
    }

private:
    void flushRow()
    {
        auto* line = reinterpret_cast<QRgb*>(m_out.scanLine(int(m_outRow)));
        for (size_t ox = 0; ox < m_columns.size(); ++ox) {
            const quint64 count = quint64(m_columns[ox]) * m_rows;
            quint64* sum = m_sums.data() + ox * 4;
            if (count == 0) {
                line[ox] = 0;
                continue;
            }
            const auto average = [&](quint64 total, quint64 scale) {
                const quint64 divisor = count * scale;
                return int(std::min<quint64>(255, (total + divisor / 2) / divisor));
            };
            // Premultiplied: no channel above the alpha, whatever the rounding.
            const int alpha = average(sum[3], 1);
            line[ox] = qRgba(std::min(alpha, average(sum[0], 255)), std::min(alpha, average(sum[1], 255)),
                             std::min(alpha, average(sum[2], 255)), alpha);
            std::fill(sum, sum + 4, 0);
        }
        m_rows = 0;
    }

    quint32 m_width;
    quint32 m_height;
    QImage& m_out;
    std::vector<quint64> m_sums;
    std::vector<quint32> m_columns;
    quint32 m_y = 0;      // the next input row
    quint32 m_outRow = 0; // the output row being summed
    quint32 m_rows = 0;   // input rows in it so far
};

// libpng leaves a failing call by a long jump back to its setjmp, which skips destructors: the
// two functions that call it hold no object that has one, only references to their caller's.

// The header read and every kind of PNG turned into 8-bit RGBA; the picture's size, or none.
std::optional<QSize> start(png_structp png, png_infop info, int& passes)
{
    if (setjmp(png_jmpbuf(png)))
        return std::nullopt;
    png_read_info(png, info);
    const quint32 width = png_get_image_width(png, info);
    const quint32 height = png_get_image_height(png, info);
    if (width == 0 || height == 0 || width > INT_MAX || height > INT_MAX)
        return std::nullopt;
    png_set_strip_16(png);
    png_set_packing(png);
    png_set_expand(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * 4 || png_get_channels(png, info) != 4
        || png_get_bit_depth(png, info) != 8)
        return std::nullopt;
    return QSize(int(width), int(height));
}

// The rows read into the averager; `rows` holds one row, or every row when `whole`.
bool readRows(png_structp png, QSize size, int passes, bool whole, std::vector<png_byte>& rows, Averager& averager)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    const quint32 height = quint32(size.height());
    const size_t rowBytes = size_t(size.width()) * 4;
    if (passes == 1) {
        for (quint32 y = 0; y < height; ++y) {
            png_read_row(png, rows.data(), nullptr);
            averager.add(rows.data());
        }
    } else if (whole) {
        for (int pass = 0; pass < passes; ++pass)
            for (quint32 y = 0; y < height; ++y)
                png_read_row(png, rows.data() + rowBytes * y, nullptr);
        for (quint32 y = 0; y < height; ++y)
            averager.add(rows.data() + rowBytes * y);
    } else {
        // The last pass holds every second row whole, each standing here for itself and the one
        // above; the earlier passes are read past.
        for (int pass = 0; pass < passes; ++pass)
            for (quint32 y = 0; y < height; ++y) {
                png_read_row(png, rows.data(), nullptr);
                if (pass + 1 == passes && y % 2 == 1) {
                    averager.add(rows.data());
                    averager.add(rows.data());
                }
            }
        // A last row of its own (an odd height) takes the one above.
        if (height % 2 == 1)
            averager.add(rows.data());
    }
    averager.finish();
    return true;
}

} // namespace

std::optional<QImage> read(QIODevice& device, QSize size)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, &failed, &warned);
    if (!png)
        return std::nullopt;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return std::nullopt;
    }
    png_set_read_fn(png, &device, &readBytes);
    std::optional<QImage> made;
    int passes = 1;
    if (const std::optional<QSize> whole = start(png, info, passes)) {
        QImage out(std::clamp(size.width(), 1, whole->width()), std::clamp(size.height(), 1, whole->height()),
                   QImage::Format_ARGB32_Premultiplied);
        // Interlaced and shown at more than half its height, every row counts: the whole picture
        // is then at most four times the one made.
        const bool everyRow = passes > 1 && qint64(out.height()) * 2 > whole->height();
        std::vector<png_byte> rows(size_t(whole->width()) * 4 * (everyRow ? size_t(whole->height()) : 1), 0);
        if (!out.isNull()) {
            Averager averager(quint32(whole->width()), quint32(whole->height()), out);
            if (readRows(png, *whole, passes, everyRow, rows, averager))
                made = std::move(out);
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return made;
}

} // namespace merrowby::PNGThumbnail
