#include "core/pictures/Pictures.h"

#include "tests/core/pictures/TestPictures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <unistd.h>

namespace merrowby {
namespace {

TEST(PicturesTest, PlanSamplesLongAnimationsAndKeepsThemWithinTheirPixelBudget)
{
    const struct {
        const char* name;
        int count, width, height, limit;
        Pictures::Plan plan;
    } cases[] = {
        {"still, smaller than asked", 1, 300, 200, 1000, {1, 300}},
        {"still, larger than asked", 1, 3000, 2000, 1000, {1, 1000}},
        {"120 frames: every one", 120, 10, 10, 100, {1, 10}},
        {"121 frames: every second", 121, 10, 10, 100, {2, 10}},
        {"300 frames: every third", 300, 10, 10, 100, {3, 10}},
        {"ten frames of 2000 by 2000", 10, 2000, 2000, 2000, {1, 632}},
        {"120 frames of 5000 by 5000", 120, 5000, 5000, 5000, {1, 182}},
        {"100000 frames: at most 120", 100000, 64, 64, 64, {834, 64}},
        {"a limit of 0 still gives a pixel", 1, 10, 10, 0, {1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Pictures::plan(c.count, c.width, c.height, c.limit), c.plan);
    }
}

TEST(PicturesTest, PixelSizeAcceptsAtMostFiftyMillionPixels)
{
    using TestPictures::bmpHeader;
    EXPECT_EQ(Pictures::pixelSize(bmpHeader(10000, 5000)), QSize(10000, 5000));
    EXPECT_EQ(Pictures::pixelSize(bmpHeader(10000, 5001)), std::nullopt);
    EXPECT_EQ(Pictures::pixelSize(TestPictures::png(3, 2)), QSize(3, 2));
    EXPECT_EQ(Pictures::pixelSize("<html>not a picture</html>"), std::nullopt);
    EXPECT_EQ(Pictures::pixelSize({}), std::nullopt);
}

TEST(PicturesTest, AnimationsKeepTheirLengthWhenFramesAreSampled)
{
    QList<int> delays;
    for (int i = 0; i < 300; ++i)
        delays.append(2 + i % 3); // 0.02, 0.03, 0.04 s
    const std::optional<RemoteImages::Picture> picture = Pictures::decode(TestPictures::gif(4, 4, delays), 100);
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->frames.size(), 100);
    ASSERT_EQ(picture->delays.size(), 100);
    for (double delay : picture->delays)
        EXPECT_NEAR(delay, 0.09, 1e-9);
    EXPECT_NEAR(picture->duration(), 9, 1e-6);
    // Every third frame: colours 0, 3, 2, 1, 0...
    EXPECT_EQ(QColor(picture->frames[1].pixel(0, 0)), QColor(Qt::white));
    EXPECT_EQ(QColor(picture->frames[2].pixel(0, 0)), QColor(Qt::blue));

    // Delays that are missing or too short show for a tenth of a second.
    const std::optional<RemoteImages::Picture> quick = Pictures::decode(TestPictures::gif(2, 2, {0, 1, 5}), 10);
    ASSERT_TRUE(quick);
    EXPECT_EQ(quick->delays, (QList<double>{0.1, 0.1, 0.05}));
    // One frame is a still picture, without delays.
    const std::optional<RemoteImages::Picture> one = Pictures::decode(TestPictures::gif(2, 2, {7}), 10);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->frames.size(), 1);
    EXPECT_TRUE(one->delays.isEmpty());
}

TEST(PicturesTest, DecodingShrinksToTheLimitAndCachesByBytesAndLimit)
{
    const QByteArray bytes = TestPictures::png(40, 20);
    const std::optional<RemoteImages::Picture> small = Pictures::decode(bytes, 10);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->image().size(), QSize(10, 5));
    EXPECT_TRUE(small->delays.isEmpty());

