#pragma once

// A text as a QR-code picture: the text's UTF-8 bytes in byte mode at error correction level M,
// black modules on white with a quiet zone of one module, 8 pixels per module, and a device
// pixel ratio of 2 so that it shows at 4 points per module (sharp on a display of scale 2).
// libqrencode makes the symbol.

#include <QImage>
#include <QString>

#include <optional>

namespace merrowby {

namespace ui {

struct QRCode {
    static constexpr int pixelsPerModule = 8;
    static constexpr int quietModules = 1;
    static constexpr double pixelRatio = 2;
};

// The picture; none when the text doesn't fit in a QR code (more than 2,331 bytes at level M)
// or the image can't be made.
std::optional<QImage> qrCodeImage(const QString& text);

} // namespace ui
} // namespace merrowby
