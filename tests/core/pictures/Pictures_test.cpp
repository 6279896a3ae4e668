#include "core/pictures/Pictures.h"
#include "tests/core/pictures/TestPictures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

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
    // 240 frames: every second, the last kept one also showing for the one after it.
    const std::optional<RemoteImages::Picture> even =
        Pictures::decode(TestPictures::gif(4, 4, delays.mid(0, 240)), 100);
    ASSERT_TRUE(even);
    ASSERT_EQ(even->frames.size(), Pictures::mostFrames);
    EXPECT_NEAR(even->delays.last(), 0.03 + 0.04, 1e-9);
    EXPECT_NEAR(even->duration(), 80 * 0.02 + 80 * 0.03 + 80 * 0.04, 1e-6);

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
packer = zlib.compressobj(6)
body = b''.join(packer.compress(row) for _ in range(height)) + packer.flush()
with open(path, 'wb') as out:
    out.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, depth, 6, 0, 0, 0))
              + chunk(b'IDAT', body) + chunk(b'IEND', b''))
)PY");
    return make("python3",
                {"-c", script, path, QString::number(width), QString::number(height), QString::number(depth)});
}

// A PNG whose left half is black and right half white (opaque), of any bit depth and colour
// type, interlaced or not, compressing to almost nothing.
bool halvesPNG(const QString& path, int width, int height, int depth, int colourType, bool interlaced)
{
    const QString script = QStringLiteral(R"PY(
import struct, sys, zlib
path, width, height, depth, kind, interlaced = sys.argv[1], *map(int, sys.argv[2:7])
channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[kind]
top = (1 << depth) - 1
def sample(x):
    white = x >= width // 2
    if kind == 3: return [1 if white else 0]
    level = top if white else 0
    return {0: [level], 2: [level] * 3, 4: [level, top], 6: [level] * 3 + [top]}[kind]
def row(xs):
    bits = []
    for x in xs:
        for value in sample(x):
            bits.append(value)
    out = bytearray()
    if depth >= 8:
        for value in bits:
            out += value.to_bytes(depth // 8, 'big')
    else:
        acc, held = 0, 0
        for value in bits:
            acc = (acc << depth) | value
            held += depth
            if held == 8:
                out.append(acc); acc, held = 0, 0
        if held:
            out.append(acc << (8 - held))
    return b'\0' + bytes(out)
passes = [(0, 0, 8, 8), (0, 4, 8, 8), (4, 0, 4, 8), (0, 2, 4, 4), (2, 0, 2, 4), (0, 1, 2, 2), (1, 0, 1, 2)]
if not interlaced:
    passes = [(0, 0, 1, 1)]
packer = zlib.compressobj(6)
body = b''
for y0, x0, dx, dy in passes:
    xs = range(x0, width, dx)
    if not len(xs): continue
    line = row(xs)
    for y in range(y0, height, dy):
        body += packer.compress(line)
body += packer.flush()
def chunk(name, data):
    return struct.pack('>I', len(data)) + name + data + struct.pack('>I', zlib.crc32(name + data) & 0xffffffff)
extra = chunk(b'PLTE', bytes([0, 0, 0, 255, 255, 255])) if kind == 3 else b''
with open(path, 'wb') as out:
    out.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, depth, kind, 0, 0, interlaced))
              + extra + chunk(b'IDAT', body) + chunk(b'IEND', b''))
)PY");
    return make("python3", {"-c", script, path, QString::number(width), QString::number(height), QString::number(depth),
                            QString::number(colourType), QString::number(int(interlaced))});
}

// The most memory the process has held since the last reset, in bytes; the reset starts it from
// what is held now.
qint64 peakMemory()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

