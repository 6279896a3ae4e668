// The microphone, speech and camera steps against a scripted capture service, a real activity
// log and real files: permissions and the microphone's access first, then what each step reads
// from its arguments, hands to the service and gives back.

#include "core/actions/ActionRunner.h"
#include "core/actions/StepFamilies_p.h"
#include "core/grants/Grants.h"
#include "core/services/CaptureService.h"
#include "core/services/SystemService.h"
#include "core/system/FileAccess.h"
#include "tests/core/TestJson.h"
#include "tests/core/actions/HostFixture.h"
#include "tests/core/async/TestLoop.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace merrowby {

namespace {

using TestJson::json;

// Keeps every call and answers with what the test set.
class ScriptedCapture : public CaptureService {
public:
    struct Start {
        QString app;
        QString folder;
        double seconds;
    };
    // Grows with each start, so a test that loops over cases clears it before reading the first
    // entry.
    std::vector<Start> starts;
    QStringList stops;
    std::vector<std::pair<QString, std::optional<QString>>> transcribed;
    // Takes the requests of both takePhoto and recordVideo, so its size counts how often the
    // camera was opened, whichever the mode.
    std::vector<CameraRequest> photos;
    // Left unset, it plays a camera that was closed without a picture, and the step then ends as
    // cancelled. `video` works the same way for a recording.
    std::optional<QByteArray> photo;
    std::optional<QString> video;

    QCoro::Task<void> startMicrophone(QString app, QString folder, double seconds) override
    {
        starts.push_back({app, folder, seconds});
        co_return;
    }
    QCoro::Task<JSONValue> stopMicrophone(QString app) override
    {
        stops.append(app);
        co_return json(R"({"path": "/r/recording-A.m4a", "seconds": 2.5, "at": 1700000000})");
    }
    QCoro::Task<JSONValue> transcribe(QString file, std::optional<QString> language) override
    {
        transcribed.emplace_back(file, language);
        co_return json(R"({"text": "hello", "segments": []})");
    }
    // Runs while the camera is open, as the person's own doings would.
    std::function<void()> whileOpen = [] {};
    QCoro::Task<std::optional<QByteArray>> takePhoto(CameraRequest request) override
    {
        photos.push_back(request);
        // Called after the request is kept and before the answer is given, so a cancel made here
        // reaches the step when the camera has already been opened.
        whileOpen();
        co_return photo;
    }
    QCoro::Task<std::optional<QString>> recordVideo(CameraRequest request) override
    {
        photos.push_back(request);
        whileOpen();
        co_return video;
    }
    struct Export {
        QString source;
        QString quality;
        bool sound;
        QString output;
    };
    std::vector<Export> exports;
    // What the export answers; with `exportFails` it fails instead, after writing part of it.
    ExportedVideo exported{2.25, QSize(640, 480)};
    std::optional<QString> exportFails;
    QCoro::Task<ExportedVideo> exportVideo(QString source, QString quality, bool sound, QString output) override
    {
        exports.push_back({source, quality, sound, output});
        // The file is written before `exportFails` is looked at. A failing export therefore leaves
        // a partial file behind, and the step has to remove it.
        QFile file(output);
        file.open(QIODevice::WriteOnly);
        file.write("exported video bytes");
        file.close();
        if (exportFails)
            throw CapabilityFailure(*exportFails);
        co_return exported;
    }
};

// Counts the questions for an access; the desktop then allows it when `grant` says so.
class AskingSystem : public SystemService {
public:
    // Asking decides nothing here: the answer the steps go by comes from `systemAllows`, which the
    // fixture's run() sets from `microphoneAllowed`.
    int asked = 0;
    QCoro::Task<void> ask(SystemAccess) override
    {
        ++asked;
        co_return;
    }
};

// Encodes a plain blue picture in memory. The buffer writes straight into `bytes`, so `bytes` is
// declared first and outlives it.
QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The mask drops the file type and keeps the permission bits with setuid, setgid and sticky, so a
// match with 0600 also means that none of those three is set. A failed stat leaves the zeroed
// struct, and the result 0 matches no mode the tests expect.
mode_t modeOf(const QString& path)
{
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 07777;
}

// Gives each test its own folder, log, host and services. The order of the members matters: `log`
// lies in `dir`, and `host` is made with `log`.
class CaptureStepsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    EventLog log{dir.filePath("events")};
    ActionHost host = makeHost(JSONValue(JSONObject()), std::make_shared<RecordingState>(), log);
    std::shared_ptr<ScriptedCapture> capture = std::make_shared<ScriptedCapture>();
    std::shared_ptr<AskingSystem> system = std::make_shared<AskingSystem>();
    // Read afresh by each run(), so a test can replace the list between two steps and the next
    // step is judged by the new one.
    QStringList permissions{"mic.record", "speech.transcribe", "camera"};
    bool microphoneAllowed = true;
    CancelToken stop; // the run's

