/*
 * Follows a screen recording from request to finished file. One test checks the pipeline text
 * alone; the desktop tests make real recordings and inspect them with ffprobe and ffmpeg. A
 * recording is started for an app and a folder, and ends through the app's own stop, the tray, a
 * limit, a failed write, a cancel or the recorder's destruction. Except after a cancel, the result
 * is collected once through stopAndCollect, from a note in the folder if the recording ended
 * earlier. Several tests change state of the whole process, such as the GStreamer registry, a
 * resource limit or the environment, and must put it back.
 */
#include "app/capture/Microphone.h"
#include "app/capture/ScreenRecorder.h"
#include "app/capturewindows/AreaPicker.h"
#include "app/modules/Modules.h"
#include "app/tray/RecordingTray.h"
#include "app/tray/StatusNotifierItem.h"
#include "core/async/ActionErrors.h"
#include "tests/app/TestGui.h"
#include "tests/app/capturewindows/PickerPerson.h"
#include "tests/core/async/TestLoop.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QRasterWindow>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>

namespace merrowby {

namespace {

// Reduces a start to one string: "started", "false" when the task returns false, or the message of
// the Error it threw. After "started" the recording is still running, so the caller has to stop or
// cancel it.
QString startFailure(ScreenRecorder& recorder, const QString& app, const ScreenRecordRequest& request,
                     const QString& folder)
{
    try {
        return TestLoop::run([&] { return recorder.start(app, request, folder); }) ? QString("started")
                                                                                   : QString("false");
    } catch (const Error& failure) {
        return failure.message;
    }
}

// Leaves every other field at its default. The window case of the pipeline test relies on this: it
// expects show-pointer=true without setting the cursor.
ScreenRecordRequest targeting(const QString& target)
{
    ScreenRecordRequest request;
    request.target = target;
    return request;
}

// While it lives, GStreamer's registry lacks the elements named, as a desktop without their
// plug-ins does; they are put back after.
class WithoutElements {
public:
    explicit WithoutElements(const std::vector<const char*>& names)
    {
        // The registry can be searched only after GStreamer is initialised, and calling gst_init
        // again later does no harm.
        gst_init(nullptr, nullptr);
        for (const char* name : names)
            if (GstElementFactory* factory = gst_element_factory_find(name)) {
                // gst_element_factory_find returns a reference that the caller owns. Keeping it in
                // m_removed keeps the factory alive while the registry no longer holds it. A name
                // that isn't installed gives null and is skipped, so nothing is added for it
                // afterwards.
                gst_registry_remove_feature(gst_registry_get(), GST_PLUGIN_FEATURE(factory));
                m_removed.push_back(factory);
            }
    }
    ~WithoutElements()
    {
        for (GstElementFactory* factory : m_removed) {
            // The factory goes back into the registry before our reference is dropped. In the
            // opposite order the unref could free the object that is about to be added.
            gst_registry_add_feature(gst_registry_get(), GST_PLUGIN_FEATURE(factory));
            gst_object_unref(factory);
        }
    }
    // A copy would hold the same pointers and release each reference twice.
    WithoutElements(const WithoutElements&) = delete;
    WithoutElements& operator=(const WithoutElements&) = delete;

private:
    std::vector<GstElementFactory*> m_removed;
};

// The item's icons as a tray host reads them: its IconPixmap property, ARGB in network order.
std::vector<QImage> busIcons(const QString& service)
{
    // Reads the property through the standard Properties interface, so the test sees what is sent
    // over the bus and not the item's internal state.
    QDBusMessage get =
        QDBusMessage::createMethodCall(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get");
    get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("IconPixmap");
    // Asked without blocking: the item answers from this same thread.
    const QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(get, 5000);
    // The wait is longer than the call's own limit, 6000 against 5000, so an unanswered call ends
    // as an error reply before the wait gives up.
    TestGui::waitFor([&] { return pending.isFinished(); }, 6000);
    const QDBusMessage reply = pending.reply();
    std::vector<QImage> icons;
    // An error or an empty reply yields no icons, which the calling test reports as a failure.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return icons;
    // Get wraps the value in a variant. Inside is an array of structures (width, height, bytes)
    // that has to be taken apart by hand, in that order.
    const QDBusArgument list = reply.arguments().first().value<QDBusVariant>().variant().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        int width = 0, height = 0;
        QByteArray bytes;
        list.beginStructure();
        list >> width >> height >> bytes;
        list.endStructure();
        // The pixel loop below trusts the byte count, so an entry that doesn't match is left out:
        // 32 by 32 needs exactly 4096 bytes. The product is computed as qsizetype so that large
        // dimensions don't overflow an int. The structure is already closed here, so continuing
        // moves on to the next entry.
        if (width <= 0 || height <= 0 || bytes.size() != qsizetype(width) * height * 4)
            continue;
        QImage icon(width, height, QImage::Format_ARGB32);
        const auto* at = reinterpret_cast<const uchar*>(bytes.constData());
        // Each pixel is four bytes in the order alpha, red, green, blue: 255, 200, 30, 40 is an
        // opaque red. Reading them one by one gives the same result on little-endian and
        // big-endian machines.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x, at += 4)
                icon.setPixel(x, y, qRgba(at[1], at[2], at[3], at[0]));
        icons.push_back(icon);
    }
    list.endArray();
    return icons;
}

// A plain window of one colour.
class Plain : public QRasterWindow {
public:
    // Without a frame, geometry() is exactly the painted area, which the mask and pixel checks
    // below depend on.
    explicit Plain(QColor colour) : m_colour(colour) { setFlag(Qt::FramelessWindowHint); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(QPoint(), size()), m_colour); }

private:
    QColor m_colour;
};

} // namespace

