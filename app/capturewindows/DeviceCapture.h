#pragma once

// The capture service of this desktop's devices for the action engine, which the launch hands
// every running app (`RuntimeServices::capture`): microphone recordings (Recordings::shared()),
// speech to text (SpeechRecogniser), photos and videos (exported by VideoExport), and code scans,
// the last three in the camera windows beside it (CameraWindow). No camera: "This computer has no
// camera Merrowby can use" at once; no code reading module: no scanner, the base's "Scanning
// codes isn't available here" before any camera opens. What else the service covers keeps its base here.

#include "core/services/CaptureService.h"

namespace merrowby {

class DeviceCapture : public CaptureService {
public:
    QCoro::Task<std::optional<QByteArray>> takePhoto(CameraRequest request) override;
    QCoro::Task<std::optional<QString>> recordVideo(CameraRequest request) override;
    QCoro::Task<ExportedVideo> exportVideo(QString source, QString quality, bool sound, QString output) override;
    QCoro::Task<std::optional<JSONValue>> scanCode(QStringList types) override;
    QCoro::Task<void> startMicrophone(QString app, QString folder, double maxSeconds) override;
    QCoro::Task<JSONValue> stopMicrophone(QString app) override;
    QCoro::Task<JSONValue> transcribe(QString file, std::optional<QString> language) override;
};

} // namespace merrowby
