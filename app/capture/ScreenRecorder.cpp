/*
 * Records the screen, one recording at a time for the whole program, into a private MP4 written by
 * a GStreamer pipeline that is described as text. A start claims m_starting, finds its source,
 * launches the pipeline and waits for the first picture; then begin hands the recording over to
 * m_live. Whoever ends it goes through finish, which empties m_live before it waits for the
 * writer. A recording ended by stop leaves a note in its folder, which stopAndCollect picks up
 * later, waiting on the gate in m_finishing if the file is still being finished. Since these
 * methods are coroutines, m_starting and m_live can change during a co_await and are compared
 * again after it.
 */
#include "app/capture/ScreenRecorder.h"

#include "app/capture/Gate_p.h"
#include "app/modules/Modules.h"
#include "app/modules/RecordingModule.h"
#include "core/async/ActionErrors.h"
#include "core/platform/FileInput.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QUuid>
#include <QWindow>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>

namespace merrowby {

namespace {

// The gates of a recording open during a poll, so a first frame or an end can be noticed up to 50
// ms late.
constexpr int pollMs = 50;
constexpr int maskRefreshMs = 250;
// An upper bound on the raw frames waiting between the grab and the conversion; at 30 frames a
// second, six are 0.2 s of picture.
constexpr int queueFrames = 6;

const QString startFailure = QStringLiteral("Couldn't start recording the screen: ");

[[noreturn]] void fail(const QString& text)
{
    throw ActionFailure(text);
}

bool hasElement(const char* name)
{
    // Without the module the answer is false, so a caller sees the element as not installed.
    RecordingModule* recording = Modules::find<RecordingModule>();
    return recording && recording->hasElement(QString::fromLatin1(name));
}

// The size in pixels of the window with the X id, read with xwininfo; none when it doesn't read.
std::optional<QSize> windowSize(quint32 window)
{
    // This blocks the calling thread for up to 5 s. A tool that can't be started also makes
    // waitForFinished return false, so it gives none just as a closed window does.
    QProcess info;
    info.start(QStringLiteral("/usr/bin/xwininfo"), {QStringLiteral("-id"), QString::number(window)});
    if (!info.waitForFinished(5000) || info.exitCode() != 0)
        return std::nullopt;
    int width = 0, height = 0;
    for (const QByteArray& line : info.readAllStandardOutput().split('\n')) {
        // A line such as "  Width: 1280" is trimmed, loses the 6 characters of "Width:" and gives
        // 1280. Text that isn't a number gives 0, which the check after the loop turns into none.
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith("Width:"))
            width = trimmed.mid(6).trimmed().toInt();
        else if (trimmed.startsWith("Height:"))
            height = trimmed.mid(7).trimmed().toInt();
    }
    if (width <= 0 || height <= 0)
        return std::nullopt;
    return QSize(width, height);
}

// Position and size are rounded separately, halves away from zero: at ratio 1.5, x 101 becomes 152
// (from 151.5) and width 333 becomes 500 (from 499.5).
QRect inPixels(const QRect& rect, double ratio)
{
    return QRect(int(std::lround(rect.x() * ratio)), int(std::lround(rect.y() * ratio)),
                 int(std::lround(rect.width() * ratio)), int(std::lround(rect.height() * ratio)));
}

QList<QScreen*> screens()
{
    // Screens belong to a QGuiApplication; under a plain QCoreApplication the list is empty, which
    // makes refuseStart turn a recording down.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return {};
    return QGuiApplication::screens();
}

// A display's rectangle in X root pixels: "display" is the main one, "display:<n>" the n-th of
// the desktop's screens, counted from 1.
std::optional<QRect> displayRect(std::optional<quint32> id)
{
    const QList<QScreen*> all = screens();
    QScreen* screen = nullptr;
    // With two screens, id 2 gives all[1], while 0 and 3 give none. The lower bound must be tested
    // before the subtraction, as 0 - 1 would wrap around in an unsigned number.
    if (!id)
        screen = all.isEmpty() ? nullptr : QGuiApplication::primaryScreen();
    else if (*id >= 1 && *id <= quint32(all.size()))
        screen = all[int(*id - 1)];
    if (!screen)
        return std::nullopt;
    return inPixels(screen->geometry(), screen->devicePixelRatio());
}

// O_EXCL makes the open fail if the name already exists, so the file is new and has mode 0600
// before anything is recorded into it. The descriptor is closed at once because it serves just to
// create the file. The folder gets mode 0700 even when it existed before.
QString privateFile(const QString& folder)
{
    if (!QDir().mkpath(folder))
        fail(QStringLiteral("Couldn't make the folder for recordings"));
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    const QString file =
        QDir(folder).filePath(QStringLiteral("screen-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toLower()
                              + QStringLiteral(".mp4"));
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        fail(QStringLiteral("Couldn't make the recording's file"));
    ::close(fd);
    return file;
}

// One window by its X id, at its size now; a window that has closed fails.
ScreenRecorder::Source windowSource(quint32 window)
{
    const std::optional<QSize> size = windowSize(window);
    if (!size)
        fail(QStringLiteral("That window isn't open any more. Pick it again from the list"));
    // The rectangle stays empty for a window; later code tells the two kinds of source apart by
    // whether window is set.
    ScreenRecorder::Source source;
    source.window = window;
    source.size = *size;
    return source;
}

// The window or the area the person picked, on the screen it was picked on.
ScreenRecorder::Source pickedSource(const PickedArea& picked)
{
    ScreenRecorder::Source source;
    if (picked.window)
        source = windowSource(*picked.window);
    QScreen* screen = nullptr;
    for (QScreen* one : screens())
        if (one->name() == picked.screen)
            screen = one;
    // A clicked window is found by its id and needs no screen. An area needs one for its pixel
    // ratio, so past this check screen isn't null where the area is converted.
    if (!source.window && !screen)
        fail(QStringLiteral("That display isn't connected any more"));
    if (!source.window)
        source.rect = inPixels(picked.onDesktop(), screen->devicePixelRatio());
    return source;
}

ScreenRecorder::Source displaySource(std::optional<quint32> display)
{
    const std::optional<QRect> rect = displayRect(display);
    if (!rect)
        fail(QStringLiteral("That display isn't connected any more. Pick it again from the list"));
    // The size is left unset here and in the area case; start fills it in from the rectangle.
    ScreenRecorder::Source source;
    source.rect = *rect;
    return source;
}

// What to record: a window by its id, an area or a window the person picks, else a display.
// None when the person cancelled the pick; a window or display that has gone fails.
QCoro::Task<std::optional<ScreenRecorder::Source>> chosenSource(ScreenRecordRequest request, AreaPick pick)
{
    // A window id in the request wins over its target. The request and the pick are taken by value
    // because the coroutine may still use them after its caller's own variables are gone.
    if (const std::optional<quint32> window = request.windowID())
        co_return windowSource(*window);
    if (request.target == QLatin1String("area") || request.target == QLatin1String("pick")) {
        // The desktop has no system picker: "pick" is an area dragged or a window clicked.
        std::optional<PickedArea> picked;
        // An empty pick function leaves picked without a value, so having no picker ends the same
        // way as a cancelled pick.
        if (pick)
            picked = co_await pick(request.target == QLatin1String("pick"));
        if (!picked)
            co_return std::nullopt;
        co_return pickedSource(*picked);
    }
    co_return displaySource(request.displayID());
}

// What this desktop lacks for the recording, as the failure names it; none when it has it all.
std::optional<QString> missingPlugin(const ScreenRecordRequest& request, const ScreenRecordFormat& format,
                                     const ScreenRecorder::Encoders& found)
{
    // The first thing lacking is the one reported. Audio elements are looked at just when the
    // request wants the microphone or the desktop's sound, so a silent recording works without
    // them.
    if (!hasElement("ximagesrc") || !hasElement("mp4mux"))
        return QStringLiteral("GStreamer's screen source or MP4 writer isn't installed");
    if (!found.video)
        return format.hevc
                   ? QStringLiteral("the HEVC encoder (x265enc) isn't installed")
                   : QStringLiteral("the H.264 encoder (x264enc, of gstreamer1.0-plugins-ugly) isn't installed");
    if ((request.sound || request.systemAudio) && (!found.audio || !hasElement("pulsesrc")))
        return QStringLiteral("no AAC encoder or sound source is installed (avenc_aac of gstreamer1.0-libav or "
                              "voaacenc of gstreamer1.0-plugins-bad, and pulsesrc)");
    return std::nullopt;
}

} // namespace

// One recording, from its launch until the last holder lets go. It is shared because m_live drops
// it while a coroutine still waits for its writer; the timers are members, so they end with it.
struct ScreenRecorder::Live {
    QString app;
    QString folder;
    QString file;
    std::unique_ptr<RecordingModule::ScreenPipeline> pipeline;
    ScreenRecorder::Source source;
    ScreenRecordFormat format;
    QDateTime started;
    QElapsedTimer clock;
    QTimer poll;
    QTimer limit;
    bool ended = false; // end of stream reached the file
    std::optional<QString> error;
    // An error opens this gate and the next one too, so a waiter wakes at once instead of sitting
    // out its time. It must therefore look at error after the wait.
    Gate firstFrame;
    Gate done;

