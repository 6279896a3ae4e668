/*
 * Checks ImageCompose from its arguments to the written file. JSON text goes through request(),
 * which gives a Request or throws a Failure whose message is compared word for word. Layout, ratio
 * and gradient arithmetic is tested on plain numbers, without files. The later tests write small
 * pictures into a temporary folder, call run() through compose() and sample pixels at positions
 * worked out from the margin. They need the convert and exiftool programs for some of their
 * inputs.
 */
#include "core/pictures/HueColours.h"
#include "core/pictures/ImageCompose.h"
#include "core/pictures/ImageComposeLoad.h"
#include "tests/core/TestJson.h"
#include "tests/core/async/TestLoop.h"
#include "tests/core/pictures/PictureTools.h"
#include "tests/core/pictures/TestPictures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>

namespace merrowby {

namespace {

using ImageCompose::Background;
using ImageCompose::Request;
using TestJson::json;

// The order counts: this text is compared as part of a whole refusal sentence, so a hue that is
// added or moved in the message must be added or moved here too.
const QString hueList = "red, orange, yellow, green, mint, teal, cyan, blue, indigo, purple, pink, brown, gray";

// Gives the message of the Failure, or nothing when the arguments are accepted. A case that is
// wrongly accepted then shows up as a mismatch with its sentence instead of ending the test.
// Another kind of exception isn't caught here.
std::optional<QString> refusal(const char* arguments)
{
    try {
        ImageCompose::request(json(arguments));
    } catch (const ImageCompose::Failure& failure) {
        return failure.message;
    }
    return std::nullopt;
}

// Sets the kind and the single hue and leaves the other fields at their defaults, so comparing
// with it also proves that request() left them alone.
Background hue(const char* name)
{
    Background made;
    made.kind = Background::Kind::Hue;
    made.hues = {name};
    return made;
}

TEST(ImageComposeTest, ReadsTheStepsArguments)
{
    Request plain;
    plain.image = "/tmp/shot.png";
    // In a raw string \n stays two characters, so it is the JSON parser that makes the line break.
    // The spaces in front and the break at the end must both be trimmed off the path.
    EXPECT_EQ(ImageCompose::request(json(R"({"image": "  /tmp/shot.png\n"})")), plain);
    // A file value passes whole; null keeps a default; max_px loses its fraction.
    Request full = plain;
    full.padding = "xl";
    full.corners = "none";
    full.aspect = "16:9";
    full.format = "jpg";
    full.shadow = true;
    full.maxPixels = 1000;
    EXPECT_EQ(ImageCompose::request(json(R"({"image": {"path": "/tmp/shot.png", "name": "shot.png", "size": 3},
        "padding": "xl", "corners": "none", "aspect": "16:9", "format": "jpg", "shadow": true, "max_px": 1000.9,
        "background": null})")),
              full);
    EXPECT_EQ(ImageCompose::request(json(R"({"image": "/tmp/shot.png", "padding": null, "max_px": null})")), plain);

    // Only JSON true and the exact lower-case string "true" switch the shadow on. The number 1,
    // "yes" and "TRUE" are accepted without a refusal but count as off.
    const struct {
        const char* shadow;
        bool on;
    } shadows[] = {{"true", true},      {"\"true\"", true}, {"\"yes\"", false}, {"1", false},
                   {"\"TRUE\"", false}, {"false", false},   {"null", false}};
    for (const auto& s : shadows) {
        // The table's text is pasted in as JSON, so its escaped quotes make the difference between
        // the string "true" and the value true.
        const std::string text = std::string(R"({"image": "a.png", "shadow": )") + s.shadow + "}";
        EXPECT_EQ(ImageCompose::request(json(text.c_str())).shadow, s.on) << s.shadow;
    }

    // Expected values are given in field order: kind, hues, angle, image, blur. A gradient without
    // an angle gets 135. Blur is held between 0 and 1, so 2 becomes 1 and -1 becomes 0, and a
    // string such as "0.5" counts as 0. A null hue is passed over and the image is used, while an
    // object with none of the known kinds gives the default background.
    const struct {
        const char* background;
        Background expected;
    } backgrounds[] = {
        {R"({"hue": "blue", "gradient": 5})", hue("blue")}, // the hue wins, the rest isn't read
        {R"({})", Background{}},
        {R"({"angle": 3, "blur": 1})", Background{}},
        {R"({"gradient": ["red", "teal", "gray"]})",
         Background{Background::Kind::Gradient, {"red", "teal", "gray"}, 135, {}, 0}},
        {R"({"gradient": ["red", "teal"], "angle": 90})",
         Background{Background::Kind::Gradient, {"red", "teal"}, 90, {}, 0}},
        {R"({"image": "assets/beach.jpg", "blur": 2})",
         Background{Background::Kind::Image, {}, 0, "assets/beach.jpg", 1}},
        {R"({"image": {"path": " /tmp/b.png "}, "blur": -1})",
         Background{Background::Kind::Image, {}, 0, "/tmp/b.png", 0}},
        {R"({"image": "b.png", "blur": "0.5"})", Background{Background::Kind::Image, {}, 0, "b.png", 0}},
        {R"({"hue": null, "image": "b.png"})", Background{Background::Kind::Image, {}, 0, "b.png", 0}},
    };
    for (const auto& b : backgrounds) {
        const std::string text = std::string(R"({"image": "a.png", "background": )") + b.background + "}";
        EXPECT_EQ(ImageCompose::request(json(text.c_str())).background, b.expected) << b.background;
    }
}

TEST(ImageComposeTest, RefusesWithTheFirstProblem)
{
    // These sentences are shared by several cases below, because one message answers different
    // mistakes: a string, an array and true are all refused as a background in the same words.
    const QString wrongBackground = R"(background is { "hue": "blue" }, { "gradient": ["purple", "orange"] } or { )"
                                    R"("image": "assets/beach.jpg" })";
    const QString gradient = R"(gradient is 2 to 4 hue names, e.g. ["purple", "orange"])";
    const QString pixels = "max_px is the long side in pixels, 512 to 8192";
    // Several rows hold two mistakes to fix which one is reported: padding comes before corners,
    // and 'navy' before 'sky'. Five times "red" is made of valid hues, so the count alone is at
    // fault. 511 and 8193 lie just outside the two ends of the max_px range, and "1000" is refused
    // for being a string although the number would fit. A padding of 1 isn't a string, but is
    // still quoted as '1'.
    const struct {
        const char* arguments;
        QString sentence;
    } cases[] = {
        {R"("shot.png")", R"(image.compose takes { "image": "$shot.path", "background": { "hue": "blue" } })"},
        {R"([])", R"(image.compose takes { "image": "$shot.path", "background": { "hue": "blue" } })"},
        {R"({})", "image.compose needs 'image': the picture to put on the background"},
        {R"({"image": "  "})", "image.compose needs 'image': the picture to put on the background"},
        {R"({"image": {"name": "x"}})", "image.compose needs 'image': the picture to put on the background"},
        // The picture is looked at before the background, the background before the words.
        {R"({"background": 3, "padding": "big"})", "image.compose needs 'image': the picture to put on the background"},
        {R"({"image": "a", "background": "blue", "padding": "big"})", wrongBackground},
        {R"({"image": "a", "background": ["blue"]})", wrongBackground},
        {R"({"image": "a", "background": true})", wrongBackground},
        {R"({"image": "a", "background": {"hue": "navy"}})", "'navy' isn't a hue: use one of " + hueList},
        {R"({"image": "a", "background": {"gradient": ["red"]}})", gradient},
        {R"({"image": "a", "background": {"gradient": ["red", "red", "red", "red", "red"]}})", gradient},
        {R"({"image": "a", "background": {"gradient": "red"}})", gradient},
        {R"({"image": "a", "background": {"gradient": ["red", "navy", "sky"]}})",
         "'navy' isn't a hue: use one of " + hueList},
        {R"({"image": "a", "background": {"image": "   "}})", "background image is empty"},
        {R"({"image": "a", "padding": "big", "corners": "huge"})", "padding is one of none, s, m, l, xl, not 'big'"},
        {R"({"image": "a", "padding": 1})", "padding is one of none, s, m, l, xl, not '1'"},
        {R"({"image": "a", "corners": "xl"})", "corners is one of none, s, m, l, not 'xl'"},
        {R"({"image": "a", "aspect": "2:1"})", "aspect is one of auto, 1:1, 4:3, 16:9, 9:16, not '2:1'"},
        {R"({"image": "a", "format": "gif"})", "format is one of png, jpg, not 'gif'"},
        {R"({"image": "a", "max_px": 511})", pixels},
        {R"({"image": "a", "max_px": 8193})", pixels},
        {R"({"image": "a", "max_px": "1000"})", pixels},
        {R"({"image": "a", "max_px": true})", pixels},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusal(c.arguments), c.sentence) << c.arguments;
}

// Follows one 1000 by 500 picture through padding, aspect and limit. The margin "m" is 80, which
// is 8% of 1000, and "xl" is 180. An aspect widens or heightens the padded canvas and leaves the
// picture's size alone; a limit scales both. Without a limit the canvas still stops at 8192: 10000
// by 100 is scaled by 0.8192, and 81.92 rounds to 82.
TEST(ImageComposeTest, LaysThePictureOutWithItsMargin)
{
    // For 9:16 the padded width 1160 gives a height of 1160 * 16 / 9 = 2062.2, rounded to 2062,
    // and the picture sits at (2062 - 500) / 2 = 781. For 16:9 the width is 660 * 16 / 9 = 1173.3,
    // rounded to 1173, which puts the picture at 86.5. An unknown padding name is laid out like
    // "m".
    const struct {
        const char* padding;
        const char* aspect;
        std::optional<int> limit;
        QSize canvas;
        QRectF picture;
    } cases[] = {
        {"m", "auto", std::nullopt, {1160, 660}, {80, 80, 1000, 500}},
        {"m", "1:1", std::nullopt, {1160, 1160}, {80, 330, 1000, 500}},
        {"m", "9:16", std::nullopt, {1160, 2062}, {80, 781, 1000, 500}},
        {"m", "16:9", std::nullopt, {1173, 660}, {86.5, 80, 1000, 500}},
        {"none", "auto", std::nullopt, {1000, 500}, {0, 0, 1000, 500}},
        {"xl", "auto", std::nullopt, {1360, 860}, {180, 180, 1000, 500}},
        {"typo", "auto", std::nullopt, {1160, 660}, {80, 80, 1000, 500}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.padding) + " " + c.aspect);
        const ImageCompose::Layout got = ImageCompose::layout(QSizeF(1000, 500), c.padding, c.aspect, c.limit);
        EXPECT_EQ(got.canvas, c.canvas);
        // The tolerance is tight enough to show that the picture is centred on the rounded canvas.
        // Centring on the unrounded height in the 9:16 case would give about 781.11.
        EXPECT_NEAR(got.picture.x(), c.picture.x(), 1e-9);
        EXPECT_NEAR(got.picture.y(), c.picture.y(), 1e-9);
        EXPECT_EQ(got.picture.size(), c.picture.size());
    }
    // Scaled to the limit: 512 / 1160.
    const ImageCompose::Layout small = ImageCompose::layout(QSizeF(1000, 500), "m", "auto", 512);
    // The height is 660 * 512 / 1160 = 291.3, rounded to 291. The picture keeps its fractions, and
    // its position is again taken from the rounded canvas. The expected sizes are written to three
    // decimals, hence the wider tolerance.
    EXPECT_EQ(small.canvas, QSize(512, 291));
    EXPECT_NEAR(small.picture.width(), 441.379, 1e-3);
    EXPECT_NEAR(small.picture.height(), 220.690, 1e-3);
    EXPECT_NEAR(small.picture.x(), (512 - 441.379) / 2, 1e-3);
    EXPECT_NEAR(small.picture.y(), (291 - 220.690) / 2, 1e-3);
    // Never larger than 8192 without a limit.
    EXPECT_EQ(ImageCompose::layout(QSizeF(10000, 100), "none", "auto", std::nullopt).canvas, QSize(8192, 82));

