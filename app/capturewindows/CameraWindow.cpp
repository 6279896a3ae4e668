#include "app/capturewindows/CameraWindow.h"

#include "app/capture/CameraSound.h"
#include "app/capture/CodeReader.h"
#include "app/windows/WindowFocus.h"
#include "core/store/FileOps.h"
#include "core/store/TempFiles.h"
#include "ui/view/LiveCameras.h"
#include "ui/view/VideoFrames.h"

#include <QAudioDevice>
#include <QBuffer>
#include <QCamera>
#include <QCoroSignal>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaPlayer>
#include <QMediaRecorder>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>
#include <QVideoFrame>
#include <QVideoSink>

namespace merrowby {

namespace {

// The window's size, in pixels: a camera's and the scanner's.
constexpr QSize cameraSize(560, 480);
constexpr QSize scannerSize(560, 460);
// How often, and how many times, a stopped recording is looked at until its file is whole.
constexpr int settleMs = 50;
constexpr int settleTries = 200;
// How long Record waits for the camera's first frame before it is offered anyway.
constexpr int firstFrameMs = 2000;
// How long past its limit a recording that reports no recorded time may run before it is stopped.
constexpr int limitAllowanceSeconds = 5;
// How long mixing a movie's sound in may take before the movie is kept without it.
constexpr int mixMs = 60'000;
// How long the picture may stand still, live or recording, before its camera is started anew, and
// how long a stop waits for the first of the picture to reach the file.
constexpr int stallMs = 1500;
constexpr int stopWaitMs = 3 * stallMs;
// The scanner looks at a frame at most this often.
constexpr int lookMs = 200;

CameraWindow* currentCamera = nullptr;
CameraWindow* currentScanner = nullptr;

// Movies are recorded into this process's own folder (0700, removed at exit); the step exports
// each one into the app's folder and deletes it.
const QTemporaryDir& movies()
{
    static const QTemporaryDir folder;
    return folder;
}

QString unavailable(const QCameraDevice& camera)
{
    return camera.description() + QStringLiteral(" isn't available. Another app may be using it");
}

// Whether the file is a finished MPEG-4 movie: its top-level boxes fill it exactly and one of
// them is the index ("moov"), which the muxer writes last.
bool wholeMovie(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    qint64 at = 0;
    bool index = false;
    while (at < size) {
        file.seek(at);
        const QByteArray head = file.read(16);
        if (head.size() < 8)
            return false;
        const auto word = [&](int offset) {
            return (quint64(uchar(head[offset])) << 24) | (quint64(uchar(head[offset + 1])) << 16)
                   | (quint64(uchar(head[offset + 2])) << 8) | quint64(uchar(head[offset + 3]));
        };
        quint64 box = word(0);
        if (box == 1) {
            if (head.size() < 16)
                return false;
            box = (word(8) << 32) | word(12);
        }
        // A box "to the end of the file" is one still being written.
        if (box < 8)
            return false;
        index = index || head.mid(4, 4) == "moov";
        at += qint64(box);
    }
    return index && at == size;
}

// A finished movie's length in seconds, from its index's header ("moov" then "mvhd"); 0 without.
double movieSeconds(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const auto number = [](const QByteArray& bytes, int offset, int width) {
        quint64 value = 0;
        for (int at = offset; at < offset + width && at < bytes.size(); ++at)
            value = (value << 8) | uchar(bytes[at]);
        return value;
    };
    // The boxes from `from` to `to`: the one of that type, its content's start and its end.
    const auto find = [&](qint64 from, qint64 to, const char* type) -> std::pair<qint64, qint64> {
        while (from + 8 <= to) {
            file.seek(from);
            const QByteArray head = file.read(16);
            quint64 box = number(head, 0, 4);
            qint64 content = from + 8;
            if (box == 1) {
                box = number(head, 8, 8);
                content = from + 16;
            }
            if (box < 8 || qint64(box) > to - from)
                return {-1, -1};
            if (head.mid(4, 4) == type)
                return {content, from + qint64(box)};
            from += qint64(box);
        }
        return {-1, -1};
    };
    const auto [index, indexEnd] = find(0, file.size(), "moov");
    if (index < 0)
        return 0;
    const auto [header, headerEnd] = find(index, indexEnd, "mvhd");
    if (header < 0)
        return 0;
    file.seek(header);
    // Version 1 has 64-bit times: creation, modification, the time scale, the duration.
    const QByteArray fields = file.read(headerEnd - header);
    const bool wide = !fields.isEmpty() && fields[0] == 1;
    const quint64 scale = number(fields, wide ? 20 : 12, 4);
    const quint64 duration = number(fields, wide ? 24 : 16, wide ? 8 : 4);
    return scale > 0 && fields.size() >= (wide ? 32 : 20) ? double(duration) / double(scale) : 0;
}

} // namespace

QList<QCameraDevice> CameraWindow::cameras()
{
    return QMediaDevices::videoInputs();
}

std::optional<QCameraDevice> CameraWindow::defaultCamera()
{
    // The cards' live cameras read the default camera by the same rule.
    return ui::LiveCameras::device(QString());
}

QCoro::Task<CameraWindow::Outcome> CameraWindow::capture(CameraRequest request, QCameraDevice camera)
{
    co_return co_await present(new CameraWindow(std::move(request), camera));
}

QCoro::Task<CameraWindow::Outcome> CameraWindow::scan(QStringList types, QCameraDevice camera)
{
    co_return co_await present(new CameraWindow(CameraRequest(), camera, std::move(types)));
}

QString CameraWindow::movieFolder()
{
    return movies().path();
}

CameraWindow* CameraWindow::showingCamera()
{
    return currentCamera;
}

CameraWindow* CameraWindow::showingScanner()
{
    return currentScanner;
}

QCoro::Task<CameraWindow::Outcome> CameraWindow::present(CameraWindow* made)
{
    const QPointer<CameraWindow> window = made;
    if (QScreen* screen = window->screen())
        window->setPosition(screen->availableGeometry().center() - QPoint(window->width() / 2, window->height() / 2));
    if (beforePresenting)
        beforePresenting();
    window->show();
    window->front();
    window->start();
    if (!window->m_ended)
        co_await qCoro(window.data(), &CameraWindow::finished);
    Outcome outcome = window->m_outcome;
    window->deleteLater();
    co_return outcome;
}

void CameraWindow::front()
{
    WindowFocus::activate(this);
}

CameraWindow::CameraWindow(CameraRequest given, const QCameraDevice& device, std::optional<QStringList> codes)
    : m_request(std::move(given)),
      m_scanning(std::move(codes)),
      m_cameras(cameras()),
      m_device(device),
      m_session(std::make_unique<QMediaCaptureSession>()),
      m_sink(std::make_unique<QVideoSink>())
{
    (m_scanning ? currentScanner : currentCamera) = this;
    setTitle(m_scanning        ? QStringLiteral("Scan a Code")
             : m_request.video ? QStringLiteral("Record a Video")
                               : QStringLiteral("Take a Photo"));
    // Titled and closable, neither resizable nor minimisable.
    setFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    const QSize size = m_scanning ? scannerSize : cameraSize;
    resize(size);
    setMinimumSize(size);
    setMaximumSize(size);

    // The camera reads as active as soon as it is asked to start, even when its source can't be
    // opened (another program holds it): one that gives no picture in time isn't available. One
    // started anew while recording ends the recording: a remade one holds nothing and goes, one
    // that holds a picture is kept as far as it got.
    m_noPicture.setSingleShot(true);
    m_noPicture.setInterval(ui::LiveCamera::firstFrameMs);
    connect(&m_noPicture, &QTimer::timeout, this, [this] {
        if (!m_frame.isNull() || m_ended || m_phase == Phase::Review)
            return;
        if (m_phase == Phase::Recording)
            stopNow();
        cameraFailed();
    });

    // The capture backend links the recording's branch to the running camera before that branch
    // runs, and a frame that meets it then stops the camera's source for good. A video's picture
    // that flowed and stands still is the camera started anew, whose start links every branch
    // before it runs; a camera slow to give its first picture is left to it. (Only a video's: no
    // branch joins a photo's or a scanner's camera once it runs, and a camera that stands still
    // otherwise may be held in a query the backend never answers, which a new one would wait on
    // for ever.)
    m_stall.setSingleShot(true);
    m_stall.setInterval(stallMs);
    connect(&m_stall, &QTimer::timeout, this, [this] {
        if (!m_recorder || m_ended || m_phase == Phase::Review || m_error == unavailable(m_device))
            return;
        // A recording that holds nothing of the picture yet is made again from the camera started
        // anew, and its sound with it; one that does goes on with the new camera's picture.
        if (m_phase == Phase::Recording && !m_recording.isEmpty() && m_recorder->duration() <= 0 && !m_remaking) {
            m_remaking = true;
            dropSound();
            m_recorder->stop();
        }
        attach(m_device);
        m_camera->start();
        m_noPicture.start();
    });

    m_session->setVideoSink(m_sink.get());
    connect(m_sink.get(), &QVideoSink::videoFrameChanged, this, &CameraWindow::frameArrived);
    if (m_scanning) {
        // The scanner reads the live frames themselves.
    } else if (m_request.video) {
        m_recorder = std::make_unique<QMediaRecorder>();
        m_session->setRecorder(m_recorder.get());
        // MPEG-4 rather than QuickTime: the backend writes into the private file made for it only
        // when the name ends as its container's does, and its QuickTime ending is ".qt".
        QMediaFormat format(QMediaFormat::MPEG4);
        format.setVideoCodec(QMediaFormat::VideoCodec::H264);
        format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
        m_recorder->setMediaFormat(format);
        connect(m_recorder.get(), &QMediaRecorder::errorOccurred, this, [this] {
            m_recordingError = m_recorder->errorString();
            if (m_recorder->recorderState() == QMediaRecorder::StoppedState)
                recorderStopped();
        });
        connect(m_recorder.get(), &QMediaRecorder::recorderStateChanged, this,
                [this](QMediaRecorder::RecorderState state) {
                    // Record is offered only once the previous recording's file is finished.
                    update();
                    if (state == QMediaRecorder::StoppedState)
                        recorderStopped();
                });
        m_settle.setInterval(settleMs);
        connect(&m_settle, &QTimer::timeout, this, &CameraWindow::settle);
        m_mixLimit.setSingleShot(true);
        connect(&m_mixLimit, &QTimer::timeout, this, [this] {
            if (m_mixing)
                m_mixing->kill();
        });
        m_limit.setSingleShot(true);
        connect(&m_limit, &QTimer::timeout, this, &CameraWindow::stopNow);
        m_stopAnyway.setSingleShot(true);
        m_stopAnyway.setInterval(stopWaitMs);
        connect(&m_stopAnyway, &QTimer::timeout, this, &CameraWindow::stopNow);
        // The limit counts what was recorded: a camera slow to deliver its first frames still
        // gives a movie of the asked length.
        connect(m_recorder.get(), &QMediaRecorder::durationChanged, this, [this](qint64 recorded) {
            if (m_recording.isEmpty() || recorded <= 0)
                return;
            // The movie starts at its first picture, recorded that long before this report (and
            // reported late by a varying lag, so the earliest reading is the closest).
            const qint64 since = QDeadlineTimer::current(Qt::PreciseTimer).deadlineNSecs() - recorded * 1'000'000;
            m_pictureSince = m_pictureSince < 0 ? since : std::min(m_pictureSince, since);
            if (m_stopAsked || recorded >= qint64(m_request.maxSeconds) * 1000)
                stopNow();
        });
        m_tick.setInterval(250);
        connect(&m_tick, &QTimer::timeout, this, [this] { update(); });
    }

    // The camera last: the backend links the picture's branch to a camera it adds before the
    // camera runs, but links a branch added later while frames flow, and a frame that meets that
    // branch before it runs stops the camera's source for good.
    attach(device);
}

CameraWindow::~CameraWindow()
{
    // The media objects notify as they stop and die, after this window's own members have gone:
    // no notice may reach it from here on.
    for (QObject* source : std::initializer_list<QObject*>{m_camera.get(), m_sink.get(), m_recorder.get(),
                                                           m_player.get(), m_playerSink.get()})
        if (source)
            source->disconnect(this);
    if (currentCamera == this)
        currentCamera = nullptr;
    if (currentScanner == this)
        currentScanner = nullptr;
    if (m_recorder)
        m_recorder->stop();
    // The camera leaves the session first, while the branches it feeds still run: taken down
    // after the picture's sink (the next member to go), it can wait for ever on a query that sink
    // holds.
    if (m_camera) {
        m_camera->stop();
        m_session->setCamera(nullptr);
        m_camera.reset();
    }
    if (m_mixing) {
        m_mixing->disconnect(this);
        m_mixing.reset();
    }
    dropSound();
    // A movie still here was never handed over.
    for (const QString& path : {m_recording, m_stopping, m_mixed, m_movie})
        if (!path.isEmpty())
            QFile::remove(path);
}

void CameraWindow::start()
{
    m_camera->start();
    m_noPicture.start();
}

void CameraWindow::select(const QCameraDevice& device)
{
    if (m_ended || device.isNull() || m_phase != Phase::Live)
        return;
    attach(device);
    m_camera->start();
    m_noPicture.start();
}

void CameraWindow::cameraFailed()
{
    m_ready = false;
    if (m_scanning) {
        Outcome broken;
        broken.failure = QStringLiteral("The camera isn't available. Another app may be using it");
        finish(std::move(broken));
        return;
    }
    m_error = unavailable(m_device);
    Q_EMIT changed();
    update();
}

void CameraWindow::attach(const QCameraDevice& device)
{
    m_stall.stop();
    m_device = device;
    m_ready = false;
    m_error.clear();
    m_frame = QImage();
    if (m_camera)
        m_camera->stop();
    m_camera = std::make_unique<QCamera>(device);
    m_session->setCamera(m_camera.get());
    const auto report = [this] {
        if (!m_camera->isActive())
            return;
        // A photo and a video wait for the camera's first frame: a photo is that picture, and a
        // recorder started before the picture flows can come out empty.
        m_ready = !m_frame.isNull();
        if (!m_ready && m_recorder)
            // A preview that shows nothing still lets the person record, a moment later.
            QTimer::singleShot(firstFrameMs, this, [this] {
                if (!m_ready && m_camera && m_camera->isActive() && m_phase == Phase::Live) {
                    m_ready = true;
                    Q_EMIT changed();
                    update();
                }
            });
        Q_EMIT changed();
        update();
    };
    connect(m_camera.get(), &QCamera::activeChanged, this, report);
    connect(m_camera.get(), &QCamera::errorOccurred, this, &CameraWindow::cameraFailed);
    Q_EMIT changed();
    update();
}

bool CameraWindow::isRecording() const
{
    return m_recorder && m_recorder->recorderState() == QMediaRecorder::RecordingState;
}

qint64 CameraWindow::recordedMs() const
{
    return m_recorder && !m_recording.isEmpty() ? m_recorder->duration() : 0;
}

// The photo is the picture shown, read on this thread from its frame's own planes: the backend's
// image capture reads its frame into an image on a streaming thread, whose graphics context that
// thread then takes down as it ends, which a program ending meanwhile crashes on.
void CameraWindow::take()
{
    if (m_request.video || m_scanning || m_ended || m_phase != Phase::Live || !m_ready || m_frame.isNull())
        return;
    // Lossless here: the step makes the bounded JPEG.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!m_frame.save(&buffer, "PNG")) {
        m_error = QStringLiteral("The camera didn't take a photo");
        Q_EMIT changed();
        update();
        return;
    }
    m_photo = bytes;
    m_review = m_frame;
    setPhase(Phase::Review);
}

