// The camera step against a camera: under tests/scripts/watch-session.sh, GStreamer
// loads the tests' own camera (a live test picture offered as a video device, built beside the
// tests), so the window opens over a real QtMultimedia camera; the photo and the video are read
// back from the app's folder (QImageReader, ffprobe); the scanner reads a QR code the camera shows. The CameraDesktop
// suite skips without that session; CameraAbsent runs in the plain run, where this machine has no camera.

#include "app/capturewindows/CameraWindow.h"
#include "app/capturewindows/DeviceCapture.h"
#include "app/modules/Modules.h"
#include "core/actions/ActionRunner.h"
#include "core/grants/Grants.h"
#include "core/services/SystemService.h"
#include "core/system/FileAccess.h"
#include "tests/app/TestGui.h"
#include "tests/app/capture/TestCameras.h"
#include "tests/core/TestJson.h"
#include "tests/core/actions/HostFixture.h"
#include "tests/core/async/TestLoop.h"
#include "ui/view/LiveCameras.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageReader>
#include <QMediaDevices>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace merrowby {

namespace {

using TestJson::json;

class AllowingSystem : public SystemService {
public:
    QCoro::Task<void> ask(SystemAccess) override { co_return; }
};

mode_t modeOf(const QString& path)
{
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 07777;
}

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
    QTemporaryDir dir;
    EventLog log{dir.filePath("events")};
    ActionHost host = makeHost(JSONValue(JSONObject()), std::make_shared<RecordingState>(), log);

    CameraSteps()
    {
        host.capture = std::make_shared<DeviceCapture>();
        host.system = std::make_shared<AllowingSystem>();
        auto files = std::make_shared<FileAccess>();
        files->tmp = dir.filePath("tmp/notes");
        host.files = files;
        const QStringList permissions{"mic.record", "camera"};
        host.grants = GrantSubject(QStringLiteral("notes"), permissions, permissions, log, Origin::user());
        host.grants.systemAllows = [](SystemAccess) { return true; };
    }

    QString folder() const { return dir.filePath("tmp/notes"); }

    // The step started; `person` acts on the window once it shows, then the step's value, or
    // "cancelled", or the failure's sentence.
    JSONValue take(const QString& options, const std::function<void(CameraWindow&)>& person)
    {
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
        QCoro::Task<void> running = task();
        if (person && TestGui::waitFor([&] { return done || CameraWindow::showingCamera(); }, 20000) && !done)
            person(*CameraWindow::showingCamera());
        EXPECT_TRUE(TestGui::waitFor([&] { return done; }, 30000));
        if (!done) {
            if (CameraWindow* window = CameraWindow::showingCamera())
                window->cancel();
            TestGui::waitFor([&] { return done; }, 5000);
        }
        return out;
    }

    QStringList files() const { return QDir(folder()).entryList(QDir::Files); }
};

class CameraDesktop : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!TestCameras::given())
            return;
        // The session's home is new: GStreamer's plugin registry is built here, with the
        // tests' camera in it, not inside a bounded wait.
        run(QStringLiteral("gst-inspect-1.0"), {QStringLiteral("testcamera")});
    }

    void SetUp() override
    {
        if (!TestCameras::given())
            GTEST_SKIP() << TestCameras::needed;
        ASSERT_TRUE(TestGui::waitFor([] { return !QMediaDevices::videoInputs().isEmpty(); }, 30000))
            << "the tests' camera isn't listed; GST_PLUGIN_PATH=" << qgetenv("GST_PLUGIN_PATH").constData();
    }

    CameraSteps steps;
};

// Presses Take Photo once the camera is ready, then Use Photo once the photo is up for review.
void takeWhenShowing(CameraWindow& window)
{
    ASSERT_TRUE(TestGui::waitFor([&] { return window.isReady(); }, 30000));
    window.take();
    ASSERT_TRUE(TestGui::waitFor([&] { return window.phase() == CameraWindow::Phase::Review; }, 30000));
    window.use();
}

// Records for `ms` (none: until the window stops by itself), then uses the movie under review.
void recordFor(CameraWindow& window, int ms)
{
    ASSERT_TRUE(TestGui::waitFor([&] { return window.isReady(); }, 30000));
    window.record();
    ASSERT_TRUE(TestGui::waitFor([&] { return window.isRecording(); }, 30000));
    if (ms > 0) {
        // What was recorded, not the time passed: a loaded machine's camera can be slow to start.
        EXPECT_TRUE(TestGui::waitFor([&] { return window.recordedMs() >= ms; }, ms + 10000));
        window.stop();
    }
    ASSERT_TRUE(TestGui::waitFor([&] { return window.phase() == CameraWindow::Phase::Review; }, 30000));
    // The movie under review is a private file of its own until Use hands it over.
    const QString movie = window.moviePath();
    EXPECT_TRUE(QRegularExpression("^camera-[0-9a-f-]{36}\\.mp4$").match(QFileInfo(movie).fileName()).hasMatch())
        << movie.toStdString();
    EXPECT_EQ(modeOf(movie), mode_t(0600));
    EXPECT_EQ(modeOf(QFileInfo(movie).path()), mode_t(0700));
    window.use();
}

} // namespace

