#pragma once

// A text as a QR-code picture: the text's UTF-8 bytes in byte mode at error correction level M,
// black modules on white with a quiet zone of one module, by default 8 pixels per module and a
// device pixel ratio of 2 so that it shows at 4 points per module (sharp on a display of scale 2).
// libqrencode makes the symbol. Safe on any thread.

#include "core/network/RemotePicture.h"

#include <QImage>
#include <QString>

#include <memory>
#include <optional>

namespace merrowby {

struct QRCode {
    static constexpr int pixelsPerModule = 8;
    static constexpr int quietModules = 1;
    static constexpr double pixelRatio = 2;
    static constexpr int recentCodes = 32; // pictures kept for the texts drawn last
};

// The picture; none when the text is empty, doesn't fit in a QR code (more than 2,331 bytes at
// level M) or the image can't be made.
// With `pixelsPerModule` 1 it is the bare bitmap, one pixel a module at a pixel ratio of 1.
std::optional<QImage> qrCodeImage(const QString& text, int pixelsPerModule = QRCode::pixelsPerModule);

// The bare bitmap (one pixel a module) as a card's picture, which the view scales without
// smoothing; kept for the QRCode::recentCodes texts used last (the exact text is the key), so a
// redraw doesn't encode it again. None where qrCodeImage gives none.
std::shared_ptr<const RemoteImages::Picture> qrCodePicture(const QString& text);

// The texts whose pictures are kept, least recently used first.
QStringList recentQRCodeTexts();

} // namespace merrowby
