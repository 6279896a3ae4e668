#pragma once

// Picture bytes for tests: PNGs drawn with Qt, animated GIFs written by hand (Qt reads GIFs but
// doesn't write them: any frame rectangles, colour tables, transparency, disposal, interlacing)
// and BMP headers that claim any size.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace merrowby::TestPictures {

inline QByteArray png(int width, int height, QColor colour = Qt::red)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// One frame of a GIF written by hand: its rectangle on the canvas, the colour index of each of
// its pixels, and what its graphic control says.
struct GifFrame {
    QRect rect;
    std::function<int(int x, int y)> index; // 0 to 3, of the frame's own pixel (x, y)
    QList<QRgb> colours;                    // a table of its own, four colours; the global one when empty
    int transparent = -1;                   // the index that leaves the canvas as it is
    int disposal = 1;                       // 1: left; 2: cleared to the background; 3: the canvas put back
    int delay = 10;                         // hundredths of a second
    bool interlaced = false;
};

// The GIF codes of a frame's indices (codes of three bits and up, as LZW makes them, a table of
// at most 4096), packed from the low bit.
class GifCodes {
public:
    GifCodes() { emit(4); }

    void add(int index)
    {
        if (m_prefix < 0) {
            m_prefix = index;
            return;
        }
        if (const int known = m_next[size_t(m_prefix) * 4 + size_t(index)]; known >= 0) {
            m_prefix = known;
            return;
        }
        emit(m_prefix);
        grow(size_t(m_prefix) * 4 + size_t(index));
        m_prefix = index;
    }

    QByteArray finish()
    {
        if (m_prefix >= 0) {
            emit(m_prefix);
            // The reader adds an entry after this code too, which may widen the end code.
            grow(std::nullopt);
        }
        emit(5);
        if (m_held > 0)
            m_bytes.append(char(m_bits & 0xff));
        return m_bytes;
    }

private:
    // A new entry after a code (noted at `slot` when there is one), the codes widened as the
    // reader will widen them; a full table starts again after a clear code.
    void grow(std::optional<size_t> slot)
    {
        if (m_code >= 4096) {
            emit(4);
            m_next.assign(4096 * 4, -1);
            m_code = 6;
            m_width = 3;
            return;
        }
        if (slot)
            m_next[*slot] = m_code;
        if (++m_code > (1 << m_width) && m_width < 12)
            ++m_width;
    }

    void emit(int code)
    {
        m_bits |= quint32(code) << m_held;
        m_held += m_width;
        while (m_held >= 8) {
            m_bytes.append(char(m_bits & 0xff));
            m_bits >>= 8;
            m_held -= 8;
        }
    }

    std::vector<int> m_next = std::vector<int>(4096 * 4, -1); // the code of (prefix, index), or -1
    int m_prefix = -1;
    int m_code = 6; // the next code the table gives
    int m_width = 3;
    quint32 m_bits = 0;
    int m_held = 0;
    QByteArray m_bytes;
};

// A GIF of `canvas` with a global table of four colours (`background` naming one) and the
// frames in turn.
inline QByteArray gif(QSize canvas, const QList<QRgb>& global, const QList<GifFrame>& frames, int background = 0)
{
    QByteArray out("GIF89a");
    const auto word = [&](int value) {
        out.append(char(value & 0xff));
        out.append(char((value >> 8) & 0xff));
    };
    const auto table = [&](const QList<QRgb>& colours) {
        for (int i = 0; i < 4; ++i) {
            const QRgb colour = i < colours.size() ? colours[i] : 0;
            out.append(char(qRed(colour)));
            out.append(char(qGreen(colour)));
            out.append(char(qBlue(colour)));
        }
    };
    word(canvas.width());
    word(canvas.height());
    out.append(char(0x81)); // a global table of four colours
    out.append(char(background));
    out.append(char(0));
    table(global);
    for (const GifFrame& frame : frames) {
        out.append(QByteArray::fromHex("21f904"));
        out.append(char(frame.disposal << 2 | (frame.transparent >= 0 ? 1 : 0)));
        word(frame.delay);
        out.append(char(std::max(frame.transparent, 0)));
        out.append(char(0));
        out.append(char(0x2c));
        word(frame.rect.x());
        word(frame.rect.y());
        word(frame.rect.width());
        word(frame.rect.height());
        out.append(char((frame.colours.isEmpty() ? 0 : 0x81) | (frame.interlaced ? 0x40 : 0)));
        if (!frame.colours.isEmpty())
            table(frame.colours);
        // Rows in the order they are stored: an interlaced frame's in its four passes.
        const auto passes = frame.interlaced ? std::vector<std::pair<int, int>>{{0, 8}, {4, 8}, {2, 4}, {1, 2}}
                                             : std::vector<std::pair<int, int>>{{0, 1}};
        out.append(char(2)); // the smallest code size
        GifCodes codes;
        for (const auto& [first, step] : passes)
            for (int y = first; y < frame.rect.height(); y += step)
                for (int x = 0; x < frame.rect.width(); ++x)
                    codes.add(frame.index(x, y) & 3);
        const QByteArray data = codes.finish();
        for (qsizetype at = 0; at < data.size(); at += 255) {
            const QByteArray block = data.mid(at, 255);
            out.append(char(block.size()));
            out.append(block);
        }
        out.append(char(0));
    }
    out.append(char(0x3b));
    return out;
}

// An animated GIF of `width` by `height` with one frame per delay (in hundredths of a second);
// frame i is drawn in colour i % 4 of a four-colour table. Each frame is `frame` large (the
// canvas when not given), which may reach past the canvas.
inline QByteArray gif(int width, int height, const QList<int>& delays, QSize frameSize = {})
{
    if (!frameSize.isValid())
        frameSize = QSize(width, height);
    QList<GifFrame> frames;
    for (qsizetype i = 0; i < delays.size(); ++i)
        frames.append({QRect(QPoint(0, 0), frameSize), [i](int, int) { return int(i % 4); }, {}, -1, 1, delays[i]});
    return gif(QSize(width, height), {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)}, frames);
}

// A BMP's headers alone: enough for a reader to tell its size, no pixels.
inline QByteArray bmpHeader(int width, int height)
{
    QByteArray out("BM");
    const auto dword = [&](quint32 value) {
        for (int i = 0; i < 4; ++i)
            out.append(char((value >> (8 * i)) & 0xff));
    };
    const auto word = [&](quint16 value) {
        out.append(char(value & 0xff));
        out.append(char(value >> 8));
    };
    dword(54 + quint32(width) * 3 * quint32(height));
    dword(0);
    dword(54);
    dword(40);
    dword(quint32(width));
    dword(quint32(height));
    word(1);
    word(24);
    dword(0);
    dword(0);
    dword(2835);
    dword(2835);
    dword(0);
    dword(0);
    return out;
}

} // namespace merrowby::TestPictures