bool resetPeakMemory()
{
    QFile refs("/proc/self/clear_refs");
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// A picture costs what it shows: a huge PNG of any kind, read for a card, is read into the
// card's size and never decoded whole, however Qt's reader would have done it.
TEST(PicturesTest, ALargePNGOfAnyKindIsReadIntoTheSizeShownWithoutItsFullBitmap)
{
    AppFolders app;
    const QString assets = app.root() + "/app/assets/";
    const struct {
        const char* name;
        int width, height, depth, colourType;
        bool interlaced;
    } cases[] = {
        {"1-bit grey", 7000, 7000, 1, 0, false},
        {"1-bit grey, interlaced, an odd height", 7000, 7001, 1, 0, true},
        {"8-bit palette", 7000, 7000, 8, 3, false},
        {"2-bit palette, interlaced", 7000, 7000, 2, 3, true},
        {"16-bit grey and alpha", 6000, 6000, 16, 4, false},
        {"8-bit colour", 7000, 7000, 8, 2, false},
    };
    // A card 320 points wide draws it at twice that.
    constexpr int shown = 640;
    constexpr qint64 budget = 64 * 1024 * 1024;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = assets + QString::fromLatin1(c.name).replace(' ', '-').remove(',') + ".png";
        ASSERT_TRUE(halvesPNG(file, c.width, c.height, c.depth, c.colourType, c.interlaced));
        ASSERT_TRUE(resetPeakMemory());
        const qint64 before = peakMemory();
        const std::optional<RemoteImages::Picture> picture =
            Pictures::local("assets/" + QFileInfo(file).fileName(), app.places, shown, false);
        const qint64 added = peakMemory() - before;
        ASSERT_TRUE(picture);
        EXPECT_LT(added, budget) << added / 1048576 << " MB";
        const QImage image = picture->image();
        EXPECT_EQ(image.size(), QSize(shown, int(std::lround(double(c.height) * shown / c.width))));
        EXPECT_EQ(QColor(image.pixel(10, image.height() / 2)), QColor(Qt::black));
        EXPECT_EQ(QColor(image.pixel(image.width() - 10, image.height() / 2)), QColor(Qt::white));
    }
}

