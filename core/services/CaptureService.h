#pragma once

// The camera, code scanning, screen recording and the photo picker.

#include "core/catalogue/Catalogue.h"
#include "core/json/JSONValue.h"

#include <QByteArray>
#include <QCoroTask>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace merrowby {

// Screen capture, codes and screen recording
namespace CodeScan {
// The code types scan.code reads, exactly as written: qr, ean13, ean8, upce, code128, code39,
// code93, itf14, itf, pdf417, aztec, datamatrix, codabar, gs1databar.
const QStringList& types();
// The types a scan.code value asks for: every type without a "types" member; else the list as
// given, in order, each one of types(). Otherwise ActionFailure with the step's sentence.
QStringList types(const JSONValue& value);
// A code read from a picture or the camera: {"type", "value"}.
JSONValue result(const QString& type, const QString& value);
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
// The box a video is exported into by its quality: "low" 640 by 480, "high" 1920 by 1080, any
// other text (a wrong case too) 1280 by 720.
QSize preset(const QString& quality);
// The size a video shown at `source` exports at in the box: scaled down to fit, its shape kept
// and either way round (a portrait video fits the box turned), never enlarged, both sides even
// as the encoder needs. An empty source stays empty.
QSize fitted(QSize source, QSize box);
} // namespace Camera

// What an exported video turned out to be: its length in seconds, and its shown size when that
// read back.
struct ExportedVideo {
    double seconds = 0;
    std::optional<QSize> size;
};

struct PhotoPickRequest {
    bool multiple = false;
    int max = 0;
    int maxPixels = 0;
};

// Screen capture, codes and screen recording
// What screen.record.start asks for. The defaults record what the person picks, without
// sound, with the pointer, at normal quality, for at most five minutes.
struct ScreenRecordRequest {
    static constexpr double maxSecondsDefault = 300;
    static constexpr double maxSecondsLimit = 3600;

    QString target = QStringLiteral("pick"); // pick, display, area, display:<id>, window:<id>
    bool sound = false;
    std::optional<QString> microphone;
    bool systemAudio = false;
    bool cursor = true;
    bool high = false;
    double maxSeconds = maxSecondsDefault;

    // The step's value read with the defaults and bounds above; never fails.
    static ScreenRecordRequest from(const JSONValue& value);
    // pick, display, area, or display:/window: and an unsigned 32-bit decimal id.
    static bool isTarget(const QString& target);
    // pick, display or area as written; window for a window id; display for anything else.
    QString targetKind() const;
    std::optional<quint32> displayID() const;
    std::optional<quint32> windowID() const;

    friend bool operator==(const ScreenRecordRequest&, const ScreenRecordRequest&) = default;
};

// The encoder's frames for a source of the given size in pixels: normal quality fits within
// 1920 by 1080 at 30 frames a second, never enlarged; high quality keeps the size at 60.
struct ScreenRecordFormat {
    int width = 2;
    int height = 2;
    int fps = 30;
    bool hevc = false;

    static ScreenRecordFormat of(double width, double height, bool high);
    friend bool operator==(const ScreenRecordFormat&, const ScreenRecordFormat&) = default;
};

// The note of a recording that ended without the app's stop step, kept directly in the app's
// recordings folder until the next stop step takes it. None of these fails.
namespace ScreenRecordNote {
inline constexpr const char* fileName = ".screen-recording.json";
// menu, limit, off, quit.
const QStringList& reasons();
// Writes the value (an object) with "stopped_by" set; anything else writes nothing.
void keep(JSONValue value, const QString& reason, const QString& folder);
// The note's value when its "path" file still exists; the note is removed in any case.
std::optional<JSONValue> take(const QString& folder);
// Removes the note, and with `deleteFile` the recording it names, only when that is a regular
// file directly in the folder.
void forget(const QString& folder, bool deleteFile);
} // namespace ScreenRecordNote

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
    // The recorded video at `source` made into an MP4 at `output` (a private file made for it),
    // sized by Camera::preset(quality), with its sound only when `sound`; `source` is left as it
    // is. A failed export leaves `output` removed.
    virtual QCoro::Task<ExportedVideo> exportVideo(QString source, QString quality, bool sound, QString output);
    // False: the person gave up.
    virtual QCoro::Task<bool> startScreenRecording(ScreenRecordRequest request);
    // None: nothing was recording.
    virtual QCoro::Task<std::optional<JSONValue>> stopScreenRecording();
    // The photos' bytes.
    virtual QCoro::Task<std::optional<std::vector<QByteArray>>> pickPhotos(PhotoPickRequest request);

    // Screen capture, codes and screen recording
    // A new "capture-<UUID>.png" in the folder, of the mode (region, window, screen).
    virtual QCoro::Task<QString> captureScreen(QString mode, QString folder);
    // The picture's text in reading order.
    virtual QCoro::Task<QString> readText(QString path);
    // The distinct codes in the picture, each a CodeScan::result.
    virtual QCoro::Task<JSONValue> readCodes(QString path);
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