TEST_F(CameraDesktop, APhotoIsAPrivateJpegOfTheCamerasPictureWithinMaxPx)
{
    struct Case {
        const char* options;
        QSize size;
    };
    // The camera gives 640 by 480; max_px bounds the longer side, never enlarges.
    for (const Case& test : {Case{"{\"max_px\": 512}", QSize(512, 384)}, Case{"{}", QSize(640, 480)}}) {
        SCOPED_TRACE(test.options);
        const JSONValue value = steps.take(test.options, takeWhenShowing);
        const QString path = value["path"].stringValue().value_or(QString());
        ASSERT_FALSE(path.isEmpty()) << value.encoded().toStdString();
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
        EXPECT_EQ(CameraWindow::showingCamera(), nullptr);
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
             TestGui::waitFor([&] { return window.isReady(); }, 10000);
             window.record();
             TestGui::waitFor([&] { return window.isRecording(); }, 10000);
             TestGui::waitFor([] { return false; }, 500);
             window.cancel();
         }},
        {"video window closed while recording", "{\"mode\": \"video\"}",
         [](CameraWindow& window) {
             TestGui::waitFor([&] { return window.isReady(); }, 10000);
             window.record();
             TestGui::waitFor([&] { return window.isRecording(); }, 10000);
             window.close();
         }},
        {"video retaken, then cancelled", "{\"mode\": \"video\"}",
         [](CameraWindow& window) {
             TestGui::waitFor([&] { return window.isReady(); }, 10000);
             window.record();
             TestGui::waitFor([&] { return window.isRecording(); }, 10000);
             TestGui::waitFor([] { return false; }, 500);
             window.stop();
             TestGui::waitFor([&] { return window.phase() == CameraWindow::Phase::Review; }, 10000);
             const QString movie = window.moviePath();
             window.retake();
             // Back to the live picture, the movie gone at once.
             EXPECT_EQ(window.phase(), CameraWindow::Phase::Live);
             EXPECT_FALSE(movie.isEmpty());
             EXPECT_FALSE(QFile::exists(movie));
             window.cancel();
         }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(steps.take(test.options, test.person), JSONValue("cancelled"));
        EXPECT_EQ(steps.files(), QStringList());
        // Nor is a movie of the camera's left behind in the window's own folder.
        TestGui::waitFor([] { return false; }, 300);
        EXPECT_EQ(QDir(CameraWindow::movieFolder()).entryList(QDir::Files), QStringList());
    }
}

// The sound runs with the picture: from its start to its end, and the movie no further.
void expectSoundWithThePicture(const QString& path)
{
    const auto probe = [&](const char* stream, const char* entries) {
        return run("ffprobe", {"-v", "error", "-select_streams", stream, "-show_entries", entries, "-of",
                               "default=noprint_wrappers=1:nokey=1", path})
            .split(u'\n');
    };
    const QStringList picture = probe("v:0", "stream=duration:format=duration");
    const QStringList sound = probe("a:0", "stream=start_time,duration");
    ASSERT_EQ(picture.size(), 2) << picture.join(' ').toStdString();
    ASSERT_EQ(sound.size(), 2) << sound.join(' ').toStdString();
    const double start = sound[0].toDouble();
    const double end = start + sound[1].toDouble();
    const std::string seen = "sound from " + std::to_string(start) + " to " + std::to_string(end) + " s, picture "
                             + picture[0].toStdString() + " s, movie " + picture[1].toStdString() + " s";
    EXPECT_LT(std::abs(start), 0.1) << seen;
    EXPECT_NEAR(end, picture[0].toDouble(), 0.1) << seen;
    EXPECT_NEAR(picture[1].toDouble(), picture[0].toDouble(), 0.1) << seen;
}

// The session's microphone is recorded beside every video and mixed in; the export keeps or
// drops it.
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
        const JSONValue value = steps.take(each.options, [](CameraWindow& window) { recordFor(window, 2000); });
        const QString path = value["path"].stringValue().value_or(QString());
        ASSERT_FALSE(path.isEmpty()) << value.encoded().toStdString();
        EXPECT_TRUE(QRegularExpression("^video-[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}\\.mp4$")
                        .match(QFileInfo(path).fileName())
                        .hasMatch())
            << path.toStdString();
        EXPECT_EQ(modeOf(path), mode_t(0600));
        const QString streams = run("ffprobe", {"-v", "error", "-show_entries", "stream=codec_name", "-of",
                                                "default=noprint_wrappers=1:nokey=1", path})
                                    .split(u'\n')
                                    .join(u' ');
        EXPECT_EQ(streams, each.streams);
        const QStringList fields =
            run("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                            "stream=width,height:format=duration", "-of", "default=noprint_wrappers=1:nokey=1", path})
                .split(u'\n');
        ASSERT_EQ(fields.size(), 3) << fields.join(' ').toStdString();
        // The camera's 640 by 480 fits both boxes as it is; the answer says what the file holds.
        EXPECT_EQ(fields[0], "640");
        EXPECT_EQ(fields[1], "480");
        EXPECT_EQ(value["width"], JSONValue(640.0));
        EXPECT_EQ(value["height"], JSONValue(480.0));
        EXPECT_NEAR(fields[2].toDouble(), 2, 1);
        EXPECT_NEAR(value["seconds"].numberValue().value_or(0), fields[2].toDouble(), 0.051);
        if (QString(each.streams).contains("aac"))
            expectSoundWithThePicture(path);
        EXPECT_EQ(steps.files(), QStringList{QFileInfo(path).fileName()});
        QFile::remove(path);
    }
}

