#include "app/capture/ScreenRecorder.h"

#include "core/async/ActionErrors.h"
#include "tests/app/TestGui.h"
#include "tests/core/async/TestLoop.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>

namespace merrowby {

TEST(ScreenRecorderArguments, TheRequestPicksTheSourceAndTheFormatTheFrames)
{
    ScreenRecordRequest request;
    request.target = "window:4242";
    request.cursor = false;
    const QStringList args = ScreenRecorder::arguments(request, {1280, 720, 30, false}, "/r/screen-1.mp4");
    EXPECT_EQ(args.mid(0, 6),
              QStringList({"-e", "-q", "ximagesrc", "use-damage=false", "show-pointer=false", "xid=4242"}));
    EXPECT_TRUE(args.contains("video/x-raw,width=1280,height=720,format=I420,framerate=30/1"));
    EXPECT_EQ(args.last(), "location=/r/screen-1.mp4");
    // The whole screen has no window id; the pointer shows by default.
    const QStringList screen = ScreenRecorder::arguments(ScreenRecordRequest(), {1920, 1080, 60, false}, "/f.mp4");
    EXPECT_EQ(screen.mid(0, 6), QStringList({"-e", "-q", "ximagesrc", "use-damage=false", "show-pointer=true", "!"}));
}

// On the display of tests/scripts/watch-session.sh --windows.
class ScreenRecorderDesktop : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (TestGui::onDesktop("MERROWBY_DESKTOP_TEST"))
            app = TestGui::make(TestGui::Plain).release();
    }
    void SetUp() override
    {
        if (!TestGui::onDesktop("MERROWBY_DESKTOP_TEST"))
            GTEST_SKIP() << "needs tests/scripts/watch-session.sh --windows";
    }
    static QJsonObject probe(const QString& file)
    {
        QProcess ffprobe;
        ffprobe.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                  "stream=codec_name,width,height", "-of", "json", file});
        EXPECT_TRUE(ffprobe.waitForFinished(20000));
        return QJsonDocument::fromJson(ffprobe.readAllStandardOutput())["streams"][0].toObject();
    }
    QTemporaryDir dir;
    static inline QGuiApplication* app = nullptr;
};

TEST_F(ScreenRecorderDesktop, RecordsTheScreenIntoAPrivateMP4UntilStopped)
{
    const QString folder = dir.filePath("recordings");
    ScreenRecorder recorder(folder);
    ASSERT_TRUE(TestLoop::run([&] { return recorder.start(ScreenRecordRequest()); }));
    TestGui::waitFor([] { return false; }, 1500);
    const std::optional<JSONValue> value = TestLoop::wait(recorder.stop(), 20000);
    ASSERT_TRUE(value);
    const QString file = *(*value)["path"].stringValue();
    EXPECT_EQ(QFileInfo(file).absolutePath(), QFileInfo(folder).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(file).fileName().startsWith("screen-"));
    EXPECT_GT(*(*value)["seconds"].numberValue(), 0.5);
    EXPECT_EQ(*(*value)["size"].numberValue(), double(QFileInfo(file).size()));
    using std::filesystem::perms;
    EXPECT_EQ(std::filesystem::status(file.toStdString()).permissions(), perms::owner_read | perms::owner_write);
    EXPECT_EQ(std::filesystem::status(folder.toStdString()).permissions(), perms::owner_all);
    const QSize screen = QGuiApplication::primaryScreen()->virtualGeometry().size();
    const ScreenRecordFormat format = ScreenRecordFormat::of(screen.width(), screen.height(), false);
    const QJsonObject stream = probe(file);
    EXPECT_EQ(stream["codec_name"].toString(), "h264");
    EXPECT_EQ(stream["width"].toInt(), format.width);
    EXPECT_EQ(stream["height"].toInt(), format.height);
    // Nothing is recording now and no note waits.
    EXPECT_EQ(TestLoop::run([&] { return recorder.stop(); }), std::nullopt);
}

TEST_F(ScreenRecorderDesktop, ARecordingPastItsLimitIsStoppedAndKept)
{
    const QString folder = dir.filePath("recordings");
    ScreenRecorder recorder(folder);
    ScreenRecordRequest request;
    request.maxSeconds = 1;
    ASSERT_TRUE(TestLoop::run([&] { return recorder.start(request); }));
    ASSERT_TRUE(TestGui::waitFor([&] { return QFileInfo::exists(folder + "/.screen-recording.json"); }, 20000));
    EXPECT_FALSE(recorder.recording());
    const std::optional<JSONValue> value = TestLoop::run([&] { return recorder.stop(); });
    ASSERT_TRUE(value);
    EXPECT_EQ((*value)["stopped_by"], JSONValue("limit"));
    EXPECT_EQ(probe(*(*value)["path"].stringValue())["codec_name"].toString(), "h264");
}

// The program quitting mid-recording finishes the file and leaves it in the note for the
// app's next stop step.
TEST_F(ScreenRecorderDesktop, ARecordingThatTheQuitEndsIsKept)
{
    const QString folder = dir.filePath("recordings");
    {
        ScreenRecorder recorder(folder);
        ASSERT_TRUE(TestLoop::run([&] { return recorder.start(ScreenRecordRequest()); }));
        TestGui::waitFor([] { return false; }, 1000);
    }
    ScreenRecorder next(folder);
    const std::optional<JSONValue> value = TestLoop::run([&] { return next.stop(); });
    ASSERT_TRUE(value);
    EXPECT_EQ((*value)["stopped_by"], JSONValue("quit"));
    EXPECT_EQ(probe(*(*value)["path"].stringValue())["codec_name"].toString(), "h264");
}

TEST_F(ScreenRecorderDesktop, WhatThisDesktopCantRecordIsRefusedAtOnce)
{
    ScreenRecorder recorder(dir.filePath("recordings"));
    const auto failure = [&](auto change) {
        ScreenRecordRequest request;
        change(request);
        try {
            TestLoop::run([&] { return recorder.start(request); });
        } catch (const ActionFailure& failure) {
            return failure.message;
        }
        return QString("started");
    };
    EXPECT_EQ(failure([](auto& r) { r.target = "area"; }), "Recording a dragged area isn't available here");
    EXPECT_EQ(failure([](auto& r) { r.sound = true; }), "Recording sound with the screen isn't available here");
    EXPECT_EQ(failure([](auto& r) { r.target = "window:4294967295"; }), "That window isn't on the screen");
    EXPECT_FALSE(recorder.recording());
}

} // namespace merrowby
