// The code reading module: zxing-cpp over a greyscale picture.

#include "app/modules/CodeReadingModule.h"

#include <QPainter>
#include <QRectF>
#include <QSet>

#define ZX_USE_UTF8 1
#include <ZXing/BarcodeFormat.h>
#include <ZXing/ReadBarcode.h>

#include <algorithm>

namespace merrowby {

namespace {

// At most this many bar codes are read from one picture.
constexpr int mostBarCodes = 16;

QString formatName(ZXing::BarcodeFormat format)
{
    return QString::fromLatin1(ZXing::ToString(format));
}

ZXing::ImageView view(const QImage& grey)
{
    return ZXing::ImageView(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                            int(grey.bytesPerLine()));
}

QRectF placeOf(const ZXing::Result& result)
{
    const ZXing::Position& place = result.position();
    double left = place[0].x, right = place[0].x, top = place[0].y, bottom = place[0].y;
    for (int corner = 1; corner < 4; ++corner) {
        left = std::min<double>(left, place[corner].x);
        right = std::max<double>(right, place[corner].x);
        top = std::min<double>(top, place[corner].y);
        bottom = std::max<double>(bottom, place[corner].y);
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

class ZXingReader final : public CodeReadingModule {
public:
    std::vector<std::tuple<QString, QString, double>> find(const QImage& picture) override
    {
        QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
        std::vector<std::tuple<QString, QString, double>> found;
        const auto keep = [&found](const ZXing::Result& result) {
            const QRectF box = placeOf(result);
            QString format = formatName(result.format());
            QString text = QString::fromStdString(result.text());
            // A UPC-A code is the EAN-13 code that starts with a zero: apps see it as that.
            if (result.format() == ZXing::BarcodeFormat::UPCA) {
                format = formatName(ZXing::BarcodeFormat::EAN13);
                text.prepend(u'0');
            }
            found.emplace_back(format, text, box.center().y());
            return box;
        };
        ZXing::DecodeHints hints;
        hints.setFormats(ZXing::BarcodeFormat::MatrixCodes);
        for (const ZXing::Result& result : ZXing::ReadBarcodes(view(grey), hints))
            if (result.isValid())
                keep(result);
        // The library's many-codes reading of bar codes aborts on Debian's build (an assertion in
        // comparing them), so bar codes are read one at a time, each blanked out before the next.
        hints.setFormats(ZXing::BarcodeFormat::LinearCodes);
        QSet<QString> seen;
        for (int pass = 0; pass < mostBarCodes; ++pass) {
            const ZXing::Result result = ZXing::ReadBarcode(view(grey), hints);
            if (!result.isValid() || seen.contains(QString::fromStdString(result.text())))
                break;
            seen.insert(QString::fromStdString(result.text()));
            const QRectF box = keep(result);
            // The lines it was read on, grown to the bars' likely height.
            const double grow = std::max(box.width() / 2, 20.0);
            QPainter blank(&grey);
            blank.fillRect(box.adjusted(-8, -grow, 8, grow), Qt::white);
        }
        return found;
    }
};

} // namespace
} // namespace merrowby

MERROWBY_MODULE(merrowby::ZXingReader)
