/*
 * Reads the JSON options of code scanning and camera steps, works out video sizes, and gives
 * CaptureService its base methods. The two readers treat bad input differently: CodeScan::types
 * throws an ActionFailure, while Camera::request falls back to defaults and doesn't reject a step
 * for its options. The size from Camera::preset serves as the box for Camera::fitted. The service
 * methods at the end all fail with a sentence for the person, so a platform's subclass overrides
 * those it can carry out.
 */
#include "core/services/CaptureService.h"

#include "core/async/ActionErrors.h"

#include <algorithm>
#include <cmath>

namespace merrowby {

namespace CodeScan {

const QStringList& types()
{
    // Built once on the first call and kept until the program ends, so the returned reference
    // stays valid. Its order is also the order in the error sentence below.
    static const QStringList words{"qr",    "ean13", "ean8",   "upce",  "code128",    "code39",  "code93",
                                   "itf14", "itf",   "pdf417", "aztec", "datamatrix", "codabar", "gs1databar"};
    return words;
}

QStringList types(const JSONValue& value)
{
    // A missing member means every type, but a member that is present and isn't a list, or is an
    // empty list, is an error.
    const JSONValue* given = value.member(QStringLiteral("types"));
    if (!given)
        return types();
    const JSONArray* list = given->arrayValue();
    // Checking every entry first is what lets the loop below dereference stringValue() without a
    // test.
    const auto notText = [](const JSONValue& entry) { return !entry.isString(); };
    if (!list || list->empty() || std::any_of(list->begin(), list->end(), notText))
        throw ActionFailure(QStringLiteral("scan.code's types is a list like [\"qr\", \"ean13\"]"));
    QStringList wanted;
    for (const JSONValue& entry : *list) {
        const QString word = *entry.stringValue();
        // The comparison is case-sensitive, so "QR" is refused though "qr" is known. A repeated
        // word is kept twice.
        if (!types().contains(word))
            throw ActionFailure(u'\'' + word + QStringLiteral("' isn't a code type scan.code reads (")
                                + types().join(QStringLiteral(", ")) + u')');
        wanted.append(word);
    }
    return wanted;
}

JSONValue result(const QString& type, const QString& value)
{
    return JSONValue{{QStringLiteral("type"), type}, {QStringLiteral("value"), value}};
}

} // namespace CodeScan

namespace Camera {

namespace {

inline constexpr int defaultPixels = 2048;
inline constexpr int fewestPixels = 512;
inline constexpr int mostPixels = 4096;
inline constexpr int fewestSeconds = 1;
inline constexpr int mostSeconds = 600;
// Larger numbers are no integers a JSON reader keeps exactly.
inline constexpr double largestWhole = 9e15;

// Gives a whole number moved into low to high, or none when the caller should use its default.
// With 512 to 4096, 100 becomes 512 and 5000 becomes 4096, but 1000.5 or 1e16 gives none rather
// than a bound.
std::optional<int> whole(const JSONValue& options, const QString& key, int low, int high)
{
    const JSONValue* value = options.member(key);
    const std::optional<double> number = value ? value->numberValue() : std::nullopt;
    if (!number || !std::isfinite(*number) || std::floor(*number) != *number || std::fabs(*number) >= largestWhole)
        return std::nullopt;
    // Clamped while still a double, because converting a double beyond int's range is undefined.
    return int(std::clamp(*number, double(low), double(high)));
}

bool is(const JSONValue& options, const QString& key, const QString& word)
{
    const JSONValue* value = options.member(key);
    // A value that isn't text yields an empty optional, which equals no word.
    return value && value->stringValue() == word;
}

} // namespace

CameraRequest request(const JSONValue& options)
{
    CameraRequest request;
    request.front = is(options, QStringLiteral("camera"), QStringLiteral("front"));
    request.maxPixels = whole(options, QStringLiteral("max_px"), fewestPixels, mostPixels).value_or(defaultPixels);
    request.video = is(options, QStringLiteral("mode"), QStringLiteral("video"));
    request.maxSeconds = whole(options, QStringLiteral("max_seconds"), fewestSeconds, mostSeconds)
                             .value_or(int(Catalogue::videoDefaultSeconds));
    // Only these exact words are taken; otherwise the "medium" that CameraRequest starts with
    // stays.
    for (const char* quality : {"low", "medium", "high"})
        if (is(options, QStringLiteral("quality"), QString::fromLatin1(quality)))
            request.quality = QString::fromLatin1(quality);
    const JSONValue* sound = options.member(QStringLiteral("sound"));
    // Sound goes off only for a value that reads as false. A missing key or a value of another
    // kind leaves it on, since an empty optional doesn't equal false.
    request.sound = !(sound && sound->boolValue() == false);
    return request;
}

QSize preset(const QString& quality)
{
    if (quality == QLatin1String("low"))
        return {640, 480};
    if (quality == QLatin1String("high"))
        return {1920, 1080};
    return {1280, 720};
}

QSize fitted(QSize source, QSize box)
{
    // Also keeps the divisions below from dividing by zero.
    if (source.isEmpty())
        return {};
    // Turns the box when one is portrait and the other isn't. For 1080 by 1920 in 1280 by 720 the
    // box becomes 720 by 1280 and is filled; unturned, the result would be only 404 by 720.
    if ((source.width() < source.height()) != (box.width() < box.height()))
        box.transpose();
    // The smallest ratio makes both sides fit, and 1.0 prevents enlarging: 853 by 480 in 1280 by
    // 720 keeps scale 1 and comes out as 852 by 480.
    const double scale = std::min({1.0, double(box.width()) / source.width(), double(box.height()) / source.height()});
    // Rounded down to even, so the fit holds; the nudge keeps an exact side such as 720 whole.
    const auto even = [](double side) { return std::max(2, int((side + 1e-6) / 2) * 2); };
    // The least side of 2 matters for very flat sources: 4000 by 2 in 1280 by 720 scales to a
    // height of 0.64, which would otherwise round down to 0.
    return {even(source.width() * scale), even(source.height() * scale)};
}

} // namespace Camera

namespace {

[[noreturn]] void fail(const char* message)
{
    throw ActionFailure(QString::fromUtf8(message));
}

const char* const noScreenRecording = "Screen recording isn't available here";

} // namespace

QCoro::Task<std::optional<JSONValue>> CaptureService::scanCode(QStringList)
{
    // Thrown inside a coroutine, so the failure is held in the task and reaches the caller on
    // co_await. The co_return after it is never reached, but makes this function a coroutine; the
    // methods below follow the same pattern.
    fail("Scanning codes isn't available here");
    co_return std::nullopt;
}

QCoro::Task<std::optional<QByteArray>> CaptureService::takePhoto(CameraRequest)
{
    fail("Taking photos isn't available here");
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> CaptureService::recordVideo(CameraRequest)
{
    fail("Recording videos isn't available here");
    co_return std::nullopt;
}

QCoro::Task<ExportedVideo> CaptureService::exportVideo(QString, QString, bool, QString)
{
    fail("Recording videos isn't available here");
    co_return ExportedVideo();
}

QCoro::Task<bool> CaptureService::startScreenRecording(ScreenRecordRequest)
{
    fail(noScreenRecording);
    co_return false;
}

QCoro::Task<std::optional<JSONValue>> CaptureService::stopScreenRecording()
{
    fail(noScreenRecording);
    co_return std::nullopt;
}

QCoro::Task<std::optional<std::vector<QByteArray>>> CaptureService::pickPhotos(PhotoPickRequest)
{
    fail("Choosing photos needs an iPhone");
    co_return std::nullopt;
}

QCoro::Task<QString> CaptureService::captureScreen(QString, QString)
{
    fail("Screen capture isn't available here");
    co_return QString();
}

QCoro::Task<QString> CaptureService::readText(QString)
{
    fail("Reading text in pictures isn't available here");
    co_return QString();
}

QCoro::Task<JSONValue> CaptureService::readCodes(QString)
{
    fail("Reading codes in pictures isn't available here");
    co_return JSONValue();
}

QCoro::Task<void> CaptureService::startMicrophone(QString, QString, double)
{
    fail("Recording the microphone isn't available here");
    co_return;
}

QCoro::Task<JSONValue> CaptureService::stopMicrophone(QString)
{
    // The base's startMicrophone always fails, so there is never a recording to stop here.
    fail("Not recording. Run mic.record.start first");
    co_return JSONValue();
}

QCoro::Task<JSONValue> CaptureService::transcribe(QString, std::optional<QString>)
{
    fail("Speech to text isn't available here");
    co_return JSONValue();
}

} // namespace merrowby
