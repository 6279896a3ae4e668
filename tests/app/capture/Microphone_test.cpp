// Microphone recordings against a real sound server: under tests/scripts/watch-session.sh, the
// test's own PulseAudio gets a microphone that hears a 440 Hz tone (a sine played into a null
// output, whose monitor a remapped source turns into a plain input), and ffprobe reads back what
// the recorder wrote. The MicrophoneDesktop suites skip without that session.

#include "app/capture/Microphone.h"
#include "core/store/FileOps.h"
#include "tests/core/async/TestLoop.h"

#include <QAudioDevice>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMediaDevices>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace merrowby {

namespace {

#define REQUIRE_SESSION()                                                                                              \
    do {                                                                                                               \
        if (!qEnvironmentVariableIsSet("MERROWBY_WATCH_TEST"))                                                         \
            GTEST_SKIP() << "needs the services of tests/scripts/watch-session.sh";                                    \
    } while (false)

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString pactl(const QStringList& arguments)
{
    return run(QStringLiteral("pactl"), arguments);
}

// The first audio stream's codec, sample rate and duration, and the loudness of the file.
struct Probed {
    QString codec;
    int rate = 0;
    double seconds = 0;
    double meanDecibels = -1000;
};

Probed probe(const QString& path)
{
    Probed out;
    const QStringList fields = run(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "a:0", "-show_entries",
                                                               "stream=codec_name,sample_rate:format=duration", "-of",
                                                               "default=noprint_wrappers=1", path})
                                   .split(u'\n');
    for (const QString& field : fields) {
        const QString value = field.section(u'=', 1);
        if (field.startsWith("codec_name="))
            out.codec = value;
        else if (field.startsWith("sample_rate="))
            out.rate = value.toInt();
        else if (field.startsWith("duration="))
            out.seconds = value.toDouble();
    }
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-i", path, "-af", "volumedetect", "-f", "null", "-"});
    ffmpeg.waitForFinished(30000);
    const QRegularExpressionMatch mean = QRegularExpression(QStringLiteral("mean_volume: (-?[0-9.]+) dB"))
                                             .match(QString::fromUtf8(ffmpeg.readAllStandardError()));
    if (mean.hasMatch())
        out.meanDecibels = mean.captured(1).toDouble();
    return out;
}

mode_t modeOf(const QString& path)
{
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 07777;
}

class MicrophoneDesktop : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QStringList modules;
    Recordings recordings;

    // The session's home is new: GStreamer's plugin registry is built once here, not inside the
    // recorder's bounded start.
    static void SetUpTestSuite()
    {
        if (qEnvironmentVariableIsSet("MERROWBY_WATCH_TEST"))
            run(QStringLiteral("gst-inspect-1.0"), {});
    }

    void SetUp() override
    {
        REQUIRE_SESSION();
        TestLoop::ensureApp();
        modules << pactl({"load-module", "module-null-sink", "sink_name=tone"});
        modules << pactl({"load-module", "module-sine", "sink=tone", "frequency=440"});
        modules << pactl({"load-module", "module-remap-source", "master=tone.monitor", "source_name=tone_mic"});
        pactl({"set-default-source", "tone_mic"});
        // The harness's silent input goes for the test, so the tone is the one microphone.
        unloadInputs("module-null-source");
        ASSERT_TRUE(TestLoop::spinUntil([] { return QMediaDevices::defaultAudioInput().id() == "tone_mic"; }, 30000));
    }

    void TearDown() override
    {
        recordings.cancel(std::nullopt);
        for (auto module = modules.crbegin(); module != modules.crend(); ++module)
            pactl({"unload-module", *module});
        if (qEnvironmentVariableIsSet("MERROWBY_WATCH_TEST"))
            pactl({"load-module", "module-null-source", "source_name=microphone"});
    }

    // Unloads every module of the server whose line names the text.
    static void unloadInputs(const char* module)
    {
        const QStringList lines = pactl({"list", "short", "modules"}).split(u'\n');
        for (const QString& line : lines)
            if (line.contains(QLatin1String(module)))
                pactl({"unload-module", line.section(u'\t', 0, 0)});
    }

    QString folder() const { return dir.filePath(QStringLiteral("recordings/tea")); }

    void start(const QString& app, double seconds, const QString& into = {})
    {
        TestLoop::run([&] { return recordings.start(app, into.isEmpty() ? folder() : into, seconds); });
    }

    JSONValue stop(const QString& app)
    {
        return TestLoop::run([&] { return recordings.stop(app); });
    }

    QString failure(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const Error& error) {
            return error.message;
        }
        return QStringLiteral("ran");
    }

    void spin(int milliseconds)
    {
        TestLoop::spinUntil([] { return false; }, milliseconds);
    }
};

} // namespace