// The tests' cameras made while it lives drop their pictures while `stall` holds.
class CameraStall {
public:
    explicit CameraStall(QString file) : m_file(std::move(file))
    {
        qputenv("MERROWBY_TEST_CAMERA_STALL", QFile::encodeName(m_file));
    }
    ~CameraStall()
    {
        resume();
        qunsetenv("MERROWBY_TEST_CAMERA_STALL");
    }
    bool stall() const { return QFile(m_file).open(QIODevice::WriteOnly); }
    void resume() const { QFile::remove(m_file); }

private:
    QString m_file;
};

// A camera slow to give its first picture after Record: the microphone, started with Record, has
// heard a second by then. The movie starts at its first picture, and the sound is placed on it
// and ends with it.
TEST_F(CameraDesktop, TheSoundIsPlacedOnThePictureOfACameraSlowToStart)
{
    CameraStall camera(steps.dir.filePath("still"));
    ASSERT_TRUE(camera.stall());
    const JSONValue value = steps.take(R"({"mode": "video"})", [&](CameraWindow& window) {
        // Offered a moment after the camera started, though it shows nothing yet.
        ASSERT_TRUE(TestGui::waitFor([&] { return window.isReady(); }, 30000));
        EXPECT_TRUE(window.lastFrame().isNull());
        window.record();
        ASSERT_TRUE(window.isRecording());
        TestGui::wait(1000);
        camera.resume();
        ASSERT_TRUE(TestGui::waitFor([&] { return window.recordedMs() >= 1500; }, 30000));
        window.stop();
        ASSERT_TRUE(TestGui::waitFor([&] { return window.phase() == CameraWindow::Phase::Review; }, 30000));
        window.use();
    });
    const QString path = value["path"].stringValue().value_or(QString());
    ASSERT_FALSE(path.isEmpty()) << value.encoded().toStdString();
    EXPECT_EQ(run("ffprobe", {"-v", "error", "-show_entries", "stream=codec_name", "-of",
                              "default=noprint_wrappers=1:nokey=1", path})
                  .split(u'\n')
                  .join(u' '),
              "h264 aac");
    expectSoundWithThePicture(path);
    QFile::remove(path);
}

// A video never depends on the microphone: with none listed, or with one that gives no sound,
// the recording still ends in review and exports the picture; with `sound` false nothing of the
// microphone is asked for at all.
TEST_F(CameraDesktop, AVideoNeedsNoWorkingMicrophone)
{
    const struct {
        const char* microphone;
        QStringList breakIt;
        QStringList mendIt;
        const char* options;
        const char* streams;
    } cases[] = {
        {"unplugged",
         {"unload-module", "module-null-source"},
         {"load-module", "module-null-source", "source_name=microphone"},
         R"({"mode": "video", "quality": "low"})",
         "h264"},
        {"silent, sound kept",
         {"suspend-source", "microphone", "1"},
         {"suspend-source", "microphone", "0"},
         R"({"mode": "video", "quality": "low"})",
         "h264"},
        {"silent, sound dropped",
         {"suspend-source", "microphone", "1"},
         {"suspend-source", "microphone", "0"},
         R"({"mode": "video", "sound": false, "quality": "low"})",
         "h264"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.microphone);
        SCOPED_TRACE(each.options);
        run("pactl", each.breakIt);
        const JSONValue value = steps.take(each.options, [](CameraWindow& window) { recordFor(window, 1500); });
        run("pactl", each.mendIt);
        const QString path = value["path"].stringValue().value_or(QString());
        ASSERT_FALSE(path.isEmpty()) << value.encoded().toStdString();
        const QString streams = run("ffprobe", {"-v", "error", "-show_entries", "stream=codec_name", "-of",
                                                "default=noprint_wrappers=1:nokey=1", path})
                                    .split(u'\n')
                                    .join(u' ');
        EXPECT_EQ(streams, each.streams);
        QFile::remove(path);
    }
}

TEST_F(CameraDesktop, AVideoStopsByItselfAtMaxSeconds)
{
    const JSONValue value = steps.take("{\"mode\": \"video\", \"sound\": false, \"max_seconds\": 1}",
                                       [](CameraWindow& window) { recordFor(window, 0); });
    const QString path = value["path"].stringValue().value_or(QString());
    ASSERT_FALSE(path.isEmpty()) << value.encoded().toStdString();
    const QString duration = run("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of",
                                             "default=noprint_wrappers=1:nokey=1", path});
    EXPECT_GT(duration.toDouble(), 0.3);
    EXPECT_LT(duration.toDouble(), 2);
}

