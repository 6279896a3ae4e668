#pragma once

// The camera, code scanning, screen recording and the photo picker.

#include "core/catalogue/Catalogue.h"
#include "core/json/JSONValue.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>
#include <vector>

namespace merrowby {

namespace CodeScan {
// The code types scan.code reads, exactly as written: qr, ean13, ean8, upce, code128, code39,
// code93, itf14, itf, pdf417, aztec, datamatrix, codabar, gs1databar.
const QStringList& types();
} // namespace CodeScan

// A request left at its starting values records a minute of video at medium quality, with sound.
struct CameraRequest {
    bool front = false;
    int maxPixels = 0;
    bool video = false;
    int maxSeconds = int(Catalogue::videoDefaultSeconds);
    QString quality = QStringLiteral("medium");
    bool sound = true;
};

// ---- Camera, microphone and speech ----
namespace Camera {
// A camera.take step's options: a key that is missing or of another kind gives its default, a
// whole number out of bounds is moved to the nearer bound (max_px 512 to 4096, 2048 by default;
// max_seconds 1 to 600, 60 by default).
CameraRequest request(const JSONValue& options);
} // namespace Camera

struct PhotoPickRequest {
    bool multiple = false;
    int max = 0;
    int maxPixels = 0;
};

struct ScreenRecordRequest {
    QString target;
    bool sound = false;
    std::optional<QString> microphone;
    bool systemAudio = false;
    bool cursor = false;
    bool high = false;
    double maxSeconds = 0;
};

// The base has none of them: every call fails with its sentence. A "none" answer is the
// person giving up.
class CaptureService {
public:
    virtual ~CaptureService() = default;

    // The code read, of the given code types.
    virtual QCoro::Task<std::optional<JSONValue>> scanCode(QStringList types);
    // The photo's bytes.
    virtual QCoro::Task<std::optional<QByteArray>> takePhoto(CameraRequest request);
    // The video's path.
    virtual QCoro::Task<std::optional<QString>> recordVideo(CameraRequest request);
    // False: the person gave up.
    virtual QCoro::Task<bool> startScreenRecording(ScreenRecordRequest request);
    // None: nothing was recording.
    virtual QCoro::Task<std::optional<JSONValue>> stopScreenRecording();
    // The photos' bytes.
    virtual QCoro::Task<std::optional<std::vector<QByteArray>>> pickPhotos(PhotoPickRequest request);

    // ---- Camera, microphone and speech ----
    // Starts the app's microphone recording into a new file in the folder; it ends by itself
    // after `maxSeconds` and is kept until stopped.
    virtual QCoro::Task<void> startMicrophone(QString app, QString folder, double maxSeconds);
    // Ends the app's recording: {"path", "seconds", "at"}.
    virtual QCoro::Task<JSONValue> stopMicrophone(QString app);
    // The speech in an audio file as {"text", "segments"}; `language` is a checked code or none
    // for the person's own language.
    virtual QCoro::Task<JSONValue> transcribe(QString file, std::optional<QString> language);
};
} // namespace merrowby
