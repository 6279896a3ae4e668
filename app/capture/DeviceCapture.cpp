/*
 * Connects the capture steps to the camera window, the shared microphone recordings, the video
 * export and the speech recogniser. The camera steps go the same way: pick a camera, wait for the
 * window to end, throw if it reports a failure, and otherwise return the one field of its outcome
 * that belongs to the step. An empty result therefore means the person gave up, not that the
 * camera failed.
 */
#include "app/capture/DeviceCapture.h"

#include "app/capture/CameraWindow.h"
#include "app/capture/Microphone.h"
#include "app/capture/SpeechRecogniser.h"
#include "app/capture/VideoExport.h"

#include "core/store/FileOps.h"

namespace merrowby {

// Without a camera both answer the base's sentences at once.
QCoro::Task<std::optional<QByteArray>> DeviceCapture::takePhoto(CameraRequest request)
{
    const std::optional<QCameraDevice> camera = CameraWindow::pick(request);
    // `pick` only reads the request, so it is still whole here for the base or the window to take
    // over.
    if (!camera)
        co_return co_await CaptureService::takePhoto(std::move(request));
    CameraWindow::Outcome outcome = co_await CameraWindow::run(std::move(request), *camera);
    if (!outcome.failure.isEmpty())
        throw CapabilityFailure(outcome.failure);
    co_return outcome.photo;
}

QCoro::Task<std::optional<QString>> DeviceCapture::recordVideo(CameraRequest request)
{
    const std::optional<QCameraDevice> camera = CameraWindow::pick(request);
    if (!camera)
        co_return co_await CaptureService::recordVideo(std::move(request));
    CameraWindow::Outcome outcome = co_await CameraWindow::run(std::move(request), *camera);
    if (!outcome.failure.isEmpty())
        throw CapabilityFailure(outcome.failure);
    co_return outcome.video;
}

QCoro::Task<ExportedVideo> DeviceCapture::exportVideo(QString source, QString quality, bool sound, QString output)
{
    co_return co_await VideoExport::run(std::move(source), std::move(quality), sound, std::move(output));
}

QCoro::Task<std::optional<JSONValue>> DeviceCapture::scanCode(QStringList types)
{
    const std::optional<QCameraDevice> camera = CameraWindow::pick(CameraRequest());
    if (!camera)
        throw CapabilityFailure(QStringLiteral("This computer has no camera Merrowby can use"));
    CameraWindow::Outcome outcome = co_await CameraWindow::scan(std::move(types), *camera);
    if (!outcome.failure.isEmpty())
        throw CapabilityFailure(outcome.failure);
    co_return outcome.code;
}

QCoro::Task<void> DeviceCapture::startMicrophone(QString app, QString folder, double maxSeconds)
{
    // Resumes once sound has arrived, not when the recording is over; `maxSeconds` counts from
    // then.
    co_await Recordings::shared().start(std::move(app), std::move(folder), maxSeconds);
}

QCoro::Task<JSONValue> DeviceCapture::stopMicrophone(QString app)
{
    // A recording that its limit has ended can still be collected here, until a new start of the
    // same app or a cancel lets it go.
    co_return co_await Recordings::shared().stop(std::move(app));
}

QCoro::Task<JSONValue> DeviceCapture::transcribe(QString file, std::optional<QString> language)
{
    co_return co_await SpeechRecogniser::transcribe(std::move(file), std::move(language));
}

} // namespace merrowby