// xdotool on the window's own X window: clicks at a button's place, keys to the focused window.
class Person {
public:
    explicit Person(CameraWindow& window) : window(window), id(QString::number(window.winId())) {}

    void click(const QString& label)
    {
        for (const CameraWindow::Button& button : window.buttons())
            if (button.label == label) {
                const QPoint at = button.area.center();
                run("xdotool",
                    {"mousemove", "--window", id, QString::number(at.x()), QString::number(at.y()), "click", "1"});
                return;
            }
        ADD_FAILURE() << "no button " << label.toStdString();
    }

    void at(QPoint point)
    {
        // On the window once the window manager has placed it and given it the keyboard.
        run("xdotool", {"windowactivate", "--sync", id});
        TestGui::waitFor([this] { return window.isActive(); }, 5000);
        run("xdotool",
            {"mousemove", "--window", id, QString::number(point.x()), QString::number(point.y()), "click", "1"});
    }

    void key(const QString& name)
    {
        run("xdotool", {"windowactivate", "--sync", id});
        TestGui::waitFor([this] { return window.isActive(); }, 5000);
        run("xdotool", {"key", name});
    }

    CameraWindow& window;
    QString id;
};

QStringList labels(const CameraWindow& window)
{
    QStringList out;
    for (const CameraWindow::Button& button : window.buttons())
        out << button.label + (button.enabled ? "" : " (off)");
    return out;
}

// How many clearly different colours a row of the picture holds.
int coloursAcross(const QImage& picture, int row)
{
    QList<QRgb> seen;
    for (int column = 0; column < picture.width(); ++column) {
        const QColor colour = picture.pixelColor(column, row);
        const bool known = std::any_of(seen.begin(), seen.end(), [&](QRgb other) {
            return std::abs(qRed(other) - colour.red()) + std::abs(qGreen(other) - colour.green())
                       + std::abs(qBlue(other) - colour.blue())
                   < 60;
        });
        if (!known)
            seen.append(colour.rgb());
    }
    return int(seen.size());
}

// A person at the screen: the live picture is on it, the buttons are pressed with the pointer
// and the keys, and what the window shows follows each press.
TEST_F(CameraDesktop, APersonTakesAPhotoWithTheWindowsButtons)
{
    const QString shot = qEnvironmentVariable("MERROWBY_CAMERA_SCREENSHOT", steps.dir.filePath("screen.png"));
    const JSONValue value = steps.take("{}", [&](CameraWindow& window) {
        Person person(window);
        EXPECT_EQ(window.title(), "Take a Photo");
        EXPECT_EQ(window.size(), QSize(560, 480));
        ASSERT_TRUE(TestGui::waitFor([&] { return window.isReady() && !window.lastFrame().isNull(); }, 30000));
        EXPECT_EQ(labels(window), (QStringList{"Cancel", "Take Photo"}));
        // The camera's test bars, live, in the window on the screen.
        TestGui::waitFor([] { return false; }, 500);
        ASSERT_EQ(QProcess::execute("import", {"-window", "root", shot}), 0);
        const QImage screen(shot);
        const QPoint origin = window.position();
        EXPECT_GE(coloursAcross(screen, origin.y() + 150), 6) << shot.toStdString();
        EXPECT_GE(coloursAcross(window.lastFrame(), 100), 6);
        person.click("Take Photo");
        ASSERT_TRUE(TestGui::waitFor([&] { return window.phase() == CameraWindow::Phase::Review; }, 30000));
        EXPECT_EQ(labels(window), (QStringList{"Retake", "Use Photo"}));
        // Escape cancels only while live; Return is the Use button.
        person.key("Escape");
        TestGui::waitFor([] { return false; }, 300);
        EXPECT_EQ(CameraWindow::showingCamera(), &window);
        person.key("Return");
    });
    const QString path = value["path"].stringValue().value_or(QString());
    ASSERT_FALSE(path.isEmpty()) << value.encoded().toStdString();
    EXPECT_EQ(QImageReader(path).size(), QSize(640, 480));
}

