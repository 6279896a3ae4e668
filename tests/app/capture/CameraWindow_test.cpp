// The camera step against a camera: under tests/scripts/watch-session.sh, GStreamer
// loads the tests' own camera (a live test picture offered as a video device, built beside the
// tests), so the window opens over a real QtMultimedia camera; the photo and the video are read
// back from the app's folder (QImageReader, ffprobe); the scanner reads a QR code the camera shows. The CameraDesktop
// suite skips without that session; CameraAbsent runs in the plain run, where this machine has no camera.

#include "app/capture/CameraWindow.h"
#include "app/capture/DeviceCapture.h"

#include "core/actions/ActionRunner.h"
#include "core/grants/Grants.h"
#include "core/services/SystemService.h"
#include "core/system/FileAccess.h"

#include "tests/app/TestGui.h"
#include "tests/core/TestJson.h"
#include "tests/core/actions/HostFixture.h"
#include "tests/core/async/TestLoop.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QMediaDevices>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace merrowby {

namespace {

using TestJson::json;

// Lets the step past the system's own permission at once: ask() returns without waiting or
// throwing, so no prompt can hold up a test.
class AllowingSystem : public SystemService {
public:
    QCoro::Task<void> ask(SystemAccess) override { co_return; }
};

// The file's permission bits, with setuid, setgid and sticky, and without its type. A path that
// can't be read leaves the zeroed struct as it was and gives 0, which equals neither 0600 nor
// 0700, so a missing file fails the comparison.
mode_t modeOf(const QString& path)
{
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 07777;
}

// A program's trimmed standard output, or an empty string when it couldn't start or took over 30
// s. The exit code isn't looked at, so callers notice a failed tool by its output. Trimming drops
// the last newline, so splitting into lines yields no empty entry at the end.
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Runs camera.take steps through the engine with the desktop's capture service.
class CameraSteps {
public:
    // These three stay in this order: members are initialized as declared, log needs dir's path
    // and host needs log.
    QTemporaryDir dir;
    EventLog log{dir.filePath("events")};
    ActionHost host = makeHost(JSONValue(JSONObject()), std::make_shared<RecordingState>(), log);

    CameraSteps()
    {
        host.capture = std::make_shared<DeviceCapture>();
        host.system = std::make_shared<AllowingSystem>();
        auto files = std::make_shared<FileAccess>();
        // Where the step's files land. folder() spells out the same path, so the two change
        // together.
        files->tmp = dir.filePath("tmp/notes");
        host.files = files;
        const QStringList permissions{"mic.record", "camera"};
        host.grants = GrantSubject(QStringLiteral("notes"), permissions, permissions, log, Origin::user());
        // The second gate besides the app's own grants: without a yes here the grants and the
        // system could disagree about the microphone and camera.
        host.grants.systemAllows = [](SystemAccess) { return true; };
    }

    QString folder() const { return dir.filePath("tmp/notes"); }

    // The step started; `person` acts on the window once it shows, then the step's value, or
    // "cancelled", or the failure's sentence.
    JSONValue take(const QString& options, const std::function<void(CameraWindow&)>& person)
    {
        // The options are pasted in as JSON text, so they must be a whole object, "{}" when there
        // are none.
        const JSONValue step = json(("{\"camera.take\": " + options + "}").toUtf8().constData());
        JSONValue out;
        bool done = false;
        auto task = [&]() -> QCoro::Task<void> {
            try {
                out = (co_await ActionRunner::runStep(step, host.scope, host, {})).value_or(JSONValue());
            } catch (const ActionCancelled&) {
                out = JSONValue("cancelled");
            } catch (const Error& error) {
                out = JSONValue(error.message);
            }
            done = true;
        };
        // A QCoro task runs at once up to its first real wait, so a step that fails straight away
        // has already set done before the loop below looks.
        QCoro::Task<void> running = task();
        // The wait ends on either event, so done is checked again: a step that ended without a
        // window leaves showing() null, and person must not get that.
        if (person && TestGui::waitFor([&] { return done || CameraWindow::showing(); }, 20000) && !done)
            person(*CameraWindow::showing());
        EXPECT_TRUE(TestGui::waitFor([&] { return done; }, 30000));
        // The coroutine writes to out and done in this frame. A step still running after 30 s is
        // therefore cancelled and given 5 s more to end before the frame goes away.
        if (!done) {
            if (CameraWindow* window = CameraWindow::showing())
                window->cancel();
            TestGui::waitFor([&] { return done; }, 5000);
        }
        return out;
    }