// So does a GIF or a WebP: plain, interlaced or animated, read frame by frame into the card's
// size, never into a bitmap of its whole size.
TEST(PicturesTest, ALargeGifOrWebPIsReadIntoTheSizeShownWithoutItsFullBitmap)
{
    AppFolders app;
    const QString assets = app.root() + "/app/assets/";
    using TestPictures::GifFrame;
    const QList<QRgb> colours{qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(255, 0, 0), qRgb(0, 0, 255)};
    const auto halves = [](int x, int) { return x < 3500 ? 0 : 1; };
    const QRect whole(0, 0, 7000, 7000);
    write(assets + "plain.gif", TestPictures::gif(whole.size(), colours, {{whole, halves, {}, -1, 1, 10}}));
    write(assets + "interlaced.gif", TestPictures::gif(whole.size(), colours, {{whole, halves, {}, -1, 1, 10, true}}));
    // Red, then blue, over the middle of the right half, cleared after it shows.
    write(assets + "moving.gif",
          TestPictures::gif(whole.size(), colours,
                            {{whole, halves, {}, -1, 1, 10},
                             {QRect(4000, 3000, 2000, 1000), [](int, int) { return 2; }, {}, -1, 2, 10},
                             {QRect(4000, 3000, 2000, 1000), [](int, int) { return 3; }, {}, -1, 2, 10}}));
    ASSERT_TRUE(halvesPNG(assets + "halves.png", 7000, 7000, 8, 2, false));
    ASSERT_TRUE(make("cwebp", {"-quiet", assets + "halves.png", "-o", assets + "plain.webp"}));
    QImage red(2000, 1000, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(assets + "red.png"));
    ASSERT_TRUE(make("cwebp", {"-quiet", "-lossless", assets + "red.png", "-o", assets + "red.webp"}));
    ASSERT_TRUE(make("webpmux", {"-frame", assets + "plain.webp", "+100", "-frame", assets + "red.webp",
                                 "+100+4000+3000+1+b", "-o", assets + "moving.webp"}));

    constexpr int shown = 640;
    constexpr qint64 budget = 64 * 1024 * 1024;
    const struct {
        const char* name;
        int frames;
    } cases[] = {{"plain.gif", 1}, {"interlaced.gif", 1}, {"moving.gif", 3}, {"plain.webp", 1}, {"moving.webp", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LT(QFileInfo(assets + c.name).size(), Pictures::largestFile);
        ASSERT_TRUE(resetPeakMemory());
        const qint64 before = peakMemory();
        const std::optional<RemoteImages::Picture> picture =
            Pictures::local(QString("assets/") + c.name, app.places, shown, true);
        const qint64 added = peakMemory() - before;
        ASSERT_TRUE(picture);
        EXPECT_LT(added, budget) << added / 1048576 << " MB";
        ASSERT_EQ(picture->frames.size(), c.frames);
        for (const QImage& frame : picture->frames) {
            EXPECT_EQ(frame.size(), QSize(shown, shown));
            EXPECT_EQ(QColor(frame.pixel(10, 100)), QColor(Qt::black));
            EXPECT_EQ(QColor(frame.pixel(shown - 10, 100)), QColor(Qt::white));
        }
        // The second frame shows red in the middle of the right half, which is cleared after it.
        if (c.frames > 1) {
            EXPECT_EQ(QColor(picture->frames[1].pixel(457, 320)), QColor(Qt::red));
            EXPECT_EQ(QColor(picture->frames.last().pixel(457, 320)), QColor(c.frames == 3 ? Qt::blue : Qt::red));
        }
    }
}

// Read at its own size, a PNG is what Qt's own reader makes of it, interlaced or not, down to a
// single row; shrunk, each pixel is the average of those it covers.
TEST(PicturesTest, APNGReadsAsQtReadsItAndShrinksByAveraging)
{
    AppFolders app;
    const QString assets = app.root() + "/app/assets/";
    for (const bool interlaced : {false, true}) {
        for (const QSize size : {QSize(37, 23), QSize(9, 1), QSize(1, 9)}) {
            SCOPED_TRACE(QString("%1x%2%3")
                             .arg(size.width())
                             .arg(size.height())
                             .arg(interlaced ? " interlaced" : "")
                             .toStdString());
            QImage drawn(size, QImage::Format_ARGB32);
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x)
                    drawn.setPixel(
                        x, y, qRgba((x * 37 + y * 11) % 256, (x * 5) % 256, (y * 29) % 256, (x + y) % 3 ? 255 : 128));
            const QString plain = QString("noise-%1x%2.png").arg(size.width()).arg(size.height());
            ASSERT_TRUE(drawn.save(assets + plain));
            // Qt writes no interlaced PNG; ImageMagick does.
            const QString name = interlaced ? "interlaced-" + plain : plain;
            if (interlaced) {
                ASSERT_TRUE(make("convert", {assets + plain, "-interlace", "PNG", assets + name}));
            }
            ASSERT_EQ(bytesOf(assets + name).at(28), char(interlaced)) << "the interlace method in the header";
            const std::optional<RemoteImages::Picture> picture =
                Pictures::local("assets/" + name, app.places, 100, false);
            ASSERT_TRUE(picture);
            const QImage read = picture->image().convertToFormat(QImage::Format_ARGB32);
            const QImage expected = QImage(assets + name).convertToFormat(QImage::Format_ARGB32);
            ASSERT_EQ(read.size(), expected.size());
            int worst = 0;
            for (int y = 0; y < read.height(); ++y)
                for (int x = 0; x < read.width(); ++x) {
                    const QColor a(read.pixel(x, y)), b(expected.pixel(x, y));
                    worst = std::max({worst, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                      std::abs(a.blue() - b.blue()), std::abs(a.alpha() - b.alpha())});
                }
            EXPECT_LE(worst, 2);
        }
    }

    // Four pixels into one: their average.
    QImage square(2, 2, QImage::Format_RGB32);
    square.setPixel(0, 0, qRgb(0, 0, 0));
    square.setPixel(1, 0, qRgb(200, 0, 0));
    square.setPixel(0, 1, qRgb(0, 100, 0));
    square.setPixel(1, 1, qRgb(0, 0, 40));
    ASSERT_TRUE(square.save(assets + "square.png"));
    const std::optional<RemoteImages::Picture> one = Pictures::local("assets/square.png", app.places, 1, false);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->image().size(), QSize(1, 1));
    EXPECT_EQ(QColor(one->image().pixel(0, 0)), QColor(50, 25, 10));
    // A PNG cut short is none.
    const QByteArray whole = bytesOf(assets + "square.png");
    write(assets + "cut.png", whole.left(whole.indexOf("IDAT") + 6));
    EXPECT_EQ(Pictures::local("assets/cut.png", app.places, 1, false), std::nullopt);
}

