// QR-code pictures: 8 pixels per module of a symbol with a one-module quiet zone, shown at half
// their pixel size, black on white, and read back by a real decoder (zbarimg) as the very
// bytes of the text. Pictures are kept under $MERROWBY_PNG_DIR, else /tmp/merrowby-qr.

#include "core/pictures/QRCode.h"
#include "tests/core/pictures/ZbarRead.h"

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using ZbarRead::decoded;
using ZbarRead::pngDir;

TEST(QRCode, EachTextIsDrawnAtEightPixelsPerModuleAndReadsBack)
{
    struct Case {
        const char* file;
        QString text;
    };
    const Case cases[] = {
        {"short", QStringLiteral("A")},
        {"pairing", QStringLiteral("merrowby://pair?code=7KQ2-M9XD&device=Laptop")},
        {"unicode", QStringLiteral("Grüße aus Köln – 東京 🚀")},
        {"line-feeds", QStringLiteral("one\ntwo\n\nthree")},
        {"largest", QString(2331, u'x')}, // the most bytes a symbol holds at level M
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::optional<QImage> image = qrCodeImage(c.text);
        ASSERT_TRUE(image);
        // Square, whole modules of 8 pixels: a symbol of 21, 25, ... 177 modules and one white
        // module all round; shown at half the pixel size.
        ASSERT_EQ(image->width(), image->height());
        ASSERT_EQ(image->width() % 8, 0);
        const int modules = image->width() / 8 - 2;
        EXPECT_GE(modules, 21);
        EXPECT_LE(modules, 177);
        EXPECT_EQ((modules - 21) % 4, 0);
        EXPECT_EQ(image->devicePixelRatio(), 2.0);
        EXPECT_EQ(image->deviceIndependentSize(), QSizeF(image->width() / 2.0, image->height() / 2.0));
        // Every 8 by 8 cell is one colour, black or white; the outer ring of cells is white.
        const QImage gray = image->convertToFormat(QImage::Format_Grayscale8);
        bool uniform = true;
        for (int y = 0; y < gray.height() && uniform; ++y)
            for (int x = 0; x < gray.width() && uniform; ++x) {
                const uchar value = gray.constScanLine(y)[x];
                const uchar cell = gray.constScanLine(y - y % 8)[x - x % 8];
                const bool ring = x < 8 || y < 8 || x >= gray.width() - 8 || y >= gray.height() - 8;
                uniform = (value == 0 || value == 255) && value == cell && (!ring || value == 255);
            }
        EXPECT_TRUE(uniform);

        const QString path = pngDir() + QStringLiteral("/qr-%1.png").arg(QLatin1String(c.file));
        ASSERT_TRUE(image->save(path, "PNG"));
        EXPECT_EQ(decoded(path), c.text.toUtf8());
    }
}

TEST(QRCode, NoPictureForNothingOrTooMuch)
{
    EXPECT_FALSE(qrCodeImage(QString()));
    EXPECT_FALSE(qrCodeImage(QString(2332, u'x')));
    // 1,166 characters of two bytes each are 2,332 bytes.
    EXPECT_FALSE(qrCodeImage(QString(1166, u'é')));
}

} // namespace
} // namespace merrowby