void CameraWindow::record()
{
    // The recorder ignores a record while it still finishes the previous file.
    if (!m_recorder || m_ended || m_phase != Phase::Live || !m_ready || !m_recording.isEmpty()
        || m_recorder->recorderState() != QMediaRecorder::StoppedState)
        return;
    const QString name =
        QStringLiteral("camera-") + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".mp4");
    const Result<QString> placed =
        movies().isValid() ? TempFiles::createPrivate(movies().path(), name) : failed(QString());
    if (!placed) {
        m_error = QStringLiteral("The recording stopped");
        Q_EMIT changed();
        update();
        return;
    }
    m_recording = *placed;
    m_recordingError.clear();
    m_discarding = false;
    m_stopAsked = false;
    m_stopAnyway.stop();
    m_recordingSince.start();
    setPhase(Phase::Recording);
    begin();
}

void CameraWindow::begin()
{
    m_recorder->setOutputLocation(QUrl::fromLocalFile(m_recording));
    m_pictureSince = -1;
    startSound();
    m_recorder->record();
    // Only a backstop for a recorder that never reports what it recorded.
    m_limit.start((m_request.maxSeconds + limitAllowanceSeconds) * 1000);
    m_tick.start();
}

// The recording made again once the camera started anew gives its picture, into a new file.
void CameraWindow::remake()
{
    if (!m_remaking || m_ended || m_discarding || m_frame.isNull() || !m_recording.isEmpty()
        || m_recorder->recorderState() != QMediaRecorder::StoppedState)
        return;
    m_remaking = false;
    const QString name =
        QStringLiteral("camera-") + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".mp4");
    const Result<QString> placed = TempFiles::createPrivate(movies().path(), name);
    if (!placed) {
        m_error = QStringLiteral("The recording stopped");
        setPhase(Phase::Live);
        return;
    }
    m_recording = *placed;
    m_recordingError.clear();
    m_recordingSince.start();
    begin();
}

