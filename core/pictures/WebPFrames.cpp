#include "core/pictures/ShownCanvas_p.h"
#include "core/pictures/WebPFrames_p.h"

#include <QSysInfo>
#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace merrowby::WebPFrames {

namespace {

// The frame's bytes decoded into `out`, scaled by the decoder to its size, premultiplied in
// the byte order of a QImage.
bool decodeInto(const WebPData& fragment, QImage& out)
{
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)
        || WebPGetFeatures(fragment.bytes, fragment.size, &config.input) != VP8_STATUS_OK)
        return false;
    if (out.width() != config.input.width || out.height() != config.input.height) {
        config.options.use_scaling = 1;
        config.options.scaled_width = out.width();
        config.options.scaled_height = out.height();
    }
    config.output.colorspace = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? MODE_bgrA : MODE_Argb;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = out.bits();
    config.output.u.RGBA.stride = int(out.bytesPerLine());
    config.output.u.RGBA.size = size_t(out.sizeInBytes());
    const bool decoded = WebPDecode(fragment.bytes, fragment.size, &config) == VP8_STATUS_OK;
    WebPFreeDecBuffer(&config.output);
    return decoded;
}

// A decoded pixel, and how much of a cell's part of a frame it covers.
struct Tap {
    int pixel;
    float weight;
};

// The cells of the shown canvas that the span [from, from + length) of the whole touches, each
// with the pixels of that span decoded evenly in `decoded` that it overlaps (their weights
// summing to 1).
std::vector<std::vector<Tap>> taps(const Cells& cells, int from, int length, int decoded)
{
    const int first = cells.of(from);
    const int last = cells.of(from + length - 1);
    const double size = double(length) / decoded; // whole pixels a decoded one stands for
    std::vector<std::vector<Tap>> made(size_t(last - first + 1));
    for (int cell = first; cell <= last; ++cell) {
        const double low = std::max(cells.start(cell), from) - from;
        const double high = std::min(cells.start(cell + 1), from + length) - from;
        auto& into = made[size_t(cell - first)];
        for (int pixel = std::max(0, int(low / size)); pixel < decoded && pixel * size < high; ++pixel) {
            const double overlap = std::min(high, (pixel + 1) * size) - std::max(low, pixel * size);
            if (overlap > 0)
                into.push_back({pixel, float(overlap / (high - low))});
        }
    }
    return made;
}

// How many pixels `length` of a side of `whole` shown at `shown` is decoded in: twice as many as
// it is shown in (so that a frame's pixels divide between the cells it meets finely), at most its
// own and at least one.
int decodedLength(int length, int shown, int whole)
{
    return std::clamp(int(std::lround(2.0 * length * shown / whole)), 1, length);
}

// A frame decoded evenly (at its `decodedLength`), turned into the cells of `area` it is drawn
// on: each cell the mean of the frame's part in it, so a frame that doesn't begin on a cell's
// edge still lands where it belongs.
QImage intoCells(const QImage& decoded, const ShownCanvas& canvas, QRect area)
{
    const auto across = taps(canvas.columns(), area.left(), area.width(), decoded.width());
    const auto down = taps(canvas.rows(), area.top(), area.height(), decoded.height());
    QImage cells(int(across.size()), int(down.size()), QImage::Format_ARGB32_Premultiplied);
    if (cells.isNull())
        return cells;
    for (size_t y = 0; y < down.size(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(cells.scanLine(int(y)));
        for (size_t x = 0; x < across.size(); ++x) {
            float sum[4] = {0, 0, 0, 0};
            for (const Tap& row : down[y]) {
                const auto* from = reinterpret_cast<const QRgb*>(decoded.constScanLine(row.pixel));
                for (const Tap& column : across[x]) {
                    const QRgb pixel = from[column.pixel];
                    const float weight = row.weight * column.weight;
                    sum[0] += weight * float(qRed(pixel));
                    sum[1] += weight * float(qGreen(pixel));
                    sum[2] += weight * float(qBlue(pixel));
                    sum[3] += weight * float(qAlpha(pixel));
                }
            }
            const auto channel = [&](int at) { return std::clamp(int(sum[at] + 0.5f), 0, 255); };
            const int alpha = channel(3);
            line[x] =
                qRgba(std::min(alpha, channel(0)), std::min(alpha, channel(1)), std::min(alpha, channel(2)), alpha);
        }
    }
    return cells;
}

} // namespace

Reader::Reader(const QByteArray& bytes)
{
    const WebPData data{reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())};
    // Only a whole file: one cut short doesn't demux.
    m_demuxer = WebPDemux(&data);
}

Reader::~Reader()
{
    WebPDemuxDelete(m_demuxer);
}

std::optional<FrameSampling::Layout> Reader::layout() const
{
    if (!m_demuxer)
        return std::nullopt;
    const QSize canvas(int(WebPDemuxGetI(m_demuxer, WEBP_FF_CANVAS_WIDTH)),
                       int(WebPDemuxGetI(m_demuxer, WEBP_FF_CANVAS_HEIGHT)));
    const int count = int(WebPDemuxGetI(m_demuxer, WEBP_FF_FRAME_COUNT));
    if (canvas.isEmpty() || count <= 0)
        return std::nullopt;
    return FrameSampling::Layout{canvas, count};
}

void Reader::read(QSize shown, FrameSampling::Frames& kept) const
{
    const std::optional<FrameSampling::Layout> found = layout();
    WebPIterator frame{};
    if (!found || !WebPDemuxGetFrame(m_demuxer, 1, &frame))
        return;
    const bool animated = WebPDemuxGetI(m_demuxer, WEBP_FF_FORMAT_FLAGS) & ANIMATION_FLAG;
    ShownCanvas canvas(found->canvas, shown);
    const QRect whole(QPoint(0, 0), found->canvas);
    for (int index = 0;; ++index) {
        const double delay = animated ? frame.duration / 1000.0 : -1.0;
        if (!kept.draws(index)) {
            kept.pass(delay);
        } else {
            const QRect area(frame.x_offset, frame.y_offset, frame.width, frame.height);
            if (!whole.contains(area))
                break;
            // A frame over the whole canvas is decoded straight into its cells.
            const QSize size = area == whole ? shown
                                             : QSize(decodedLength(area.width(), shown.width(), whole.width()),
                                                     decodedLength(area.height(), shown.height(), whole.height()));
            QImage decoded(size, QImage::Format_ARGB32_Premultiplied);
            if (decoded.isNull() || !decodeInto(frame.fragment, decoded))
                break;
            const QImage cells = area == whole ? decoded : intoCells(decoded, canvas, area);
            if (cells.isNull())
                break;
            // A frame cleared after it shows leaves what it was drawn on cleared: nothing of it
            // stays in the cells it covers in part.
            const bool cleared = frame.dispose_method == WEBP_MUX_DISPOSE_BACKGROUND;
            const QImage before = cleared ? canvas.save(area) : QImage();
            canvas.draw(cells, area, frame.blend_method == WEBP_MUX_BLEND);
            if (kept.keeps(index))
                kept.keep(canvas.image(), delay);
            else
                kept.pass(delay);
            if (cleared) {
                canvas.restore(area, before);
                canvas.fill(area, 0);
            }
        }
        if (kept.done(index) || !WebPDemuxNextFrame(&frame))
            break;
    }
    WebPDemuxReleaseIterator(&frame);
}

} // namespace merrowby::WebPFrames
