// The camera's export against real files: ffmpeg's test picture and tone made into short clips,
// exported, and read back with ffprobe (streams, sizes, length, tags).

#include "app/capture/VideoExport.h"
#include "core/store/FileOps.h"
#include "tests/core/async/TestLoop.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

// A clip of ffmpeg's test picture at the size, with a tone when `sound`, tagged with a title.
QString clip(const QTemporaryDir& dir, const QString& name, QSize size, bool sound)
{
    const QString path = dir.filePath(name);
    // Ten frames a second for one second: enough to check a length while encoding stays quick.
    QStringList arguments{"-v",
                          "error",
                          "-y",
                          "-f",
                          "lavfi",
                          "-i",
                          QStringLiteral("testsrc=size=%1x%2:rate=10:duration=1").arg(size.width()).arg(size.height())};
    // The tone has to be added here, as a second input: ffmpeg applies options to the next file
    // named, so those for the output must follow every input.
    if (sound)
        arguments << "-f"
                  << "lavfi"
                  << "-i"
                  << "sine=frequency=440:duration=1";
    // yuv420p stores colour at half the width and height, so x264 wants even sizes; keep to them
    // when adding a clip.
    arguments << "-c:v"
              << "libx264"
              << "-preset"
              << "ultrafast"
              << "-pix_fmt"
              << "yuv420p"
              << "-metadata"
              << "title=kitchen, Tuesday" << path;
    // execute waits for ffmpeg to end and gives a negative number when it can't be started, so a
    // machine without ffmpeg fails here.
    EXPECT_EQ(QProcess::execute("ffmpeg", arguments), 0);
    return path;
}

// What ffprobe reports as JSON. If it fails or prints nothing the object is empty, which shows up
// in the caller as an empty list of streams.
QJsonObject probed(const QString& path)
{
    QProcess process;
    process.start("ffprobe",
                  {"-v", "error", "-show_entries",
                   "stream=codec_type,codec_name,width,height:format=duration:format_tags", "-of", "json", path});
    process.waitForFinished(30000);
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

// The message of the export's Error, or "ran" when nothing was thrown, so that an unexpected
// success appears as a readable mismatch.
QString failureOf(const QString& source, const QString& output)
{
    try {
        TestLoop::run([&] { return VideoExport::run(source, "medium", true, output); });
    } catch (const Error& error) {
        return error.message;
    }
    return "ran";
}

} // namespace

TEST(VideoExport, TheQualitysSizeAndTheSoundAsAsked)
{
    QTemporaryDir dir;
    const QString landscape = clip(dir, "landscape.mp4", {1920, 1080}, true);
    const QString portrait = clip(dir, "portrait.mp4", {720, 1280}, true);
    const QString silent = clip(dir, "silent.mp4", {640, 480}, false);
    // The expected sizes keep the source's shape: 1920x1080 at low is divided by 3 to 640x360, and
    // the upright 720x1280 is halved to 360x640, its longer side again 640. The 640x480 clip stays
    // as it is even at high, and asking for sound there still gives a file with video alone.
    const struct {
        const char* name;
        QString source;
        const char* quality;
        bool sound;
        QSize size;
        bool audio;
    } cases[] = {
        {"high with sound", landscape, "high", true, {1920, 1080}, true},
        {"medium without sound", landscape, "medium", false, {1280, 720}, false},
        {"low", landscape, "low", true, {640, 360}, true},
        {"portrait", portrait, "low", true, {360, 640}, true},
        {"never enlarged", silent, "high", true, {640, 480}, false}, // and no sound to keep
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // A file of its own for each case, so ffprobe can't read what an earlier case left.
        const QString output = dir.filePath(QStringLiteral("out-%1.mp4").arg(each.name));
        const ExportedVideo exported = TestLoop::run(
            [&] { return VideoExport::run(each.source, QString::fromLatin1(each.quality), each.sound, output); });
        EXPECT_EQ(exported.size, std::optional<QSize>(each.size));
        // One frame lasts 0.1 seconds at this rate, so the allowance covers a frame more or less.
        EXPECT_NEAR(exported.seconds, 1, 0.15);
        const QJsonObject read = probed(output);
        QStringList kinds;
        for (const QJsonValue stream : read["streams"].toArray()) {
            kinds << stream["codec_name"].toString();
            if (stream["codec_type"] == "video") {
                EXPECT_EQ(QSize(stream["width"].toInt(), stream["height"].toInt()), each.size);
            }
        }
        // The order counts as well as the codecs: the picture's stream comes first, then the
        // sound's. This also catches an empty answer from ffprobe, which the check for the title
        // below would let through.
        EXPECT_EQ(kinds, each.audio ? QStringList({"h264", "aac"}) : QStringList({"h264"}));
        // Nothing of the source's tags is carried over.
        EXPECT_FALSE(read["format"]["tags"].toObject().contains("title")) << QJsonDocument(read).toJson().data();
        // The export must leave its source in place; the landscape clip is read again by the next
        // cases.
        EXPECT_TRUE(QFile::exists(each.source));
    }
}

TEST(VideoExport, ASourceWithoutAPictureIsRefusedAndLeavesNoOutput)
{
    QTemporaryDir dir;
    const QString text = dir.filePath("notes.txt");
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a video");
    file.close();
    const QString sound = dir.filePath("tone.m4a");
    // A proper media file with sound but no picture, so being readable by ffmpeg isn't enough to
    // be accepted.
    ASSERT_EQ(QProcess::execute("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "sine=duration=1", sound}), 0);
    // Text, sound alone and a missing file all end in the same sentence, with no output left
    // behind.
    for (const QString& source : {text, sound, dir.filePath("missing.mp4")}) {
        SCOPED_TRACE(source.toStdString());
        const QString output = dir.filePath("out.mp4");
        EXPECT_EQ(failureOf(source, output), "The camera didn't return a video");
        EXPECT_FALSE(QFile::exists(output));
    }
}

TEST(VideoExport, AFailedExportRemovesItsOutput)
{
    QTemporaryDir dir;
    // The source is a good clip, so the export gets past the refusal tested above and fails on the
    // output instead.
    const QString source = clip(dir, "clip.mp4", {320, 240}, false);
    // An output the encoder can't write into: a folder that doesn't exist.
    const QString output = dir.filePath("gone/out.mp4");
    const QString failure = failureOf(source, output);
    EXPECT_TRUE(failure.startsWith("Couldn't save the video: ")) << failure.toStdString();
    // Something must follow the prefix: the message has to carry a reason, not just the opening
    // words.
    EXPECT_GT(failure.size(), QString("Couldn't save the video: ").size());
    EXPECT_FALSE(QFile::exists(output));
}

} // namespace merrowby
