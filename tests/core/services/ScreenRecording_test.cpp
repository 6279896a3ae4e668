/*
 * Covers screen recording from the request a step hands in, through the format chosen for a given
 * size, to the note left on disk when a recording stops. Requests are read leniently: a flag or
 * limit of the wrong type leaves its default standing, while a target is kept as text even when it
 * isn't a valid one. The note is a hidden JSON file in the recordings folder, written by keep and
 * used up by take or forget. The last two tests hold that its path counts only when it names a
 * regular file directly in that folder.
 */
#include "core/services/CaptureService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

// The parse result is dereferenced unchecked, so pass valid JSON only.
JSONValue json(const char* text)
{
    return *JSONValue::parse(QByteArray(text));
}

// A failed ASSERT_TRUE returns from this helper alone: the failure is recorded, but the calling
// test carries on.
void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(ScreenRecordRequest, ReadsTheStartStepsValue)
{
    const ScreenRecordRequest defaults;
    // Each expected request is a copy of the defaults with a few fields changed, so a row also
    // proves that the other fields were left alone.
    const auto with = [&](auto change) {
        ScreenRecordRequest request = defaults;
        change(request);
        return request;
    };
    struct Case {
        const char* json;
        ScreenRecordRequest request;
    };
    // A string in "sound" names the microphone, trimmed, and turns sound on, but a blank one does
    // nothing. Flags need real booleans and "High" doesn't match "high". A numeric limit is held
    // between 1 and 3600, and a null target becomes empty instead of "pick".
    const std::vector<Case> cases{
        {"{}", defaults},
        {"7", defaults},
        {R"({"sound": "   "})", defaults},
        {R"({"sound": " \tUSB Mic  "})", with([](auto& r) {
             r.sound = true;
             r.microphone = "USB Mic";
         })},
        {R"({"sound": true, "system_audio": true, "cursor": false, "quality": "high"})", with([](auto& r) {
             r.sound = true;
             r.systemAudio = true;
             r.cursor = false;
             r.high = true;
         })},
        {R"({"sound": 1, "system_audio": "yes", "cursor": "no", "quality": "High"})", defaults},
        {R"({"max_seconds": 0})", with([](auto& r) { r.maxSeconds = 1; })},
        {R"({"max_seconds": 7200})", with([](auto& r) { r.maxSeconds = 3600; })},
        {R"({"max_seconds": 42.5})", with([](auto& r) { r.maxSeconds = 42.5; })},
        {R"({"max_seconds": "60"})", defaults},
        {R"({"target": 5})", with([](auto& r) { r.target = "5"; })},
        {R"({"target": "  display\t"})", with([](auto& r) { r.target = "display"; })},
        {R"({"target": null})", with([](auto& r) { r.target = ""; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(ScreenRecordRequest::from(json(c.json)), c.request);
    }
    EXPECT_EQ(defaults.target, "pick");
    EXPECT_TRUE(defaults.cursor);
    EXPECT_EQ(defaults.maxSeconds, 300);
}

TEST(ScreenRecordRequest, TargetsAndTheirKindsAndIds)
{
    struct Case {
        QString target;
        bool valid;
        QString kind;
        std::optional<quint32> display;
        std::optional<quint32> window;
    };
    // An id must be above zero in these rows' terms and fit 32 bits: 4294967295 passes and
    // 4294967296 doesn't. The kind alone proves nothing, since "Pick" and "5" report "display" and
    // "window:-5" reports "window" although none of them is valid.
    const std::vector<Case> cases{
        {"pick", true, "pick", {}, {}},
        {"display", true, "display", {}, {}},
        {"area", true, "area", {}, {}},
        {"Pick", false, "display", {}, {}},
        {"display:", false, "display", {}, {}},
        {"display:1", true, "display", 1u, {}},
        {"display:+7", true, "display", 7u, {}},
        {"display:4294967295", true, "display", 4294967295u, {}},
        {"display:4294967296", false, "display", {}, {}},
        {"window:12", true, "window", {}, 12u},
        {"window:-5", false, "window", {}, {}},
        {"window:1x", false, "window", {}, {}},
        {"5", false, "display", {}, {}},
        {"", false, "display", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        ScreenRecordRequest request;
        request.target = c.target;
        EXPECT_EQ(ScreenRecordRequest::isTarget(c.target), c.valid);
        EXPECT_EQ(request.targetKind(), c.kind);
        EXPECT_EQ(request.displayID(), c.display);
        EXPECT_EQ(request.windowID(), c.window);
    }
}

TEST(ScreenRecordFormat, FitsNormalQualityAndKeepsHighQuality)
{
    struct Case {
        double width, height;
        bool high;
        ScreenRecordFormat format;
    };
    // Normal quality shrinks to fit 1920 by 1080 and keeps the shape: 1964 down to 1080 takes 3024
    // to about 1662.9, which is then lowered to the even 1662. A side is never less than 2, so 1
    // by 1 grows to 2 by 2. High quality keeps the large sizes as they are.
    const std::vector<Case> cases{
        {3024, 1964, false, {1662, 1080, 30, false}},
        {3024, 1964, true, {3024, 1964, 60, false}},
        {5120, 2880, true, {5120, 2880, 60, true}},
        {5120, 2880, false, {1920, 1080, 30, false}},
        {2560, 1440, false, {1920, 1080, 30, false}},
        {1280, 721, false, {1280, 720, 30, false}},
        {1, 1, false, {2, 2, 30, false}},
        {1, 1, true, {2, 2, 60, false}},
        {4098, 1000, true, {4098, 1000, 60, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << (c.high ? " high" : ""));
        EXPECT_EQ(ScreenRecordFormat::of(c.width, c.height, c.high), c.format);
    }
}

TEST(ScreenRecordNote, KeepsTakesAndForgets)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("recordings");
    const QString note = QDir(folder).filePath(".screen-recording.json");
    const QString video = QDir(folder).filePath("screen-1.mp4");

    // Nothing but an object is kept; the folder is made for a note.
    ScreenRecordNote::keep(JSONValue("x"), "menu", folder);
    EXPECT_FALSE(QFileInfo::exists(note));
    // The video doesn't exist yet. The note is written all the same, which sets up the take below.
    ScreenRecordNote::keep(JSONValue{{"path", video}, {"seconds", 3.5}}, "limit", folder);
    ASSERT_TRUE(QFileInfo::exists(note));
    QFile kept(note);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The second argument of keep is added to the object as "stopped_by".
    EXPECT_EQ(kept.readAll(), JSONValue({{"path", video}, {"seconds", 3.5}, {"stopped_by", "limit"}}).encoded());

    // A note whose recording is gone reads as none, and is gone afterwards.
    EXPECT_EQ(ScreenRecordNote::take(folder), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(note));

    write(video, "mp4");
    ScreenRecordNote::keep(JSONValue{{"path", video}}, "quit", folder);
    EXPECT_EQ(ScreenRecordNote::take(folder), JSONValue({{"path", video}, {"stopped_by", "quit"}}));
    EXPECT_FALSE(QFileInfo::exists(note));
    // Taking uses up the note, so a second take finds none even though the video is still there.
    EXPECT_EQ(ScreenRecordNote::take(folder), std::nullopt);

    // A note that can't be parsed reads as none and is removed too, so it isn't met again at the
    // next take.
    write(note, "{not json");
    EXPECT_EQ(ScreenRecordNote::take(folder), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(note));

    // Forgetting without deleting keeps the recording; with deleting removes it.
    ScreenRecordNote::keep(JSONValue{{"path", video}}, "off", folder);
    ScreenRecordNote::forget(folder, false);
    EXPECT_FALSE(QFileInfo::exists(note));
    EXPECT_TRUE(QFileInfo::exists(video));
    ScreenRecordNote::keep(JSONValue{{"path", video}}, "off", folder);
    ScreenRecordNote::forget(folder, true);
    EXPECT_FALSE(QFileInfo::exists(note));
    EXPECT_FALSE(QFileInfo::exists(video));
}

TEST(ScreenRecordNote, ForgettingDeletesOnlyARegularFileOfTheFolderItself)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("recordings");
    ASSERT_TRUE(QDir().mkpath(folder + "/inner"));
    const QString outside = dir.filePath("keep-me.txt");
    const QString inner = folder + "/inner/screen.mp4";
    const QString link = folder + "/link.mp4";
    write(outside, "mine");
    write(inner, "mp4");
    ASSERT_TRUE(QFile::link(outside, link));
    const QString sneaky = folder + "/../keep-me.txt";
    // In order: a file outside, the same file reached through "..", a file one level down, a link
    // to the outside file, a subfolder and the folder itself. Comparing only the start of the path
    // would let the second one through.
    for (const QString& path : {outside, sneaky, inner, link, folder + "/inner", folder}) {
        SCOPED_TRACE(path.toStdString());
        ScreenRecordNote::keep(JSONValue{{"path", path}}, "menu", folder);
        ScreenRecordNote::forget(folder, true);
        EXPECT_FALSE(QFileInfo::exists(folder + "/.screen-recording.json"));
    }
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(QFileInfo::exists(inner));
    // QFileInfo::exists follows a link to its target, so isSymLink is what shows that the link
    // itself survived.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo(folder + "/inner").isDir());
}

// A note anyone could have written names no file elsewhere to the app's stop step either.
TEST(ScreenRecordNote, TakingGivesOnlyARecordingOfTheFolderItself)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("recordings");
    ASSERT_TRUE(QDir().mkpath(folder + "/inner"));
    const QString outside = dir.filePath("keep-me.txt");
    const QString link = folder + "/link.mp4";
    write(outside, "mine");
    write(folder + "/inner/screen.mp4", "mp4");
    ASSERT_TRUE(QFile::link(outside, link));
    // The last path is the note's own: a regular file directly in the folder, yet still not a
    // recording to hand out.
    for (const QString& path : {outside, folder + "/../keep-me.txt", folder + "/inner/screen.mp4", link,
                                folder + "/inner", folder, folder + "/.screen-recording.json"}) {
        SCOPED_TRACE(path.toStdString());
        ScreenRecordNote::keep(JSONValue{{"path", path}}, "menu", folder);
        EXPECT_EQ(ScreenRecordNote::take(folder), std::nullopt);
        EXPECT_FALSE(QFileInfo::exists(folder + "/.screen-recording.json"));
    }
}

} // namespace merrowby
