/*
 * Checks the joining of recognised pieces into lines, and the reading of whole pictures from disk.
 * The ordering cases hand made-up boxes straight to readingOrder, so they depend on neither a
 * picture nor the recogniser. The picture cases draw or write their own files into a temporary
 * folder and wait through TestLoop for text() to finish, which gives either the text or a
 * CapabilityFailure.
 */
#include "app/capture/TextReader.h"
#include "core/store/FileOps.h"
#include "tests/app/TestGui.h"
#include "tests/core/async/TestLoop.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TextRecognition::Piece;

Piece piece(const char* text, double left, double top, double width, double height)
{
    return {QString::fromUtf8(text), QRectF(left, top, width, height)};
}

// A white picture with each text drawn in black at its place, large and plain enough to read.
QString render(const QString& path, QSize size, const std::vector<std::pair<QPoint, QString>>& texts)
{
    QImage picture(size, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels; without the fill, noise would lie behind the text
    // and the blank picture wouldn't be blank.
    picture.fill(Qt::white);
    QPainter painter(&picture);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(28);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // The point is the left end of the text's baseline, not its top corner, so the letters stand
    // above y.
    for (const auto& [at, text] : texts)
        painter.drawText(at, text);
    painter.end();
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and can't be
    // used in a function that gives back a QString.
    EXPECT_TRUE(picture.save(path));
    return path;
}

} // namespace

TEST(TextReadingOrder, RowsByOverlapThenLeftToRight)
{
    struct Case {
        const char* name;
        std::vector<Piece> pieces;
        QString text;
    };
    // In "half", a spans 0 to 10 and b 5 to 15: they share 5 of 10, so b starts a row. With b at
    // 4.9 they share 5.1 and join. In "latest row", top (0 to 20) and next (12 to 32) share only 8
    // of 20, while tall (6 to 46) shares 14 with top and 20 with next.
    const std::vector<Case> cases{
        {"nothing", {}, ""},
        // Overlapping by exactly half the smaller height starts a new row; a hair more joins.
        {"half", {piece("a", 0, 0, 10, 10), piece("b", 20, 5, 10, 10)}, "a\nb"},
        {"more than half", {piece("a", 0, 0, 10, 10), piece("b", 20, 4.9, 10, 10)}, "a b"},
        {"left to right", {piece("right", 300, 0, 50, 20), piece("left", 0, 2, 50, 20)}, "left right"},
        {"two columns",
         {piece("L1", 0, 0, 100, 20), piece("L2", 0, 40, 100, 20), piece("R1", 300, 1, 100, 20),
          piece("R2", 300, 41, 100, 20)},
         "L1 R1\nL2 R2"},
        // A tall piece overlaps both earlier rows; it joins the most recently started one.
        {"latest row",
         {piece("top", 0, 0, 50, 20), piece("next", 0, 12, 50, 20), piece("tall", 100, 6, 50, 40)},
         "top\nnext tall"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextRecognition::readingOrder(c.pieces), c.text);
    }
}

class TextRecognitionOfPictures : public testing::Test {
protected:
    QTemporaryDir dir;
};

TEST_F(TextRecognitionOfPictures, ReadsTwoColumnsRowByRow)
{
    const QString path = render(dir.filePath("columns.png"), {1200, 300},
                                {{{40, 80}, "Morning tea"},
                                 {{40, 180}, "Quiet garden"},
                                 {{700, 80}, "Evening walk"},
                                 {{700, 180}, "Bright window"}});
    EXPECT_EQ(TestLoop::run([&] { return TextRecognition::text(path); }),
              "Morning tea Evening walk\nQuiet garden Bright window");
}

TEST_F(TextRecognitionOfPictures, BlankPictureGivesNoTextAndABadOneFails)
{
    EXPECT_EQ(TestLoop::run([&] {
                  return TextRecognition::text(render(dir.filePath("blank.png"), {400, 200}, {}));
              }),
              "");
    QFile junk(dir.filePath("junk.png"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture");
    junk.close();
    for (const QString& path : {junk.fileName(), dir.filePath("missing.png")}) {
        SCOPED_TRACE(path.toStdString());
        try {
            TestLoop::run([&] { return TextRecognition::text(path); });
            // Reached only when text() returns normally; a throw goes straight to the catch.
            ADD_FAILURE() << "no failure";
        } catch (const CapabilityFailure& failure) {
            EXPECT_TRUE(failure.message.startsWith("Couldn't read text: ")) << failure.message.toStdString();
        }
    }
}

} // namespace merrowby