TEST(ScreenRecorderPipeline, TheRequestPicksTheSourceTheFramesAndTheSound)
{
    // The encoders are given by name and the test only reads the text that is built, so neither of
    // them has to be installed here.
    const ScreenRecorder::Encoders encoders{QString("x264enc"), QString("voaacenc")};
    const ScreenRecordFormat format{1280, 720, 30, false};
    // A display source carries an area and no window id; a window source carries an id and an
    // empty area. The cases check that only the matching properties, startx or xid, reach the
    // text.
    ScreenRecorder::Source display{QRect(100, 50, 1600, 1000), std::nullopt, QSize(1600, 1000)};
    ScreenRecorder::Source window{QRect(), 4242, QSize(640, 480)};
    struct Case {
        const char* what;
        ScreenRecordRequest request;
        ScreenRecorder::Source source;
        QStringList has;
        QStringList hasNot;
    };
    ScreenRecordRequest quiet = targeting("display");
    quiet.cursor = false;
    ScreenRecordRequest sound = targeting("display");
    sound.sound = true;
    // In a pipeline description "!" links elements, so a device name pasted into the text would
    // change the pipeline. The microphone case expects no trace of this name in the text.
    sound.microphone = QString("mic ! filesink location=/tmp/x");
    ScreenRecordRequest desktop = targeting("display");
    desktop.systemAudio = true;
    ScreenRecordRequest both = sound;
    both.systemAudio = true;
    // Each part is searched for on its own, so the order of the parts isn't checked. For the
    // display at (100, 50) sized 1600 by 1000, the far corner is 100 + 1600 - 1 = 1699 and 50 +
    // 1000 - 1 = 1049.
    const std::vector<Case> cases{
        // The last pixel of the display is the area's far corner.
        {"a display, without the pointer",
         quiet,
         display,
         {"ximagesrc name=screen use-damage=false show-pointer=false startx=100 starty=50 endx=1699 endy=1049",
          "video/x-raw,format=I420,width=1280,height=720,framerate=30/1", "x264enc", "mp4mux name=mux",
          "filesink name=sink"},
         {"xid=", "pulsesrc"}},
        {"a window alone", targeting("window:4242"), window, {"show-pointer=true xid=4242"}, {"startx="}},
        {"the microphone",
         sound,
         display,
         {"pulsesrc name=microphone ! audioconvert", "voaacenc name=sound ! queue ! mux."},
         {"desktop", "filesink location=/tmp/x"}},
        {"the desktop's sound", desktop, display, {"pulsesrc name=desktop ! audioconvert"}, {"microphone"}},
        {"both, mixed",
         both,
         display,
         {"audiomixer name=mixer", "microphone ! audioconvert ! mixer.", "desktop ! audioconvert ! mixer."},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString text = ScreenRecorder::description(c.request, format, c.source, encoders);
        for (const QString& part : c.has)
            EXPECT_TRUE(text.contains(part)) << text.toStdString() << "\nlacks " << part.toStdString();
        for (const QString& part : c.hasNot)
            EXPECT_FALSE(text.contains(part)) << text.toStdString() << "\nhas " << part.toStdString();
    }
    EXPECT_TRUE(ScreenRecorder::description(targeting("display"), {3840, 2160, 60, false}, display, encoders)
                    .contains("framerate=60/1"));
}

// On the display of tests/scripts/watch-session.sh --windows.
class ScreenRecorderDesktop : public testing::Test {
protected:
    void SetUp() override
    {
        if (!TestGui::onDesktop("MERROWBY_DESKTOP_TEST"))
            GTEST_SKIP() << "needs tests/scripts/watch-session.sh --windows";
    }

public:
    // Public and static because the sound test, whose fixture is a separate class, calls it as
    // well. If ffprobe can't run, the failure is recorded and the returned object is empty, so the
    // caller's checks on it fail too instead of crashing.
    static QJsonObject probe(const QString& file)
    {
        QProcess ffprobe;
        ffprobe.start("ffprobe",
                      {"-v", "error", "-show_entries",
                       "stream=codec_type,codec_name,width,height,r_frame_rate,start_time,duration:format=duration",
                       "-of", "json", file});
        EXPECT_TRUE(ffprobe.waitForFinished(20000));
        return QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
    }
    // Takes the first stream, which is the picture in a recording without sound. The sound test
    // looks at the stream types instead.
    static QJsonObject video(const QString& file) { return probe(file)["streams"][0].toObject(); }
    // One frame of the recording, a second in.
    static QImage frame(const QString& file, const QString& into)
    {
        // With -ss ahead of -i, ffmpeg seeks in the input, so the recording must be longer than
        // half a second. The tests that use this record for 1200 ms first.
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-ss", "0.5", "-i", file, "-frames:v", "1", into});
        EXPECT_TRUE(ffmpeg.waitForFinished(20000));
        return QImage(into);
    }

protected:
    // Members are destroyed in reverse order, so the recorder, declared after the folder, finishes
    // while the folder still exists.
    QTemporaryDir dir;
    ScreenRecorder recorder;
};

// The start answers only once the recording truly runs, so a stop straight after it still
// finds frames in the file.
TEST_F(ScreenRecorderDesktop, ARecordingStoppedAtOnceAfterItsStartHoldsFrames)
{
    const QString folder = dir.filePath("recordings");
    // Attached before the start so that the signal for the start is counted. The two expected
    // signals are one for the start and one for the stop.
    QSignalSpy changed(&recorder, &ScreenRecorder::changed);
    ASSERT_TRUE(TestLoop::run([&] { return recorder.start("notes", targeting("display"), folder); }));
    EXPECT_TRUE(recorder.active().contains("notes"));
    const std::optional<JSONValue> value = TestLoop::wait(recorder.stopAndCollect("notes", folder), 20000);
    ASSERT_TRUE(value);
    EXPECT_TRUE(recorder.active().isEmpty());
    EXPECT_EQ(changed.count(), 2);
    const QString file = *(*value)["path"].stringValue();
    EXPECT_EQ(QFileInfo(file).absolutePath(), QFileInfo(folder).absoluteFilePath());
    EXPECT_TRUE(QRegularExpression("^screen-[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}\\.mp4$")
                    .match(QFileInfo(file).fileName())
                    .hasMatch())
        << file.toStdString();
    EXPECT_EQ((*value)["ext"], JSONValue("mp4"));
    EXPECT_EQ(*(*value)["size"].numberValue(), double(QFileInfo(file).size()));
    EXPECT_NEAR(*(*value)["at"].numberValue(), double(QDateTime::currentSecsSinceEpoch()), 30);
    // A stop by the app itself leaves no reason. The other endings tested below give "menu",
    // "limit" or "quit".
    EXPECT_TRUE((*value)["stopped_by"].isNull());
    using std::filesystem::perms;
    EXPECT_EQ(std::filesystem::status(file.toStdString()).permissions(), perms::owner_read | perms::owner_write);
    EXPECT_EQ(std::filesystem::status(folder.toStdString()).permissions(), perms::owner_all);
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    // The expected size is derived from the screen at run time, so the test doesn't depend on one
    // particular screen size.
    const ScreenRecordFormat format = ScreenRecordFormat::of(screen.width(), screen.height(), false);
    const QJsonObject stream = video(file);
    EXPECT_EQ(stream["codec_name"].toString(), "h264");
    EXPECT_EQ(stream["width"].toInt(), format.width);
    EXPECT_EQ((*value)["width"], JSONValue(format.width));
    EXPECT_EQ(stream["height"].toInt(), format.height);
    // Nothing is recording now and no note waits.
    EXPECT_EQ(TestLoop::run([&] { return recorder.stopAndCollect("notes", folder); }), std::nullopt);
}

TEST_F(ScreenRecorderDesktop, OneRecordingAtATimeAndAStopWithAReasonKeepsIt)
{
    const QString notes = dir.filePath("notes");
    const QString other = dir.filePath("other");
    ASSERT_TRUE(TestLoop::run([&] { return recorder.start("notes", targeting("display"), notes); }));
    // The refusal depends on who asks: the app that is already recording is told to stop first,
    // while a different app learns only that another card is busy.
    EXPECT_EQ(startFailure(recorder, "notes", targeting("display"), notes),
              "Already recording the screen. Run screen.record.stop first");
    EXPECT_EQ(startFailure(recorder, "other", targeting("display"), other), "Another card is recording the screen");
    // Another app's stop leaves the recording alone; the tray's stop (any app) ends it.
    TestLoop::run([&] { return recorder.stop(QString("other"), "menu"); });
    EXPECT_TRUE(recorder.active().contains("notes"));
    // Collecting for an app that isn't recording returns nothing, and the recording of "notes"
    // goes on.
    EXPECT_EQ(TestLoop::run([&] { return recorder.stopAndCollect("other", other); }), std::nullopt);
    TestGui::wait(500);
    TestLoop::wait(recorder.stop(std::nullopt, "menu"), 20000);
    EXPECT_TRUE(recorder.active().isEmpty());
    // The recording has already ended, so this call hands over the value kept for the app. The
    // same call a few lines below returns nothing, because collecting uses the note up.
    const std::optional<JSONValue> kept = TestLoop::run([&] { return recorder.stopAndCollect("notes", notes); });
    ASSERT_TRUE(kept);
    EXPECT_EQ((*kept)["stopped_by"], JSONValue("menu"));
    EXPECT_EQ(video(*(*kept)["path"].stringValue())["codec_name"].toString(), "h264");
    EXPECT_EQ(TestLoop::run([&] { return recorder.stopAndCollect("notes", notes); }), std::nullopt);
    // Now the other app may record; cancelling deletes its file and keeps no note.
    ASSERT_TRUE(TestLoop::run([&] { return recorder.start("other", targeting("display"), other); }));
    // The hidden-file filter in the next check matters: the note's name starts with a dot, and a
    // plain listing would miss one left behind.
    TestLoop::wait(recorder.cancel("other", other), 20000);
    EXPECT_TRUE(QDir(other).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(ScreenRecorderDesktop, ARecordingPastItsLimitIsStoppedAndKept)
{
    const QString folder = dir.filePath("recordings");
    ScreenRecordRequest request = targeting("display");
    request.maxSeconds = 1;
    ASSERT_TRUE(TestLoop::run([&] { return recorder.start("notes", request, folder); }));
    // Waits for the note instead of a fixed time, since the file must be finished after the
    // one-second limit has passed. Once the note exists, the recorder is expected to be idle.
    ASSERT_TRUE(TestGui::waitFor([&] { return QFileInfo::exists(folder + "/.screen-recording.json"); }, 30000));
    EXPECT_TRUE(recorder.active().isEmpty());
    const std::optional<JSONValue> value = TestLoop::run([&] { return recorder.stopAndCollect("notes", folder); });
    ASSERT_TRUE(value);
    EXPECT_EQ((*value)["stopped_by"], JSONValue("limit"));
    EXPECT_EQ(video(*(*value)["path"].stringValue())["codec_name"].toString(), "h264");
}

// The program quitting mid-recording finishes the file and leaves it in the note for the
// app's next stop step, after a restart too.
TEST_F(ScreenRecorderDesktop, ARecordingThatTheQuitEndsIsKept)
{
    const QString folder = dir.filePath("recordings");
    {
        // The inner block stands in for the quit: its closing brace destroys this recorder in the
        // middle of a recording. The fixture's recorder never saw that start, so what it returns
        // below must come from the folder.
        ScreenRecorder quitting;
        ASSERT_TRUE(TestLoop::run([&] { return quitting.start("notes", targeting("display"), folder); }));
        TestGui::wait(500);
    }
    const std::optional<JSONValue> value = TestLoop::run([&] { return recorder.stopAndCollect("notes", folder); });
    ASSERT_TRUE(value);
    EXPECT_EQ((*value)["stopped_by"], JSONValue("quit"));
    EXPECT_EQ(video(*(*value)["path"].stringValue())["codec_name"].toString(), "h264");
}

TEST_F(ScreenRecorderDesktop, TargetsThatAreGoneAreRefusedAtOnce)
{
    const QString folder = dir.filePath("recordings");
    // 4294967295 is the largest 32-bit number, so it still fits a window id and the start is
    // refused for a missing window, not for a malformed number.
    EXPECT_EQ(startFailure(recorder, "notes", targeting("window:4294967295"), folder),
              "That window isn't open any more. Pick it again from the list");
    EXPECT_EQ(startFailure(recorder, "notes", targeting("display:9"), folder),
              "That display isn't connected any more. Pick it again from the list");
    EXPECT_TRUE(recorder.active().isEmpty());
    // A refused start leaves the recorder free for the next.
    ASSERT_TRUE(TestLoop::run([&] { return recorder.start("notes", targeting("display:1"), folder); }));
    TestLoop::wait(recorder.cancel("notes", folder), 20000);
}

// A file that can't grow (as on a full disk) stops the recording; what was written is kept for
// the next stop step, and the failure's text is given once after that.
TEST_F(ScreenRecorderDesktop, AWriterThatFailsStopsTheRecordingAndSaysWhyOnce)
{
    const QString folder = dir.filePath("recordings");
    rlimit was{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
    // Going past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with an error instead, and that is what the recorder has to handle.
    const auto previous = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_TRUE(TestLoop::run([&] { return recorder.start("notes", targeting("display"), folder); }));
    TestGui::wait(1500);
    rlimit small = was;
    // Leaves room for 2048 bytes beyond what the file holds now, so the recording runs into the
    // limit soon after. Only the soft limit is lowered, because an ordinary process can't raise a
    // hard limit again.
    small.rlim_cur = rlim_t(QDir(folder).entryInfoList(QDir::Files).value(0).size() + 2048);
    setrlimit(RLIMIT_FSIZE, &small);
    const bool stopped = TestGui::waitFor([&] { return recorder.active().isEmpty(); }, 30000);
    // The limit applies to the whole process and is inherited by children. It is restored before
    // the fatal assertion, which would otherwise leave the function with the limit still in force.
    setrlimit(RLIMIT_FSIZE, &was);
    ::signal(SIGXFSZ, previous);
    ASSERT_TRUE(stopped);
    ASSERT_TRUE(TestGui::waitFor([&] { return QFileInfo::exists(folder + "/.screen-recording.json"); }, 30000));
    const std::optional<JSONValue> kept = TestLoop::run([&] { return recorder.stopAndCollect("notes", folder); });
    ASSERT_TRUE(kept);
    // A failed write carries the same reason as a time limit. What tells the two apart is the next
    // collect, which throws the failure's text.
    EXPECT_EQ((*kept)["stopped_by"], JSONValue("limit"));
    // What reached the disk still plays.
    EXPECT_EQ(video(*(*kept)["path"].stringValue())["codec_name"].toString(), "h264");
    // The collects come in a fixed order: first the kept file, then the failure, then nothing.
    // Reporting the failure first would hide a recording that can still be played.
    try {
        TestLoop::run([&] { return recorder.stopAndCollect("notes", folder); });
        ADD_FAILURE() << "no failure";
    } catch (const ActionFailure& failure) {
        EXPECT_TRUE(failure.message.startsWith("The screen recording stopped: ")) << failure.message.toStdString();
    }
    EXPECT_EQ(TestLoop::run([&] { return recorder.stopAndCollect("notes", folder); }), std::nullopt);
}

// The program's own windows are blacked out of a display's frames while they stay on the
// screen; what isn't masked shows as it is.
TEST_F(ScreenRecorderDesktop, TheMaskedWindowsAreLeftOutOfTheFrames)
{
    // Both windows are white and of the same size, so a difference in the frame can come only from
    // the mask.
    Plain own(Qt::white);
    own.setGeometry(100, 100, 200, 150);
    Plain other(Qt::white);
    other.setGeometry(400, 100, 200, 150);
    own.show();
    other.show();
    ASSERT_TRUE(TestGui::waitFor([&] { return own.isExposed() && other.isExposed(); }));
    TestGui::wait(500);
    // The recorder gets a function, not a fixed list, and the function refers to a local window.
    // The recording therefore has to end before this test returns.
    recorder.setMasks([&] { return QList<QRect>{own.geometry()}; });
    const QString folder = dir.filePath("recordings");
    ScreenRecordRequest request = targeting("display");
    request.high = true; // frames at the screen's own size
    ASSERT_TRUE(TestLoop::run([&] { return recorder.start("notes", request, folder); }));
    TestGui::wait(1200);
    const std::optional<JSONValue> value = TestLoop::wait(recorder.stopAndCollect("notes", folder), 20000);
    ASSERT_TRUE(value);
    const QImage picture = frame(*(*value)["path"].stringValue(), dir.filePath("frame.png"));
    ASSERT_FALSE(picture.isNull());
    // Because the frames have the screen's own size, a window's screen position is also its
    // position in the picture. The thresholds allow for lossy video: value() is the largest colour
    // channel, so below 20 means all three are dark.
    const QColor masked = picture.pixelColor(own.geometry().center());
    const QColor shown = picture.pixelColor(other.geometry().center());
    EXPECT_LT(masked.value(), 20);
    EXPECT_GT(shown.value(), 200) << "the unmasked window is white";
}

// Of the program's own windows a display recording leaves out all but the camera bubbles, which
// it shows as they are on the screen.
TEST_F(ScreenRecorderDesktop, ACameraBubbleStaysInADisplayRecording)
{
    Plain panel(Qt::white);
    panel.setGeometry(100, 100, 200, 150);
    Plain bubble(Qt::white);
    bubble.setGeometry(400, 100, 160, 160);
    panel.show();
    bubble.show();
    ASSERT_TRUE(TestGui::waitFor([&] { return panel.isExposed() && bubble.isExposed(); }));
    TestGui::wait(500);
    const std::set<quint32> bubbles{quint32(bubble.winId())};
    // The windows named in the set are the exceptions: ownWindows is expected to return the
    // panel's rectangle and to leave out the bubble's.
    recorder.setMasks([&] { return ScreenRecorder::ownWindows(bubbles); });
    const QString folder = dir.filePath("recordings");
    ScreenRecordRequest request = targeting("display");
    request.high = true;
    ASSERT_TRUE(TestLoop::run([&] { return recorder.start("notes", request, folder); }));
    TestGui::wait(1200);
    const std::optional<JSONValue> value = TestLoop::wait(recorder.stopAndCollect("notes", folder), 20000);
    ASSERT_TRUE(value);
    const QImage picture = frame(*(*value)["path"].stringValue(), dir.filePath("frame.png"));
    ASSERT_FALSE(picture.isNull());
    EXPECT_LT(picture.pixelColor(panel.geometry().center()).value(), 20) << "the program's panel is masked";
    EXPECT_GT(picture.pixelColor(bubble.geometry().center()).value(), 200) << "the bubble is recorded";
}

// "pick" is an area dragged or a window clicked on the overlay; a window records alone, at its
// own size.
TEST_F(ScreenRecorderDesktop, APickedAreaOrWindowIsWhatIsRecorded)
{
    Plain window(Qt::white);
    window.setGeometry(500, 200, 320, 240);
    window.show();
    ASSERT_TRUE(TestGui::waitFor([&] { return window.isExposed(); }));
    TestGui::wait(500);
    const QString folder = dir.filePath("recordings");
    PickerPerson person;
    // The steps are handed over before the start, because the start itself waits for the pick on
    // the overlay. The lambda returns a value, so it can't use ASSERT_TRUE; a missing result
    // becomes an empty JSONValue and the size checks below then fail.
    const auto recordPicked = [&](const QString& target, const QString& steps) -> JSONValue {
        person(steps);
        EXPECT_TRUE(TestLoop::wait(recorder.start("notes", targeting(target), folder, &AreaPicker::pick), 20000));
        const std::optional<JSONValue> value = TestLoop::wait(recorder.stopAndCollect("notes", folder), 20000);
        return value.value_or(JSONValue());
    };
    const JSONValue area = recordPicked("area", "mousemove 100 100 mousedown 1 sleep 0.2 mousemove 200 150 sleep 0.2 "
                                                "mousemove 300 260 sleep 0.2 mouseup 1 sleep 0.3 key Return");
    // The drag runs from (100, 100) to (300, 260), hence 200 by 160.
    EXPECT_EQ(area["width"], JSONValue(200));
    EXPECT_EQ(area["height"], JSONValue(160));
    EXPECT_EQ(video(*area["path"].stringValue())["width"].toInt(), 200);

    // The window as the window list names it, without the window manager's frame.
    const JSONValue picked = recordPicked("pick", "mousemove 600 300 sleep 0.2 click 1");
    // The click at (600, 300) falls inside the window, which covers x 500 to 819 and y 200 to 439.
    // The recording takes the window's full size, whatever point was clicked.
    EXPECT_EQ(picked["width"], JSONValue(320));
    EXPECT_EQ(picked["height"], JSONValue(240));
    const QJsonObject stream = video(*picked["path"].stringValue());
    EXPECT_EQ(stream["width"].toInt(), 320);
    EXPECT_EQ(stream["height"].toInt(), 240);
}

// The tray's recording item shows while the screen records, names the app, and its menu's stop
// keeps the recording for the app's next stop step.
TEST_F(ScreenRecorderDesktop, TheTrayShowsTheRecordingAndItsStopKeepsIt)
{
    Recordings microphone;
    // Translates an app's id into the name shown to the person, and gives nothing for an unknown
    // id.
    RecordingTray tray(microphone, recorder, [](const QString& id) -> std::optional<QString> {
        return id == "notes" ? std::optional<QString>("Notes_Plus") : std::nullopt;
    });
    EXPECT_EQ(tray.indicator().item(), std::nullopt);
    const QString folder = dir.filePath("recordings");
    ASSERT_TRUE(TestLoop::run([&] { return recorder.start("notes", targeting("display"), folder); }));
    ASSERT_TRUE(TestGui::waitFor([&] { return tray.indicator().item().has_value(); }));
    // A copy, because the indicator's item is gone once the recording stops.
    const TrayItem shown = *tray.indicator().item();
    EXPECT_EQ(shown.tooltip, "Recording: Notes_Plus");
    ASSERT_EQ(shown.menu.size(), 1u);
    // A single underscore in such a menu label marks an access key, so the one in the name is
    // doubled here. The menu entry checked further down carries it as one again.
    EXPECT_EQ(shown.menu[0].label, "Stop Screen Recording in Notes__Plus");
    ASSERT_TRUE(tray.item());
    // What a tray host reads of the item over the bus: a red recording mark at each size.
    ASSERT_TRUE(TestGui::waitFor([&] { return tray.item()->isOnBus(); }));
    const std::vector<QImage> icons = busIcons(tray.item()->serviceName());
    ASSERT_FALSE(icons.empty());
    for (const QImage& icon : icons) {
        SCOPED_TRACE(icon.width());
        EXPECT_EQ(icon.width(), icon.height());
        // Pixels that are mostly transparent, such as smoothed edges, are left out of both counts.
        // For a 32 by 32 icon more than 128 pixels must be opaque, and more than nine tenths of
        // those must be red.
        int opaque = 0, red = 0;
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x) {
                const QColor c = icon.pixelColor(x, y);
                opaque += c.alpha() > 128;
                red += c.alpha() > 128 && c.red() > 180 && c.green() < 90 && c.blue() < 90;
            }
        EXPECT_GT(opaque, icon.width() * icon.height() / 8);
        EXPECT_GT(red, opaque * 9 / 10);
    }
    // Writes a picture for a person to look at, only when the variable names a folder. No check
    // depends on it.
    if (!qEnvironmentVariableIsEmpty("MERROWBY_PNG_DIR")) {
        // The item as a dark panel shows it, larger, beside its tooltip.
        QImage strip(360, 64, QImage::Format_ARGB32);
        strip.fill(QColor(40, 40, 40));
        QPainter painter(&strip);
        painter.drawImage(QRect(8, 8, 48, 48), icons.back());
        painter.setPen(Qt::white);
        painter.drawText(QRect(66, 0, 290, 64), Qt::AlignVCenter, shown.tooltip);
        painter.end();
        strip.save(QDir(qEnvironmentVariable("MERROWBY_PNG_DIR")).filePath("recording-tray.png"));
    }
    ASSERT_EQ(tray.item()->menu().entries().size(), 1u);
    EXPECT_EQ(tray.item()->menu().entries()[0].label, "Stop Screen Recording in Notes_Plus");
    TestGui::wait(300);
    // Calls the entry's action directly, as a click in the menu would. It returns before the file
    // is finished, so the test then waits for the note and for the item to disappear.
    tray.item()->menu().entries()[0].action();
    ASSERT_TRUE(TestGui::waitFor([&] { return QFileInfo::exists(folder + "/.screen-recording.json"); }, 30000));
    ASSERT_TRUE(TestGui::waitFor([&] { return !tray.indicator().item().has_value(); }));
    EXPECT_EQ(tray.item(), nullptr);
    const std::optional<JSONValue> kept = TestLoop::run([&] { return recorder.stopAndCollect("notes", folder); });
    ASSERT_TRUE(kept);
    EXPECT_EQ((*kept)["stopped_by"], JSONValue("menu"));
}

// A desktop that lacks a plug-in the recording needs says which, and starts nothing: no file,
// no recording, and the next start by the same app isn't taken for one in progress.
TEST_F(ScreenRecorderDesktop, AMissingPlugInIsNamedAndNothingStarts)
{
    const QString folder = dir.filePath("recordings");
    ScreenRecordRequest withSound = targeting("display");
    withSound.sound = true;
    // Either AAC encoder is enough, so that case has to remove both. A missing sound source gives
    // the same sentence as the missing encoders.
    const struct {
        std::vector<const char*> missing;
        ScreenRecordRequest request;
        const char* sentence;
    } cases[] = {
        {{"x264enc"},
         targeting("display"),
         "Couldn't start recording the screen: the H.264 encoder (x264enc, of gstreamer1.0-plugins-ugly) isn't "
         "installed"},
        {{"ximagesrc"},
         targeting("display"),
         "Couldn't start recording the screen: GStreamer's screen source or MP4 writer isn't installed"},
        {{"mp4mux"},
         targeting("display"),
         "Couldn't start recording the screen: GStreamer's screen source or MP4 writer isn't installed"},
        {{"avenc_aac", "voaacenc"},
         withSound,
         "Couldn't start recording the screen: no AAC encoder or sound source is installed (avenc_aac of "
         "gstreamer1.0-libav or voaacenc of gstreamer1.0-plugins-bad, and pulsesrc)"},
        {{"pulsesrc"},
         withSound,
         "Couldn't start recording the screen: no AAC encoder or sound source is installed (avenc_aac of "
         "gstreamer1.0-libav or voaacenc of gstreamer1.0-plugins-bad, and pulsesrc)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sentence);
        {
            // The block puts the elements back before the next case, so each case lacks only the
            // ones it names.
            const WithoutElements lacking(c.missing);
            EXPECT_EQ(startFailure(recorder, "notes", c.request, folder), c.sentence);
        }
        EXPECT_TRUE(recorder.active().isEmpty());
        // A folder that was never created also lists as empty, so this holds whether or not the
        // refused start made one.
        EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
    // Without the module of the pipelines the start says so as its own failures do, before the
    // person is asked for an area, and nothing starts either.
    {
        const QTemporaryDir empty;
        Modules::Testing::lookIn(empty.path());
        const QString said = startFailure(recorder, "notes", targeting("display"), folder);
        // Counts the calls to the picker. It must stay at 0 even for the "area" target, which
        // shows that the missing module is noticed before the person is asked.
        int asked = 0;
        bool actionFailure = false;
        try {
            TestLoop::run([&] {
                return recorder.start("notes", targeting("area"), folder,
                                      [&asked](bool) -> QCoro::Task<std::optional<PickedArea>> {
                                          ++asked;
                                          co_return std::nullopt;
                                      });
            });
        } catch (const ActionFailure&) {
            actionFailure = true;
        }
        Modules::Testing::lookIn(QString());
        EXPECT_EQ(said, "Couldn't start recording the screen: screen recording isn't installed");
        EXPECT_TRUE(actionFailure);
        EXPECT_EQ(asked, 0);
        EXPECT_TRUE(recorder.active().isEmpty());
        EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
    // Without sound the AAC encoders aren't needed.
    {
        // The elements return at the end of this block while the recording goes on. The single
        // stream found afterwards confirms that no sound was recorded.
        const WithoutElements lacking({"avenc_aac", "voaacenc"});
        ASSERT_EQ(startFailure(recorder, "notes", targeting("display"), folder), "started");
    }
    const std::optional<JSONValue> value = TestLoop::wait(recorder.stopAndCollect("notes", folder), 20000);
    ASSERT_TRUE(value);
    EXPECT_EQ(probe(*(*value)["path"].stringValue())["streams"].toArray().size(), 1);
}

// Without a display there is nothing to record from.
TEST(ScreenRecorderWithoutADisplay, TheStartSaysSoAndStartsNothing)
{
    // The application is set up while DISPLAY is still set, because Qt connects to the display
    // when the application object is created. Removing the variable first could make that fail.
    TestLoop::ensureApp();
    const QByteArray display = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    QTemporaryDir dir;
    ScreenRecorder recorder;
    EXPECT_EQ(startFailure(recorder, "notes", targeting("display"), dir.filePath("recordings")),
              "Screen recording isn't available here");
    EXPECT_TRUE(recorder.active().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("recordings")));
    // isNull() tells a variable that wasn't set from one set to an empty value, so the environment
    // is left as it was found.
    if (!display.isNull())
        qputenv("DISPLAY", display);
}

// Under tests/scripts/watch-session.sh with its sound server and a 1600x1000 screen.
class ScreenRecorderSoundDesktop : public testing::Test {
protected:
    void SetUp() override
    {
        if (!TestGui::onDesktop("MERROWBY_WATCH_TEST"))
            GTEST_SKIP() << "needs tests/scripts/watch-session.sh";
    }
    QTemporaryDir dir;
};

TEST_F(ScreenRecorderSoundDesktop, TwoSecondsWithSoundMakeOneVideoAndOneSoundStream)
{
    // Fatal, because the width and height expected below are written for this screen size.
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size(), QSize(1600, 1000));
    const QString folder = dir.filePath("recordings");
    ScreenRecordRequest request = targeting("display");
    request.sound = true;
    ScreenRecorder recorder;
    ASSERT_TRUE(TestLoop::run([&] { return recorder.start("notes", request, folder); }));
    TestGui::wait(2000);
    const std::optional<JSONValue> value = TestLoop::wait(recorder.stopAndCollect("notes", folder), 20000);
    ASSERT_TRUE(value);
    const QJsonObject probed = ScreenRecorderDesktop::probe(*(*value)["path"].stringValue());
    const QJsonArray streams = probed["streams"].toArray();
    ASSERT_EQ(streams.size(), 2) << QJsonDocument(probed).toJson().toStdString();
    QJsonObject video, audio;
    // Sorts the streams by type, so their order in the file doesn't matter. Whatever isn't video
    // lands in audio, and two video streams would leave audio empty, which the codec_type check
    // below would catch.
    for (const QJsonValue& stream : streams)
        (stream["codec_type"].toString() == "video" ? video : audio) = stream.toObject();
    EXPECT_EQ(video["codec_name"].toString(), "h264");
    EXPECT_EQ(video["width"].toInt(), 1600);
    EXPECT_EQ(video["height"].toInt(), 1000);
    EXPECT_EQ(video["r_frame_rate"].toString(), "30/1");
    EXPECT_EQ(audio["codec_type"].toString(), "audio");
    EXPECT_EQ(audio["codec_name"].toString(), "aac");
    EXPECT_NEAR(probed["format"]["duration"].toString().toDouble(), 2.0, 0.2)
        << QJsonDocument(probed).toJson().toStdString();
    // The sound starts with the picture, not before it (nor more than a sound frame after).
    const double pictureStarts = video["start_time"].toString().toDouble();
    const double soundStarts = audio["start_time"].toString().toDouble();
    // The millisecond of slack allows for rounding in the printed times. An AAC frame is usually
    // 1024 samples, about 21 ms at 48 kHz, so the upper bound of 50 ms leaves room for one.
    EXPECT_GE(soundStarts, pictureStarts - 0.001) << QJsonDocument(probed).toJson().toStdString();
    EXPECT_LE(soundStarts, pictureStarts + 0.05) << QJsonDocument(probed).toJson().toStdString();
}

} // namespace merrowby
