// An installed app's recording, capture, recognition, code scan and location steps, run as the
// person's clicks run them, over the services the launch hands every app: the session's PulseAudio
// records (its silent input, or a voice played into it) and the recording is heard, the display is
// captured and recorded, tesseract and zxing read what a window shows, the tests' GStreamer camera
// shows the scanner a QR code, and Qt's NMEA source reads a receiver's log; a person takes a photo
// in the camera's window. Runs under tests/scripts/watch-session.sh as capture_steps_desktop; skips
// elsewhere.

#include "app/capture/DesktopLocation.h"
#include "app/capture/DesktopScreen.h"
#include "app/capture/Microphone.h"
#include "app/capture/ScreenRecorder.h"
#include "app/capturewindows/CameraWindow.h"
#include "app/capturewindows/DeviceCapture.h"
#include "tests/app/TestGui.h"
#include "tests/app/capture/TestCameras.h"
#include "tests/app/runtime/RuntimeFixture.h"

#include <QAudioDevice>
#include <QCameraDevice>
#include <QFile>
#include <QFileInfo>
#include <QGeoPositionInfoSource>
#include <QGuiApplication>
#include <QImage>
#include <QMediaDevices>
#include <QPainter>
#include <QProcess>
#include <QRasterWindow>
#include <QScopeGuard>
#include <QScreen>
#include <gtest/gtest.h>

#include <map>

namespace merrowby {
namespace {

using RuntimeFixture::json;

QString output(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The codec names of a media file's streams, as ffprobe reads them.
QStringList codecs(const QString& path)
{
    return output("ffprobe", {"-v", "error", "-show_entries", "stream=codec_name", "-of", "csv=p=0", path})
        .split(u'\n', Qt::SkipEmptyParts);
}

// A receiver's log with a fix at 48°07.038'N 11°31.000'E, once a second.
QString receiverLog(const QString& path)
{
    const auto sentence = [](const QByteArray& body) {
        quint8 sum = 0;
        for (char c : body)
            sum ^= quint8(c);
        return '$' + body + '*' + QByteArray::number(sum, 16).rightJustified(2, '0').toUpper() + "\r\n";
    };
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    for (int second = 10; second < 16; ++second) {
        const QByteArray time = "1235" + QByteArray::number(second);
        file.write(sentence("GPRMC," + time + ",A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W"));
        file.write(sentence("GPGGA," + time + ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"));
    }
    return path;
}

// The whole screen white, with a line of large text and a QR code on it.
class Poster : public QRasterWindow {
public:
    explicit Poster(QImage code) : m_code(std::move(code)) { setFlag(Qt::FramelessWindowHint); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(QPoint(), size()), Qt::white);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(48);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPoint(60, 120), QStringLiteral("LEMON TART 42"));
        painter.drawImage(QPoint(60, 200), m_code);
    }

private:
    QImage m_code;
};

const char* const document = R"({
  "schema": "merrowby/v0", "app": "lab", "name": "Lab",
  "permissions": ["mic.record", "speech.transcribe", "screen.capture", "vision.ocr", "camera", "location", "screen.record"],
  "state": {"rec": {"type": "object"}, "video": {"type": "object"}, "code": {"type": "object"},
            "here": {"type": "object"}, "photo": {"type": "object"}, "heard": {"type": "object"}, "words": {"type": "text", "default": ""},
            "shot": {"type": "text", "default": ""}, "codes": {"type": "list"}},
  "actions": {
    "listen": {"steps": [{"mic.record.start": {"max_seconds": 30}}]},
    "keep": {"steps": [{"mic.record.stop": {}, "as": "taken"}, {"set": {"rec": "$taken"}}]},
    "hear": {"steps": [{"speech.transcribe": "$rec.path", "language": "en-GB", "as": "said"},
                       {"set": {"heard": "$said"}}]},
    "read": {"steps": [{"screen.capture": {"mode": "screen"}, "as": "picture"},
                       {"vision.ocr": "$picture", "as": "text"}, {"vision.codes": "$picture", "as": "found"},
                       {"set": {"shot": "$picture", "words": "$text", "codes": "$found"}}]},
    "film": {"steps": [{"screen.record.start": {"target": "display", "max_seconds": 30}}]},
    "cut": {"steps": [{"screen.record.stop": {}, "as": "clip"}, {"set": {"video": "$clip"}}]},
    "scan": {"steps": [{"scan.code": {"types": ["qr"]}, "as": "scanned"}, {"set": {"code": "$scanned"}}]},
    "where": {"steps": [{"location.get": {"accuracy": "best"}, "as": "fix"}, {"set": {"here": "$fix"}}]},
    "photo": {"steps": [{"camera.take": {"max_px": 512}, "as": "taken"}, {"set": {"photo": "$taken"}}]}
  },
  "cards": [{"id": "main", "layout": {"column": [{"text": "$words"}]}}]
})";

class CaptureStepsDesktop : public RuntimeFixture::StoreFixture {
protected:
    static void SetUpTestSuite()
    {
        if (!TestGui::onDesktop("MERROWBY_WATCH_TEST"))
            return;
        // The session's home is new: GStreamer's registry is built here, with the tests' camera
        // in it, not inside a device's bounded start.
        output("gst-inspect-1.0", {"testcamera"});
    }

