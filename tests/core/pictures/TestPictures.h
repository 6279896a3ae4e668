#pragma once

// Picture bytes for tests: PNGs drawn with Qt, animated GIFs written by hand (Qt reads GIFs but
// doesn't write them) and BMP headers that claim any size.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QSize>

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

// An animated GIF of `width` by `height` with one frame per delay (in hundredths of a second);
// frame i is drawn in colour i % 4 of a four-colour table. Each frame is `frame` large (the
// canvas when not given), which may reach past the canvas.
inline QByteArray gif(int width, int height, const QList<int>& delays, QSize frameSize = {})
{
    if (!frameSize.isValid())
        frameSize = QSize(width, height);
    QByteArray out("GIF89a");
    const auto word = [&](int value) {
        out.append(char(value & 0xff));
        out.append(char((value >> 8) & 0xff));
    };
    word(width);
    word(height);
    out.append(char(0x81)); // a global table of four colours
    out.append(char(0));
    out.append(char(0));
    out.append(QByteArray::fromHex("ff000000ff000000ffffffff"));
    for (qsizetype frame = 0; frame < delays.size(); ++frame) {
        out.append(QByteArray::fromHex("21f904"));
        out.append(char(0x04)); // each frame stays when the next is drawn
        word(delays[frame]);
        out.append(char(0));
        out.append(char(0));
        out.append(char(0x2c));
        word(0);
        word(0);
        word(frameSize.width());
        word(frameSize.height());
        out.append(char(0));
        // Codes of three bits: a clear code before every pixel keeps the table from growing.
        out.append(char(2));
        QByteArray data;
        quint32 bits = 0;
        int held = 0;
        const auto code = [&](int value) {
            bits |= quint32(value) << held;
            held += 3;
            while (held >= 8) {
                data.append(char(bits & 0xff));
                bits >>= 8;
                held -= 8;
            }
        };
        for (int pixel = 0; pixel < frameSize.width() * frameSize.height(); ++pixel) {
            code(4);
            code(int(frame % 4));
        }
        code(5);
        if (held > 0)
            data.append(char(bits & 0xff));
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