TEST_F(MicrophoneDesktop, ARecordingIsAPrivateAacFileOfTheMicrophonesSound)
{
    QSignalSpy changed(&recordings, &Recordings::changed);
    const double before = double(QDateTime::currentMSecsSinceEpoch()) / 1000;
    QElapsedTimer held;
    held.start();
    start("tea", 60);
    EXPECT_TRUE(recordings.isRecording("tea"));
    EXPECT_EQ(changed.count(), 1);
    spin(2000);
    const JSONValue value = stop("tea");
    const double heldSeconds = double(held.elapsed()) / 1000;
    EXPECT_FALSE(recordings.isRecording("tea"));
    EXPECT_EQ(changed.count(), 2);

    const QString path = value["path"].stringValue().value_or(QString());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^recording-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.m4a$"))
                    .match(QFileInfo(path).fileName())
                    .hasMatch())
        << path.toStdString();
    EXPECT_EQ(QFileInfo(path).path(), folder());
    EXPECT_EQ(modeOf(path), mode_t(0600));
    EXPECT_EQ(modeOf(folder()), mode_t(0700));
    const double seconds = value["seconds"].numberValue().value_or(0);
    EXPECT_GE(seconds, 1.5);
    // No longer than it was held (a loaded machine holds it longer than the 2 s asked for).
    EXPECT_LE(seconds, heldSeconds + 0.1);
    EXPECT_DOUBLE_EQ(std::round(seconds * 10) / 10, seconds);
    const double at = value["at"].numberValue().value_or(0);
    EXPECT_DOUBLE_EQ(std::round(at), at);
    EXPECT_NEAR(at, before, 12);

    const Probed probed = probe(path);
    EXPECT_EQ(probed.codec, "aac");
    EXPECT_EQ(probed.rate, 44100);
    EXPECT_NEAR(probed.seconds, seconds, 0.5);
    // The tone, not silence.
    EXPECT_GT(probed.meanDecibels, -30);
    EXPECT_EQ(failure([&] { stop("tea"); }), "Not recording. Run mic.record.start first");
}

TEST_F(MicrophoneDesktop, TheLimitEndsARecordingThatIsKeptUntilStopped)
{
    QElapsedTimer ended;
    ended.start();
    start("tea", 1);
    EXPECT_TRUE(TestLoop::spinUntil([&] { return !recordings.isRecording("tea"); }));
    // It ended by itself, no later than it was seen to (how late a loaded machine lets the
    // limit's timer fire is no part of it).
    const double endedSeconds = double(ended.elapsed()) / 1000;
    spin(1000);
    const JSONValue value = stop("tea");
    const double seconds = value["seconds"].numberValue().value_or(0);
    EXPECT_GE(seconds, 0.7);
    EXPECT_LE(seconds, endedSeconds + 0.1);
    const Probed probed = probe(value["path"].stringValue().value_or(QString()));
    EXPECT_EQ(probed.codec, "aac");
    EXPECT_NEAR(probed.seconds, seconds, 0.5);

    // A recording its limit ended and nobody stopped is left on disk when a new one starts, and
    // the stop gives only the new one.
    start("tea", 1);
    EXPECT_TRUE(TestLoop::spinUntil([&] { return !recordings.isRecording("tea"); }, 30000));
    start("tea", 60);
    const JSONValue again = stop("tea");
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files).size(), 3);
    EXPECT_NE(again["path"], value["path"]);
}

