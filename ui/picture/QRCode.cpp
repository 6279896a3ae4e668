/*
 * Encodes a text with libqrencode and enlarges each dark module to a block of black pixels on an
 * image filled white, whose untouched border is the quiet zone.
 */
#include "ui/picture/QRCode.h"

#include <qrencode.h>

#include <algorithm>
#include <memory>

namespace merrowby {

namespace ui {

std::optional<QImage> qrCodeImage(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // Version 0: the smallest symbol that holds the bytes. Byte mode keeps any text, NULs too.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0,
                          QR_ECLEVEL_M),
        &QRcode_free);
    // libqrencode returns null for empty data as well as for more than the largest symbol holds.
    if (!code || code->width <= 0)
        return std::nullopt;

    // The smallest symbol is 21 modules wide: 21 + 2 * 1 = 23 modules, so 184 pixels a side.
    const int modules = code->width + 2 * QRCode::quietModules;
    const int side = modules * QRCode::pixelsPerModule;
    QImage image(side, side, QImage::Format_Grayscale8);
    if (image.isNull())
        return std::nullopt;
    image.fill(255);
    for (int y = 0; y < code->width; ++y) {
        const unsigned char* row = code->data + qsizetype(y) * code->width;
        for (int x = 0; x < code->width; ++x) {
            if (!(row[x] & 1)) // the low bit marks a dark module
                continue;
            // Skips the quiet zone: module (0, 0) starts at pixel (8, 8).
            const int left = (x + QRCode::quietModules) * QRCode::pixelsPerModule;
            const int top = (y + QRCode::quietModules) * QRCode::pixelsPerModule;
            for (int dy = 0; dy < QRCode::pixelsPerModule; ++dy)
                std::fill_n(image.scanLine(top + dy) + left, QRCode::pixelsPerModule, uchar(0));
        }
    }
    image.setDevicePixelRatio(QRCode::pixelRatio);
    return image;
}

} // namespace ui
} // namespace merrowby