    void SetUp() override
    {
        // The host shares these two objects with the fixture, which is how a test sets their
        // answers and reads their calls. CameraFailures calls SetUp a second time to bring back
        // the services it took away.
        host.capture = capture;
        host.system = system;
        // The same folder as `files->tmp` below. It isn't created here, so a test that finds it
        // absent or empty knows that no step left a file in it.
        host.recordings = dir.filePath("tmp/notes");
        auto files = std::make_shared<FileAccess>();
        files->tmp = dir.filePath("tmp/notes");
        host.files = files;
    }

    // Through the engine's dispatcher; camera.take straight through its group.
    JSONValue run(const QString& step, std::optional<Origin> via = Origin::user())
    {
        // The grants are rebuilt for each run from the current `permissions` and the given origin.
        // This replaces the whole subject, so `systemAllows` has to be set again after it.
        host.grants = GrantSubject(QStringLiteral("notes"), permissions, permissions, log, std::move(via));
        // Reads `microphoneAllowed` when a step asks and not when the run is set up, so the
        // fixture's current value counts.
        host.grants.systemAllows = [this](SystemAccess) { return microphoneAllowed; };
        const JSONValue parsed = json(step.toUtf8().constData());
        std::optional<JSONValue> result;
        TestLoop::run([&]() -> QCoro::Task<void> {
            if (parsed.member("camera.take")) {
                Scope scope = host.scope;
                StepCall call{parsed, QStringLiteral("camera.take"), *parsed.member("camera.take"), scope, host, stop};
                result = co_await ActionSteps::cameraAndSpeech(call);
            } else {
                result = co_await ActionRunner::runStep(parsed, host.scope, host, stop);
            }
        });
        // A step that gives nothing back comes out as a null value, so callers can compare without
        // unwrapping.
        return result.value_or(JSONValue());
    }

    // Turns the outcome into one word or sentence for comparing: "cancelled" when the camera gave
    // nothing, "stopped" when the run itself was cancelled, the message for other errors, and
    // "ran" otherwise. The two cancellations are caught ahead of Error so they keep their own
    // words whatever they derive from.
    QString failure(const QString& step, std::optional<Origin> via = Origin::user())
    {
        try {
            run(step, std::move(via));
        } catch (const ActionCancelled&) {
            return "cancelled";
        } catch (const TaskCancelled&) {
            return "stopped";
        } catch (const Error& error) {
            return error.message;
        }
        return "ran";
    }

    std::vector<JSONValue> logged(const char* type) { return loggedData(log, type); }

    // Writes a small file into the folder the steps may read. The canonical path is returned
    // because the temporary folder can lie behind a symbolic link, and the tests compare this path
    // with the one the service was handed.
    QString file(const QString& name)
    {
        QDir().mkpath(dir.filePath("tmp/notes"));
        const QString path = dir.filePath("tmp/notes/" + name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("sound");
        return QFileInfo(path).canonicalFilePath();
    }
};

} // namespace