TEST(PicturesTest, AHeaderThatClaimsAHugePictureIsRefusedBeforeDecoding)
{
    AppFolders app;
    const QString assets = app.root() + "/app/assets/";
    // Within the pixel limit at 16 bits a channel, which whole would take more memory than the
    // largest picture may: read straight into the size asked for, it is a picture.
    ASSERT_TRUE(zeroPNG(assets + "deep.png", 5300, 5300, 16));
    ASSERT_LT(QFileInfo(assets + "deep.png").size(), 1024 * 1024);
    const std::optional<RemoteImages::Picture> deep = Pictures::local("assets/deep.png", app.places, 200, false);
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->image().size(), QSize(200, 200));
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
    const std::optional<RemoteImages::Picture> wide = Pictures::decode(bytesOf(assets + "wide.gif"), 300);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->image().size(), QSize(300, 200));
    // A screen without a size is as large as the first frame reaches; the rest of it shows the
    // background colour, as a first frame without a transparent colour leaves it.
    const QByteArray unsized = TestPictures::gif(QSize(0, 0), {qRgb(255, 0, 0), qRgb(0, 0, 255)},
                                                 {{QRect(2, 1, 4, 3), [](int, int) { return 1; }, {}, -1, 1, 10}});
    const std::optional<RemoteImages::Picture> reached = Pictures::decode(unsized, 100);
    ASSERT_TRUE(reached);
    EXPECT_EQ(reached->image().size(), QSize(6, 4));
    EXPECT_EQ(QColor(reached->image().pixel(0, 0)), QColor(Qt::red));
    EXPECT_EQ(QColor(reached->image().pixel(5, 3)), QColor(Qt::blue));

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

// Whatever size a frame has (a GIF's may reach far past its canvas), it is held to the plan: its
// long side within the side planned from the canvas, the frames together within the animation's
// budget.
TEST(PicturesTest, EveryDecodedFrameIsHeldToThePlanWhateverSizeTheDecoderGives)
{
    const QByteArray tall = TestPictures::gif(40, 40, {5, 5, 5}, QSize(29, 46386));
    const std::optional<RemoteImages::Picture> picture = Pictures::decode(tall, 100000);
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->frames.size(), 3);
    qint64 pixels = 0;
    for (const QImage& frame : picture->frames) {
        EXPECT_LE(std::max(frame.width(), frame.height()), 40) << frame.width() << "x" << frame.height();
        pixels += qint64(frame.width()) * frame.height();
    }
    EXPECT_LE(pixels, Pictures::animationBudget);
}

// Qt's own reading of every frame of a picture, whole: each frame composed on the canvas at its
// full size, and its delay in seconds.
struct QtFrames {
    QList<QImage> frames;
    QList<double> delays;
};

QtFrames qtFrames(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QtFrames read;
    QImage frame;
    while (reader.read(&frame)) {
        read.frames.append(frame.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        const double delay = reader.nextImageDelay() / 1000.0;
        read.delays.append(delay >= Pictures::shortestDelay ? delay : Pictures::defaultDelay);
    }
    return read;
}

// A picture shown at `size`: each pixel the average of the block of the whole it stands for
// (pixel x of the whole in x × shown / whole, rounded down), premultiplied.
QImage averaged(const QImage& whole, QSize size)
{
    const QImage from = whole.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    std::vector<std::array<double, 5>> sums(size_t(size.width()) * size.height(), {0, 0, 0, 0, 0});
    for (int y = 0; y < from.height(); ++y)
        for (int x = 0; x < from.width(); ++x) {
            const QRgb pixel = reinterpret_cast<const QRgb*>(from.constScanLine(y))[x];
            auto& sum =
                sums[size_t(y * size.height() / from.height()) * size.width() + x * size.width() / from.width()];
            sum[0] += qRed(pixel);
            sum[1] += qGreen(pixel);
            sum[2] += qBlue(pixel);
            sum[3] += qAlpha(pixel);
            sum[4] += 1;
        }
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const auto& sum = sums[size_t(y) * size.width() + x];
            const auto mean = [&](int channel) { return int(std::lround(sum[size_t(channel)] / sum[4])); };
            reinterpret_cast<QRgb*>(out.scanLine(y))[x] = qRgba(mean(0), mean(1), mean(2), mean(3));
        }
    return out;
}

