#include "app/capture/DeviceCapture.h"

#include "app/capture/Microphone.h"
#include "app/capture/SpeechRecogniser.h"

namespace merrowby {

QCoro::Task<std::optional<QByteArray>> DeviceCapture::takePhoto(CameraRequest request)
{
    co_return co_await CaptureService::takePhoto(std::move(request));
}

QCoro::Task<std::optional<QString>> DeviceCapture::recordVideo(CameraRequest request)
{
    co_return co_await CaptureService::recordVideo(std::move(request));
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