    void SetUp() override
    {
        if (!TestGui::onDesktop("MERROWBY_WATCH_TEST"))
            GTEST_SKIP() << "needs tests/scripts/watch-session.sh with QT_QPA_PLATFORM=xcb";
        // As the launch gives them: one screen service per app over its recordings folder.
        services.screen = [this](const QString& app, const std::optional<QString>& recordings) {
            std::shared_ptr<DesktopScreen>& screen = screens[app];
            if (!screen)
                screen = std::make_shared<DesktopScreen>(app, recordings);
            return std::static_pointer_cast<CaptureService>(screen);
        };
        services.capture = std::make_shared<DeviceCapture>();
        const QString nmea = receiverLog(temp.filePath("fix.nmea"));
        services.location = std::make_shared<DesktopLocation>([nmea]() -> QGeoPositionInfoSource* {
            return QGeoPositionInfoSource::createSource(
                QStringLiteral("nmea"), {{QStringLiteral("nmea.source"), QStringLiteral("file://") + nmea}}, nullptr);
        });
        install(json(document));
        app = load(QStringLiteral("lab"));
        ASSERT_TRUE(app);
        for (const Issue& issue : app->validation().errors)
            ADD_FAILURE() << issue.path.toStdString() << ": " << issue.message.toStdString();
        ASSERT_TRUE(app->actions().canRun());
    }

    void TearDown() override
    {
        // A test that failed halfway leaves no recording for the next.
        Recordings::shared().cancel(std::nullopt);
        if (app)
            TestLoop::wait(ScreenRecorder::shared().cancel(QStringLiteral("lab"), tmp()), 30000);
        app.reset();
    }

    // The action run from the person's click: empty when it succeeded, else its sentence.
    QString run(const char* action)
    {
        RunningActions::Request request;
        request.action = QString::fromLatin1(action);
        const RunningActions::Outcome outcome = TestLoop::wait(app->actions().runRequest(request), 90000);
        return outcome.ok ? QString() : outcome.message;
    }

    JSONValue state(const char* key) const
    {
        const JSONValue* value = app->state().values().find(QString::fromLatin1(key));
        return value ? *value : JSONValue();
    }

    QString tmp() const { return *store.tmpFolder(QStringLiteral("lab")); }