    const std::optional<RemoteImages::Picture> again = Pictures::decode(bytes, 10);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->image().cacheKey(), small->image().cacheKey());
    const std::optional<RemoteImages::Picture> large = Pictures::decode(bytes, 100);
    ASSERT_TRUE(large);
    EXPECT_EQ(large->image().size(), QSize(40, 20));
    EXPECT_NE(large->image().cacheKey(), small->image().cacheKey());

    EXPECT_EQ(Pictures::decode("not a picture", 10), std::nullopt);
    EXPECT_EQ(Pictures::decode(TestPictures::bmpHeader(10000, 5001), 10), std::nullopt);
}

// Runs one of the picture tools that make the fixtures; the test stops when it is missing.
bool make(const QString& program, const QStringList& arguments)
{
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        ADD_FAILURE() << qPrintable(program) << " " << qPrintable(arguments.join(' ')) << ": "
                      << tool.readAllStandardError().constData();
        return false;
    }
    return true;
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// An app's four folders in a temporary folder, and a file reader that allows everything.
struct AppFolders {
    QTemporaryDir dir;
    Pictures::Places places;

    AppFolders()
    {
        const QString root = QDir(dir.path()).canonicalPath();
        for (const char* name : {"app/assets", "received", "drawings", "files"})
            QDir().mkpath(root + '/' + name);
        places = {root + "/app", root + "/received", root + "/drawings", root + "/files",
                  [](const QString&) { return true; }};
    }
    QString root() const { return QDir(dir.path()).canonicalPath(); }
};

TEST(PicturesTest, ReferencesResolveInTheirFoldersAndPlainPathsOnlyWhenTheAppMayReadThem)
{
    AppFolders app;
    write(app.root() + "/received/note.png", TestPictures::png(2, 2));
    write(app.root() + "/drawings/sketch.png", TestPictures::png(2, 2));
    const struct {
        const char* reference;
        std::optional<QString> file;
    } cases[] = {
        {"assets/LOGO.PNG", app.root() + "/app/assets/LOGO.PNG"}, // need not exist; any case
        {"assets/icons/a.webp", app.root() + "/app/assets/icons/a.webp"},
        {"assets/logo.svg", std::nullopt},
        {"assets/../secret.png", std::nullopt},
        {"received/note.png", app.root() + "/received/note.png"},
        {"received/missing.png", std::nullopt},
        {"drawings/sketch.png", app.root() + "/drawings/sketch.png"},
        {"drawings/.originals/sketch.png", std::nullopt},
        {"files/missing.png", std::nullopt},
        {"~/pictures/a.png", QDir::homePath() + "/pictures/a.png"},
        {"FILE:///tmp/a%20b.png", "/tmp/a%20b.png"}, // the path as written, no decoding
        {"/tmp/plain.png", "/tmp/plain.png"},
        {"https://example.com/a.png", std::nullopt},
        {"ftp://example.com/a.png", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference);
        EXPECT_EQ(Pictures::file(c.reference, app.places), c.file);
    }

    Pictures::Places bare = app.places;
    bare.app.reset();
    EXPECT_EQ(Pictures::file("assets/logo.png", bare), std::nullopt);
    // What the app may not read stays hidden, and with no reader at all nothing outside shows.
    std::vector<QString> asked;
    bare.canRead = [&](const QString& path) {
        asked.push_back(path);
        return path.startsWith("/allowed/");
    };
    EXPECT_EQ(Pictures::file("/allowed/a.png", bare), "/allowed/a.png");
    EXPECT_EQ(Pictures::file("file:///etc/secret.png", bare), std::nullopt);
    EXPECT_EQ(asked, (std::vector<QString>{"/allowed/a.png", "/etc/secret.png"}));
    bare.canRead = nullptr;
    EXPECT_EQ(Pictures::file("/allowed/a.png", bare), std::nullopt);
    EXPECT_EQ(Pictures::local("/allowed/a.png", bare, 100, false), std::nullopt);
    EXPECT_FALSE(Pictures::isAsset("Assets/a.png"));
}