TEST_F(CameraDesktop, APersonRecordsAVideoWithTheWindowsButtons)
{
    const JSONValue value = steps.take("{\"mode\": \"video\", \"sound\": false}", [&](CameraWindow& window) {
        Person person(window);
        EXPECT_EQ(window.title(), "Record a Video");
        ASSERT_TRUE(TestGui::waitFor([&] { return window.isReady(); }, 30000));
        EXPECT_EQ(labels(window), (QStringList{"Cancel", "Record"}));
        person.key("Return");
        ASSERT_TRUE(TestGui::waitFor([&] { return window.isRecording(); }, 30000));
        EXPECT_EQ(labels(window), QStringList{"Stop"});
        // No Escape while recording.
        person.key("Escape");
        TestGui::waitFor([] { return false; }, 1000);
        EXPECT_TRUE(window.isRecording());
        person.click("Stop");
        ASSERT_TRUE(TestGui::waitFor([&] { return window.phase() == CameraWindow::Phase::Review; }, 30000));
        EXPECT_EQ(labels(window), (QStringList{"Retake", "Use Video"}));
        const QString movie = window.moviePath();
        person.click("Use Video");
        ASSERT_TRUE(TestGui::waitFor([&] { return CameraWindow::showingCamera() == nullptr; }, 30000));
        // Handed over: the window deletes nothing afterwards (the step does, once exported).
        EXPECT_FALSE(movie.isEmpty());
    });
    const QString path = value["path"].stringValue().value_or(QString());
    ASSERT_FALSE(path.isEmpty()) << value.encoded().toStdString();
    EXPECT_EQ(run("ffprobe", {"-v", "error", "-show_entries", "stream=codec_name", "-of",
                              "default=noprint_wrappers=1:nokey=1", path}),
              "h264");
}

bool reddish(const QImage& picture)
{
    // A camera just chosen shows no picture until its first frame.
    if (picture.isNull())
        return false;
    const QColor middle = picture.pixelColor(picture.width() / 2, picture.height() / 2);
    return middle.red() > 200 && middle.green() < 60 && middle.blue() < 60;
}

// With the tests' two cameras the picker, left of the buttons while live, pops up a list of both
// with the one shown marked; Escape closes the list alone, and the camera chosen in it is what the
// window shows and what the photo holds.
TEST_F(CameraDesktop, APersonPicksACameraFromThePickersList)
{
    const JSONValue value = steps.take("{}", [&](CameraWindow& window) {
        Person person(window);
        ASSERT_TRUE(TestGui::waitFor([&] { return window.isReady() && !window.lastFrame().isNull(); }, 30000));
        const QRect picker = window.pickerArea();
        ASSERT_FALSE(picker.isEmpty());
        EXPECT_EQ(picker.width(), 200);
        EXPECT_LT(picker.right(), window.buttons().first().area.left());
        EXPECT_TRUE(window.cameraChoices().isEmpty());
        EXPECT_EQ(window.camera().description(), "Test Camera");

        person.at(picker.center());
        ASSERT_TRUE(TestGui::waitFor([&] { return window.cameraChoices().size() == 2; }, 30000));
        QStringList names, marked;
        for (const CameraWindow::Choice& choice : window.cameraChoices()) {
            names << choice.name;
            if (choice.selected)
                marked << choice.name;
            EXPECT_EQ(choice.area.width(), 200);
            EXPECT_LT(choice.area.bottom(), picker.top());
        }
        names.sort();
        EXPECT_EQ(names, (QStringList{"Desk Camera", "Test Camera"}));
        EXPECT_EQ(marked, QStringList{"Test Camera"});
        const QString shot =
            qEnvironmentVariable("MERROWBY_CAMERA_PICKER_SCREENSHOT", steps.dir.filePath("picker.png"));
        // Drawn on the screen first.
        TestGui::wait(500);
        ASSERT_EQ(QProcess::execute("import", {"-window", QString::number(window.winId()), shot}), 0);

        person.key("Escape");
        ASSERT_TRUE(TestGui::waitFor([&] { return window.cameraChoices().isEmpty(); }, 30000));
        EXPECT_EQ(CameraWindow::showingCamera(), &window);
        EXPECT_EQ(window.camera().description(), "Test Camera");

        person.at(picker.center());
        ASSERT_TRUE(TestGui::waitFor([&] { return window.cameraChoices().size() == 2; }, 30000));
        for (const CameraWindow::Choice& choice : window.cameraChoices())
            if (choice.name == "Desk Camera")
                person.at(choice.area.center());
        ASSERT_TRUE(TestGui::waitFor([&] { return window.camera().description() == "Desk Camera"; }, 30000));
        EXPECT_TRUE(window.cameraChoices().isEmpty());
        ASSERT_TRUE(TestGui::waitFor([&] { return window.isReady() && reddish(window.lastFrame()); }, 30000));
        person.click("Take Photo");
        ASSERT_TRUE(TestGui::waitFor([&] { return window.phase() == CameraWindow::Phase::Review; }, 30000));
        person.key("Return");
    });
    const QString path = value["path"].stringValue().value_or(QString());
    ASSERT_FALSE(path.isEmpty()) << value.encoded().toStdString();
    EXPECT_TRUE(reddish(QImage(path)));
}

