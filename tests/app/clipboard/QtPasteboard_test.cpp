#include "app/clipboard/ClipboardWatch.h"
#include "app/clipboard/QtPasteboard.h"
#include "core/system/ClipboardRead.h"
#include "tests/app/OwnDisplay.h"
#include "tests/app/TestGui.h"
#include "tests/app/clipboard/Xclip.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include <cstdlib>

namespace merrowby {

namespace {

const char childMarker[] = "MERROWBY_CLIPBOARD_X11";

QByteArray png(int side)
{
    QImage picture(side, side, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// Starts a display of its own and runs the copies below against it in a fresh process, the
// only way this program's tests can have a Gui application on a real X server.
TEST(QtPasteboardX11, CopiesBetweenProgramsOnARealDisplay)
{
    OwnDisplay::runChild(childMarker, QStringLiteral("QtPasteboardX11Child.*"), QStringLiteral("xclip"),
                         QStringLiteral("640x480x24"), 120000);
}

TEST(QtPasteboardX11Child, ReadsAndWrites)
{
    if (!OwnDisplay::isChild(childMarker))
        GTEST_SKIP() << "runs inside the display the test above starts";

    auto board = std::make_shared<QtPasteboard>();
    ClipboardWatch watch(
        board,
        [] {
            return FrontApp{QStringLiteral("org.terminal"), QStringLiteral("Terminal")};
        },
        [] { return QStringList{"correct-horse-battery"}; });
    int told = 0;
    const Subscription watching = watch.subscribe([&] { ++told; });

    Xclip::copy("copied in a terminal");
    ASSERT_TRUE(Xclip::awaitChange(told));
    ClipboardSnapshot read = watch.read({"text"}, true, {});
    EXPECT_FALSE(read.hidden);
    EXPECT_EQ(read.text, "copied in a terminal");
    EXPECT_EQ(read.fromID, "org.terminal");

    // A password manager's mark and a secret the program knows: hidden, for sources and steps.
    Xclip::copy("secret", ClipboardRead::passwordHintType());
    ASSERT_TRUE(Xclip::awaitChange(told));
    EXPECT_TRUE(watch.read({"text"}, true, {}).hidden);
    EXPECT_TRUE(watch.read({"text"}, false, {}).hidden);
    Xclip::copy("correct-horse-battery\n");
    ASSERT_TRUE(Xclip::awaitChange(told));
    EXPECT_TRUE(watch.read({"text"}, true, {}).hidden);

    // Pictures come back as they were copied; one over the limit gives none and never blocks.
    const QByteArray picture = png(32);
    Xclip::copy(picture, QStringLiteral("image/png"));
    ASSERT_TRUE(Xclip::awaitChange(told));
    EXPECT_EQ(watch.read({"image"}, true, {}).image, picture);
    Xclip::copy(QByteArray(50 * 1024 * 1024, 'x'), QStringLiteral("image/png"));
    ASSERT_TRUE(Xclip::awaitChange(told));
    read = watch.read({"text", "image", "files"}, true, {});
    EXPECT_FALSE(read.hidden);
    EXPECT_FALSE(read.image);

    QTemporaryDir temp;
    const QString file = temp.filePath("report.txt");
    QFile(file).open(QIODevice::WriteOnly);
    Xclip::copy(QUrl::fromLocalFile(file).toEncoded() + "\r\n", QStringLiteral("text/uri-list"));
    ASSERT_TRUE(Xclip::awaitChange(told));
    EXPECT_EQ(watch.read({"image", "files"}, true, {}).files, QStringList{file});

    // The program's own copy reaches other programs and names the program as its origin.
    watch.write(ClipboardItem{ClipboardItem::Text{"from a card"}});
    ASSERT_TRUE(Xclip::awaitChange(told));
    EXPECT_EQ(watch.read({"text"}, true, {}).fromID, ClipboardWatch::ownID());
    EXPECT_EQ(Xclip::run(QStringLiteral("xclip"), {"-selection", "clipboard", "-o"}), "from a card");
}

} // namespace merrowby