// How far two pictures of one size are apart: the largest difference of a premultiplied channel
// and the mean over every channel of every pixel.
struct Apart {
    int worst = 0;
    double mean = 0;
};

Apart apart(const QImage& a, const QImage& b)
{
    const QImage one = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage two = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    Apart found;
    for (int y = 0; y < one.height(); ++y)
        for (int x = 0; x < one.width(); ++x) {
            const QRgb p = reinterpret_cast<const QRgb*>(one.constScanLine(y))[x];
            const QRgb q = reinterpret_cast<const QRgb*>(two.constScanLine(y))[x];
            for (const int d : {std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))}) {
                found.worst = std::max(found.worst, d);
                found.mean += d;
            }
        }
    found.mean /= 4.0 * std::max(1, one.width() * one.height());
    return found;
}

// The picture decoded at `limit` against Qt's frames: as many, as long, and each frame what
// Qt's is at the size shown, every pixel within `worst` of it and all of them within `mean`.
void expectQtsFrames(const QByteArray& bytes, int limit, int worst, double mean)
{
    SCOPED_TRACE(limit);
    const QtFrames qt = qtFrames(bytes);
    ASSERT_GE(qt.frames.size(), 2);
    const std::optional<RemoteImages::Picture> picture = Pictures::decode(bytes, limit);
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->frames.size(), qt.frames.size());
    for (qsizetype i = 0; i < qt.frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(picture->delays.value(i), qt.delays[i], 1e-9);
        const QImage& frame = picture->frames[i];
        EXPECT_EQ(frame.size(),
                  qt.frames[i].size().scaled(limit, limit, Qt::KeepAspectRatio).boundedTo(qt.frames[i].size()));
        const Apart found = apart(frame, averaged(qt.frames[i], frame.size()));
        EXPECT_LE(found.worst, worst);
        EXPECT_LE(found.mean, mean);
    }
}

// A GIF that uses what the format has: a first frame with see-through squares, frames of their
// own colours on part of the canvas, cleared after they show (to nothing, or to the background
// colour), the canvas put back after another, interlaced frames of odd heights, one reaching past
// the canvas, one wholly off it, delays too short to keep. Interlaced rows come in equal pairs,
// as a frame read from its last pass at a third of its size is read.
QByteArray everyGifFeature()
{
    using TestPictures::GifFrame;
    const QList<QRgb> global{qRgb(220, 30, 30), qRgb(30, 200, 60), qRgb(40, 60, 230), qRgb(255, 255, 255)};
    const QList<QRgb> own{qRgb(250, 220, 0), qRgb(0, 220, 220), qRgb(200, 0, 200), qRgb(0, 0, 0)};
    QList<GifFrame> frames;
    // A frame of `rect` whose pixel (x, y) is `index(x, y)`.
    const auto add = [&](QRect rect, const std::function<int(int, int)>& index, int transparent, int disposal,
                         int delay, bool interlaced = false, const QList<QRgb>& colours = {}) {
        frames.append({rect, index, colours, transparent, disposal, delay, interlaced});
    };
    // Rows in pairs, the last with the one above when the height is odd.
    const auto paired = [](int y, int height) { return std::min(y, height - 2) / 2; };
    // Rectangle, pixels, transparent index, disposal, delay, interlaced, a colour table of its own.
    add(
        {0, 0, 24, 18}, [](int x, int y) { return (x / 3 + y / 3) % 4; }, 3, 1, 5);
    add(
        {5, 4, 10, 8}, [](int x, int y) { return (x + 2 * y) % 4; }, 0, 2, 7, false, own);
    add(
        {2, 2, 12, 11}, [&](int x, int y) { return (x / 2 + paired(y, 11)) % 3; }, -1, 3, 2, true);
    add(
        {14, 6, 16, 20}, [](int x, int y) { return (x / 2 + y / 2) % 4; }, 1, 2, 4);
    add(
        {0, 9, 9, 9}, [&](int x, int y) { return (x + paired(y, 9)) % 3; }, -1, 2, 3, true);
    add(
        {30, 30, 4, 4}, [](int, int) { return 2; }, -1, 1, 0);
    add(
        {3, 0, 6, 6}, [](int x, int) { return x % 2 ? 2 : 3; }, 3, 1, 1, false, own);
    return TestPictures::gif(QSize(24, 18), global, frames, 3);
}

