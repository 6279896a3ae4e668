// The image.compose step over real files: what it may read, where its background comes from,
// where the result goes.

#include "core/actions/ActionRunner.h"
#include "core/async/ActionErrors.h"
#include "core/system/FileAccess.h"
#include "tests/core/TestJson.h"
#include "tests/core/actions/HostFixture.h"
#include "tests/core/async/TestLoop.h"
#include "tests/core/pictures/TestPictures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

class ImageComposeStepTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Members initialise in declaration order, so `dir` must stay above `root` and `root` above
    // `tmp`. The canonical form resolves symbolic links in the system's temporary location, so
    // folders can be compared as plain strings.
    QString root = QDir(dir.path()).canonicalPath();
    QString tmp = root + "/tmp/notes";
    ActionHost host = makeHost(JSONValue(JSONObject()), std::make_shared<RecordingState>());

    // The folders come first, because QFile creates a file but not its missing parents.
    void SetUp() override
    {
        QDir().mkpath(tmp);
        QDir().mkpath(root + "/app/assets");
        auto files = std::make_shared<FileAccess>();
        files->tmp = tmp;
        host.files = files;
        host.appFolder = root + "/app";
        picture(tmp + "/shot.png", 100, 50);
        picture(root + "/app/assets/beach.png", 40, 40);
        picture(root + "/elsewhere.png", 40, 40);
    }

    // ASSERT_TRUE returns from the function it stands in, so a failed open ends this helper but
    // not SetUp. The file is flushed and closed as it goes out of scope.
    static void picture(const QString& path, int width, int height)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(TestPictures::png(width, height, Qt::blue));
    }

    // Runs one step with `$shot` set to a file object of path and name. The scope is local, so
    // nothing carries over to the next call, and a step without a result gives a null value. What
    // the step throws passes through to the caller.
    JSONValue run(const std::string& step)
    {
        Scope scope = host.scope.with({{"shot", JSONValue{{"path", tmp + "/shot.png"}, {"name", "shot.png"}}}});
        const JSONValue value = json(step.c_str());
        std::optional<JSONValue> result;
        TestLoop::run([&]() -> QCoro::Task<void> { result = co_await ActionRunner::runStep(value, scope, host, {}); });
        return result.value_or(JSONValue());
    }

    // Turns an ActionFailure into its message, and gives "ran" when nothing was thrown. Other
    // exceptions go on to fail the test.
    QString failure(const std::string& step)
    {
        try {
            run(step);
        } catch (const ActionFailure& error) {
            return error.message;
        }
        return "ran";
    }
};

TEST_F(ImageComposeStepTest, ComposesIntoTheTemporaryFolder)
{
    const JSONValue file = run(R"({"image.compose": {"image": "$shot", "background": {"hue": "indigo"}}})");
    const QString path = file["path"].stringValue().value_or(QString());
    EXPECT_EQ(QFileInfo(path).path(), tmp);
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith("composed-"));
    EXPECT_EQ(file["name"], JSONValue(QFileInfo(path).fileName()));
    // The 100 by 50 shot gains 16 pixels in both directions from the default padding.
    EXPECT_EQ(QImage(path).size(), QSize(116, 66));
    // On one of the app's pictures, or one it may read.
    const JSONValue onAsset = run(
        R"({"image.compose": {"image": "$shot.path", "background": {"image": "assets/beach.png"}, "format": "jpg"}})");
    EXPECT_TRUE(onAsset["path"].stringValue()->endsWith(".jpg"));
    // beach.png is solid blue, and the bounds leave room for the small colour shifts of JPEG.
    const QColor corner = QImage(*onAsset["path"].stringValue()).pixelColor(1, 1);
    EXPECT_GT(corner.blue(), 240);
    EXPECT_LT(corner.red(), 16);
    const std::string onShot =
        R"({"image.compose": {"image": "$shot", "background": {"image": ")" + tmp.toStdString() + R"(/shot.png"}}})";
    EXPECT_TRUE(run(onShot)["path"].isString());
    // Three runs leave three files, so a later result doesn't overwrite an earlier one.
    EXPECT_EQ(QDir(tmp).entryList({"composed-*"}).size(), 3);
}

TEST_F(ImageComposeStepTest, RefusesWhatTheAppMayNotRead)
{
    EXPECT_EQ(failure(R"({"image.compose": {"image": "$shot", "padding": "big"}})"),
              "padding is one of none, s, m, l, xl, not 'big'");
    // This picture exists and decodes, so a refusal can come only from where it lies.
    const std::string outside = root.toStdString() + "/elsewhere.png";
    EXPECT_TRUE(failure(R"({"image.compose": {"image": ")" + outside + R"("}})").startsWith("'elsewhere.png' isn't"));
    const QString background = "' isn't one of this app's assets or a picture it may read";
    EXPECT_EQ(failure(R"({"image.compose": {"image": "$shot", "background": {"image": ")" + outside + R"("}}})"),
              "The background 'elsewhere.png" + background);
    // beach.svg doesn't exist either, yet it gets the refusal and not the unreadable-picture
    // message that gone.png gets below.
    EXPECT_EQ(failure(R"({"image.compose": {"image": "$shot", "background": {"image": "assets/beach.svg"}}})"),
              "The background 'beach.svg" + background);
    // From the app folder this path climbs out to the real elsewhere.png, so starting with
    // "assets/" isn't enough.
    EXPECT_EQ(
        failure(R"({"image.compose": {"image": "$shot", "background": {"image": "assets/../../elsewhere.png"}}})"),
        "The background 'elsewhere.png" + background);
    // An asset's path names a carried file; one that isn't there doesn't read.
    EXPECT_EQ(failure(R"({"image.compose": {"image": "$shot", "background": {"image": "assets/gone.png"}}})"),
              "The background 'gone.png' isn't a picture Merrowby can read");
    // Without an app folder there are no assets, though beach.png is still on disk.
    host.appFolder = std::nullopt;
    EXPECT_EQ(failure(R"({"image.compose": {"image": "$shot", "background": {"image": "assets/beach.png"}}})"),
              "The background 'beach.png" + background);
    QFile notes(tmp + "/notes.png");
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not a picture");
    // Closing writes the buffered text out before the step opens the file. Its folder and ending
    // are acceptable, so the content decides.
    notes.close();
    EXPECT_EQ(failure(R"({"image.compose": {"image": ")" + tmp.toStdString() + R"(/notes.png"}})"),
              "'notes.png' isn't a picture Merrowby can read");
    // No refused or failed run above leaves a result behind.
    EXPECT_TRUE(QDir(tmp).entryList({"composed-*"}).isEmpty());
}

} // namespace
} // namespace merrowby