// A camera another program holds gives no picture: its name and the sentence show in place of a
// capture, which stays off; another camera can still be chosen.
TEST_F(CameraDesktop, ACameraThatWontOpenSaysSoAndAnotherCanBeChosen)
{
    qputenv("MERROWBY_TEST_CAMERA_BUSY", "1");
    const JSONValue value = steps.take("{}", [&](CameraWindow& window) {
        Person person(window);
        EXPECT_TRUE(TestGui::waitFor([&] { return !window.error().isEmpty(); }, ui::LiveCamera::firstFrameMs + 20000));
        EXPECT_EQ(window.error(), "Test Camera isn't available. Another app may be using it");
        EXPECT_FALSE(window.isReady());
        EXPECT_TRUE(window.lastFrame().isNull());

        qunsetenv("MERROWBY_TEST_CAMERA_BUSY");
        person.at(window.pickerArea().center());
        ASSERT_TRUE(TestGui::waitFor([&] { return window.cameraChoices().size() == 2; }, 30000));
        for (const CameraWindow::Choice& choice : window.cameraChoices())
            if (choice.name == "Desk Camera")
                person.at(choice.area.center());
        ASSERT_TRUE(TestGui::waitFor([&] { return window.isReady() && reddish(window.lastFrame()); }, 30000));
        EXPECT_TRUE(window.error().isEmpty());
        person.click("Cancel");
    });
    qunsetenv("MERROWBY_TEST_CAMERA_BUSY");
    EXPECT_EQ(value, JSONValue("cancelled")) << value.encoded().toStdString();
}

// Waits until the picture shown has stood still for a moment: the camera gives nothing, and
// nothing of what it gave is still on its way (at 30 frames a second, several frames' time).
bool standsStill(const CameraWindow& window)
{
    qint64 shown = window.lastFrame().cacheKey();
    QElapsedTimer since;
    since.start();
    return TestGui::waitFor(
        [&] {
            if (window.lastFrame().cacheKey() != shown) {
                shown = window.lastFrame().cacheKey();
                since.restart();
            }
            return since.elapsed() >= 300;
        },
        5000);
}

// A video's camera that stops giving its picture is started anew, and the camera started anew has
// the bound of any start: one that gives nothing reads as unavailable whatever the window was
// doing, a recording that held nothing yet ends, and Retake shows no stopped camera's last
// picture as live. One that gives its picture again carries the recording on into a new file.
TEST_F(CameraDesktop, AVideosCameraThatStopsIsStartedAnewWithTheBoundOfAnyStart)
{
    CameraStall camera(steps.dir.filePath("still"));
    const auto stall = [&] { ASSERT_TRUE(camera.stall()); };
    const auto resume = [&] { camera.resume(); };
    // The picture stands still for 1.5 s before its camera is started anew, which then has its
    // first picture's time.
    const int boundMs = 1500 + ui::LiveCamera::firstFrameMs + 10000;
    // The camera started anew, given nothing: unavailable, its last picture gone, Record off; and
    // once it gives its picture the window is ready again.
    const auto readsUnavailable = [&](CameraWindow& window) {
        ASSERT_TRUE(TestGui::waitFor(
            [&] { return window.phase() == CameraWindow::Phase::Live && !window.error().isEmpty(); }, boundMs));
        EXPECT_EQ(window.error(), "Test Camera isn't available. Another app may be using it");
        EXPECT_FALSE(window.isReady());
        EXPECT_TRUE(window.lastFrame().isNull());
        EXPECT_EQ(labels(window), (QStringList{"Cancel", "Record (off)"}));
        EXPECT_EQ(QDir(CameraWindow::movieFolder()).entryList(QDir::Files), QStringList());
        resume();
        EXPECT_TRUE(TestGui::waitFor(
            [&] { return window.isReady() && !window.lastFrame().isNull() && window.error().isEmpty(); }, 10000));
    };
    const struct {
        const char* name;
        std::function<void(CameraWindow&)> person;
        bool kept;
    } cases[] = {
        {"recording before the picture reached the file, the camera never back",
         [&](CameraWindow& window) {
             ASSERT_TRUE(TestGui::waitFor([&] { return window.isReady() && !window.lastFrame().isNull(); }, 30000));
             stall();
             ASSERT_TRUE(standsStill(window));
             window.record();
             ASSERT_TRUE(window.isRecording());
             readsUnavailable(window);
             window.cancel();
         },
         false},
        {"retaken after the camera stopped in review",
         [&](CameraWindow& window) {
             ASSERT_TRUE(TestGui::waitFor([&] { return window.isReady(); }, 30000));
             window.record();
             ASSERT_TRUE(TestGui::waitFor([&] { return window.recordedMs() >= 500; }, 30000));
             window.stop();
             ASSERT_TRUE(TestGui::waitFor([&] { return window.phase() == CameraWindow::Phase::Review; }, 30000));
             // The camera stops while the movie is under review, which the person watches for
             // longer than the picture may stand still while live.
             stall();
             TestGui::wait(2500);
             window.retake();
             readsUnavailable(window);
             window.cancel();
         },
         false},
        {"recording before the picture reached the file, the camera back",
         [&](CameraWindow& window) {
             ASSERT_TRUE(TestGui::waitFor([&] { return window.isReady() && !window.lastFrame().isNull(); }, 30000));
             stall();
             ASSERT_TRUE(standsStill(window));
             window.record();
             // Started anew: no picture yet, still recording.
             ASSERT_TRUE(TestGui::waitFor([&] { return window.lastFrame().isNull(); }, 30000));
             EXPECT_EQ(window.phase(), CameraWindow::Phase::Recording);
             resume();
             ASSERT_TRUE(TestGui::waitFor([&] { return window.recordedMs() >= 1000; }, 30000));
             window.stop();
             ASSERT_TRUE(TestGui::waitFor([&] { return window.phase() == CameraWindow::Phase::Review; }, 30000));
             window.use();
         },
         true},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        resume();
        const JSONValue value = steps.take(R"({"mode": "video", "sound": false})", each.person);
        if (each.kept) {
            const QString path = value["path"].stringValue().value_or(QString());
            ASSERT_FALSE(path.isEmpty()) << value.encoded().toStdString();
            EXPECT_GE(value["seconds"].numberValue().value_or(0), 0.9);
            QFile::remove(path);
        } else {
            EXPECT_EQ(value, JSONValue("cancelled")) << value.encoded().toStdString();
        }
        EXPECT_EQ(steps.files(), QStringList());
    }
}