TEST(PicturesTest, SettledPlacesAnswerWhatTheAppMayReadOnceOnTheCallingThread)
{
    AppFolders app;
    const QString outside = app.root() + "/outside.png";
    write(outside, TestPictures::png(8, 4));
    const std::thread::id main = std::this_thread::get_id();
    std::atomic<int> asked = 0;
    std::atomic<int> elsewhere = 0;
    app.places.canRead = [&](const QString& path) {
        ++asked;
        if (std::this_thread::get_id() != main)
            ++elsewhere;
        return path == outside;
    };
    const struct {
        QString reference;
        bool picture;
        int asks; // of the app's check, all while settling
    } cases[] = {
        {outside, true, 1},
        {"file://" + outside, true, 1},
        {app.root() + "/hidden.png", false, 1},
        {"assets/none.png", false, 0}, // inside the app's folder: never asked
    };
    write(app.root() + "/hidden.png", TestPictures::png(8, 4));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference.toStdString());
        asked = 0;
        const Pictures::Places fixed = Pictures::settled(c.reference, app.places);
        EXPECT_EQ(asked, c.asks);
        std::optional<RemoteImages::Picture> loaded;
        std::thread worker([&] { loaded = Pictures::local(c.reference, fixed, 100, true); });
        worker.join();
        EXPECT_EQ(loaded.has_value(), c.picture);
        EXPECT_EQ(asked, c.asks);
        // The settled answer holds for that path only.
        EXPECT_EQ(Pictures::file(app.root() + "/other.png", fixed), std::nullopt);
    }
    EXPECT_EQ(elsewhere, 0);
}

TEST(PicturesTest, LocalFilesLoadUpToTwentyMegabytesAndAgainWhenChanged)
{
    AppFolders app;
    const QString path = app.root() + "/app/assets/big.png";
    // A PNG padded after its end to exactly the limit, then one byte more.
    QByteArray bytes = TestPictures::png(30, 10);
    bytes.append(QByteArray(int(Pictures::largestFile - bytes.size()), '\0'));
    write(path, bytes);
    const std::optional<RemoteImages::Picture> loaded = Pictures::local("assets/big.png", app.places, 15, false);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->image().size(), QSize(15, 5));
    write(path, bytes + '\0');
    EXPECT_EQ(Pictures::local("assets/big.png", app.places, 15, false), std::nullopt);

    // A folder, a missing file and a file that is no picture give nothing.
    QDir().mkpath(app.root() + "/app/assets/folder.png");
    write(app.root() + "/app/assets/page.png", "<html>not a picture</html>");
    for (const char* reference : {"assets/folder.png", "assets/missing.png", "assets/page.png"}) {
        SCOPED_TRACE(reference);
        EXPECT_EQ(Pictures::local(reference, app.places, 100, true), std::nullopt);
        EXPECT_EQ(Pictures::version(reference, app.places).has_value(), QString(reference) != "assets/missing.png");
    }

    // Rewritten in place, a file has a new time and so decodes anew.
    write(path, TestPictures::png(8, 8, Qt::green));
    const std::optional<double> first = Pictures::version("assets/big.png", app.places);
    ASSERT_TRUE(first);
    ASSERT_TRUE(Pictures::local("assets/big.png", app.places, 100, false));
    ::usleep(20000);
    write(path, TestPictures::png(8, 8, Qt::blue));
    const std::optional<double> second = Pictures::version("assets/big.png", app.places);
    ASSERT_TRUE(second);
    EXPECT_GT(*second, *first);
    const std::optional<RemoteImages::Picture> changed = Pictures::local("assets/big.png", app.places, 100, false);
    ASSERT_TRUE(changed);
    EXPECT_EQ(QColor(changed->image().pixel(0, 0)), QColor(Qt::blue));
}

