#include "app/capture/Microphone.h"

#include "app/capture/Gate_p.h"
#include "app/watch/PulseEvents.h"
#include "core/async/ActionErrors.h"
#include "core/store/FileOps.h"
#include "core/store/TempFiles.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QElapsedTimer>
#include <QFile>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <cmath>

namespace merrowby {

namespace {

inline constexpr int sampleRate = 44100;
inline constexpr int channels = 1;
// How long an input the sound server has just taken up may take to be listed.
inline constexpr int listingMilliseconds = 2000;

[[noreturn]] void fail(const char* sentence)
{
    throw CapabilityFailure(QString::fromUtf8(sentence));
}

// To a tenth, halves away from zero; 0 for what isn't a finite number.
double tenths(double seconds)
{
    return std::isfinite(seconds) ? std::round(seconds * 10) / 10 : 0;
}

// The input listed under the name; a null device when none is.
QAudioDevice listedInput(const QString& name)
{
    for (const QAudioDevice& input : QMediaDevices::audioInputs())
        if (input.id() == name.toUtf8())
            return input;
    return {};
}

// The sound server's default input of this moment. The toolkit learns of inputs that come and
// go, but not of the server choosing another one (a headset plugged in): its own default would
// stay the input it first saw. One that has only just appeared may not be listed yet.
QCoro::Task<QAudioDevice> currentInput()
{
    const std::optional<QString> name = co_await PulseEvents::shared().defaultInput();
    if (!name)
        co_return QMediaDevices::defaultAudioInput();
    QAudioDevice input = listedInput(*name);
    if (input.isNull()) {
        QMediaDevices devices;
        co_await qCoro(&devices, &QMediaDevices::audioInputsChanged, std::chrono::milliseconds(listingMilliseconds));
        input = listedInput(*name);
    }
    co_return input.isNull() ? QMediaDevices::defaultAudioInput() : input;
}

} // namespace

// One running or time-ended recording.
struct Recordings::Live {
    QMediaCaptureSession session;
    QAudioInput input;
    QMediaRecorder recorder;
    QString path;
    QDateTime started;
    QElapsedTimer clock;
    QTimer limit;
    Gate sounding; // the first sound arrived, or the recorder failed
    Gate finished; // the recorder stopped and its file is whole
    bool failed = false;
};

Recordings& Recordings::shared()
{
    static Recordings* registry = new Recordings;
    return *registry;
}

Recordings::Recordings() = default;

Recordings::~Recordings()
{
    cancel(std::nullopt);
}

void Recordings::setActive(const QString& app, std::optional<QDateTime> started)
{
    if (started)
        m_active.insert(app, *started);
    else if (!m_active.remove(app))
        return;
    Q_EMIT changed();
}

void Recordings::end(Live& live)
{
    live.limit.stop();
    if (live.recorder.recorderState() != QMediaRecorder::StoppedState)
        live.recorder.stop();
}

std::shared_ptr<Recordings::Live> Recordings::prepare(const QString& folder, const QAudioDevice& input)
{
    const QString name = QStringLiteral("recording-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                         + QStringLiteral(".m4a");
    // Made first, for the owner only and never through a link; the recorder writes into it.
    const Result<QString> made = TempFiles::createPrivate(folder, name);
    if (!made)
        throw CapabilityFailure(made.error());

    auto live = std::make_shared<Live>();
    live->path = *made;
    live->input.setDevice(input);
    live->session.setAudioInput(&live->input);
    live->session.setRecorder(&live->recorder);
    QMediaFormat format(QMediaFormat::Mpeg4Audio);
    format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
    live->recorder.setMediaFormat(format);
    live->recorder.setAudioSampleRate(sampleRate);
    live->recorder.setAudioChannelCount(channels);
    live->recorder.setQuality(QMediaRecorder::HighQuality);
    live->recorder.setOutputLocation(QUrl::fromLocalFile(live->path));
    Live* raw = live.get();
    QObject::connect(&live->recorder, &QMediaRecorder::errorOccurred, &live->sounding, [raw] {
        raw->failed = true;
        raw->sounding.open();
        raw->finished.open();
    });
    QObject::connect(&live->recorder, &QMediaRecorder::durationChanged, &live->sounding, [raw](qint64 milliseconds) {
        if (milliseconds > 0)
            raw->sounding.open();
    });
    QObject::connect(&live->recorder, &QMediaRecorder::recorderStateChanged, &live->finished,
                     [raw](QMediaRecorder::RecorderState state) {
                         if (state == QMediaRecorder::StoppedState) {
                             raw->sounding.open();
                             raw->finished.open();
                         }
                     });
    return live;
}

QCoro::Task<void> Recordings::start(QString app, QString folder, double maxSeconds)
{
    const auto refuseWhileRecording = [this, &app] {
        // A recording its limit ended and nobody stopped is let go; its file stays where it is.
        if (!m_active.contains(app) && m_live.count(app))
            m_live.erase(app);
        if (m_live.count(app))
            fail("Already recording. Run mic.record.stop first");
    };
    refuseWhileRecording();
    const QAudioDevice input = co_await currentInput();
    // Another start of the app may have begun while the input was looked up.
    refuseWhileRecording();
    if (input.isNull())
        fail("Couldn't start the microphone");

    // The session's source starts streaming as soon as the input joins it, while record() is
    // still linking the encoder in; when its first data meets that branch still flushing, the
    // source stops for good and never gives sound. Another recording starting or running makes
    // that likelier. Such a start is dropped with its file and made again from a new session.
    std::shared_ptr<Live> live;
    for (int attempt = 1;; ++attempt) {
        live = prepare(folder, input);
        // Held while the device starts, so a second start meanwhile is refused.
        m_live[app] = live;
        live->recorder.record();
        const bool sounding = co_await live->sounding.wait(std::chrono::milliseconds(attemptMilliseconds));
        const auto entry = m_live.find(app);
        const bool ours = entry != m_live.end() && entry->second == live;
        if (sounding && !live->failed && ours && live->recorder.recorderState() == QMediaRecorder::RecordingState)
            break;
        if (ours)
            m_live.erase(entry);
        end(*live);
        QFile::remove(live->path);
        if (sounding || !ours || attempt * attemptMilliseconds >= startMilliseconds)
            fail("Couldn't start the microphone");
    }

    Live* raw = live.get();
    live->started = QDateTime::currentDateTime();
    live->clock.start();
    live->limit.setSingleShot(true);
    live->limit.setTimerType(Qt::PreciseTimer);
    // The limit stops the recorder and leaves the entry, so a later stop still gives the file.
    QObject::connect(&live->limit, &QTimer::timeout, this, [this, app, raw] {
        const auto found = m_live.find(app);
        if (found == m_live.end() || found->second.get() != raw)
            return;
        end(*raw);
        setActive(app, std::nullopt);
    });
    live->limit.start(std::chrono::milliseconds(qint64(maxSeconds * 1000)));
    setActive(app, live->started);
}

QCoro::Task<JSONValue> Recordings::stop(QString app)
{
    const auto entry = m_live.find(app);
    if (entry == m_live.end() || !entry->second->clock.isValid())
        fail("Not recording. Run mic.record.start first");
    const std::shared_ptr<Live> live = entry->second;
    m_live.erase(entry);
    const double elapsed = double(live->clock.elapsed()) / 1000;
    end(*live);
    setActive(app, std::nullopt);
    // The file is whole only once the recorder has finished it.
    co_await live->finished.wait(std::chrono::milliseconds(finishMilliseconds));
    const qint64 recorded = live->recorder.duration();
    const double seconds = recorded > 0 ? double(recorded) / 1000 : elapsed;
    co_return JSONValue{{QStringLiteral("path"), live->path},
                        {QStringLiteral("seconds"), tenths(seconds)},
                        {QStringLiteral("at"), std::round(double(live->started.toMSecsSinceEpoch()) / 1000)}};
}

void Recordings::cancel(const std::optional<QString>& app)
{
    std::vector<QString> ids;
    for (const auto& [id, live] : m_live)
        if (!app || id == *app)
            ids.push_back(id);
    for (const QString& id : ids) {
        const std::shared_ptr<Live> live = m_live[id];
        m_live.erase(id);
        end(*live);
        // Gone from the folder at once; a recorder still finishing writes into nothing.
        QFile::remove(live->path);
        setActive(id, std::nullopt);
    }
}

} // namespace merrowby