// The movie under review waits on its first picture and plays with its controls along the
// picture's bottom edge: its button plays and pauses it, and a press on its bar moves it there.
TEST_F(CameraDesktop, TheMovieUnderReviewPlaysWithItsControls)
{
    const JSONValue value = steps.take("{\"mode\": \"video\", \"sound\": false}", [&](CameraWindow& window) {
        Person person(window);
        ASSERT_TRUE(TestGui::waitFor([&] { return window.isReady(); }, 30000));
        EXPECT_TRUE(window.reviewControls().bar.isEmpty());
        window.record();
        ASSERT_TRUE(TestGui::waitFor([&] { return window.recordedMs() >= 2500; }, 30000));
        window.stop();
        ASSERT_TRUE(TestGui::waitFor([&] { return window.phase() == CameraWindow::Phase::Review; }, 30000));
        const CameraWindow::Controls controls = window.reviewControls();
        ASSERT_FALSE(controls.bar.isEmpty());
        EXPECT_EQ(controls.bar.height(), 28);
        EXPECT_TRUE(controls.bar.contains(controls.button));
        EXPECT_TRUE(controls.bar.contains(controls.track));
        ASSERT_TRUE(
            TestGui::waitFor([&] { return !window.reviewFrame().isNull() && window.reviewDuration() > 2000; }, 10000));
        EXPECT_FALSE(window.reviewPlaying());
        EXPECT_EQ(window.reviewPosition(), 0);
        person.at(controls.button.center());
        ASSERT_TRUE(TestGui::waitFor([&] { return window.reviewPlaying(); }, 30000));
        const QString shot =
            qEnvironmentVariable("MERROWBY_CAMERA_REVIEW_SCREENSHOT", steps.dir.filePath("review.png"));
        // Drawn on the screen first.
        TestGui::wait(500);
        ASSERT_EQ(QProcess::execute("import", {"-window", QString::number(window.winId()), shot}), 0);

        person.at(controls.button.center());
        ASSERT_TRUE(TestGui::waitFor([&] { return !window.reviewPlaying(); }, 30000));
        person.at(QPoint(controls.track.left() + controls.track.width() * 3 / 4, controls.track.center().y()));
        const qint64 wanted = window.reviewDuration() * 3 / 4;
        EXPECT_TRUE(TestGui::waitFor([&] { return std::abs(window.reviewPosition() - wanted) < 400; }, 30000))
            << window.reviewPosition() << " of " << window.reviewDuration();
        EXPECT_FALSE(window.reviewPlaying());
        person.at(controls.button.center());
        EXPECT_TRUE(TestGui::waitFor([&] { return window.reviewPlaying(); }, 30000));
        person.click("Use Video");
    });
    EXPECT_TRUE(value["path"].isString()) << value.encoded().toStdString();
}

// One camera window at a time: a second step fronts it and ends as given up; the first goes on.
TEST_F(CameraDesktop, ASecondRequestWhileTheWindowIsOpenEndsAsCancelled)
{
    const JSONValue value = steps.take("{}", [&](CameraWindow& window) {
        CameraSteps second;
        EXPECT_EQ(second.take("{}", nullptr), JSONValue("cancelled"));
        EXPECT_EQ(CameraWindow::showingCamera(), &window);
        takeWhenShowing(window);
    });
    EXPECT_TRUE(value["path"].isString()) << value.encoded().toStdString();
}

// The camera shows a printed QR code (the tests' camera holding a qrencode picture still).
class CameraScanDesktop : public CameraDesktop {
protected:
    QTemporaryDir pictures;

    void SetUp() override
    {
        CameraDesktop::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const QString picture = pictures.filePath("code.png");
        ASSERT_EQ(QProcess::execute("qrencode", {"-s", "8", "-m", "4", "-o", picture, "scan me, Merrowby"}), 0);
        qputenv("MERROWBY_TEST_CAMERA_PICTURE", QFile::encodeName(picture));
    }

    void TearDown() override { qunsetenv("MERROWBY_TEST_CAMERA_PICTURE"); }

