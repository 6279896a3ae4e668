/*
 * Shows a camera window that ends with one outcome: a photo, a video, a scanned code, a failure or
 * nothing. The constructor sets the capture session up for stills or for video; scanning is stills
 * taken on a timer. Buttons, keys, timers and media callbacks lead to finish(), which stores the
 * outcome, stops the camera and emits finished. The coroutine in shown() waits for that signal,
 * copies the outcome and schedules the window's deletion. Two members steer the rest: videoPath
 * marks that a recording was begun, and ended lets the first ending win.
 */
#include "app/capture/CameraWindow.h"

#include "app/capture/CodeReader.h"

#include "core/store/TempFiles.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QBuffer>
#include <QCamera>
#include <QFile>
#include <QImageCapture>
#include <QKeyEvent>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>
#include <QVideoFrame>

#include <QCoroSignal>

namespace merrowby {

namespace {

constexpr int barHeight = 56;
constexpr int buttonWidth = 132;
constexpr int buttonGap = 12;

// The window that has not ended yet, not owned here: the constructor sets it, and finish() or the
// destructor clears it.
CameraWindow* current = nullptr;

// These texts are also the keys press() dispatches on, so two buttons must not share a label.
const QString takeLabel = QStringLiteral("Take photo");
const QString recordLabel = QStringLiteral("Record");
const QString stopLabel = QStringLiteral("Stop");
const QString cancelLabel = QStringLiteral("Cancel");

// Videos are recorded into this process's own folder (0700, removed at exit); the step moves
// each one into the app's folder.
const QTemporaryDir& videoFolder()
{
    // Made at the first recording, so taking photos creates no folder. It is tried once per
    // process: if that fails, later recordings fail in record() too.
    static const QTemporaryDir folder;
    return folder;
}

// Any value other than "low" or "high" gets normal quality rather than an error.
QMediaRecorder::Quality qualityOf(const QString& quality)
{
    if (quality == QLatin1String("low"))
        return QMediaRecorder::LowQuality;
    if (quality == QLatin1String("high"))
        return QMediaRecorder::HighQuality;
    return QMediaRecorder::NormalQuality;
}

} // namespace

// Prefers a camera facing the wanted way, then the system default, then the first in the list. A
// webcam that reports no position therefore still serves a request for either side; none comes
// back only when there is no camera.
std::optional<QCameraDevice> CameraWindow::pick(const CameraRequest& request)
{
    const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
    if (cameras.isEmpty())
        return std::nullopt;
    const QCameraDevice::Position wanted = request.front ? QCameraDevice::FrontFace : QCameraDevice::BackFace;
    for (const QCameraDevice& camera : cameras)
        if (camera.position() == wanted)
            return camera;
    const QCameraDevice preferred = QMediaDevices::defaultVideoInput();
    return preferred.isNull() ? cameras.first() : preferred;
}

QCoro::Task<CameraWindow::Outcome> CameraWindow::run(CameraRequest request, QCameraDevice camera)
{
    co_return co_await shown(new CameraWindow(std::move(request), camera));
}

// Scanning reads codes from still captures, so the default request must not ask for video: the
// look timer uses imageCapture, which the video branch never makes.
QCoro::Task<CameraWindow::Outcome> CameraWindow::scan(QStringList types, QCameraDevice camera)
{
    co_return co_await shown(new CameraWindow(CameraRequest(), camera, std::move(types)));
}

// Takes over the window made by run() or scan() and schedules its deletion once the outcome has
// been copied.
QCoro::Task<CameraWindow::Outcome> CameraWindow::shown(CameraWindow* made)
{
    const QPointer<CameraWindow> window = made;
    window->show();
    window->requestActivate();
    // The camera can fail while the window is being built or shown; finished has then been emitted
    // already, and waiting for it would never end.
    if (!window->ended)
        co_await qCoro(window.data(), &CameraWindow::finished);
    Outcome outcome = window->outcome;
    window->deleteLater();
    co_return outcome;
}

CameraWindow* CameraWindow::showing()
{
    return current;
}

CameraWindow::CameraWindow(CameraRequest given, const QCameraDevice& device, std::optional<QStringList> codes)
    : request(std::move(given)),
      camera(std::make_unique<QCamera>(device)),
      session(std::make_unique<QMediaCaptureSession>())
{
    // Set before the camera starts, so a failure during the start finds this window as the current
    // one and clears it.
    current = this;
    scanning = std::move(codes);
    setTitle(scanning        ? QStringLiteral("Scan a Code")
             : request.video ? QStringLiteral("Record a video")
                             : QStringLiteral("Take a photo"));
    resize(640, 480 + barHeight);
    session->setCamera(camera.get());
    // No live picture: Qt 6.4's GStreamer backend corrupts the heap when its sink's frames are
    // turned into images here, so the window says the camera is on instead.
    connect(camera.get(), &QCamera::activeChanged, this, [this] { update(); });
    connect(camera.get(), &QCamera::errorOccurred, this,
            [this] { finish(Outcome::failed(QStringLiteral("Couldn't open the camera: ") + camera->errorString())); });
    if (request.video) {
        recorder = std::make_unique<QMediaRecorder>();
        session->setRecorder(recorder.get());
        // The microphone is recorded whenever there is one; the export keeps or drops the sound.
        if (!QMediaDevices::audioInputs().isEmpty()) {
            audioInput = std::make_unique<QAudioInput>();
            session->setAudioInput(audioInput.get());
        }
        QMediaFormat format(QMediaFormat::MPEG4);
        format.setVideoCodec(QMediaFormat::VideoCodec::H264);
        format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
        recorder->setMediaFormat(format);
        recorder->setQuality(qualityOf(request.quality));
        connect(recorder.get(), &QMediaRecorder::errorOccurred, this, [this] {
            finish(Outcome::failed(QStringLiteral("Couldn't record the video: ") + recorder->errorString()));
        });
        connect(recorder.get(), &QMediaRecorder::recorderStateChanged, this,
                [this](QMediaRecorder::RecorderState state) {
                    // Stopping is what completes a video, whether by button or time limit. The
                    // path check ignores a stop before any recording, and the ended check ignores
                    // the one finish() causes when it discards a video.
                    if (state == QMediaRecorder::StoppedState && !videoPath.isEmpty() && !ended) {
                        Outcome recorded;
                        recorded.video = videoPath;
                        finish(std::move(recorded));
                    }
                    update();
                });
        limit.setSingleShot(true);
        // The timer counts milliseconds: a limit of 30 seconds becomes 30000.
        limit.setInterval(request.maxSeconds * 1000);
        connect(&limit, &QTimer::timeout, this, &CameraWindow::stop);
    } else {
        imageCapture = std::make_unique<QImageCapture>();
        session->setImageCapture(imageCapture.get());
        connect(imageCapture.get(), &QImageCapture::readyForCaptureChanged, this, [this](bool ready) {
            // Serves a take() that came before the camera was ready. The flag is cleared before
            // the capture, so the next change to ready takes no second photo.
            if (ready && takeWhenReady) {
                takeWhenReady = false;
                imageCapture->capture();
            }
        });
        // The frame itself rather than imageCaptured's image: the GStreamer backend's image can
        // point into a buffer it has already given back.
        connect(imageCapture.get(), &QImageCapture::imageAvailable, this, [this](int, const QVideoFrame& taken) {
            const QImage image = taken.toImage();
            if (scanning) {
                // A look that finds no wanted code is forgotten; the next one follows.
                if (std::optional<JSONValue> code = CodeReading::first(CodeReading::find(image), *scanning)) {
                    Outcome read;
                    read.code = std::move(code);
                    finish(std::move(read));
                }
                return;
            }
            // Lossless here: the step makes the bounded JPEG.
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            // A frame that can't be converted gives a null image; that and a failed encoding both
            // end the window as a failure, not as an empty photo.
            if (image.isNull() || !image.save(&buffer, "PNG")) {
                finish(Outcome::failed(QStringLiteral("The camera didn't return a photo")));
                return;
            }
            Outcome photo;
            photo.photo = bytes;
            finish(std::move(photo));
        });
        connect(imageCapture.get(), &QImageCapture::errorOccurred, this,
                [this](int, QImageCapture::Error, const QString& why) {
                    finish(Outcome::failed(QStringLiteral("Couldn't take the photo: ") + why));
                });
    }
    if (scanning) {
        // Frames come as captures: at most five looks a second, each once the last is read.
        look.setInterval(200);
        connect(&look, &QTimer::timeout, this, [this] {
            // A tick that comes while a capture is still under way is dropped, not queued, so slow
            // reading lowers the rate instead of building a backlog.
            if (!ended && imageCapture->isReadyForCapture())
                imageCapture->capture();
        });
        look.start();
    }
    // Started last, so that the handlers above are connected when the first state change or error
    // arrives.
    camera->start();
}

CameraWindow::~CameraWindow()
{
    // A newer window may have taken the place since, and must not be cleared by an older one going
    // away.
    if (current == this)
        current = nullptr;
    if (recorder)
        recorder->stop();
    camera->stop();
}

bool CameraWindow::isRecording() const
{
    return recorder && recorder->recorderState() == QMediaRecorder::RecordingState;
}

void CameraWindow::take()
{
    // While scanning, the look timer does the capturing, so a request by hand is ignored.
    if (!imageCapture || ended || scanning)
        return;
    if (imageCapture->isReadyForCapture())
        imageCapture->capture();
    else
        takeWhenReady = true;
}

void CameraWindow::record()
{
    // A path that is already set means this window has begun its recording; there is no second
    // one.
    if (!recorder || ended || !videoPath.isEmpty())
        return;
    if (!videoFolder().isValid()) {
        finish(Outcome::failed(QStringLiteral("Couldn't record the video: no private folder")));
        return;
    }
    const Result<QString> placed = TempFiles::createPrivate(
        videoFolder().path(),
        QStringLiteral("camera-") + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".mp4"));
    // On failure videoPath is still empty, so finish() has no file to remove.
    if (!placed) {
        finish(Outcome::failed(QStringLiteral("Couldn't record the video: ") + placed.error()));
        return;
    }
    // Set before record() because the button label, stop() and the state handler all take a
    // non-empty path to mean that recording has begun.
    videoPath = *placed;
    recorder->setOutputLocation(QUrl::fromLocalFile(videoPath));
    recorder->record();
    limit.start();
    update();
}