    // A folder that was never made lists as empty, so this also holds for steps that ended before
    // writing.
    QStringList files() const { return QDir(folder()).entryList(QDir::Files); }
};

// Each test gets a new fixture, and with it its own folder, log and host; only the application
// object is shared.
class CameraDesktop : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!qEnvironmentVariableIsSet("MERROWBY_WATCH_TEST"))
            return;
        // The scanner suite derives from this one and runs this too, and Qt allows one application
        // object per process. It is released from its owner so that it lives on for the later
        // suite.
        if (!QGuiApplication::instance())
            app = TestGui::make(TestGui::Plain).release();
        // The session's home is new: GStreamer's plugin registry is built here, with the
        // tests' camera in it, not inside a bounded wait.
        run(QStringLiteral("gst-inspect-1.0"), {QStringLiteral("testcamera")});
    }

    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet("MERROWBY_WATCH_TEST"))
            GTEST_SKIP() << "needs tests/scripts/watch-session.sh";
        // Devices may be listed a little after the start, so the test waits for one before any
        // window asks for it.
        ASSERT_TRUE(TestGui::waitFor([] { return !QMediaDevices::videoInputs().isEmpty(); }, 10000))
            << "the tests' camera isn't listed; GST_PLUGIN_PATH=" << qgetenv("GST_PLUGIN_PATH").constData();
    }

    static inline QGuiApplication* app = nullptr;
    CameraSteps steps;
};

// Presses take once the window has a picture to show.
void takeWhenShowing(CameraWindow& window)
{
    TestGui::waitFor([&] { return window.isExposed(); }, 10000);
    window.take();
}

} // namespace

TEST_F(CameraDesktop, APhotoIsAPrivateJpegOfTheCamerasPictureWithinMaxPx)
{
    struct Case {
        const char* options;
        // With max_px 512 the longer side shrinks by 512/640 = 0.8, so 480 becomes 384. Without it
        // the picture keeps its size.
        QSize size;
    };
    // The camera gives 640 by 480; max_px bounds the longer side, never enlarges.
    for (const Case& test : {Case{"{\"max_px\": 512}", QSize(512, 384)}, Case{"{}", QSize(640, 480)}}) {
        SCOPED_TRACE(test.options);
        const JSONValue value = steps.take(test.options, takeWhenShowing);
        const QString path = value["path"].stringValue().value_or(QString());
        ASSERT_FALSE(path.isEmpty()) << value.encoded().toStdString();
        // A lowercase UUID between the prefix and the extension: 8 digits, three groups of 4, then
        // 12.
        EXPECT_TRUE(QRegularExpression("^photo-[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}\\.jpg$")
                        .match(QFileInfo(path).fileName())
                        .hasMatch())
            << path.toStdString();
        EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(steps.folder()).absoluteFilePath());
        EXPECT_EQ(modeOf(path), mode_t(0600));
        EXPECT_EQ(modeOf(steps.folder()), mode_t(0700));
        QImageReader reader(path);
        EXPECT_EQ(reader.format(), "jpeg");
        EXPECT_EQ(reader.size(), test.size);
        EXPECT_EQ(value["size"], JSONValue(double(QFileInfo(path).size())));
        EXPECT_EQ(CameraWindow::showing(), nullptr);
    }
}