    // No ratio means that the canvas keeps its padded shape. Text that isn't two numbers with a
    // colon between them gives the same answer, and so does "4:0", which would otherwise divide by
    // zero.
    EXPECT_EQ(ImageCompose::aspectRatio("auto"), std::nullopt);
    EXPECT_EQ(ImageCompose::aspectRatio("4:3"), 4.0 / 3);
    for (const char* odd : {"4:0", "4", "a:b", "1:2:3", ""})
        EXPECT_EQ(ImageCompose::aspectRatio(odd), std::nullopt) << odd;
    EXPECT_EQ(ImageCompose::cornerShare("l"), 0.06);
    // An unknown name falls back to a share of 0.03; layout() and cornerShare() don't refuse
    // words, since request() has done so before them.
    EXPECT_EQ(ImageCompose::cornerShare("other"), 0.03);

    // Points are fractions of the canvas with y growing downwards. Angle 0 runs from bottom to
    // top, and larger angles turn clockwise. The line has length 1 and its middle at (0.5, 0.5),
    // so at 135 degrees each end lies sqrt(0.125), about 0.354, from the middle on both axes: half
    // the length squared is 0.25 = 2 * 0.125.
    const struct {
        double angle;
        QPointF start, end;
    } gradients[] = {
        {0, {0.5, 1}, {0.5, 0}},
        {90, {0, 0.5}, {1, 0.5}},
        {180, {0.5, 0}, {0.5, 1}},
        {135, {0.5 - std::sqrt(0.125), 0.5 - std::sqrt(0.125)}, {0.5 + std::sqrt(0.125), 0.5 + std::sqrt(0.125)}}};
    for (const auto& g : gradients) {
        SCOPED_TRACE(g.angle);
        const auto [start, end] = ImageCompose::gradientPoints(g.angle);
        EXPECT_NEAR(start.x(), g.start.x(), 1e-9);
        EXPECT_NEAR(start.y(), g.start.y(), 1e-9);
        EXPECT_NEAR(end.x(), g.end.x(), 1e-9);
        EXPECT_NEAR(end.y(), g.end.y(), 1e-9);
    }
}

// A short write counts as failure too. The file is closed when this returns, so the bytes have
// left Qt's buffer before a test reads the path.
bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

TEST(ImageComposeTest, LoadsPicturesWithinTheLimits)
{
    QTemporaryDir dir;
    const QString wide = dir.filePath("wide.png");
    ASSERT_TRUE(write(wide, TestPictures::png(9000, 10)));
    // The limit applies to the long side: 10 * 8192 / 9000 = 9.1, rounded to 9. A limit above the
    // picture's size, like the 20000 below, doesn't enlarge it.
    EXPECT_EQ(ImageCompose::load(wide, 8192)->size(), QSize(8192, 9));
    EXPECT_EQ(ImageCompose::load(wide, std::nullopt)->size(), QSize(9000, 10));
    EXPECT_EQ(ImageCompose::load(wide, 20000)->size(), QSize(9000, 10));
    // 60,000,000 pixels: refused from the header, before any decoding.
    const QString huge = dir.filePath("huge.bmp");
    ASSERT_TRUE(write(huge, TestPictures::bmpHeader(10000, 6000)));
    EXPECT_EQ(ImageCompose::load(huge, 8192), std::nullopt);
    // The name ends in .png but the content decides. Bad content, a missing file and a folder all
    // give an empty result, not an exception.
    const QString notes = dir.filePath("notes.png");
    ASSERT_TRUE(write(notes, "not a picture"));
    EXPECT_EQ(ImageCompose::load(notes, 8192), std::nullopt);
    EXPECT_EQ(ImageCompose::load(dir.filePath("missing.png"), 8192), std::nullopt);
    EXPECT_EQ(ImageCompose::load(dir.path(), 8192), std::nullopt);
    // A photo's orientation is applied.
    const QString photo = dir.filePath("photo.jpg");
    ASSERT_TRUE(PictureTools::run("convert", {"-size", "60x40", "xc:red", photo}));
    // Orientation 6 means a quarter turn, and -n lets exiftool take the number as it is. The
    // stored 60 by 40 pixels become 40 by 60, and the limit of 30 on the long side makes that 20
    // by 30.
    ASSERT_TRUE(PictureTools::run("exiftool", {"-q", "-overwrite_original", "-n", "-Orientation=6", photo}));
    EXPECT_EQ(ImageCompose::load(photo, 30)->size(), QSize(20, 30));
}

// The files of one test, removed with the object. dir must stay above out, because members are
// initialised in the order they are declared and out is built from dir's path. The out folder
// isn't created here, so run() has to make both of its levels.
struct Folder {
    QTemporaryDir dir;
    QString out = dir.filePath("tmp/steps");
    QString file(const QString& name) const { return dir.filePath(name); }
};

// The files that are opened are the picture and background paths passed here. The "image" in the
// arguments just has to be there for request() to accept them, which is why the tests write "x".
// Exceptions from request() and from run() both reach the caller.
std::pair<QString, JSONValue> compose(const char* arguments, const QString& picture,
                                      const std::optional<QString>& background, const QString& into)
{
    return TestLoop::wait(ImageCompose::run(ImageCompose::request(json(arguments)), picture, background, into));
}

// The name must be a known hue, since the result of HueColours::of() is used without a check.
QColor hueColour(const char* name)
{
    const HueColours::Components c = *HueColours::of(name);
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue));
}