// The limit is kept between 1 and 3600 seconds: 0 becomes 1 and 7200 becomes 3600. A value that
// isn't a number, a missing one and a null argument all give 300 and are no failure.
TEST_F(CaptureStepsTest, TheRecordingLimitIsReadThenKeptWithinItsBounds)
{
    const struct {
        const char* step;
        double seconds;
    } cases[] = {
        {R"({"mic.record.start": {"max_seconds": 120}})", 120},
        {R"({"mic.record.start": {"max_seconds": 0}})", 1},
        {R"({"mic.record.start": {"max_seconds": 7200}})", 3600},
        {R"({"mic.record.start": {"max_seconds": "ten"}})", 300},
        {R"({"mic.record.start": {}})", 300},
        {R"({"mic.record.start": null})", 300},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.step);
        capture->starts.clear();
        EXPECT_EQ(failure(each.step), "ran");
        ASSERT_EQ(capture->starts.size(), 1u);
        EXPECT_EQ(capture->starts[0].app, "notes");
        EXPECT_EQ(capture->starts[0].folder, *host.recordings);
        EXPECT_EQ(capture->starts[0].seconds, each.seconds);
    }
    // The log gathers a record from each case, so the last one belongs to the null argument. It
    // holds the limit used, 300, though the step named none.
    EXPECT_EQ(logged("mic.started").back(), json(R"({"max_seconds": 300})"));
}

TEST_F(CaptureStepsTest, TheStopGivesTheRecordingAndLogsItsLength)
{
    // The service's answer comes back whole, while the log below keeps only its "seconds" and not
    // the path of the recording.
    EXPECT_EQ(run(R"({"mic.record.stop": {}, "as": "rec"})"),
              json(R"({"path": "/r/recording-A.m4a", "seconds": 2.5, "at": 1700000000})"));
    EXPECT_EQ(capture->stops, QStringList{"notes"});
    EXPECT_EQ(logged("mic.stopped"), (std::vector<JSONValue>{json(R"({"seconds": 2.5})")}));
}

// Walks through the checks before a start: the access is asked for once, refused, then allowed,
// then the folder is missing. In none of them does the service start a recording.
TEST_F(CaptureStepsTest, TheMicrophoneIsAskedForThenChecked)
{
    microphoneAllowed = false;
    const QString refused = failure(R"({"mic.record.start": {}})");
    EXPECT_TRUE(refused.contains("microphone")) << refused.toStdString();
    EXPECT_EQ(system->asked, 1);
    EXPECT_TRUE(capture->starts.empty());

    microphoneAllowed = true;
    // With the access already allowed there is no second question, so the count stays at 1 while
    // the missing folder gives its own sentence.
    host.recordings.reset();
    EXPECT_EQ(failure(R"({"mic.record.start": {}})"), "No recordings folder");
    EXPECT_EQ(system->asked, 1);

    // Without mic.record even the stop is refused, and the refusal comes before the service is
    // called.
    permissions = {"speech.transcribe"};
    EXPECT_NE(failure(R"({"mic.record.stop": {}})"), "ran");
    EXPECT_TRUE(capture->stops.isEmpty());
}

TEST_F(CaptureStepsTest, TranscribingTakesAReadableFileAndALanguageCode)
{
    const QString sound = file("recording-A.m4a");
    EXPECT_EQ(run(QStringLiteral(R"({"speech.transcribe": {"path": "%1"}, "as": "words"})").arg(sound)),
              json(R"({"text": "hello", "segments": []})"));
    // The languages are JSON inside raw strings, so \t and \n are JSON escapes. The tab at the end
    // is trimmed and a blank text counts as no language, while a newline in the middle is refused
    // and shown unchanged in the message. An underscore is accepted and handed on as written, not
    // turned into a hyphen.
    const struct {
        const char* language;
        std::optional<QString> handed;
        const char* outcome;
    } cases[] = {
        {R"(" en-GB\t")", QStringLiteral("en-GB"), "ran"},
        {R"("  ")", std::nullopt, "ran"},
        {R"("pt_BR")", QStringLiteral("pt_BR"), "ran"},
        {R"("english")", std::nullopt, "'english' isn't a language code like en-GB"},
        {R"("en-")", std::nullopt, "'en-' isn't a language code like en-GB"},
        {R"("en\nGB")", std::nullopt, "'en\nGB' isn't a language code like en-GB"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.language);
        capture->transcribed.clear();
        EXPECT_EQ(failure(QStringLiteral(R"({"speech.transcribe": "%1", "language": %2})").arg(sound, each.language)),
                  each.outcome);
        // Both sides are wrapped because == on two plain char pointers would compare addresses and
        // not the text.
        if (QLatin1String(each.outcome) == QLatin1String("ran")) {
            ASSERT_EQ(capture->transcribed.size(), 1u);
            EXPECT_EQ(capture->transcribed[0].first, sound);
            EXPECT_EQ(capture->transcribed[0].second, each.handed);
        } else {
            EXPECT_TRUE(capture->transcribed.empty());
        }
    }
    capture->transcribed.clear();
    // A file outside the allowed folder is refused, and the sentence names it by its last part,
    // not by its whole path.
    EXPECT_TRUE(failure(R"({"speech.transcribe": "/etc/passwd"})").startsWith("'passwd' isn't"));
    permissions = {"mic.record"};
    EXPECT_NE(failure(QStringLiteral(R"({"speech.transcribe": "%1"})").arg(sound)), "ran");
    EXPECT_TRUE(capture->transcribed.empty());
}