    // Reads what the pipeline said since the last look.
    void drain()
    {
        const RecordingModule::ScreenPipeline::News news = pipeline->drain();
        ended = news.ended;
        error = news.error;
        if (news.firstFrame || error)
            firstFrame.open();
        if (ended || error)
            done.open();
    }

    // Rounded to tenths of a second: 12345 ms is 123.45 tenths, rounded to 123, giving 12.3.
    double seconds() const { return std::round(double(clock.elapsed()) / 100) / 10; }

    // What the stop step gives: the file's value with the recording's length, start and size.
    JSONValue result(double seconds) const
    {
        // If the file's info isn't an object, an empty one takes its place so that there is
        // something to merge into. The start is given in whole seconds since 1970, and a length
        // that isn't finite becomes 0, since JSON has no such number.
        JSONValue value = FileInput::info(file);
        if (!value.isObject())
            value = JSONValue(JSONObject());
        return value.merging({{QStringLiteral("seconds"), std::isfinite(seconds) ? seconds : 0.0},
                              {QStringLiteral("at"), std::round(double(started.toMSecsSinceEpoch()) / 1000)},
                              {QStringLiteral("width"), format.width},
                              {QStringLiteral("height"), format.height}});
    }
};

ScreenRecorder& ScreenRecorder::shared()
{
    // Made at the first call and not destroyed by this function; a plain static object would be
    // destroyed after main returns, when the application object is already gone.
    static ScreenRecorder* recorder = new ScreenRecorder();
    return *recorder;
}

ScreenRecorder::ScreenRecorder() = default;

ScreenRecorder::~ScreenRecorder()
{
    // The local copy keeps the recording alive: finishNow works on a reference and resets m_live
    // first, which could otherwise destroy the object it is using.
    if (const std::shared_ptr<Live> live = m_live)
        finishNow(*live, QStringLiteral("quit"));
}

void ScreenRecorder::setActive(const QString& app, std::optional<QDateTime> started)
{
    // Setting a start emits changed each time, even for an app already listed; removing an app
    // that isn't listed emits nothing.
    if (started)
        m_active.insert(app, *started);
    else if (!m_active.remove(app))
        return;
    Q_EMIT changed();
}

ScreenRecorder::Encoders ScreenRecorder::encoders(bool hevc)
{
    Encoders found;
    const char* video = hevc ? "x265enc" : "x264enc";
    if (hasElement(video))
        found.video = QString::fromLatin1(video);
    // The order is the preference: avenc_aac is taken when both encoders are there, voaacenc when
    // it is the one found.
    for (const char* audio : {"avenc_aac", "voaacenc"})
        if (hasElement(audio)) {
            found.audio = QString::fromLatin1(audio);
            break;
        }
    return found;
}

QString ScreenRecorder::description(const ScreenRecordRequest& request, const ScreenRecordFormat& format,
                                    const Source& source, const Encoders& encoders)
{
    QString text = QStringLiteral("ximagesrc name=screen use-damage=false show-pointer=%1")
                       .arg(request.cursor ? QStringLiteral("true") : QStringLiteral("false"));
    // The end coordinates of ximagesrc are inclusive, as are right() and bottom() of QRect: an
    // area of 640x360 at 100,50 gives startx=100 starty=50 endx=739 endy=409. Using left plus
    // width would record one column too many.
    if (source.window)
        text += QStringLiteral(" xid=%1").arg(*source.window);
    else
        text += QStringLiteral(" startx=%1 starty=%2 endx=%3 endy=%4")
                    .arg(source.rect.left())
                    .arg(source.rect.top())
                    .arg(source.rect.right())
                    .arg(source.rect.bottom());
    // Holds the parser matching the encoder, for HEVC as well. In the text below, both places
    // marked %1 take the frame rate, so 30 gives framerate=30/1 for the grab and again after
    // videorate, which keeps the pace even; %5, %6 and %7 are the encoder, its options and this
    // parser.
    const QString h264 = format.hevc ? QStringLiteral("h265parse") : QStringLiteral("h264parse");
    // The file is written in fragments of a second, straight to the disk: what was recorded
    // before a full disk or a crash still plays, and a write that fails is seen at once.
    text +=
        QStringLiteral(
            " ! video/x-raw,framerate=%1/1 ! queue max-size-buffers=%2 ! videoconvert ! videoscale"
            " ! videorate skip-to-first=true ! video/x-raw,format=I420,width=%3,height=%4,framerate=%1/1 ! %5 %6 ! %7"
            " ! identity name=first ! queue ! mp4mux name=mux fragment-duration=1000 ! filesink name=sink "
            "buffer-mode=unbuffered")
            .arg(format.fps)
            .arg(queueFrames)
            .arg(format.width)
            .arg(format.height)
            .arg(encoders.video.value_or(QStringLiteral("x264enc")))
            // No reordered frames: with them the muxer starts the picture a couple of frames
            // after the sound.
            .arg(format.hevc ? QStringLiteral("speed-preset=veryfast option-string=bframes=0")
                             : QStringLiteral("speed-preset=veryfast bframes=0"))
            .arg(h264);
    // The fallback name matters just for a description made without an encoder; start has already
    // refused a request for sound when none was found.
    const QString aac = encoders.audio.value_or(QStringLiteral("avenc_aac"));
    const QString encode = QStringLiteral("audioconvert ! audioresample ! audio/x-raw,rate=48000,channels=2 ! ") + aac
                           + QStringLiteral(" name=sound ! queue ! mux.");
    // Two sources are mixed into a single track, as the encoding chain starts from the mixer and
    // both pulsesrc branches feed it. A single source runs straight into the chain, and with
    // neither the muxer gets the picture alone. The names mixer and mux are referred to within the
    // text, so they must change together.
    if (request.sound && request.systemAudio)
        text += QStringLiteral(" audiomixer name=mixer ! ") + encode
                + QStringLiteral(" pulsesrc name=microphone ! audioconvert ! mixer."
                                 " pulsesrc name=desktop ! audioconvert ! mixer.");
    else if (request.sound)
        text += QStringLiteral(" pulsesrc name=microphone ! ") + encode;
    else if (request.systemAudio)
        text += QStringLiteral(" pulsesrc name=desktop ! ") + encode;
    return text;
}

void ScreenRecorder::refreshMasks()
{
    const std::shared_ptr<Live> live = m_live;
    if (!live || live->source.window)
        return;
    // Masks count from the recorded area's corner: a window at 150,80 in an area starting at
    // 100,50 gives 50,30, and one beginning left of the area gets a negative x. The list is handed
    // over even when empty, so it can replace earlier masks.
    QList<QRect> rects;
    if (m_masks)
        for (const QRect& rect : m_masks())
            rects << rect.translated(-live->source.rect.topLeft());
    live->pipeline->setMasks(std::move(rects));
}

QCoro::Task<bool> ScreenRecorder::start(QString app, ScreenRecordRequest request, QString folder, AreaPick pick)
{
    // This throws before the claim is made, so a refused start leaves the claim of another app as
    // it was.
    refuseStart(app);
    // Before the person is asked for an area or a window that couldn't be recorded anyway.
    RecordingModule& recording =
        Modules::require<RecordingModule, ActionFailure>(startFailure, QStringLiteral("screen recording"));
    // From here on other starts are refused. Failures and a cancelled pick must release the claim
    // through startEnded, or recording would stay blocked.
    m_starting = app;

    std::optional<Source> source;
    try {
        source = co_await chosenSource(request, std::move(pick));
    } catch (...) {
        startEnded(app);
        throw;
    }
    if (!source) {
        startEnded(app);
        co_return false;
    }
    // A stop or cancel during the pick cleared the claim, and another app may hold it by now.
    // Nothing has been created yet, so there is nothing to undo.
    if (m_starting != app)
        co_return false;
    if (!source->window)
        source->size = source->rect.size();
    const ScreenRecordFormat format = ScreenRecordFormat::of(source->size.width(), source->size.height(), request.high);

    // The choice of encoder depends on the format, which depends on the size, so the source must
    // be known before the plugins can be checked.
    const Encoders found = encoders(format.hevc);
    if (const std::optional<QString> missing = missingPlugin(request, format, found)) {
        startEnded(app);
        fail(startFailure + *missing);
    }

    const std::shared_ptr<Live> live = launch(recording, app, request, folder, *source, format, found);
    if (!co_await playToFirstFrame(app, live))
        co_return false;
    // begin fills m_live before the claim is released, so through this handover one of the two
    // still bars a second start.
    begin(app, request, folder, live);
    startEnded(app);
    co_return true;
}

void ScreenRecorder::refuseStart(const QString& app) const
{
    const QString already = QStringLiteral("Already recording the screen. Run screen.record.stop first");
    const QString another = QStringLiteral("Another card is recording the screen");
    // An app that holds the recording or the claim is told to stop its own; other apps are told
    // that another card is recording. A recording whose file is still being finished doesn't
    // count, because finish has already emptied m_live.
    if (m_live)
        fail(m_live->app == app ? already : m_starting ? (*m_starting == app ? already : another) : another);
    if (m_starting)
        fail(*m_starting == app ? already : another);
    if (qEnvironmentVariableIsEmpty("DISPLAY") || screens().isEmpty())
        fail(QStringLiteral("Screen recording isn't available here"));
}

void ScreenRecorder::startEnded(const QString& app)
{
    // After an overtaken start the claim may belong to another app, which must keep it.
    if (m_starting == app)
        m_starting.reset();
}

std::shared_ptr<ScreenRecorder::Live> ScreenRecorder::launch(RecordingModule& recording, const QString& app,
                                                             const ScreenRecordRequest& request, const QString& folder,
                                                             const Source& source, const ScreenRecordFormat& format,
                                                             const Encoders& found)
{
    QString file;
    try {
        file = privateFile(folder);
    } catch (...) {
        startEnded(app);
        throw;
    }
    auto live = std::make_shared<Live>();
    live->app = app;
    live->folder = folder;
    live->file = file;
    live->source = source;
    live->format = format;
    QString why;
    live->pipeline =
        recording.screen(description(request, format, source, found), file, request.microphone, !source.window, why);
    // The file was created before the pipeline, so a pipeline that can't be built must take the
    // empty file with it.
    if (!live->pipeline) {
        QFile::remove(file);
        startEnded(app);
        fail(startFailure + why);
    }
    live->poll.setInterval(pollMs);
    // A raw pointer is enough because the timer is a member and goes with the recording. Capturing
    // the shared pointer would form a cycle: the timer's connection would keep alive the object
    // that owns the timer.
    Live* raw = live.get();
    connect(&live->poll, &QTimer::timeout, this, [raw] { raw->drain(); });
    live->poll.start();
    return live;
}

QCoro::Task<bool> ScreenRecorder::playToFirstFrame(QString app, std::shared_ptr<Live> live)
{
    // The program's own windows are out of the frames from the first one on.
    m_live = live;
    // refreshMasks works on m_live, so the recording is put there for this one call. It is taken
    // out again at once, because until the first frame a start is represented by m_starting and a
    // stop must not treat it as a running recording.
    refreshMasks();
    m_live.reset();
    live->pipeline->play();
    const bool running = co_await live->firstFrame.wait(std::chrono::milliseconds(startMilliseconds));
    // The wait ends with a frame, an error or a timeout, and an error opens the gate as well, so a
    // true result alone doesn't mean success. The claim is compared because a stop or cancel may
    // have come during the wait.
    if (!running || live->error || m_starting != app) {
        const QString why =
            live->error.value_or(QStringLiteral("no picture arrived within %1 seconds").arg(startMilliseconds / 1000));
        live->poll.stop();
        live->pipeline->halt();
        QFile::remove(live->file);
        // This must be read before startEnded, which clears m_starting: read afterwards, a real
        // failure would look like a stopped start and return false without its message.
        const bool overtaken = m_starting != app;
        startEnded(app);
        if (overtaken)
            co_return false;
        fail(startFailure + why);
    }
    co_return true;
}

void ScreenRecorder::begin(const QString& app, const ScreenRecordRequest& request, const QString& folder,
                           const std::shared_ptr<Live>& live)
{
    // The clock starts after the first frame has arrived, so the time the pipeline needs to get
    // going isn't counted in the length.
    live->clock.start();
    live->started = QDateTime::currentDateTime();
    // A new recording drops an older note (its file stays) and an older failure.
    ScreenRecordNote::forget(folder, false);
    m_failures.remove(app);
    live->limit.setSingleShot(true);
    const QPointer<ScreenRecorder> self = this;
    // The task that stop returns is dropped here; a QCoro task starts running when it is called
    // and goes on without its holder.
    connect(&live->limit, &QTimer::timeout, this, [self, app] {
        if (self)
            self->stop(app, QStringLiteral("limit"));
    });
    // Converted to whole milliseconds with the rest cut off: 90 s gives 90000, and 1.2345 s gives
    // 1234. The product must fit an int, which allows about 2147483 s.
    live->limit.start(int(request.maxSeconds * 1000));
    // A writer that fails mid-recording (a full disk) stops it; its text waits for the stop step.
    Live* raw = live.get();
    // Slots run in the order they were connected, so drain from launch has already updated error
    // in this same tick. The comparison with m_live makes this act once: stop empties m_live,
    // while the poll keeps ticking until the writer is done.
    connect(&live->poll, &QTimer::timeout, this, [self, raw, app] {
        if (self && self->m_live.get() == raw && raw->error) {
            self->m_failures.insert(app, QStringLiteral("The screen recording stopped: ") + *raw->error);
            self->stop(app, QStringLiteral("limit"));
        }
    });
    m_live = live;
    setActive(app, live->started);
    // As a child of the limit timer this one is deleted with the recording. It may tick on while
    // the file is being finished, but refreshMasks returns when m_live is empty.
    auto* masks = new QTimer(&live->limit);
    connect(masks, &QTimer::timeout, this, [this] { refreshMasks(); });
    masks->start(maskRefreshMs);
}

QCoro::Task<std::optional<JSONValue>> ScreenRecorder::finish(std::shared_ptr<Live> live)
{
    // When several callers try to end the same recording, the first empties m_live and the others
    // leave here with none.
    if (m_live != live)
        co_return std::nullopt;
    // Emptied before the changed signal and before any wait, so code running meanwhile no longer
    // sees this recording, and a new one may start while this file is being completed.
    m_live.reset();
    live->limit.stop();
    setActive(live->app, std::nullopt);
    // Measured before the wait, so the time the writer takes to finish isn't part of the length.
    const double seconds = live->seconds();
    live->pipeline->stopHere(!live->error);
    co_await live->done.wait(std::chrono::milliseconds(finishMilliseconds));
    // The poll must run until the wait is over, since drain is what opens the done gate; stopped
    // earlier, the wait would run to its timeout. After an error the gate is already open and the
    // wait ends at once.
    live->poll.stop();
    live->pipeline->halt();
    if (!QFileInfo(live->file).isFile())
        co_return std::nullopt;
    if (!live->ended && !live->error) {
        // A file the writer never finished holds no playable recording.
        QFile::remove(live->file);
        co_return std::nullopt;
    }
    co_return live->result(seconds);
}

// The program quitting: no event loop to wait in, so the bus is read here.
void ScreenRecorder::finishNow(Live& live, const QString& reason)
{
    m_live.reset();
    live.limit.stop();
    live.poll.stop();
    const double seconds = live.seconds();
    const bool ended = live.pipeline->finishNow(finishMilliseconds);
    // Unlike finish, this keeps the file solely when the pipeline reports a proper end.
    if (!ended) {
        QFile::remove(live.file);
        return;
    }
    ScreenRecordNote::keep(live.result(seconds), reason, live.folder);
}

QCoro::Task<void> ScreenRecorder::stop(std::optional<QString> app, QString reason)
{
    // Clearing the claim is how a start still under way is stopped: it finds the change after its
    // wait and gives up. Without an app, whichever start or recording there is gets ended.
    if (!app || m_starting == app)
        m_starting.reset();
    const std::shared_ptr<Live> live = m_live;
    if (!live || (app && live->app != *app))
        co_return;
    const QString owner = live->app;
    auto finished = std::make_shared<Gate>();
    // Registered before the wait, so that stopAndCollect for this app can tell a recording is
    // being finished although m_live is already empty. The note is stored before the gate opens,
    // so the waiter finds it.
    m_finishing[owner] = finished;
    const std::optional<JSONValue> value = co_await finish(live);
    if (value)
        ScreenRecordNote::keep(*value, reason, live->folder);
    finished->open();
    if (m_finishing[owner] == finished)
        m_finishing.erase(owner);
}

QCoro::Task<std::optional<JSONValue>> ScreenRecorder::stopAndCollect(QString app, QString folder)
{
    if (m_starting == app)
        m_starting.reset();
    if (m_live && m_live->app == app) {
        // The result comes straight from finish here, so a note from an earlier recording must not
        // stay behind for a later call to return. finish gets its own copy of the pointer, as it
        // resets m_live.
        ScreenRecordNote::forget(folder, false);
        co_return co_await finish(m_live);
    }
    if (const auto finishing = m_finishing.find(app); finishing != m_finishing.end()) {
        // The gate is copied out of the map because the stop that finishes erases its entry, which
        // would leave the iterator invalid after the wait.
        const std::shared_ptr<Gate> gate = finishing->second;
        co_await gate->wait(std::chrono::milliseconds(finishMilliseconds * 2));
    }
    // A note comes before a failure text: when a recording broke off but left a file, the file is
    // returned. The text is thrown when there is no note, and it is taken out so that it is told
    // once.
    if (std::optional<JSONValue> note = ScreenRecordNote::take(folder))
        co_return note;
    if (m_failures.contains(app))
        fail(m_failures.take(app));
    co_return std::nullopt;
}

QCoro::Task<void> ScreenRecorder::cancel(QString app, std::optional<QString> folder)
{
    if (m_starting == app)
        m_starting.reset();
    if (m_live && m_live->app == app) {
        // The path is copied first because m_live is empty once finish has run. finish may have
        // deleted the file itself, in which case removing it again does nothing.
        const QString file = m_live->file;
        co_await finish(m_live);
        QFile::remove(file);
    }
    if (folder)
        ScreenRecordNote::forget(*folder, true);
}

QList<QRect> ScreenRecorder::ownWindows(const std::set<quint32>& recorded)
{
    QList<QRect> rects;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        // Visibility is tested first because winId() would create a native window for one that has
        // none yet.
        if (!window->isVisible() || recorded.count(quint32(window->winId())))
            continue;
        // The frame includes the title bar and borders. It is scaled by the window's own ratio, at
        // 2 from 300x200 at 10,20 to 600x400 at 20,40, to be in pixels like the recorded area.
        const QRect frame = window->frameGeometry();
        const qreal ratio = window->devicePixelRatio();
        rects << QRect(QPoint(qRound(frame.x() * ratio), qRound(frame.y() * ratio)),
                       QSize(qRound(frame.width() * ratio), qRound(frame.height() * ratio)));
    }
    return rects;
}

} // namespace merrowby