    // The scan's answer, with `person` acting on the scanner once it shows.
    JSONValue scan(const QStringList& types, const std::function<void(CameraWindow&)>& person)
    {
        DeviceCapture capture;
        std::optional<JSONValue> out;
        bool done = false;
        auto task = [&]() -> QCoro::Task<void> {
            try {
                out = co_await capture.scanCode(types);
                if (!out)
                    out = JSONValue("cancelled");
            } catch (const Error& error) {
                out = JSONValue(error.message);
            }
            done = true;
        };
        QCoro::Task<void> running = task();
        if (person && TestGui::waitFor([&] { return done || CameraWindow::showingScanner(); }, 20000) && !done)
            person(*CameraWindow::showingScanner());
        EXPECT_TRUE(TestGui::waitFor([&] { return done; }, 30000));
        if (!done) {
            if (CameraWindow* window = CameraWindow::showingScanner())
                window->cancel();
            TestGui::waitFor([&] { return done; }, 5000);
        }
        return out.value_or(JSONValue());
    }
};

TEST_F(CameraScanDesktop, TheScannerEndsByItselfAtTheFirstWantedCode)
{
    EXPECT_EQ(scan({"ean13", "qr"}, nullptr), (JSONValue{{"type", "qr"}, {"value", "scan me, Merrowby"}}));
    EXPECT_EQ(CameraWindow::showingScanner(), nullptr);
}

TEST_F(CameraScanDesktop, ACodeOfAnotherTypeIsPassedOverUntilThePersonCancels)
{
    EXPECT_EQ(scan({"ean13"},
                   [](CameraWindow& window) {
                       // Several looks at the QR code, none of them a wanted code.
                       TestGui::waitFor([] { return false; }, 1500);
                       EXPECT_EQ(CameraWindow::showingScanner(), &window);
                       window.cancel();
                   }),
              JSONValue("cancelled"));
}

TEST_F(CameraScanDesktop, TheScannerShowsThePictureAndEscapeGivesUp)
{
    EXPECT_EQ(scan({"ean13"},
                   [](CameraWindow& window) {
                       EXPECT_EQ(window.title(), "Scan a Code");
                       EXPECT_EQ(window.size(), QSize(560, 460));
                       EXPECT_EQ(labels(window), QStringList{"Cancel"});
                       // The camera's picture (the code, black on white) is live in the window.
                       ASSERT_TRUE(TestGui::waitFor([&] { return !window.lastFrame().isNull(); }, 30000));
                       Person(window).key("Escape");
                   }),
              JSONValue("cancelled"));
}

// Without the code reader no scanner is offered: the step says so before any camera opens.
TEST_F(CameraScanDesktop, WithoutTheCodeReaderNoScannerOpens)
{
    const QTemporaryDir empty;
    Modules::Testing::lookIn(empty.path());
    const JSONValue answer = scan({"qr"}, nullptr);
    Modules::Testing::lookIn(QString());
    EXPECT_EQ(answer, JSONValue("Scanning codes isn't available here"));
    EXPECT_EQ(CameraWindow::showingScanner(), nullptr);
    EXPECT_EQ(CameraWindow::showingCamera(), nullptr);
}

// One scanner at a time, beside a camera window if one is open.
TEST_F(CameraScanDesktop, ASecondScanEndsAsCancelledAndACameraWindowDoesntStopOne)
{
    const JSONValue photo = steps.take("{}", [&](CameraWindow& camera) {
        EXPECT_EQ(scan({"ean13"},
                       [&](CameraWindow& scanner) {
                           EXPECT_NE(&scanner, &camera);
                           EXPECT_EQ(CameraWindow::showingCamera(), &camera);
                           DeviceCapture other;
                           EXPECT_EQ(TestLoop::run([&] { return other.scanCode({"qr"}); }), std::nullopt);
                           EXPECT_EQ(CameraWindow::showingScanner(), &scanner);
                           scanner.cancel();
                       }),
                  JSONValue("cancelled"));
        takeWhenShowing(camera);
    });
    EXPECT_TRUE(photo["path"].isString()) << photo.encoded().toStdString();
}

// Without a camera the step answers at once, opening no window.
TEST(CameraAbsent, TheStepAnswersAtOnceWithoutAWindow)
{
    if (!QMediaDevices::videoInputs().isEmpty())
        GTEST_SKIP() << "this machine has a camera";
    CameraSteps steps;
    EXPECT_EQ(steps.take("{}", nullptr), JSONValue("This computer has no camera Merrowby can use"));
    EXPECT_EQ(steps.take("{\"mode\": \"video\"}", nullptr), JSONValue("This computer has no camera Merrowby can use"));
    QString scanned = "ran";
    try {
        TestLoop::run([] { return DeviceCapture().scanCode({QStringLiteral("qr")}); });
    } catch (const Error& error) {
        scanned = error.message;
    }
    EXPECT_EQ(scanned, "This computer has no camera Merrowby can use");
    EXPECT_EQ(CameraWindow::showingCamera(), nullptr);
    EXPECT_EQ(steps.files(), QStringList());
}

} // namespace merrowby