TEST(CameraRequestReading, EachOptionFallsBackToItsDefault)
{
    // Values in `expected` stand in the order front, maxPixels, video, maxSeconds, quality, sound.
    // Whole numbers are brought into range: max_px 100 becomes 512 and 10000 becomes 4096,
    // max_seconds 0 becomes 1 and 9000 becomes 600. A text, a fraction such as 2.5 or the huge
    // 1e16 gives the default and isn't clamped. Words must match in case, and sound goes off for a
    // real false, not for 0 or "no".
    const struct {
        const char* options;
        CameraRequest expected;
    } cases[] = {
        {"{}", {false, 2048, false, 60, "medium", true}},
        {R"({"camera": "front", "mode": "video", "max_seconds": 30, "quality": "high", "sound": false})",
         {true, 2048, true, 30, "high", false}},
        {R"({"max_px": 100, "max_seconds": 0})", {false, 512, false, 1, "medium", true}},
        {R"({"max_px": 10000, "max_seconds": 9000})", {false, 4096, false, 600, "medium", true}},
        {R"({"max_px": "2000", "max_seconds": 2.5})", {false, 2048, false, 60, "medium", true}},
        {R"({"max_px": 1e16})", {false, 2048, false, 60, "medium", true}},
        {R"({"camera": "FRONT", "mode": "Video", "quality": "HIGH", "sound": 0})",
         {false, 2048, false, 60, "medium", true}},
        {R"({"quality": "low", "sound": "no"})", {false, 2048, false, 60, "low", true}},
        {"null", {false, 2048, false, 60, "medium", true}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.options);
        // The fields are compared one at a time, so a failure names the option that was read
        // wrongly.
        const CameraRequest got = Camera::request(json(each.options));
        EXPECT_EQ(got.front, each.expected.front);
        EXPECT_EQ(got.maxPixels, each.expected.maxPixels);
        EXPECT_EQ(got.video, each.expected.video);
        EXPECT_EQ(got.maxSeconds, each.expected.maxSeconds);
        EXPECT_EQ(got.quality, each.expected.quality);
        EXPECT_EQ(got.sound, each.expected.sound);
    }
}

// `max_px` bounds the longer side and the shape is kept: 3000 by 1500 with a limit of 1000 is
// divided by three, to 1000 by 500.
TEST_F(CaptureStepsTest, APhotoIsSavedPrivatelyAsAJpegOfBoundedSize)
{
    capture->photo = png(3000, 1500);
    const JSONValue result = run(R"({"camera.take": {"max_px": 1000}, "as": "photo"})");
    const QString path = result["path"].stringValue().value_or(QString());
    // The 36 characters are a UUID without braces, so two photos don't share a name.
    EXPECT_TRUE(QRegularExpression("^photo-[0-9a-f-]{36}\\.jpg$").match(QFileInfo(path).fileName()).hasMatch());
    // Owner only, for the file and for the folder that holds it.
    EXPECT_EQ(modeOf(path), mode_t(0600));
    EXPECT_EQ(modeOf(QFileInfo(path).path()), mode_t(0700));
    const QImage saved(path);
    EXPECT_EQ(saved.width(), 1000);
    EXPECT_EQ(saved.height(), 500);
    // The record holds the size alone: the path of the photo stays out of the log.
    EXPECT_EQ(logged("camera.taken"), (std::vector<JSONValue>{JSONValue{{"size", result["size"]}}}));
}