TEST_F(MicrophoneDesktop, OneRecordingPerAppAndCancellingDeletesIt)
{
    const QString other = dir.filePath(QStringLiteral("recordings/cake"));
    ASSERT_EQ(failure([&] { start("tea", 60); }), "ran");
    EXPECT_EQ(failure([&] { start("tea", 60); }), "Already recording. Run mic.record.stop first");
    EXPECT_TRUE(recordings.isRecording("tea"));
    spin(500);
    const JSONValue tea = stop("tea");
    EXPECT_TRUE(QFileInfo::exists(tea["path"].stringValue().value_or(QString())));

    // Cancelling every recording deletes its file and leaves nothing active.
    ASSERT_EQ(failure([&] { start("cake", 60, other); }), "ran");
    EXPECT_EQ(recordings.active().keys(), QStringList{"cake"});
    recordings.cancel(std::nullopt);
    EXPECT_TRUE(recordings.active().isEmpty());
    EXPECT_EQ(QDir(other).entryList(QDir::Files), QStringList());
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files).size(), 1);
    EXPECT_EQ(failure([&] { stop("cake"); }), "Not recording. Run mic.record.start first");
    recordings.cancel(QStringLiteral("nobody"));
}

TEST_F(MicrophoneDesktop, TwoAppsRecordAtOnceIntoTwoFiles)
{
    const QString other = dir.filePath(QStringLiteral("recordings/cake"));
    ASSERT_EQ(failure([&] { start("tea", 60); }), "ran");
    ASSERT_EQ(failure([&] { start("cake", 60, other); }), "ran");
    EXPECT_EQ(QSet<QString>(recordings.active().keyBegin(), recordings.active().keyEnd()),
              (QSet<QString>{"tea", "cake"}));
    spin(1500);
    const JSONValue cake = stop("cake");
    EXPECT_EQ(recordings.active().keys(), QStringList{"tea"});
    spin(500);
    const JSONValue tea = stop("tea");
    EXPECT_TRUE(recordings.active().isEmpty());

    // Each file is its own, and each holds the tone for the time it ran.
    EXPECT_NE(tea["path"], cake["path"]);
    for (const JSONValue& value : {tea, cake}) {
        const QString path = value["path"].stringValue().value_or(QString());
        const Probed probed = probe(path);
        EXPECT_EQ(probed.codec, "aac") << path.toStdString();
        EXPECT_GE(value["seconds"].numberValue().value_or(0), 1.0) << path.toStdString();
        EXPECT_NEAR(probed.seconds, value["seconds"].numberValue().value_or(0), 0.5) << path.toStdString();
        EXPECT_GT(probed.meanDecibels, -30) << path.toStdString();
    }
    EXPECT_GT(tea["seconds"].numberValue().value_or(0), cake["seconds"].numberValue().value_or(0));
}

TEST_F(MicrophoneDesktop, EachStartRecordsFromTheDefaultInputOfThatMoment)
{
    const auto record = [&] {
        start("tea", 60);
        spin(1500);
        return probe(stop("tea")["path"].stringValue().value_or(QString()));
    };
    const auto makeDefault = [](const QString& source) {
        pactl({"set-default-source", source});
        ASSERT_TRUE(TestLoop::spinUntil([&] { return pactl({"get-default-source"}) == source; }, 30000));
    };
    // The tone's microphone goes: a silent one is all the server has, and the program records it.
    modules << pactl({"load-module", "module-null-source", "source_name=quiet"});
    unloadInputs("module-remap-source");
    makeDefault("quiet");
    EXPECT_LT(record().meanDecibels, -60);

    // A headset plugged in now: a new input, which the sound server makes its default.
    modules << pactl({"load-module", "module-remap-source", "master=tone.monitor", "source_name=headset"});
    makeDefault("headset");
    EXPECT_GT(record().meanDecibels, -30);

    // Back to the built-in one when the person picks it again.
    makeDefault("quiet");
    EXPECT_LT(record().meanDecibels, -60);
}

TEST_F(MicrophoneDesktop, WithoutAMicrophoneTheStartFailsAtOnceAndWritesNothing)
{
    // The last input the server has goes too.
    unloadInputs("module-remap-source");
    ASSERT_TRUE(TestLoop::spinUntil([] { return QMediaDevices::audioInputs().isEmpty(); }, 30000));
    EXPECT_EQ(failure([&] { start("tea", 60); }), "Couldn't start the microphone");
    EXPECT_FALSE(recordings.isRecording("tea"));
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList());
}

} // namespace merrowby