// Compares channel by channel, alpha included, so a see-through pixel doesn't pass for an opaque
// one of the same colour. The slack takes up rounding; callers raise it for JPEG, blur, gradients
// and smoothed edges.
bool near(const QColor& got, const QColor& expected, int slack = 3)
{
    return std::abs(got.red() - expected.red()) <= slack && std::abs(got.green() - expected.green()) <= slack
           && std::abs(got.blue() - expected.blue()) <= slack && std::abs(got.alpha() - expected.alpha()) <= slack;
}

TEST(ImageComposeTest, WritesTheComposedPicture)
{
    Folder at;
    // 100 by 50, with a see-through right half.
    QImage shot(100, 50, QImage::Format_ARGB32);
    // Fills the whole picture first: a new QImage holds uninitialised pixels, and the loop below
    // sets just columns 50 to 99.
    shot.fill(Qt::red);
    for (int y = 0; y < 50; ++y)
        for (int x = 50; x < 100; ++x)
            shot.setPixelColor(x, y, Qt::transparent);
    const QString picture = at.file("shot.png");
    ASSERT_TRUE(shot.save(picture));

    // Nothing around it: the picture itself.
    const auto [bare, info] =
        compose(R"({"image": "x", "padding": "none", "corners": "none"})", picture, std::nullopt, at.out);
    // The name carries a lower-case hexadecimal UUID, so runs into the same folder don't overwrite
    // each other's result.
    EXPECT_TRUE(QRegularExpression("^composed-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.png$")
                    .match(QFileInfo(bare).fileName())
                    .hasMatch())
        << bare.toStdString();
    // Both sides are made canonical because the temporary folder may itself be reached through a
    // symbolic link.
    EXPECT_EQ(QFileInfo(bare).canonicalPath(), QDir(at.out).canonicalPath());
    EXPECT_EQ(info["path"], JSONValue(QFileInfo(bare).canonicalFilePath()));
    EXPECT_EQ(info["size"], JSONValue(double(QFileInfo(bare).size())));
    EXPECT_TRUE(PictureTools::pngSound(bare));
    // With no background, margin or corners the PNG must match the source in every pixel, the
    // transparent half included.
    EXPECT_EQ(PictureTools::differingPixels(bare, picture), 0);
    // As JPEG the see-through half is white.
    const auto [flat, flatInfo] = compose(R"({"image": "x", "padding": "none", "corners": "none", "format": "jpg"})",
                                          picture, std::nullopt, at.out);
    EXPECT_TRUE(flat.endsWith(".jpg"));
    EXPECT_EQ(PictureTools::identify(flat), "100x50 JPEG");
    EXPECT_TRUE(near(QImage(flat).pixelColor(80, 25), Qt::white, 4));
    EXPECT_NE(flat, bare);

    // On a hue with the default margin and large corners: 116 by 66, the hue in the margin and
    // the corner, the picture at (8, 8).
    const auto [onHue, hueInfo] =
        compose(R"({"image": "x", "background": {"hue": "teal"}, "corners": "l"})", picture, std::nullopt, at.out);
    const QImage hued(onHue);
    EXPECT_EQ(hued.size(), QSize(116, 66));
    EXPECT_TRUE(near(hued.pixelColor(2, 2), hueColour("teal")));
    // (8, 8) is the picture's own top left pixel, where the rounding's smoothed edge may mix in
    // some of the picture, hence the wide slack.
    EXPECT_TRUE(near(hued.pixelColor(8, 8), hueColour("teal"), 60)); // cut off by the corner
    // Canvas positions are 8 more than picture positions: (20, 30) is the picture's (12, 22) in
    // the red half, and (90, 30) is its (82, 22) in the see-through half.
    EXPECT_TRUE(near(hued.pixelColor(20, 30), Qt::red));
    EXPECT_TRUE(near(hued.pixelColor(90, 30), hueColour("teal"))); // through the see-through half

    // A gradient runs from its first hue at the start (top left at 135 degrees) to its last.
    const auto [onGradient, gradientInfo] =
        compose(R"({"image": "x", "background": {"gradient": ["blue", "orange"]}})", picture, std::nullopt, at.out);
    const QImage graded(onGradient);
    // The canvas is 116 by 66, so (115, 65) is its last pixel. The slack is wider because a corner
    // pixel needn't lie exactly at an end of the gradient.
    EXPECT_TRUE(near(graded.pixelColor(0, 0), hueColour("blue"), 12));
    EXPECT_TRUE(near(graded.pixelColor(115, 65), hueColour("orange"), 12));
    const auto [upwards, upInfo] = compose(
        R"({"image": "x", "background": {"gradient": ["blue", "orange"], "angle": 0}})", picture, std::nullopt, at.out);
    // Angle 0 points upwards, so the first hue is in the bottom row and the last hue at the top.
    // 58 is the middle column.
    EXPECT_TRUE(near(QImage(upwards).pixelColor(58, 65), hueColour("blue"), 12));
    EXPECT_TRUE(near(QImage(upwards).pixelColor(58, 0), hueColour("orange"), 12));

    // A shadow darkens the margin just below the picture, and nowhere above it.
    const auto [shadowed, shadowInfo] =
        compose(R"({"image": "x", "background": {"hue": "yellow"}, "shadow": true, "padding": "l"})", picture,
                std::nullopt, at.out);
    const QImage shaded(shadowed);
    // The margin "l" is 12 here, so the picture covers columns 12 to 111 and rows 12 to 61. The
    // samples below rest on that, which is why a wrong size ends the test.
    ASSERT_EQ(shaded.size(), QSize(124, 74));
    // Row 63 is the second row under the picture, and column 40 is below its opaque half. Row 3
    // lies in the margin above.
    EXPECT_LT(shaded.pixelColor(40, 63).red(), hueColour("yellow").red() - 20);
    EXPECT_TRUE(near(shaded.pixelColor(40, 3), hueColour("yellow")));
    // Under the see-through half the shadow's white fill shows, not the background.
    EXPECT_TRUE(near(shaded.pixelColor(90, 37), Qt::white));
}