// A GIF read frame by frame at the size shown is what Qt's reader made of it, read whole and
// then shrunk: frame for frame, delay for delay; at its own size pixel for pixel.
TEST(PicturesTest, AGifShowsAsQtShowsItWholeAndAsItsAverageShrunk)
{
    const QByteArray bytes = everyGifFeature();
    expectQtsFrames(bytes, 24, 0, 0);
    // A third of its size. What is left apart: a see-through pixel over a cell whose pixels
    // differ takes the cell's mean, not the pixel's own.
    expectQtsFrames(bytes, 8, 24, 0.5);
}

// A WebP read frame by frame at the size shown is what Qt's reader made of it, read whole and then
// shrunk: frames put together by webpmux, each on part of the canvas, drawn over what is there or
// in its place, cleared after it shows or left; and lossy frames with transparency, which img2webp
// puts on the part of the canvas that changed.
TEST(PicturesTest, AWebPShowsAsQtShowsItWholeAndAsItsAverageShrunk)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + '/';
    // Frame i as a still WebP: `size`, drawn by `paint`.
    const auto still = [&](int i, QSize size, const std::function<void(QPainter&)>& paint, bool lossless = true) {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paint(painter);
        painter.end();
        const QString png = folder + QString("frame-%1.png").arg(i);
        const QString webp = folder + QString("frame-%1.webp").arg(i);
        EXPECT_TRUE(image.save(png));
        EXPECT_TRUE(
            make("cwebp", {"-quiet", lossless ? "-lossless" : "-q", lossless ? "-exact" : "90", png, "-o", webp}));
        return lossless ? webp : png;
    };
    // File, then +duration+x+y+dispose (1: cleared after it shows) and +b (drawn over) or -b (in place).
    const QStringList frames{
        still(0, {30, 21},
              [](QPainter& p) {
                  p.fillRect(0, 0, 15, 21, QColor(200, 30, 30));
                  p.fillRect(15, 0, 15, 10, QColor(30, 30, 200, 160));
              }),
        "+80+0+0+0+b",
        still(1, {12, 8},
              [](QPainter& p) {
                  p.fillRect(0, 0, 12, 8, QColor(250, 220, 0, 200));
                  p.fillRect(3, 2, 5, 4, Qt::transparent);
              }),
        "+50+4+2+1+b",
        still(2, {10, 10},
              [](QPainter& p) {
                  p.fillRect(0, 0, 10, 10, QColor(0, 160, 90));
                  p.setCompositionMode(QPainter::CompositionMode_Source);
                  p.fillRect(2, 2, 4, 5, QColor(255, 255, 255, 60));
              }),
        "+120+14+8+0-b",
        still(3, {6, 6}, [](QPainter& p) { p.fillRect(0, 0, 6, 6, QColor(20, 20, 20)); }),
        "+5+20+0+0+b",
        still(4, {30, 21},
              [](QPainter& p) {
                  p.fillRect(0, 12, 30, 9, QColor(120, 0, 160, 90));
                  p.fillRect(8, 0, 2, 21, QColor(255, 255, 255));
              }),
        "+60+0+0+1+b",
        still(5, {8, 4}, [](QPainter& p) { p.fillRect(0, 0, 8, 4, QColor(0, 100, 255)); }),
        "+40+2+16+0+b",
    };
    QStringList arguments;
    for (qsizetype i = 0; i < frames.size(); i += 2)
        arguments << "-frame" << frames[i] << frames[i + 1];
    ASSERT_TRUE(make("webpmux", arguments + QStringList{"-loop", "0", "-o", folder + "placed.webp"}));
    const QByteArray placed = bytesOf(folder + "placed.webp");
    // Apart by the rounding of premultiplied channels whole; shrunk also by the finer frames'
    // pixels divided between the cells they meet.
    expectQtsFrames(placed, 30, 1, 0.25);
    expectQtsFrames(placed, 10, 12, 0.6);

    QStringList lossy{"-loop", "0", "-lossy", "-q", "90"};
    for (int i = 0; i < 4; ++i)
        lossy << "-d" << QString::number(30 + 20 * i)
              << still(
                     10 + i, {45, 30},
                     [i](QPainter& p) {
                         p.fillRect(0, 0, 45, 30, QColor(255, 255, 255, 40 * i));
                         p.fillRect(6 * i, 6, 15, 15, QColor(220, 60 * i, 40));
                     },
                     false);
    ASSERT_TRUE(make("img2webp", lossy + QStringList{"-o", folder + "lossy.webp"}));
    const QByteArray blurred = bytesOf(folder + "lossy.webp");
    expectQtsFrames(blurred, 45, 1, 0.2);
    expectQtsFrames(blurred, 15, 28, 0.8);
}

