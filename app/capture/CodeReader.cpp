#include "app/capture/CodeReader.h"

#include "core/services/CaptureService.h"
#include "core/store/FileOps.h"

#include <QImageReader>
#include <QPainter>
#include <QSet>

#define ZX_USE_UTF8 1
#include <ZXing/BarcodeFormat.h>
#include <ZXing/ReadBarcode.h>

#include <algorithm>

namespace merrowby {

namespace CodeReading {

namespace {

struct Row {
    ZXing::BarcodeFormat format;
    const char* name;
};

// The reader's formats and the type names apps use; MaxiCode has none, and UPC-A is read as
// the EAN-13 code it is part of.
const Row rows[] = {
    {ZXing::BarcodeFormat::QRCode, "qr"},
    {ZXing::BarcodeFormat::MicroQRCode, "qr"},
    {ZXing::BarcodeFormat::EAN13, "ean13"},
    {ZXing::BarcodeFormat::EAN8, "ean8"},
    {ZXing::BarcodeFormat::UPCE, "upce"},
    {ZXing::BarcodeFormat::Code128, "code128"},
    {ZXing::BarcodeFormat::Code39, "code39"},
    {ZXing::BarcodeFormat::Code93, "code93"},
    {ZXing::BarcodeFormat::ITF, "itf"},
    {ZXing::BarcodeFormat::PDF417, "pdf417"},
    {ZXing::BarcodeFormat::Aztec, "aztec"},
    {ZXing::BarcodeFormat::DataMatrix, "datamatrix"},
    {ZXing::BarcodeFormat::Codabar, "codabar"},
    {ZXing::BarcodeFormat::DataBar, "gs1databar"},
    {ZXing::BarcodeFormat::DataBarExpanded, "gs1databar"},
};

QString formatName(ZXing::BarcodeFormat format)
{
    return QString::fromLatin1(ZXing::ToString(format));
}

// At most this many bar codes are read from one picture.
constexpr int mostBarCodes = 16;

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

} // namespace

std::optional<QString> name(const QString& format)
{
    for (const Row& row : rows)
        if (formatName(row.format) == format)
            return QString::fromLatin1(row.name);
    return std::nullopt;
}

QStringList formats(const QStringList& names)
{
    QStringList found;
    for (const Row& row : rows)
        if (names.contains(QLatin1String(row.name)))
            found.append(formatName(row.format));
    return found;
}

std::optional<JSONValue> first(const std::vector<Found>& found, const QStringList& types)
{
    for (const Found& code : found) {
        const std::optional<QString> type = name(code.format);
        if (!code.text.isEmpty() && type && types.contains(*type))
            return CodeScan::result(*type, code.text);
    }
    return std::nullopt;
}

JSONValue codes(std::vector<Found> found)
{
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        const bool aNamed = name(a.format).has_value();
        const bool bNamed = name(b.format).has_value();
        if (aNamed != bNamed)
            return aNamed;
        return a.middle < b.middle;
    });
    JSONArray read;
    QSet<QString> taken;
    for (const Found& code : found) {
        if (code.text.isEmpty() || taken.contains(code.text))
            continue;
        taken.insert(code.text);
        read.push_back(CodeScan::result(name(code.format).value_or(QStringLiteral("other")), code.text));
    }
    return JSONValue(std::move(read));
}

std::vector<Found> find(const QImage& picture)
{
    QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    std::vector<Found> found;
    const auto keep = [&found](const ZXing::Result& result) {
        const QRectF box = placeOf(result);
        QString format = formatName(result.format());
        QString text = QString::fromStdString(result.text());
        // A UPC-A code is the EAN-13 code that starts with a zero: apps see it as that.
        if (result.format() == ZXing::BarcodeFormat::UPCA) {
            format = formatName(ZXing::BarcodeFormat::EAN13);
            text.prepend(u'0');
        }
        found.push_back({format, text, box.center().y()});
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

QCoro::Task<JSONValue> read(QString path)
{
    QImageReader reader(path);
    const QImage picture = reader.read();
    if (picture.isNull())
        throw CapabilityFailure(QStringLiteral("Couldn't read codes: ") + reader.errorString());
    co_return codes(find(picture));
}

} // namespace CodeReading
} // namespace merrowby
