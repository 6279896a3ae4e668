#include "core/pictures/QRCode.h"

#include <QHash>
#include <qrencode.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace merrowby {

std::optional<QImage> qrCodeImage(const QString& text, int pixelsPerModule)
{
    if (text.isEmpty() || pixelsPerModule < 1)
        return std::nullopt;
    const QByteArray bytes = text.toUtf8();
    // Version 0: the smallest symbol that holds the bytes. Byte mode keeps any text, NULs too.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0,
                          QR_ECLEVEL_M),
        &QRcode_free);
    if (!code || code->width <= 0)
        return std::nullopt;

    const int modules = code->width + 2 * QRCode::quietModules;
    const int side = modules * pixelsPerModule;
    QImage image(side, side, QImage::Format_Grayscale8);
    if (image.isNull())
        return std::nullopt;
    image.fill(255);
    for (int y = 0; y < code->width; ++y) {
        const unsigned char* row = code->data + qsizetype(y) * code->width;
        for (int x = 0; x < code->width; ++x) {
            if (!(row[x] & 1)) // the low bit marks a dark module
                continue;
            const int left = (x + QRCode::quietModules) * pixelsPerModule;
            const int top = (y + QRCode::quietModules) * pixelsPerModule;
            for (int dy = 0; dy < pixelsPerModule; ++dy)
                std::fill_n(image.scanLine(top + dy) + left, pixelsPerModule, uchar(0));
        }
    }
    if (pixelsPerModule == QRCode::pixelsPerModule)
        image.setDevicePixelRatio(QRCode::pixelRatio);
    return image;
}

namespace {

// The pictures of the texts drawn last. The lock is held for one look-up or one store, never
// while a code is made: two draws of one new text may both make it, and the later store wins.
struct RecentCodes {
    std::mutex lock;
    QHash<QString, std::shared_ptr<const RemoteImages::Picture>> pictures;
    QStringList order; // least recently used first

    std::shared_ptr<const RemoteImages::Picture> find(const QString& text)
    {
        const std::lock_guard<std::mutex> held(lock);
        const auto found = pictures.constFind(text);
        if (found == pictures.constEnd())
            return nullptr;
        order.removeAll(text);
        order.append(text);
        return *found;
    }
    void store(const QString& text, std::shared_ptr<const RemoteImages::Picture> picture)
    {
        const std::lock_guard<std::mutex> held(lock);
        order.removeAll(text);
        order.append(text);
        pictures.insert(text, std::move(picture));
        if (order.size() > QRCode::recentCodes)
            pictures.remove(order.takeFirst());
    }
};

RecentCodes& recent()
{
    static RecentCodes shared;
    return shared;
}

} // namespace

std::shared_ptr<const RemoteImages::Picture> qrCodePicture(const QString& text)
{
    if (text.isEmpty())
        return nullptr;
    if (std::shared_ptr<const RemoteImages::Picture> found = recent().find(text))
        return found;
    std::optional<QImage> image = qrCodeImage(text, 1);
    if (!image)
        return nullptr;
    auto picture = std::make_shared<const RemoteImages::Picture>(std::move(*image));
    recent().store(text, picture);
    return picture;
}

QStringList recentQRCodeTexts()
{
    const std::lock_guard<std::mutex> held(recent().lock);
    return recent().order;
}

} // namespace merrowby