    std::map<QString, std::shared_ptr<DesktopScreen>> screens;
    std::unique_ptr<RunningApp> app;
};

TEST_F(CaptureStepsDesktop, AMicrophoneRecordingGoesIntoTheAppsOwnFolder)
{
    ASSERT_EQ(run("listen"), QString());
    TestLoop::spinUntil([] { return false; }, 2000);
    ASSERT_EQ(run("keep"), QString());
    const JSONValue rec = state("rec");
    const QString path = rec["path"].stringValue().value_or(QString());
    EXPECT_TRUE(QFileInfo(path).canonicalFilePath().startsWith(QFileInfo(tmp()).canonicalFilePath() + u'/'))
        << path.toStdString();
    EXPECT_GE(rec["seconds"].numberValue().value_or(0), 1.0);
    EXPECT_EQ(codecs(path), QStringList{"aac"});
    // Stopped once, there is nothing left to stop.
    EXPECT_EQ(run("keep"), "Not recording. Run mic.record.start first");
}

// espeak-ng's voice, with a microphone's faint noise, played into a sink whose monitor is the
// default input while the app records; the recording is then turned into text.
TEST_F(CaptureStepsDesktop, ASpokenNoteIsRecordedThenHeard)
{
    const QString voice = temp.filePath("voice.wav");
    const QString speech = temp.filePath("speech.wav");
    ASSERT_EQ(QProcess::execute("espeak-ng", {"-v", "en-us", "-s", "130", "-w", voice,
                                              "hello world. this is a test of speech recognition."}),
              0);
    ASSERT_EQ(QProcess::execute("ffmpeg", {"-v", "error", "-y", "-i", voice, "-f", "lavfi", "-i",
                                           "anoisesrc=a=0.003:r=22050:seed=7", "-filter_complex",
                                           "[0][1]amix=inputs=2:duration=first:normalize=0", speech}),
              0);
    QStringList modules;
    modules << output("pactl", {"load-module", "module-null-sink", "sink_name=voice"});
    modules << output("pactl", {"load-module", "module-remap-source", "master=voice.monitor", "source_name=voice_mic"});
    output("pactl", {"set-default-source", "voice_mic"});
    // The session's silent input goes for the test, so the voice is the one microphone.
    for (const QString& line : output("pactl", {"list", "short", "modules"}).split(u'\n'))
        if (line.contains(QLatin1String("module-null-source")))
            output("pactl", {"unload-module", line.section(u'\t', 0, 0)});
    const auto restore = qScopeGuard([&] {
        for (auto module = modules.crbegin(); module != modules.crend(); ++module)
            output("pactl", {"unload-module", *module});
        output("pactl", {"load-module", "module-null-source", "source_name=microphone"});
    });
    ASSERT_TRUE(TestGui::waitFor([] { return QMediaDevices::defaultAudioInput().id() == "voice_mic"; }, 30000));

    ASSERT_EQ(run("listen"), QString());
    // At half volume: at full the recording comes back near clipping, which the model hears badly.
    QProcess player;
    player.start("paplay", {"--device=voice", "--volume=32768", speech});
    ASSERT_TRUE(TestGui::waitFor([&] { return player.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(player.exitCode(), 0);
    TestGui::waitFor([] { return false; }, 500);
    ASSERT_EQ(run("keep"), QString());
    ASSERT_EQ(run("hear"), QString());
    const QString text = state("heard")["text"].stringValue().value_or(QString());
    // The model hears a synthetic voice imperfectly: a few of the words, not the whole text.
    int heard = 0;
    for (const char* word : {"hello", "world", "test"})
        heard += text.split(u' ').contains(QLatin1String(word)) ? 1 : 0;
    EXPECT_GE(heard, 2) << text.toStdString();
}

TEST_F(CaptureStepsDesktop, TheScreenIsCapturedAndItsTextAndCodeRead)
{
    const QString picture = temp.filePath("code.png");
    ASSERT_EQ(QProcess::execute("qrencode", {"-s", "6", "-m", "4", "-o", picture, "read me, Merrowby"}), 0);
    Poster poster{QImage(picture)};
    poster.setGeometry(QGuiApplication::primaryScreen()->geometry());
    poster.show();
    ASSERT_TRUE(TestGui::waitFor([&] { return poster.isExposed(); }, 30000));
    TestGui::waitFor([] { return false; }, 500);

    ASSERT_EQ(run("read"), QString());
    const QString shot = state("shot").stringValue().value_or(QString());
    EXPECT_TRUE(QFileInfo(shot).fileName().startsWith("capture-")) << shot.toStdString();
    // Kept where asked, to look at.
    if (const QString keep = qEnvironmentVariable("MERROWBY_CAPTURE_SCREENSHOT"); !keep.isEmpty())
        QFile::copy(shot, keep);
    EXPECT_TRUE(QFileInfo(shot).canonicalFilePath().startsWith(QFileInfo(tmp()).canonicalFilePath() + u'/'));
    EXPECT_TRUE(state("words").stringValue().value_or(QString()).contains("LEMON TART 42"))
        << state("words").encoded().toStdString();
    EXPECT_EQ(state("codes"), JSONValue(JSONArray{JSONValue{{"type", "qr"}, {"value", "read me, Merrowby"}}}));
}

TEST_F(CaptureStepsDesktop, TheDisplayIsRecordedIntoTheAppsFolder)
{
    ASSERT_EQ(run("film"), QString());
    TestLoop::spinUntil([] { return false; }, 1500);
    ASSERT_EQ(run("cut"), QString());
    const JSONValue video = state("video");
    const QString path = video["path"].stringValue().value_or(QString());
    EXPECT_TRUE(QFileInfo(path).canonicalFilePath().startsWith(QFileInfo(tmp()).canonicalFilePath() + u'/'))
        << path.toStdString();
    EXPECT_GT(video["seconds"].numberValue().value_or(0), 0);
    EXPECT_EQ(codecs(path), QStringList{"h264"});
    EXPECT_EQ(run("cut"), "Nothing is recording. Run screen.record.start first");
}

TEST_F(CaptureStepsDesktop, TheCameraScansACodeAndTheLocationIsRead)
{
    const QString picture = temp.filePath("camera.png");
    ASSERT_EQ(QProcess::execute("qrencode", {"-s", "8", "-m", "4", "-o", picture, "scan me, Merrowby"}), 0);
    if (!TestCameras::given())
        GTEST_SKIP() << TestCameras::needed;
    qputenv("MERROWBY_TEST_CAMERA_PICTURE", QFile::encodeName(picture));
    ASSERT_TRUE(TestGui::waitFor([] { return !QMediaDevices::videoInputs().isEmpty(); }, 30000))
        << "the tests' camera isn't listed; GST_PLUGIN_PATH=" << qgetenv("GST_PLUGIN_PATH").constData();
    EXPECT_EQ(run("scan"), QString());
    qunsetenv("MERROWBY_TEST_CAMERA_PICTURE");
    EXPECT_EQ(state("code"), (JSONValue{{"type", "qr"}, {"value", "scan me, Merrowby"}}));

    ASSERT_EQ(run("where"), QString());
    EXPECT_EQ(state("here")["lat"], JSONValue(48.1173));
    EXPECT_EQ(state("here")["lng"], JSONValue(11.516667));
}

TEST_F(CaptureStepsDesktop, APhotoThePersonTakesIsAJpegInTheAppsTemporaryFolder)
{
    if (!TestCameras::given())
        GTEST_SKIP() << TestCameras::needed;
    ASSERT_TRUE(TestGui::waitFor([] { return !QMediaDevices::videoInputs().isEmpty(); }, 30000));
    std::optional<RunningActions::Outcome> outcome;
    auto press = [&]() -> QCoro::Task<void> {
        RunningActions::Request request;
        request.action = QStringLiteral("photo");
        outcome = co_await app->actions().runRequest(request);
    };
    QCoro::Task<void> running = press();
    ASSERT_TRUE(TestGui::waitFor([&] { return outcome || CameraWindow::showingCamera(); }, 30000));
    ASSERT_FALSE(outcome) << outcome->message.toStdString();
    CameraWindow& window = *CameraWindow::showingCamera();
    ASSERT_TRUE(TestGui::waitFor([&] { return window.isReady(); }, 30000));
    window.take();
    ASSERT_TRUE(TestGui::waitFor([&] { return window.phase() == CameraWindow::Phase::Review; }, 30000));
    window.use();
    ASSERT_TRUE(TestGui::waitFor([&] { return outcome.has_value(); }, 30000));
    ASSERT_TRUE(outcome->ok) << outcome->message.toStdString();

    const JSONValue photo = state("photo");
    const QString path = photo["path"].stringValue().value_or(QString());
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith("photo-")) << path.toStdString();
    EXPECT_TRUE(QFileInfo(path).canonicalFilePath().startsWith(QFileInfo(tmp()).canonicalFilePath() + u'/'));
    const QImage picture(path, "JPEG");
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(std::max(picture.width(), picture.height()), 512);
    EXPECT_EQ(photo["size"], JSONValue(double(QFileInfo(path).size())));
}

} // namespace
} // namespace merrowby