// A GIF cut short shows the frames that were whole before the cut, and none without a whole
// first frame (where Qt's reader showed a frame drawn as far as it went); one that breaks off
// shows the frames before the break. A WebP cut short anywhere shows nothing. What shows of a
// picture cut short `opens` tells.
TEST(PicturesTest, AGifOrWebPCutShortShowsOnlyTheFramesThatReadWhole)
{
    const QByteArray gif = everyGifFeature();
    const std::optional<RemoteImages::Picture> whole = Pictures::decode(gif, 100);
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->frames.size(), 7);
    qsizetype shown = 0;
    for (qsizetype length = 0; length <= gif.size(); ++length) {
        SCOPED_TRACE(length);
        const QByteArray cut = gif.left(length);
        const std::optional<RemoteImages::Picture> picture = Pictures::decode(cut, 100);
        EXPECT_EQ(Pictures::opens(cut), picture.has_value());
        const qsizetype frames = picture ? picture->frames.size() : 0;
        ASSERT_GE(frames, shown);
        shown = frames;
        for (qsizetype i = 0; i < frames; ++i)
            EXPECT_EQ(picture->frames[i], whole->frames[i]);
    }
    // Whole once the last frame's data has ended, without the trailer.
    EXPECT_EQ(shown, 7);
    EXPECT_EQ(Pictures::decode(gif.left(gif.size() - 1), 100)->frames.size(), 7);
    // Something other than an extension or a frame after the third frame.
    QByteArray broken = gif;
    qsizetype at = 0;
    for (int frame = 0; frame < 4; ++frame)
        at = broken.indexOf(QByteArray::fromHex("21f904"), at + 1);
    broken[at] = char(0x99);
    const std::optional<RemoteImages::Picture> three = Pictures::decode(broken, 100);
    ASSERT_TRUE(three);
    EXPECT_EQ(three->frames.size(), 3);

    QTemporaryDir dir;
    const QString folder = dir.path() + '/';
    QImage frame(20, 10, QImage::Format_RGB32);
    for (const QColor colour : {Qt::red, Qt::blue}) {
        frame.fill(colour);
        ASSERT_TRUE(frame.save(folder + colour.name() + ".png"));
        ASSERT_TRUE(make(
            "cwebp", {"-quiet", "-lossless", folder + colour.name() + ".png", "-o", folder + colour.name() + ".webp"}));
    }
    ASSERT_TRUE(make("webpmux", {"-frame", folder + "#ff0000.webp", "+100", "-frame", folder + "#0000ff.webp", "+100",
                                 "-o", folder + "two.webp"}));
    const QByteArray webp = bytesOf(folder + "two.webp");
    ASSERT_EQ(Pictures::decode(webp, 100)->frames.size(), 2);
    for (qsizetype length = 0; length < webp.size(); ++length) {
        SCOPED_TRACE(length);
        EXPECT_EQ(Pictures::decode(webp.left(length), 100), std::nullopt);
        EXPECT_FALSE(Pictures::opens(webp.left(length)));
    }
}

TEST(PicturesTest, AnimatesOnlyWhenVisibleWithoutReducedMotionOrThePowerSaver)
{
    for (int bits = 0; bits < 8; ++bits)
        EXPECT_EQ(Pictures::animates(bits & 1, bits & 2, bits & 4), bits == 1) << bits;
}

} // namespace
} // namespace merrowby
