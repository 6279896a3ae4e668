#include "app/capturewindows/DeviceCapture.h"

#include "app/capture/CodeReader.h"
#include "app/capture/Microphone.h"
#include "app/capture/SpeechRecogniser.h"
#include "app/capture/VideoExport.h"
#include "app/capturewindows/CameraWindow.h"
#include "core/store/FileOps.h"

namespace merrowby {

namespace {

// Linux doesn't gate the camera or the microphone: access counts as allowed, so the sequence
// comes down to having a camera.
const QString noCamera = QStringLiteral("This computer has no camera Merrowby can use");

QCoro::Task<CameraWindow::Outcome> captured(CameraRequest request)
{
    if (CameraWindow::cameras().isEmpty())
        throw CapabilityFailure(noCamera);
    const std::optional<QCameraDevice> camera = CameraWindow::defaultCamera();
    if (!camera)
        throw CapabilityFailure(noCamera);
    // One camera window at a time: a second request fronts it and ends as given up.
    if (CameraWindow* open = CameraWindow::showingCamera()) {
        open->front();
        co_return CameraWindow::Outcome();
    }
    co_return co_await CameraWindow::capture(std::move(request), *camera);
}

} // namespace

QCoro::Task<std::optional<QByteArray>> DeviceCapture::takePhoto(CameraRequest request)
{
    co_return (co_await captured(std::move(request))).photo;
}

QCoro::Task<std::optional<QString>> DeviceCapture::recordVideo(CameraRequest request)
{
    co_return (co_await captured(std::move(request))).video;
}

QCoro::Task<std::optional<JSONValue>> DeviceCapture::scanCode(QStringList types)
{
    // Without the code reader there is no scanner: the host's own sentence for that, before
    // any camera opens.
    if (!CodeReading::available())
        co_return co_await CaptureService::scanCode(std::move(types));
    const std::optional<QCameraDevice> camera = CameraWindow::defaultCamera();
    if (!camera)
        throw CapabilityFailure(noCamera);
    if (CameraWindow* open = CameraWindow::showingScanner()) {
        open->front();
        co_return std::nullopt;
    }
    CameraWindow::Outcome outcome = co_await CameraWindow::scan(std::move(types), *camera);
    if (!outcome.failure.isEmpty())
        throw CapabilityFailure(outcome.failure);
    co_return outcome.code;
}

QCoro::Task<ExportedVideo> DeviceCapture::exportVideo(QString source, QString quality, bool sound, QString output)
{
    co_return co_await VideoExport::run(std::move(source), std::move(quality), sound, std::move(output));
}

QCoro::Task<void> DeviceCapture::startMicrophone(QString app, QString folder, double maxSeconds)
{
    co_await Recordings::shared().start(std::move(app), std::move(folder), maxSeconds);
}

QCoro::Task<JSONValue> DeviceCapture::stopMicrophone(QString app)
{
    co_return co_await Recordings::shared().stop(std::move(app));
}

QCoro::Task<JSONValue> DeviceCapture::transcribe(QString file, std::optional<QString> language)
{
    co_return co_await SpeechRecogniser::transcribe(std::move(file), std::move(language));
}

} // namespace merrowby