// Doesn't end the window itself: the recorder's change to stopped does, through the handler set in
// the constructor. Before a recording it does nothing.
void CameraWindow::stop()
{
    if (recorder && !videoPath.isEmpty())
        recorder->stop();
}

void CameraWindow::cancel()
{
    // An outcome with nothing filled in stands for giving up. Without a video in it, finish() also
    // removes a recording already begun.
    finish(Outcome());
}

void CameraWindow::finish(Outcome given)
{
    // Several endings can follow one another, such as Escape and then the window closing; the
    // first one's outcome stays.
    if (ended)
        return;
    // Must come before the recorder is stopped below: the state handler would otherwise take that
    // stop for a completed video and call finish() again.
    ended = true;
    limit.stop();
    look.stop();
    // A video given up or failed leaves no file behind.
    if (!given.video && !videoPath.isEmpty()) {
        if (recorder)
            recorder->stop();
        QFile::remove(videoPath);
    }
    // Stored before finished is emitted, since shown() reads it when the signal resumes it. The
    // current window is cleared by then too, so showing() no longer returns this one.
    outcome = std::move(given);
    if (current == this)
        current = nullptr;
    camera->stop();
    hide();
    Q_EMIT finished();
}

// Builds the buttons from the present state, so painting, clicks and keys agree on labels and
// places. The action comes first and Cancel last; scanning leaves Cancel alone.
QList<CameraWindow::Button> CameraWindow::buttons() const
{
    QStringList labels;
    if (!scanning)
        labels << (!request.video ? takeLabel : videoPath.isEmpty() ? recordLabel : stopLabel);
    labels << cancelLabel;
    QList<Button> out;
    int right = width() - buttonGap;
    // Laid out from the right edge inwards, while prepend keeps the list in reading order. At a
    // width of 640, Cancel starts at 628 - 132 = 496, and the next button at 484 - 132 = 352.
    for (auto label = labels.crbegin(); label != labels.crend(); ++label) {
        out.prepend({*label, QRect(right - buttonWidth, height() - barHeight + 10, buttonWidth, barHeight - 20)});
        right -= buttonWidth + buttonGap;
    }
    return out;
}

