/*
 * Checks the reading of codes in two layers. The name tests feed hand-made finds to the functions
 * that translate, filter and order them, with no picture involved. The picture test draws real
 * codes with qrencode and zint, reads them through the whole reader and compares some answers with
 * zbarimg's. The drawing helpers return the path they wrote, so they can be nested, and a tool
 * that is absent is a failure here, not a skip.
 */
#include "app/capture/CodeReader.h"
#include "core/store/FileOps.h"
#include "tests/core/async/TestLoop.h"

#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

// Runs a fixture tool to its end; its standard output.
QByteArray tool(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    EXPECT_TRUE(process.waitForFinished(20000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

// Each module is 8 pixels wide, with a margin of 4 modules, the quiet zone a QR code needs around
// it.
QString qr(const QString& path, const QString& text)
{
    tool("qrencode", {"-s", "8", "-m", "4", "-o", path, text});
    return path;
}

// Takes 12 digits; zint adds the check digit, so 400638133393 is drawn as 4006381333931.
QString ean13(const QString& path, const QString& digits)
{
    tool("zint", {"-b", "13", "--scale=4", "-o", path, "-d", digits});
    return path;
}

// The pictures one under the other on white, with a gap.
QString stacked(const QString& path, const QStringList& parts)
{
    std::vector<QImage> images;
    int width = 0, height = 0;
    for (const QString& part : parts) {
        images.push_back(QImage(part).convertToFormat(QImage::Format_RGB32));
        width = std::max(width, images.back().width());
        // Each picture brings the 40 pixel gap below it, and the sheet adds one at the top: two
        // pictures 200 high give 2 * 240 + 40 = 520, drawn at 40 and 280.
        height += images.back().height() + 40;
    }
    QImage sheet(width + 80, height + 40, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    int top = 40;
    for (const QImage& image : images) {
        painter.drawImage(40, top, image);
        top += image.height() + 40;
    }
    // The painter has to let go of the sheet before it is saved.
    painter.end();
    EXPECT_TRUE(sheet.save(path));
    return path;
}

JSONValue read(const QString& path)
{
    // Runs the read to its end on the test's loop; a failure comes out as an exception, which the
    // missing picture below relies on.
    return TestLoop::run([&] { return CodeReading::read(path); });
}

} // namespace

TEST(CodeReadingNames, TypeNamesOfTheReadersFormats)
{
    EXPECT_EQ(CodeReading::name("QRCode"), "qr");
    EXPECT_EQ(CodeReading::name("MicroQRCode"), "qr");
    EXPECT_EQ(CodeReading::name("EAN-13"), "ean13");
    EXPECT_EQ(CodeReading::name("DataBarExpanded"), "gs1databar");
    EXPECT_EQ(CodeReading::name("UPC-A"), std::nullopt);
    EXPECT_EQ(CodeReading::name("MaxiCode"), std::nullopt);
    // One type can stand for several of the reader's formats. Sorted, because their order doesn't
    // matter.
    QStringList both = CodeReading::formats({"qr", "gs1databar"});
    both.sort();
    EXPECT_EQ(both, QStringList({"DataBar", "DataBarExpanded", "MicroQRCode", "QRCode"}));
    EXPECT_TRUE(CodeReading::formats({}).isEmpty());
}

TEST(CodeReadingNames, NamedFirstHigherFirstOneEntryPerText)
{
    using Found = CodeReading::Found;
    // The last number is the height in the picture, smaller being higher. "hello" is found twice
    // and keeps the higher find, code128 at 50. MaxiCode lies above both but has no type name, so
    // it comes last as "other", and the empty Aztec code is dropped.
    const JSONValue codes = CodeReading::codes({
        Found{"MaxiCode", "odd", 10},
        Found{"EAN-13", "4006381333931", 300},
        Found{"QRCode", "hello", 100},
        Found{"Code128", "hello", 50},
        Found{"Aztec", "", 5},
    });
    EXPECT_EQ(codes, JSONValue::array({JSONValue{{"type", "code128"}, {"value", "hello"}},
                                       JSONValue{{"type", "ean13"}, {"value", "4006381333931"}},
                                       JSONValue{{"type", "other"}, {"value", "odd"}}}));
}

// The camera's scanner takes the first code, in the reader's order, of a wanted type with text.
TEST(CodeReadingNames, FirstWantedCodeInTheReadersOrder)
{
    using Found = CodeReading::Found;
    const std::vector<Found> found{
        Found{"MaxiCode", "odd", 10},
        Found{"Aztec", "", 5},
        Found{"EAN-13", "4006381333931", 300},
        Found{"QRCode", "hello", 100},
    };
    struct Case {
        QStringList types;
        std::optional<JSONValue> code;
    };
    // The reader's order decides, not the order of the wanted types or the height: ean13 wins over
    // qr although qr is asked for first and lies higher.
    const std::vector<Case> cases{
        {{"qr", "ean13"}, JSONValue{{"type", "ean13"}, {"value", "4006381333931"}}},
        {{"qr"}, JSONValue{{"type", "qr"}, {"value", "hello"}}},
        // A code without text, and one without a type name, never match.
        {{"aztec"}, std::nullopt},
        {{"other"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.types.join(',').toStdString());
        EXPECT_EQ(CodeReading::first(found, test.types), test.code);
    }
}

TEST(CodeReadingPictures, ReadsGeneratedCodesAsTheCrossCheckDoes)
{
    QTemporaryDir dir;
    const QString code = qr(dir.filePath("qr.png"), "https://example.com/tea?cup=2");
    // The same text twice in one picture gives one entry.
    const QString twice = stacked(dir.filePath("twice.png"), {code, code});
    EXPECT_EQ(read(twice), JSONValue::array({JSONValue{{"type", "qr"}, {"value", "https://example.com/tea?cup=2"}}}));

    const QString mixed = stacked(dir.filePath("mixed.png"), {ean13(dir.filePath("ean.png"), "400638133393"), code});
    const JSONValue expected =
        JSONValue::array({JSONValue{{"type", "ean13"}, {"value", "4006381333931"}},
                          JSONValue{{"type", "qr"}, {"value", "https://example.com/tea?cup=2"}}});
    EXPECT_EQ(read(mixed), expected);
    // zbar reads the same two payloads from the same picture.
    QStringList zbar = QString::fromUtf8(tool("zbarimg", {"-q", "--raw", mixed})).trimmed().split('\n');
    // Only the payloads are compared, so zbar's order is evened out.
    zbar.sort();
    EXPECT_EQ(zbar, QStringList({"4006381333931", "https://example.com/tea?cup=2"}));

    // A UPC-A code is the EAN-13 code with a leading zero, as zbar reads it too.
    const QString upc = dir.filePath("upc.png");
    // Eleven digits go in and zint adds the check digit 2; with the leading zero the answer has
    // 13.
    tool("zint", {"-b", "34", "--scale=4", "-o", upc, "-d", "03600029145"});
    EXPECT_EQ(read(upc), JSONValue::array({JSONValue{{"type", "ean13"}, {"value", "0036000291452"}}}));
    EXPECT_EQ(QString::fromUtf8(tool("zbarimg", {"-q", "--raw", upc})).trimmed(), "0036000291452");

    QImage blank(300, 200, QImage::Format_RGB32);
    blank.fill(Qt::white);
    ASSERT_TRUE(blank.save(dir.filePath("blank.png")));
    // A picture without codes is an empty list, not a failure.
    EXPECT_EQ(read(dir.filePath("blank.png")), JSONValue(JSONArray()));
    try {
        read(dir.filePath("missing.png"));
        ADD_FAILURE() << "no failure";
    } catch (const CapabilityFailure& failure) {
        EXPECT_TRUE(failure.message.startsWith("Couldn't read codes: ")) << failure.message.toStdString();
    }
}

} // namespace merrowby