// The microphone records beside the picture, into a file of its own: in the picture's recording
// a source that gives nothing holds the muxer back, and one that gives out leaves a sound track
// without samples, whose index no reader takes. Without a microphone the movie is the picture.
void CameraWindow::startSound()
{
    // With no input the sound server records its output's monitor instead: the desktop's own
    // sound isn't the microphone.
    if (!m_request.sound || QMediaDevices::audioInputs().isEmpty())
        return;
    const QString name =
        QStringLiteral("sound-") + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".m4a");
    const Result<QString> placed = TempFiles::createPrivate(movies().path(), name);
    if (!placed)
        return;
    m_sound = std::make_unique<CameraSound>(*placed);
    if (!m_sound->start())
        dropSound();
}

void CameraWindow::dropSound()
{
    if (!m_sound)
        return;
    const QString path = m_sound->path();
    m_sound.reset();
    QFile::remove(path);
}

void CameraWindow::stop()
{
    if (!m_recorder || m_phase != Phase::Recording)
        return;
    // A stop before any of the picture reached the file waits for it, boundedly: the camera may
    // just have been started anew. A second press stops at once.
    if (!m_stopAsked && (m_remaking || m_recorder->duration() <= 0)) {
        m_stopAsked = true;
        m_stopAnyway.start();
        return;
    }
    stopNow();
}