TEST(ImageComposeTest, APhotoFillsTheBackground)
{
    Folder at;
    const QString picture = at.file("shot.png");
    ASSERT_TRUE(write(picture, TestPictures::png(100, 50, Qt::red)));
    // Left half green, right half blue, square: drawn to cover the wide canvas, centred.
    const QString photo = at.file("photo.png");
    // +append sets the halves side by side into 100 by 100. To cover 116 by 66 the photo is scaled
    // to 116 by 116 and cut equally above and below, so the colours still meet at column 58. The
    // "green" of convert is (0, 128, 0), not Qt::green.
    ASSERT_TRUE(
        PictureTools::run("convert", {"-size", "50x100", "xc:green", "-size", "50x100", "xc:blue", "+append", photo}));
    const auto [sharp, info] =
        compose(R"({"image": "x", "background": {"image": "photo.png"}})", picture, photo, at.out);
    const QImage shown(sharp);
    EXPECT_TRUE(near(shown.pixelColor(2, 2), QColor(0, 128, 0), 4));
    EXPECT_TRUE(near(shown.pixelColor(113, 63), Qt::blue, 4));
    // Blurred, the halves blend near the middle but the edges don't darken.
    const auto [soft, softInfo] = compose(
        R"({"image": "x", "background": {"image": "photo.png", "blur": 1}, "padding": "xl"})", picture, photo, at.out);
    const QImage blurred(soft);
    // The margin "xl" makes the canvas 136 by 86, so row 2 is well above the picture. Unblurred, a
    // pixel there would be pure green or pure blue; both channels being present shows the blend.
    const QColor middle = blurred.pixelColor(blurred.width() / 2, 2);
    EXPECT_GT(middle.blue(), 40);
    EXPECT_GT(middle.green(), 20);
    // A blur that took in empty pixels from beyond the edge would make this corner darker or
    // see-through.
    EXPECT_TRUE(near(blurred.pixelColor(0, 0), QColor(0, 128, 0), 10));
}