TEST_F(CameraDesktop, GivingUpLeavesNoFile)
{
    struct Case {
        const char* name;
        const char* options;
        std::function<void(CameraWindow&)> person;
    };
    const std::vector<Case> cases{
        {"photo cancelled", "{}", [](CameraWindow& window) { window.cancel(); }},
        {"photo window closed", "{}", [](CameraWindow& window) { window.close(); }},
        {"video cancelled while recording", "{\"mode\": \"video\"}",
         [](CameraWindow& window) {
             window.record();
             TestGui::waitFor([&] { return window.isRecording(); }, 10000);
             // The condition never holds, so this just keeps the event loop turning for half a
             // second, and the cancel comes in the middle of a recording.
             TestGui::waitFor([] { return false; }, 500);
             window.cancel();
         }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(steps.take(test.options, test.person), JSONValue("cancelled"));
        // The cases share one folder, so a file left by an earlier case would show up here in the
        // later ones as well.
        EXPECT_EQ(steps.files(), QStringList());
    }
}

// The session's microphone is recorded with every video; the export keeps or drops it.
TEST_F(CameraDesktop, AVideoIsAPrivateMp4OfTheCamerasPictureWithItsSoundAsAsked)
{
    const struct {
        const char* options;
        const char* streams;
    } cases[] = {
        {R"({"mode": "video", "sound": false, "quality": "low"})", "h264"},
        {R"({"mode": "video", "quality": "high"})", "h264 aac"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.options);
        const JSONValue value = steps.take(each.options, [](CameraWindow& window) {
            window.record();
            // A failed ASSERT leaves only this lambda, with stop() never pressed; take() then runs
            // into its own time limit and cancels the window.
            ASSERT_TRUE(TestGui::waitFor([&] { return window.isRecording(); }, 10000));
            TestGui::waitFor([] { return false; }, 2000);
            window.stop();
        });
        const QString path = value["path"].stringValue().value_or(QString());
        ASSERT_FALSE(path.isEmpty()) << value.encoded().toStdString();
        EXPECT_TRUE(QRegularExpression("^video-[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}\\.mp4$")
                        .match(QFileInfo(path).fileName())
                        .hasMatch())
            << path.toStdString();
        EXPECT_EQ(modeOf(path), mode_t(0600));
        // ffprobe prints one codec a line in stream order, so a video with sound reads "h264 aac"
        // and one without reads "h264". A stray sound track would therefore show.
        const QString streams = run("ffprobe", {"-v", "error", "-show_entries", "stream=codec_name", "-of",
                                                "default=noprint_wrappers=1:nokey=1", path})
                                    .split(u'\n')
                                    .join(u' ');
        EXPECT_EQ(streams, each.streams);
        // Three lines come back: the stream's width and height, then the container's duration.
        const QStringList fields =
            run("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                            "stream=width,height:format=duration", "-of", "default=noprint_wrappers=1:nokey=1", path})
                .split(u'\n');
        // Checked fatally, because the lines below index into the list.
        ASSERT_EQ(fields.size(), 3) << fields.join(' ').toStdString();
        // The camera's 640 by 480 fits both boxes as it is; the answer says what the file holds.
        EXPECT_EQ(fields[0], "640");
        EXPECT_EQ(fields[1], "480");
        EXPECT_EQ(value["width"], JSONValue(640.0));
        EXPECT_EQ(value["height"], JSONValue(480.0));
        EXPECT_NEAR(fields[2].toDouble(), 2, 1);
        // The answer may be rounded to tenths of a second: 2.04 given as 2.0 is 0.04 off, and
        // rounding is never more than 0.05 off.
        EXPECT_NEAR(value["seconds"].numberValue().value_or(0), fields[2].toDouble(), 0.051);
        EXPECT_EQ(steps.files(), QStringList{QFileInfo(path).fileName()});
        // The next case expects its own file to be the only one in the folder.
        QFile::remove(path);
    }
}

TEST_F(CameraDesktop, AVideoStopsByItselfAtMaxSeconds)
{
    // Nobody presses stop, so a value in place of "cancelled" can come only from the limit. The
    // bounds below are wide, since starting and ending a recording takes time of its own.
    const JSONValue value = steps.take("{\"mode\": \"video\", \"sound\": false, \"max_seconds\": 1}",
                                       [](CameraWindow& window) { window.record(); });
    const QString path = value["path"].stringValue().value_or(QString());
    ASSERT_FALSE(path.isEmpty()) << value.encoded().toStdString();
    const QString duration = run("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of",
                                             "default=noprint_wrappers=1:nokey=1", path});
    EXPECT_GT(duration.toDouble(), 0.3);
    EXPECT_LT(duration.toDouble(), 2);
}

// The camera shows a printed QR code (the tests' camera holding a qrencode picture still).
class CameraScanDesktop : public CameraDesktop {
protected:
    QTemporaryDir pictures;

    void SetUp() override
    {
        // A skip or a fatal failure in the base returns only from the base's SetUp, so it has to
        // be asked about here before going on.
        CameraDesktop::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const QString picture = pictures.filePath("code.png");
        ASSERT_EQ(QProcess::execute("qrencode", {"-s", "8", "-m", "4", "-o", picture, "scan me, Merrowby"}), 0);
        // Set before scan() opens the camera, and taken away in TearDown, so that no later test
        // sees this picture.
        qputenv("MERROWBY_TEST_CAMERA_PICTURE", QFile::encodeName(picture));
    }

    void TearDown() override { qunsetenv("MERROWBY_TEST_CAMERA_PICTURE"); }

    // The scan's answer, with `person` acting on the scanner once it shows.
    JSONValue scan(const QStringList& types, const std::function<void(CameraWindow&)>& person)
    {
        // The scanner is called directly, not through a step, so no grants or host are involved.
        DeviceCapture capture;
        std::optional<JSONValue> out;
        bool done = false;
        auto task = [&]() -> QCoro::Task<void> {
            try {
                // A scan the person gave up holds no value, which is turned into the same word
                // take() uses.
                out = co_await capture.scanCode(types);
                if (!out)
                    out = JSONValue("cancelled");
            } catch (const Error& error) {
                out = JSONValue(error.message);
            }
            done = true;
        };
        QCoro::Task<void> running = task();
        if (person && TestGui::waitFor([&] { return done || CameraWindow::showing(); }, 20000) && !done)
            person(*CameraWindow::showing());
        EXPECT_TRUE(TestGui::waitFor([&] { return done; }, 30000));
        if (!done) {
            if (CameraWindow* window = CameraWindow::showing())
                window->cancel();
            TestGui::waitFor([&] { return done; }, 5000);
        }
        return out.value_or(JSONValue());
    }
};

TEST_F(CameraScanDesktop, TheScannerEndsByItselfAtTheFirstWantedCode)
{
    // No person acts here, so only the code itself can end the scan. The QR code counts although
    // ean13 is listed first: one wanted type is enough.
    EXPECT_EQ(scan({"ean13", "qr"}, nullptr), (JSONValue{{"type", "qr"}, {"value", "scan me, Merrowby"}}));
    EXPECT_EQ(CameraWindow::showing(), nullptr);
}

TEST_F(CameraScanDesktop, ACodeOfAnotherTypeIsPassedOverUntilThePersonCancels)
{
    EXPECT_EQ(scan({"ean13"},
                   [](CameraWindow& window) {
                       // Several looks at the QR code, none of them a wanted code.
                       TestGui::waitFor([] { return false; }, 1500);
                       // The same window is still open after those looks, so the QR code neither
                       // ended the scan nor restarted it.
                       EXPECT_EQ(CameraWindow::showing(), &window);
                       window.cancel();
                   }),
              JSONValue("cancelled"));
}

// Without a camera the step answers at once, opening no window.
TEST(CameraAbsent, TheStepAnswersAtOnceWithoutAWindow)
{
    if (!QMediaDevices::videoInputs().isEmpty())
        GTEST_SKIP() << "this machine has a camera";
    CameraSteps steps;
    EXPECT_EQ(steps.take("{}", nullptr), JSONValue("Taking photos isn't available here"));
    EXPECT_EQ(steps.take("{\"mode\": \"video\"}", nullptr), JSONValue("Recording videos isn't available here"));
    // Stays "ran" if nothing is thrown, so the comparison below fails with a readable word.
    QString scanned = "ran";
    try {
        // Asked directly, the scanner gives its own sentence, not the one a step gives.
        TestLoop::run([] { return DeviceCapture().scanCode({QStringLiteral("qr")}); });
    } catch (const Error& error) {
        scanned = error.message;
    }
    EXPECT_EQ(scanned, "This computer has no camera Merrowby can use");
    EXPECT_EQ(CameraWindow::showing(), nullptr);
    EXPECT_EQ(steps.files(), QStringList());
}

} // namespace merrowby