void CameraWindow::stopNow()
{
    m_stopAnyway.stop();
    m_stopAsked = false;
    if (m_remaking) {
        // Nothing of the picture was recorded while the camera started anew: nothing to keep.
        m_remaking = false;
        m_limit.stop();
        m_tick.stop();
        if (!m_recording.isEmpty())
            QFile::remove(m_recording);
        m_recording.clear();
        m_error = QStringLiteral("The recording stopped");
        setPhase(Phase::Live);
        return;
    }
    if (m_recorder && !m_recording.isEmpty()) {
        m_recorder->stop();
        if (m_sound)
            m_sound->stop();
    }
}

void CameraWindow::recorderStopped()
{
    if (m_recording.isEmpty())
        return;
    if (m_remaking) {
        m_limit.stop();
        QFile::remove(m_recording);
        m_recording.clear();
        remake();
        return;
    }
    if (m_sound)
        m_sound->stop();
    m_limit.stop();
    m_tick.stop();
    m_stopping = m_recording;
    m_recording.clear();
    if (m_discarding || m_ended || !m_recordingError.isEmpty()) {
        dropRecording();
        return;
    }
    // The recorder says it stopped before its muxer has finished the file: wait for the whole movie.
    m_settleTries = 0;
    m_settle.start();
}

void CameraWindow::settle()
{
    if (m_discarding || m_ended) {
        dropRecording();
        return;
    }
    const bool whole = wholeMovie(m_stopping);
    const bool heard = !m_sound || m_sound->isDone();
    if (!whole || !heard) {
        if (++m_settleTries < settleTries)
            return;
        if (!whole) {
            dropRecording();
            return;
        }
        // A microphone that doesn't finish its file in time leaves the picture alone.
    }
    m_settle.stop();
    // Sound is placed only on a picture whose start is known.
    if (m_sound && m_sound->heard() && m_pictureSince >= 0) {
        mix();
        return;
    }
    dropSound();
    review();
}