TEST(ImageComposeTest, RefusesWhatItCantReadOrWrite)
{
    Folder at;
    const QString picture = at.file("shot.png");
    ASSERT_TRUE(write(picture, TestPictures::png(100, 50)));
    const QString notes = at.file("notes.txt");
    ASSERT_TRUE(write(notes, "not a picture"));
    const QString huge = at.file("huge.bmp");
    ASSERT_TRUE(write(huge, TestPictures::bmpHeader(10000, 6000)));
    // The messages name the file without its folder. In the first three rows the picture is
    // unreadable and no background file is given, although the arguments ask for one: the picture
    // is what gets reported.
    const struct {
        QString picture;
        std::optional<QString> background;
        QString sentence;
    } cases[] = {
        {notes, std::nullopt, "'notes.txt' isn't a picture Merrowby can read"},
        {huge, std::nullopt, "'huge.bmp' isn't a picture Merrowby can read"},
        {at.file("gone.png"), std::nullopt, "'gone.png' isn't a picture Merrowby can read"},
        {picture, notes, "The background 'notes.txt' isn't a picture Merrowby can read"},
        {picture, huge, "The background 'huge.bmp' isn't a picture Merrowby can read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sentence.toStdString());
        try {
            compose(R"({"image": "x", "background": {"image": "b"}})", c.picture, c.background, at.out);
            ADD_FAILURE() << "composed";
        } catch (const ImageCompose::Failure& failure) {
            EXPECT_EQ(failure.message, c.sentence);
        }
    }
    // The output folder is made only after the pictures have been read, so none of the refusals
    // above may have created it.
    EXPECT_FALSE(QFileInfo::exists(at.out));

    // A folder that can't be made: the system's reason, and nothing left behind.
    ASSERT_TRUE(write(at.file("blocked"), "a file where the folder would be"));
    // Handlers are tried in order, so a Failure is caught and reported as the wrong kind before
    // the Error handler could take it.
    try {
        compose(R"({"image": "x"})", picture, std::nullopt, at.file("blocked/out"));
        ADD_FAILURE() << "composed";
    } catch (const ImageCompose::Failure&) {
        ADD_FAILURE() << "a write failure is the system's";
    } catch (const Error& error) {
        EXPECT_FALSE(error.message.isEmpty());
    }
    // Root isn't held back by permission bits, so the write would succeed and the check would mean
    // nothing.
    if (::geteuid() != 0) {
        QDir().mkpath(at.out);
        ASSERT_EQ(::chmod(QFile::encodeName(at.out).constData(), 0500), 0);
        EXPECT_THROW(compose(R"({"image": "x"})", picture, std::nullopt, at.out), Error);
        // Permissions are restored before the listing, and so that the temporary folder can be
        // removed afterwards. Hidden entries are listed too, to catch a partial file with a dotted
        // name.
        ASSERT_EQ(::chmod(QFile::encodeName(at.out).constData(), 0700), 0);
        EXPECT_TRUE(QDir(at.out).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }
}

} // namespace
} // namespace merrowby