TEST(PicturesTest, AnimatedFilesDecodeEveryFrameOnlyWhenAskedAndTheCacheKnowsWhichItHolds)
{
    AppFolders app;
    const QString assets = app.root() + "/app/assets/";
    QStringList frames;
    for (const char* colour : {"red", "green", "blue"}) {
        const QString frame = assets + colour + ".gif";
        ASSERT_TRUE(make("convert", {"-size", "6x4", QString("xc:") + colour, frame}));
        frames.append(frame);
    }
    // 300 frames of 0.02, 0.03 and 0.04 seconds in turn, put together by gifsicle.
    QStringList arguments{"--loopcount=forever"};
    for (int i = 0; i < 100; ++i)
        for (int f = 0; f < 3; ++f)
            arguments << QString("--delay=%1").arg(2 + f) << frames[f];
    arguments << "-o" << assets + "long.gif";
    ASSERT_TRUE(make("gifsicle", arguments));

    const std::optional<RemoteImages::Picture> still = Pictures::local("assets/long.gif", app.places, 100, false);
    ASSERT_TRUE(still);
    EXPECT_EQ(still->frames.size(), 1);
    EXPECT_TRUE(still->delays.isEmpty());
    // The still entry is not enough for a playing view: every third frame, each lasting three.
    const std::optional<RemoteImages::Picture> playing = Pictures::local("assets/long.gif", app.places, 100, true);
    ASSERT_TRUE(playing);
    ASSERT_EQ(playing->frames.size(), 100);
    for (double delay : playing->delays)
        EXPECT_NEAR(delay, 0.09, 1e-9);
    // And a still request is then served the whole animation from the cache.
    const std::optional<RemoteImages::Picture> cached = Pictures::local("assets/long.gif", app.places, 100, false);
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->frames.size(), 100);

    // An animated WebP of three frames of a tenth of a second, made by img2webp.
    QStringList pngs;
    for (const char* colour : {"red", "green", "blue"}) {
        pngs.append(assets + colour + ".png");
        ASSERT_TRUE(make("convert", {"-size", "8x8", QString("xc:") + colour, pngs.last()}));
    }
    ASSERT_TRUE(make("img2webp", QStringList{"-loop", "0", "-lossless", "-d", "100"} + pngs
                                     + QStringList{"-o", assets + "three.webp"}));
    const std::optional<RemoteImages::Picture> webp = Pictures::local("assets/three.webp", app.places, 100, true);
    ASSERT_TRUE(webp);
    ASSERT_EQ(webp->frames.size(), 3);
    EXPECT_TRUE(webp->isAnimated());
    EXPECT_NEAR(webp->duration(), 0.3, 1e-9);
    EXPECT_EQ(QColor(webp->frames[2].pixel(4, 4)), QColor(Qt::blue));
}

TEST(PicturesTest, PhotosAreTurnedUprightByTheirOrientation)
{
    AppFolders app;
    const QString assets = app.root() + "/app/assets/";
    // 40 by 20: the left half red, the right half blue. Each orientation 5 to 8 stands it up;
    // where the red half lands says which way it was turned.
    ASSERT_TRUE(make("convert", {"-size", "20x20", "xc:red", "-size", "20x20", "xc:blue", "+append", "-quality", "100",
                                 assets + "plain.jpg"}));
    const struct {
        int orientation;
        bool redOnTop;
    } cases[] = {{5, true}, {6, true}, {7, false}, {8, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        const QString name = QString("turned-%1.jpg").arg(c.orientation);
        ASSERT_TRUE(QFile::copy(assets + "plain.jpg", assets + name));
        ASSERT_TRUE(make("exiftool", {"-q", "-overwrite_original", "-n", QString("-Orientation=%1").arg(c.orientation),
                                      assets + name}));
        const std::optional<RemoteImages::Picture> picture = Pictures::local("assets/" + name, app.places, 100, false);
        ASSERT_TRUE(picture);
        ASSERT_EQ(picture->image().size(), QSize(20, 40));
        const QColor top(picture->image().pixel(10, 5));
        EXPECT_EQ(top.red() > top.blue(), c.redOnTop);
    }
}

// A PNG of transparent black whose pixels compress to almost nothing: bit depth 8 or 16, RGBA.
bool zeroPNG(const QString& path, int width, int height, int depth)
{
    const QString script = QStringLiteral(R"PY(
import struct, sys, zlib
path, width, height, depth = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
row = bytes(1 + width * 4 * depth // 8)
packer = zlib.compressobj(9)
body = b''.join(packer.compress(row) for _ in range(height)) + packer.flush()
with open(path, 'wb') as out:
    out.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, depth, 6, 0, 0, 0))
              + chunk(b'IDAT', body) + chunk(b'IEND', b''))
)PY");
    return make("python3",
                {"-c", script, path, QString::number(width), QString::number(height), QString::number(depth)});
}