// The picture and the sound into a new movie, both copied as they are: the sound placed where it
// was heard on the picture's time, both read on the monotonic clock (the microphone starts before
// the picture, whose camera and recorder take a while to give the first frame), and cut at the
// picture's end. A mix that fails keeps the picture alone.
void CameraWindow::mix()
{
    const double seconds = movieSeconds(m_stopping);
    const QString name =
        QStringLiteral("camera-") + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".mp4");
    const Result<QString> placed = seconds > 0 ? TempFiles::createPrivate(movies().path(), name) : failed(QString());
    if (!placed) {
        mixed(false);
        return;
    }
    const double offset = double(m_sound->heardAt() - m_pictureSince) / 1e9;
    m_mixed = *placed;
    m_mixing = std::make_unique<QProcess>();
    m_mixing->setProcessEnvironment(QProcessEnvironment());
    m_mixing->setStandardOutputFile(QProcess::nullDevice());
    m_mixing->setStandardErrorFile(QProcess::nullDevice());
    connect(m_mixing.get(), &QProcess::finished, this,
            [this](int code, QProcess::ExitStatus status) { mixed(status == QProcess::NormalExit && code == 0); });
    connect(m_mixing.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            mixed(false);
    });
    m_mixing->start(QStringLiteral("/usr/bin/ffmpeg"), {QStringLiteral("-nostdin"),
                                                        QStringLiteral("-v"),
                                                        QStringLiteral("error"),
                                                        QStringLiteral("-y"),
                                                        QStringLiteral("-i"),
                                                        m_stopping,
                                                        QStringLiteral("-itsoffset"),
                                                        QString::number(offset, 'f', 3),
                                                        QStringLiteral("-i"),
                                                        m_sound->path(),
                                                        QStringLiteral("-map"),
                                                        QStringLiteral("0:v:0"),
                                                        QStringLiteral("-map"),
                                                        QStringLiteral("1:a:0"),
                                                        QStringLiteral("-c"),
                                                        QStringLiteral("copy"),
                                                        QStringLiteral("-t"),
                                                        QString::number(seconds, 'f', 3),
                                                        QStringLiteral("-f"),
                                                        QStringLiteral("mp4"),
                                                        m_mixed});
    m_mixLimit.start(mixMs);
}

