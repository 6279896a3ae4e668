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
};
} // namespace merrowby