TEST_F(CaptureStepsTest, CameraFailures)
{
    // Bytes that don't decode as a picture fail with a sentence, and the listing below shows that
    // nothing was left on disk.
    capture->photo = QByteArray("not a picture");
    EXPECT_EQ(failure(R"({"camera.take": {}})"), "That isn't a photo Merrowby can read");
    EXPECT_EQ(QDir(dir.filePath("tmp/notes")).entryList(QDir::Files), QStringList());
    // No photo and no video from the service count as the person closing the camera, which is a
    // cancellation and has no sentence of its own.
    capture->photo.reset();
    EXPECT_EQ(failure(R"({"camera.take": {}})"), "cancelled");
    EXPECT_EQ(failure(R"({"camera.take": {"mode": "video"}})"), "cancelled");
    host.files.reset();
    EXPECT_EQ(failure(R"({"camera.take": {}})"), "No folder for photos");
    // Only from the person's own tap, and a video needs the microphone's permission.
    const size_t asked = capture->photos.size();
    EXPECT_NE(failure(R"({"camera.take": {}})", Origin::device()), "ran");
    permissions = {"camera"};
    // Restores the `files` reset above. Without this the video step could fail for want of a
    // folder, and the missing microphone permission would go untested.
    SetUp();
    EXPECT_NE(failure(R"({"camera.take": {"mode": "video"}})"), "cancelled");
    // Neither refusal opened the camera: the permission and the origin are checked before the
    // service is called.
    EXPECT_EQ(capture->photos.size(), asked);
}

// The camera's recording is only the export's source: the step's file is the export, under a
// fresh private name, and the recording is gone afterwards whatever the export did.
class CaptureVideoTest : public CaptureStepsTest {
protected:
    // Lies outside tmp/notes, so files() doesn't list it and each test checks by itself that it is
    // gone.
    QString recorded = dir.filePath("camera/take.mov");

    // The base goes first because it links `capture` to the host. A real file is needed at
    // `recorded`, since the tests check that the step deletes it.
    void SetUp() override
    {
        CaptureStepsTest::SetUp();
        QDir().mkpath(dir.filePath("camera"));
        QFile out(recorded);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("video bytes");
        out.close();
        capture->video = recorded;
    }

    QStringList files() const { return QDir(dir.filePath("tmp/notes")).entryList(QDir::Files); }
};

TEST_F(CaptureVideoTest, AVideoIsExportedUnderAFreshPrivateName)
{
    const JSONValue result =
        run(R"({"camera.take": {"mode": "video", "max_seconds": 5, "quality": "low", "sound": false}, "as": "clip"})");
    const QString path = result["path"].stringValue().value_or(QString());
    EXPECT_TRUE(QRegularExpression("^video-[0-9a-f-]{36}\\.mp4$").match(QFileInfo(path).fileName()).hasMatch());
    // The step gives back a resolved path, so the folder is resolved too before the two are
    // compared.
    EXPECT_EQ(QFileInfo(path).path(), QFileInfo(dir.filePath("tmp/notes")).canonicalFilePath());
    EXPECT_EQ(modeOf(path), mode_t(0600));
    EXPECT_EQ(modeOf(QFileInfo(path).path()), mode_t(0700));
    EXPECT_FALSE(QFile::exists(recorded));
    EXPECT_EQ(capture->photos.back().maxSeconds, 5);
    ASSERT_EQ(capture->exports.size(), 1u);
    EXPECT_EQ(capture->exports[0].source, recorded);
    EXPECT_EQ(capture->exports[0].quality, "low");
    EXPECT_FALSE(capture->exports[0].sound);
    // The export writes to the very file the step then returns. Both paths are resolved first, so
    // a link in the temporary folder can't make them differ.
    EXPECT_EQ(QFileInfo(capture->exports[0].output).canonicalFilePath(), QFileInfo(path).canonicalFilePath());
    // The length to a tenth, halves away from zero, and the shown size.
    EXPECT_EQ(result["seconds"], JSONValue(2.3));
    EXPECT_EQ(result["width"], JSONValue(640.0));
    EXPECT_EQ(result["height"], JSONValue(480.0));
    EXPECT_EQ(result["size"], JSONValue(double(QFileInfo(path).size())));
    EXPECT_EQ(logged("camera.recorded"),
              (std::vector<JSONValue>{JSONValue{{"seconds", JSONValue(2.3)}, {"size", result["size"]}}}));
    // One file in the folder: neither the recording nor an interim copy stays beside the export.
    EXPECT_EQ(files(), QStringList{QFileInfo(path).fileName()});
}

