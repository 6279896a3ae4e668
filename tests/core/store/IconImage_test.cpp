/*
 * Tests the handling of an icon in three stages: the argument is checked and its base64 decoded,
 * picture bytes are normalised to a small PNG, and an icon is fetched over HTTPS. The tests
 * without a fixture work on bytes built in memory, mostly by `picture` and `turnedJPEG`, and read
 * results back through `decoded`. The fetch tests share one local peer, made before the first of
 * them and deleted after the last, and run the coroutines through TestLoop. The icon code refuses
 * with a CapabilityFailure of exact text, while a session that runs out of time throws a
 * TransportError.
 */
#include "core/network/RedirectGuard.h"
#include "core/store/FileOps.h"
#include "core/store/IconImage.h"
#include "tests/core/fetch/Peer.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

// A picture of the size, left half red and right half blue, in the format.
QByteArray picture(int width, int height, const char* format)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // Integer division sets the border: a row of 64 pixels is red in columns 0 to 31 and blue from
    // 32 on, and a picture one pixel wide would stay blue.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width / 2; ++x)
            image.setPixel(x, y, qRgb(255, 0, 0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // EXPECT, because gtest's ASSERT macros return without a value and so can't be used in a
    // function that returns one. After a failed write the caller goes on with whatever bytes there
    // are.
    EXPECT_TRUE(writer.write(image)) << format << ": " << writer.errorString().toStdString();
    return bytes;
}

// A JPEG with an Exif orientation of 6 (turn 90 degrees clockwise to show it upright).
QByteArray turnedJPEG(int width, int height)
{
    const QByteArray jpeg = picture(width, height, "jpeg");
    const QByteArray tiff = QByteArray::fromHex("4d4d002a00000008"         // big-endian header, IFD at 8
                                                "0001"                     // one entry
                                                "011200030000000100060000" // orientation, SHORT, 1, 6
                                                "00000000");               // no next IFD
    const QByteArray exif = QByteArray("Exif", 4) + QByteArray(2, '\0') + tiff;
    QByteArray segment = QByteArray::fromHex("ffe1");
    // A JPEG segment's length counts its own two bytes but not the marker. The payload is 6 + 26 =
    // 32 bytes, so the field holds 34, written high byte first as 00 22.
    const int length = int(exif.size()) + 2;
    segment.append(char(length >> 8)).append(char(length & 0xff)).append(exif);
    // A JPEG must begin with its two-byte start marker, so the segment goes in directly behind it.
    return jpeg.left(2) + segment + jpeg.mid(2);
}

QImage decoded(const QByteArray& png)
{
    QImage image;
    // A failed decode is reported here and leaves a null image of size 0 x 0, so the caller's size
    // check fails as well.
    EXPECT_TRUE(image.loadFromData(png, "png"));
    return image;
}

TEST(IconImageTest, ArgumentChecks)
{
    const QString generic = QStringLiteral("icon_image needs 'png_base64' or 'url'");
    const QStringList allowed{"png_base64", "url"};
    // `shape` is expected when the argument isn't an object with exactly one member; a single
    // member of an unknown name or a wrong type gets the `generic` text instead.
    const Issue shape("icon_image", "invalid_value",
                      QStringLiteral("icon_image is { \"png_base64\": \"…\" } or { \"url\": \"https://…\" }"), allowed);
    const Issue badURL("icon_image.url", "invalid_value", "The icon URL must be https:// with a plain host");
    const struct {
        const char* argument;
        // Empty means the argument is accepted.
        std::optional<Issue> issue;
    } cases[] = {
        {R"("icon.png")", shape},
        {R"({})", shape},
        {R"({"png_base64": "aGk=", "url": "https://example.com/i.png"})", shape},
        {R"({"svg": "x"})", Issue("icon_image", "invalid_value", generic, allowed)},
        {R"({"url": 3})", Issue("icon_image", "invalid_value", generic, allowed)},
        {R"({"png_base64": "a=bc"})", Issue("icon_image.png_base64", "invalid_value", "Not valid base64")},
        {R"({"png_base64": "aGk=a"})", Issue("icon_image.png_base64", "invalid_value", "Not valid base64")},
        {R"({"png_base64": "aGk"})", Issue("icon_image.png_base64", "invalid_value", "Not valid base64")},
        {R"({"url": "http://example.com/i.png"})", badURL},
        {R"({"url": "https://user@example.com/i.png"})", badURL},
        {R"({"url": "https://:pw@example.com/i.png"})", badURL},
        {R"({"url": "https:///i.png"})", badURL},
        {R"({"url": "HTTPS://example.com/i.png"})", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        const IconImage::Checked checked = IconImage::input(JSONValue::parse(QByteArray(c.argument)));
        if (c.issue) {
            // ASSERT ends the test here, since reading `issues[0]` of an empty list would be
            // undefined.
            ASSERT_EQ(checked.issues.size(), 1u);
            EXPECT_EQ(checked.issues[0], *c.issue);
            EXPECT_EQ(checked.input, std::nullopt);
        } else {
            EXPECT_TRUE(checked.issues.empty());
            EXPECT_TRUE(checked.input);
        }
    }
    // An argument that wasn't given yields no input, and a default-made JSONValue raises no issue,
    // so a caller can't take an empty issue list as proof that there is an input.
    EXPECT_FALSE(IconImage::input(std::nullopt).input);
    EXPECT_TRUE(IconImage::input(JSONValue()).issues.empty());

    // Line breaks and other characters outside the alphabet are skipped.
    const auto wrapped = IconImage::input(JSONValue{{"png_base64", "aGVs\nbG8g\r\nd29y bGQ="}});
    ASSERT_TRUE(wrapped.input);
    // Without the breaks and the space 16 characters remain, which decode to these 11 bytes.
    EXPECT_EQ(wrapped.input->bytes, QByteArray("hello world"));

    // The size that counts is that of the decoded bytes: 1048576 of them are 1398104 characters of
    // base64 and still pass.
    const auto sized = [](qsizetype bytes) {
        return IconImage::input(JSONValue{{"png_base64", QString::fromLatin1(QByteArray(bytes, 'x').toBase64())}});
    };
    EXPECT_TRUE(sized(1048576).input);
    const auto over = sized(1048577);
    ASSERT_EQ(over.issues.size(), 1u);
    // The text gives whole kilobytes, so 1048577 bytes, one over the limit, read as 1024 KB.
    EXPECT_EQ(over.issues[0], Issue("icon_image.png_base64", "too_large", "The icon is 1024 KB; the limit is 1 MB"));
}

TEST(IconImageTest, PicturesBecomeSmallPNGs)
{
    const QImage wide = decoded(IconImage::normalize(picture(1024, 512, "png")));
    // The longer side comes down to 256 and the other follows in proportion. A picture already
    // within that, such as the 40 x 30 one below, isn't enlarged.
    EXPECT_EQ(wide.size(), QSize(256, 128));
    // Qt writes no GIF: a one-pixel one, written out.
    const QByteArray gif = QByteArray::fromBase64("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==");
    EXPECT_EQ(decoded(IconImage::normalize(gif)).size(), QSize(1, 1));
    EXPECT_EQ(decoded(IconImage::normalize(picture(40, 30, "png"))).size(), QSize(40, 30));
    const QImage tiff = decoded(IconImage::normalize(picture(300, 600, "tiff")));
    EXPECT_EQ(tiff.size(), QSize(128, 256));
    // In proportion the height would be 1 x 256 / 2000, about 0.13, so it has to be held at one
    // pixel or the picture would vanish.
    EXPECT_EQ(decoded(IconImage::normalize(picture(2000, 1, "png"))).size(), QSize(256, 1));

    // Upright: the red left half of the stored picture ends up on top.
    const QImage upright = decoded(IconImage::normalize(turnedJPEG(64, 32)));
    ASSERT_EQ(upright.size(), QSize(32, 64));
    // JPEG is lossy, so the colours are compared with a threshold. Rows 8 and 56 both lie 24 rows
    // from the border at 32, clear of any blending there.
    EXPECT_GT(qRed(upright.pixel(16, 8)), 200);
    EXPECT_GT(qBlue(upright.pixel(16, 56)), 200);

    const QString refused = QStringLiteral("The icon isn't a PNG, JPEG, HEIC, GIF or TIFF image under 1 MB");
    const QByteArray png = picture(8, 8, "png");
    // The BMP is a sound picture in a format that isn't accepted. The last entry is a valid PNG
    // padded with zeros to one byte over the limit, so its size is the ground for refusing it.
    for (const QByteArray& bytes : {QByteArray("not a picture"), QByteArray(), picture(8, 8, "bmp"),
                                    png + QByteArray(1048577 - png.size(), '\0')}) {
        SCOPED_TRACE(bytes.size());
        try {
            IconImage::normalize(bytes);
            ADD_FAILURE() << "accepted";
        } catch (const CapabilityFailure& failure) {
            EXPECT_EQ(failure.message, refused);
        }
    }
}

TEST(IconImageTest, Fingerprint)
{
    // SHA-256 of "abc" begins ba7816bf8f01.
    EXPECT_EQ(IconImage::hash("abc"), QStringLiteral("ba7816bf8f01"));
}

class IconFetchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { peer = new Peer; }
    static void TearDownTestSuite()
    {
        delete peer;
        peer = nullptr;
    }
    // A fatal failure in SetUp keeps the test body from running against a peer that isn't there.
    void SetUp() override { ASSERT_TRUE(peer->ready()) << "the local HTTPS peer didn't start"; }

    // Returns the refusal's text, or a marker that matches no expected text when the fetch
    // succeeds. Other exceptions pass through and fail the test.
    static QString failure(const QString& path)
    {
        try {
            TestLoop::run([&] { return IconImage::fetch(QUrl(peer->url(path)), peer->session()); });
        } catch (const CapabilityFailure& failure) {
            return failure.message;
        }
        return QStringLiteral("(fetched)");
    }

    static Peer* peer;
};
Peer* IconFetchTest::peer = nullptr;

TEST_F(IconFetchTest, FetchesAndNormalises)
{
    // The URL-safe alphabet without padding lets the picture travel in a query as it is; "+", "/"
    // and "=" would need escaping.
    const QByteArray data =
        picture(600, 300, "png").toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    const QString path = QStringLiteral("/bytes?data=") + QString::fromLatin1(data);
    const QByteArray png = TestLoop::run([&] { return IconImage::fetch(QUrl(peer->url(path)), peer->session()); });
    EXPECT_EQ(decoded(png).size(), QSize(256, 128));
    // Through a redirect that stays on https.
    const QString moved =
        QStringLiteral("/redirect?to=") + QString::fromLatin1(QUrl::toPercentEncoding(peer->url(path, true)));
    // The target was percent-encoded because it has a query of its own. In the cookie case below,
    // a bare "&nocookie=1" would be read as a parameter of the redirect and not of the picture's
    // address.
    EXPECT_EQ(decoded(TestLoop::run([&] { return IconImage::fetch(QUrl(peer->url(moved)), peer->session()); })).size(),
              QSize(256, 128));
    // A cookie set on the way is not sent on (the picture's address answers 409 to a cookie).
    const QString cookied = QStringLiteral("/redirect?cookie=seen%3D1&to=")
                            + QString::fromLatin1(QUrl::toPercentEncoding(peer->url(path + "&nocookie=1")));
    EXPECT_EQ(
        decoded(TestLoop::run([&] { return IconImage::fetch(QUrl(peer->url(cookied)), peer->session()); })).size(),
        QSize(256, 128));
}

TEST_F(IconFetchTest, Refusals)
{
    const QString plain = QStringLiteral("http://127.0.0.1:1/icon.png");
    // This target stays on https and on the same peer, so the user name and password in it are
    // what gets it refused, with the same text as for plain http.
    const QString withUser = peer->url("/json").replace("https://", "https://user:pw@");
    const struct {
        QString path;
        QString failure;
    } cases[] = {
        {"/redirect?to=" + QString::fromLatin1(QUrl::toPercentEncoding(plain)),
         "The icon URL redirected away from https"},
        {"/redirect?to=" + QString::fromLatin1(QUrl::toPercentEncoding(withUser)),
         "The icon URL redirected away from https"},
        {"/status/404", "The icon URL answered 404"},
        {"/size/1048577", "The icon is over 1 MB"},
        {"/size/1048576", "The icon isn't a PNG, JPEG, HEIC, GIF or TIFF image under 1 MB"},
    };
    // The two sizes mark the limit: 1048577 bytes fail for their size, while 1048576 pass that
    // check and fail later for not being a picture.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(failure(c.path), c.failure);
    }
}

TEST_F(IconFetchTest, TheWholeAnswerIsBounded)
{
    // A peer that keeps a byte coming within the idle time still can't hold the answer open.
    HTTPRequest request;
    request.url = QUrl(peer->url("/slow?seconds=3"));
    // An answer that lasts three seconds can't use up ten seconds of idle time, so the timeout
    // expected below must come from the one-second total.
    request.timeoutSeconds = 10;
    request.totalSeconds = 1;
    RedirectGuard guard = RedirectGuard::sameOrigin(request.url);
    const auto session = peer->session();
    try {
        TestLoop::run([&] { return session->send(request, guard); });
        ADD_FAILURE() << "answered";
    } catch (const TransportError& error) {
        EXPECT_EQ(error.kind, TransportError::Kind::timedOut);
    }
}

} // namespace
} // namespace merrowby