void CameraWindow::mixed(bool ok)
{
    m_mixLimit.stop();
    // Not deleted inside its own signal.
    if (m_mixing) {
        m_mixing->disconnect(this);
        m_mixing.release()->deleteLater();
    }
    dropSound();
    if (m_discarding || m_ended) {
        dropRecording();
        return;
    }
    if (ok && wholeMovie(m_mixed)) {
        QFile::remove(m_stopping);
        m_stopping = m_mixed;
    } else if (!m_mixed.isEmpty()) {
        QFile::remove(m_mixed);
    }
    m_mixed.clear();
    review();
}

void CameraWindow::review()
{
    m_stopAnyway.stop();
    m_movie = m_stopping;
    m_stopping.clear();
    m_player = std::make_unique<QMediaPlayer>();
    m_playerSink = std::make_unique<QVideoSink>();
    m_player->setVideoSink(m_playerSink.get());
    connect(m_playerSink.get(), &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
        if (const QImage image = VideoFrames::image(frame); !image.isNull()) {
            m_review = image;
            update();
        }
    });
    // The controls follow the movie as it plays.
    connect(m_player.get(), &QMediaPlayer::positionChanged, this, [this] { update(); });
    connect(m_player.get(), &QMediaPlayer::durationChanged, this, [this] { update(); });
    connect(m_player.get(), &QMediaPlayer::playbackStateChanged, this, [this] {
        Q_EMIT changed();
        update();
    });
    m_player->setSource(QUrl::fromLocalFile(m_movie));
    // Shown on its first picture: the person plays it with its controls.
    m_player->pause();
    setPhase(Phase::Review);
}