TEST(PicturesTest, AHeaderThatClaimsAHugePictureIsRefusedBeforeDecoding)
{
    AppFolders app;
    const QString assets = app.root() + "/app/assets/";
    // Within the pixel limit, but 16 bits a channel would make the decoder take more memory than
    // the largest picture may: the reader's allocation limit stops it before it decodes.
    ASSERT_TRUE(zeroPNG(assets + "deep.png", 5300, 5300, 16));
    ASSERT_LT(QFileInfo(assets + "deep.png").size(), 1024 * 1024);
    EXPECT_EQ(Pictures::local("assets/deep.png", app.places, 200, false), std::nullopt);
    // A header past the pixel limit is refused whatever follows it.
    write(assets + "wide.png", TestPictures::bmpHeader(10000, 5001));
    EXPECT_EQ(Pictures::local("assets/wide.png", app.places, 200, false), std::nullopt);
    // The same PNG at 8 bits a channel is a picture.
    ASSERT_TRUE(zeroPNG(assets + "small.png", 300, 200, 8));
    const std::optional<RemoteImages::Picture> small = Pictures::local("assets/small.png", app.places, 30, false);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->image().size(), QSize(30, 20));
}

TEST(PicturesTest, AGifIsMeasuredByItsCanvasAndALongOneKeepsAtMost120Frames)
{
    AppFolders app;
    const QString assets = app.root() + "/app/assets/";
    ASSERT_TRUE(make("convert", {"-size", "1x1", "xc:red", assets + "dot.gif"}));
    // One pixel drawn on a canvas past the pixel limit: a tiny file, a huge picture.
    ASSERT_TRUE(make("gifsicle", {"--logical-screen", "8000x8000", assets + "dot.gif", "-o", assets + "huge.gif"}));
    const QByteArray huge = bytesOf(assets + "huge.gif");
    ASSERT_LT(huge.size(), 100);
    EXPECT_EQ(Pictures::pixelSize(huge), std::nullopt);
    EXPECT_EQ(Pictures::decode(huge, 100), std::nullopt);
    EXPECT_EQ(Pictures::local("assets/huge.gif", app.places, 100, true), std::nullopt);
    ASSERT_TRUE(make("gifsicle", {"--logical-screen", "3000x2000", assets + "dot.gif", "-o", assets + "wide.gif"}));
    EXPECT_EQ(Pictures::pixelSize(bytesOf(assets + "wide.gif")), QSize(3000, 2000));

    // 5000 one-pixel frames on a large canvas: sampled, not all kept, and done in bounded time.
    QStringList arguments{"--logical-screen", "3000x3000", "--delay", "2"};
    for (int i = 0; i < 5000; ++i)
        arguments << assets + "dot.gif";
    arguments << "-o" << assets + "long.gif";
    ASSERT_TRUE(make("gifsicle", arguments));
    std::future<std::optional<RemoteImages::Picture>> decoding =
        std::async(std::launch::async, [&] { return Pictures::local("assets/long.gif", app.places, 200, true); });
    ASSERT_EQ(decoding.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const std::optional<RemoteImages::Picture> picture = decoding.get();
    ASSERT_TRUE(picture);
    EXPECT_LE(picture->frames.size(), Pictures::mostFrames);
    EXPECT_GE(picture->frames.size(), 2);
    EXPECT_LE(std::max(picture->image().width(), picture->image().height()), 200);
}

TEST(PicturesTest, AnimatesOnlyWhenVisibleWithoutReducedMotionOrThePowerSaver)
{
    for (int bits = 0; bits < 8; ++bits)
        EXPECT_EQ(Pictures::animates(bits & 1, bits & 2, bits & 4), bits == 1) << bits;
}

} // namespace
} // namespace merrowby
