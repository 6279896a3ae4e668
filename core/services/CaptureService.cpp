#include "core/services/CaptureService.h"

#include "core/async/ActionErrors.h"

namespace merrowby {

namespace CodeScan {

const QStringList& types()
{
    static const QStringList words{"qr",    "ean13", "ean8",   "upce",  "code128",    "code39",  "code93",
                                   "itf14", "itf",   "pdf417", "aztec", "datamatrix", "codabar", "gs1databar"};
    return words;
}

} // namespace CodeScan

namespace {

[[noreturn]] void fail(const char* message)
{
    throw ActionFailure(QString::fromUtf8(message));
}

const char* const noScreenRecording = "Screen recording isn't available here";

} // namespace

QCoro::Task<std::optional<JSONValue>> CaptureService::scanCode(QStringList)
{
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

} // namespace merrowby