TEST_F(CaptureVideoTest, AnExportWithoutASizeLeavesWidthAndHeightOut)
{
    // 0.04 seconds is less than half a tenth and rounds to 0.0. With no size known, the two
    // members are absent from the result, not null.
    capture->exported = ExportedVideo{0.04, std::nullopt};
    const JSONValue result = run(R"({"camera.take": {"mode": "video"}})");
    EXPECT_EQ(result["seconds"], JSONValue(0.0));
    EXPECT_EQ(result.member("width"), nullptr);
    EXPECT_EQ(result.member("height"), nullptr);
    // The step named neither sound nor quality, so the export gets the defaults, with sound and at
    // medium.
    EXPECT_TRUE(capture->exports.back().sound);
    EXPECT_EQ(capture->exports.back().quality, "medium");
}

// The scripted export has written part of its output by the time it fails. The step must delete
// that part and the recording, pass the sentence on unchanged and log nothing.
TEST_F(CaptureVideoTest, AFailedExportLeavesNoFileAndItsSentence)
{
    capture->exportFails = "Couldn't save the video: disk full";
    EXPECT_EQ(failure(R"({"camera.take": {"mode": "video"}})"), "Couldn't save the video: disk full");
    EXPECT_EQ(files(), QStringList());
    EXPECT_FALSE(QFile::exists(recorded));
    EXPECT_TRUE(logged("camera.recorded").empty());
}

// The scale is the smaller of the two side ratios and at most 1. For 1920 by 1080 in the low box
// of 640 by 480 these are 1/3 and 4/9, so 1/3 wins and gives 640 by 360. For 641 by 361 at medium
// the scale stays 1 and each side then drops to an even number. An empty source gives the invalid
// QSize and no division by zero.
TEST(CameraExportSizes, TheQualitysBoxFitsTheVideoWithoutEnlargingIt)
{
    const struct {
        QSize source;
        const char* quality;
        QSize expected;
    } cases[] = {
        {{1920, 1080}, "low", {640, 360}},     // fits the box's width
        {{1920, 1080}, "medium", {1280, 720}}, // exactly the box
        {{1920, 1080}, "high", {1920, 1080}},
        {{3840, 2160}, "High", {1280, 720}},   // a wrong case is the middle preset
        {{1080, 1920}, "medium", {720, 1280}}, // a portrait video fits the box turned
        {{640, 480}, "high", {640, 480}},      // never enlarged
        {{4000, 1000}, "low", {640, 160}},     // fits the box's width
        {{1000, 1000}, "low", {480, 480}},     // a square fits the box's height
        {{641, 361}, "medium", {640, 360}},    // odd sides come down to even
        {{0, 0}, "medium", {}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.quality);
        EXPECT_EQ(Camera::fitted(each.source, Camera::preset(QString::fromLatin1(each.quality))), each.expected)
            << each.source.width() << "x" << each.source.height();
    }
}

// A run stopped while the camera was open ends stopped and leaves no new file: no photo is
// saved, and the camera's own recording goes without an export. Nothing is logged.
TEST_F(CaptureVideoTest, ARunStoppedWhileTheCameraIsOpenLeavesNothing)
{
    // A picture that would decode and save, so the stop is the one reason for no file.
    capture->photo = png(64, 64);
    capture->whileOpen = [this] { stop.cancel(); };
    for (const char* step : {R"({"camera.take": {}})", R"({"camera.take": {"mode": "video"}})"}) {
        SCOPED_TRACE(step);
        // "stopped" and not "cancelled": the run's own stop wins over what the camera answered.
        // `stop` isn't renewed between the two steps, yet both must have opened the camera for the
        // count of 2 below.
        EXPECT_EQ(failure(step), "stopped");
    }
    EXPECT_EQ(capture->photos.size(), 2u);
    EXPECT_TRUE(capture->exports.empty());
    EXPECT_FALSE(QFile::exists(recorded));
    EXPECT_EQ(files(), QStringList());
    EXPECT_TRUE(logged("camera.taken").empty());
    EXPECT_TRUE(logged("camera.recorded").empty());
}

} // namespace merrowby