void CameraWindow::press(const QString& label)
{
    if (label == takeLabel)
        take();
    else if (label == recordLabel)
        record();
    else if (label == stopLabel)
        stop();
    else if (label == cancelLabel)
        cancel();
}

void CameraWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRect(QPoint(), size()), Qt::black);
    const QRect picture(0, 0, width(), height() - barHeight);
    painter.setPen(Qt::white);
    painter.drawText(picture, Qt::AlignCenter,
                     scanning             ? QStringLiteral("Hold the code up to the camera.")
                     : camera->isActive() ? QStringLiteral("The camera is on")
                                          : QStringLiteral("Starting the camera…"));
    painter.setRenderHint(QPainter::Antialiasing);
    for (const Button& button : buttons()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(button.label == cancelLabel ? QColor(90, 90, 90) : QColor(200, 40, 40));
        painter.drawRoundedRect(button.area, 8, 8);
        painter.setPen(Qt::white);
        painter.drawText(button.area, Qt::AlignCenter, button.label);
    }
    if (isRecording()) {
        painter.setPen(Qt::white);
        // The duration is in milliseconds and the division drops the rest: 12900 shows as 12 s.
        painter.drawText(QRect(buttonGap, height() - barHeight, 200, barHeight), Qt::AlignVCenter,
                         QStringLiteral("Recording %1 s").arg(recorder->duration() / 1000));
    }
}

void CameraWindow::mouseReleaseEvent(QMouseEvent* event)
{
    for (const Button& button : buttons())
        if (button.area.contains(event->position().toPoint())) {
            // Pressing may change the labels or end the window, so the loop is left at once.
            press(button.label);
            return;
        }
}

void CameraWindow::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        cancel();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // The first button is the main action: take, record or, once recording has begun, stop.
        // While scanning it is Cancel, so these keys give up the scan.
        press(buttons().first().label);
        return;
    default:
        QRasterWindow::keyPressEvent(event);
    }
}

bool CameraWindow::event(QEvent* event)
{
    // Closing the window gives up.
    if (event->type() == QEvent::Close)
        cancel();
    return QRasterWindow::event(event);
}

} // namespace merrowby