void CameraWindow::dropRecording()
{
    m_stopAnyway.stop();
    m_settle.stop();
    m_mixLimit.stop();
    if (m_mixing) {
        m_mixing->disconnect(this);
        m_mixing.release()->deleteLater();
    }
    dropSound();
    for (QString* path : {&m_stopping, &m_mixed}) {
        if (!path->isEmpty())
            QFile::remove(*path);
        path->clear();
    }
    if (!m_discarding && !m_ended) {
        m_error = m_recordingError.isEmpty() ? QStringLiteral("The recording stopped") : m_recordingError;
        setPhase(Phase::Live);
    }
}

void CameraWindow::retake()
{
    if (m_ended || m_phase != Phase::Review)
        return;
    m_player.reset();
    m_playerSink.reset();
    if (!m_movie.isEmpty())
        QFile::remove(m_movie);
    m_movie.clear();
    m_photo.reset();
    m_review = QImage();
    // The camera kept running: the live picture returns at once. A video's camera that stopped
    // meanwhile is started anew, as one that stands still while live.
    if (m_recorder)
        m_stall.start();
    setPhase(Phase::Live);
}

void CameraWindow::use()
{
    if (m_ended || m_phase != Phase::Review)
        return;
    m_player.reset();
    m_playerSink.reset();
    Outcome used;
    if (m_photo) {
        used.photo = m_photo;
    } else if (!m_movie.isEmpty()) {
        // Handed over: nothing here deletes it from now on.
        used.video = m_movie;
        m_movie.clear();
    }
    finish(std::move(used));
}

void CameraWindow::cancel()
{
    discard();
    finish(Outcome());
}

void CameraWindow::discard()
{
    m_discarding = true;
    m_remaking = false;
    m_stopAsked = false;
    m_stopAnyway.stop();
    m_player.reset();
    m_playerSink.reset();
    if (isRecording())
        m_recorder->stop();
    // A recording cut short leaves nothing either, whenever its stop arrives.
    dropSound();
    for (const QString& path : {m_recording, m_stopping, m_mixed, m_movie})
        if (!path.isEmpty())
            QFile::remove(path);
    m_movie.clear();
}

void CameraWindow::finish(Outcome given)
{
    if (m_ended)
        return;
    m_ended = true;
    m_settle.stop();
    m_limit.stop();
    m_tick.stop();
    m_stall.stop();
    m_stopAnyway.stop();
    if (m_camera)
        m_camera->stop();
    m_outcome = std::move(given);
    if (currentCamera == this)
        currentCamera = nullptr;
    if (currentScanner == this)
        currentScanner = nullptr;
    hide();
    WindowFocus::handBack();
    Q_EMIT finished();
}

void CameraWindow::setPhase(Phase phase)
{
    m_phase = phase;
    m_choices.clear();
    Q_EMIT changed();
    update();
}

void CameraWindow::frameArrived(const QVideoFrame& frame)
{
    if (m_ended || m_phase == Phase::Review)
        return;
    m_stall.start();
    const QImage image = VideoFrames::image(frame);
    if (image.isNull())
        return;
    m_frame = image;
    remake();
    // A camera too slow with its first picture, taken for one that won't open, works after all.
    if (m_error == unavailable(m_device) && m_phase == Phase::Live) {
        m_error.clear();
        Q_EMIT changed();
    }
    if (!m_ready && m_camera && m_camera->isActive() && m_phase == Phase::Live) {
        m_ready = true;
        Q_EMIT changed();
    }
    update();
    if (!m_scanning || (m_lastLook.isValid() && m_lastLook.elapsed() <= lookMs))
        return;
    m_lastLook.start();
    // A look that finds no wanted code is forgotten; a later frame follows.
    std::vector<CodeReading::Found> found;
    try {
        found = CodeReading::find(image);
    } catch (const CapabilityFailure& unavailable) {
        Outcome failed;
        failed.failure = unavailable.message;
        finish(std::move(failed));
        return;
    }
    if (std::optional<JSONValue> code = CodeReading::first(found, *m_scanning)) {
        Outcome read;
        read.code = std::move(code);
        finish(std::move(read));
    }
}

} // namespace merrowby
