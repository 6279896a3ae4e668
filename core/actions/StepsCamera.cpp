// The camera and speech steps: "camera.take" saves a photo or a video the person took with the
// desktop's camera into the app's temporary folder, only from their own click; and
// "speech.transcribe" turns a recording the app may read into text. The devices and the
// recogniser belong to the host's capture service. A photo is saved as a private JPEG, a video
// moved in under a fresh private name; a transcription's language code is checked.

#include "core/actions/ActionRunner.h"
#include "core/actions/StepFamilies_p.h"
#include "core/async/ActionErrors.h"
#include "core/grants/Grants.h"
#include "core/pictures/Jpeg.h"
#include "core/platform/FileInput.h"
#include "core/services/CaptureService.h"
#include "core/services/SpeechToText.h"
#include "core/store/FileOps.h"
#include "core/store/TempFiles.h"
#include "core/system/FileAccess.h"

#include <QFile>
#include <QScopeGuard>
#include <QUuid>

#include <cmath>

namespace merrowby {

namespace ActionSteps {

namespace {

QCoro::Task<JSONValue> transcribe(StepCall& call)
{
    Grants::check(call.host.grants, Permission(Permission::Kind::SpeechTranscribe));
    const QString file = ActionRunner::readableFile(ActionRunner::filePath(call.resolve(call.main)), call.host);
    std::optional<QString> language;
    if (const JSONValue* given = call.step.member(QStringLiteral("language"))) {
        // Blanks and tabs only: a line break left in is no language code.
        QString text = call.resolve(*given).plainText();
        qsizetype first = 0;
        qsizetype last = text.size();
        while (first < last && (text[first] == u' ' || text[first] == u'\t'))
            ++first;
        while (last > first && (text[last - 1] == u' ' || text[last - 1] == u'\t'))
            --last;
        text = text.mid(first, last - first);
        if (!text.isEmpty() && !SpeechToText::isLanguage(text))
            throw ActionFailure(QStringLiteral("'%1' isn't a language code like en-GB").arg(text));
        if (!text.isEmpty())
            language = text;
    }
    co_return co_await call.host.capture->transcribe(file, language);
}

QString freshName(const char* kind, const char* extension)
{
    return QString::fromLatin1(kind) + QUuid::createUuid().toString(QUuid::WithoutBraces).toLower()
           + QString::fromLatin1(extension);
}

JSONValue sizeOf(const JSONValue& described)
{
    const JSONValue* size = described.member(QStringLiteral("size"));
    return size ? *size : JSONValue();
}

QCoro::Task<JSONValue> takePhoto(StepCall& call, CameraRequest request)
{
    const std::optional<QByteArray> bytes = co_await call.host.capture->takePhoto(request);
    if (!bytes)
        throw ActionCancelled();
    call.cancel.throwIfCancelled();
    const std::optional<QByteArray> jpeg = Pictures::jpeg(*bytes, request.maxPixels);
    if (!jpeg)
        throw CapabilityFailure(QStringLiteral("That isn't a photo Merrowby can read"));
    const merrowby::Result<QString> saved =
        TempFiles::writePrivate(call.host.files->tmp, freshName("photo-", ".jpg"), *jpeg);
    if (!saved)
        throw ActionFailure(QStringLiteral("Couldn't save the photo: ") + saved.error());
    JSONValue described = FileInput::info(*saved);
    call.log(QStringLiteral("camera.taken"), JSONValue{{QStringLiteral("size"), sizeOf(described)}});
    co_return described;
}

// A length to one decimal place, halves away from zero.
double tenths(double seconds)
{
    return std::round(seconds * 10) / 10;
}

QCoro::Task<JSONValue> recordVideo(StepCall& call, CameraRequest request)
{
    Grants::check(call.host.grants, Permission(Permission::Kind::MicRecord));
    const std::optional<QString> recorded = co_await call.host.capture->recordVideo(request);
    if (!recorded)
        throw ActionCancelled();
    // The camera's own recording is only the export's source: it never outlives the step.
    const auto dropRecorded = qScopeGuard([&] { QFile::remove(*recorded); });
    call.cancel.throwIfCancelled();
    // Exported into a private placeholder under a fresh name, so the folder and the file stay
    // the owner's alone.
    const merrowby::Result<QString> placed =
        TempFiles::createPrivate(call.host.files->tmp, freshName("video-", ".mp4"));
    if (!placed)
        throw ActionFailure(QStringLiteral("Couldn't save the video: ") + placed.error());
    ExportedVideo exported;
    try {
        exported = co_await call.host.capture->exportVideo(*recorded, request.quality, request.sound, *placed);
    } catch (...) {
        QFile::remove(*placed);
        throw;
    }
    JSONObject more{{QStringLiteral("seconds"), JSONValue(tenths(exported.seconds))}};
    if (exported.size) {
        more.insert(QStringLiteral("width"), JSONValue(double(exported.size->width())));
        more.insert(QStringLiteral("height"), JSONValue(double(exported.size->height())));
    }
    const JSONValue info = FileInput::info(*placed);
    const JSONValue described = (info.isObject() ? info : JSONValue(JSONObject())).merging(more);
    call.log(QStringLiteral("camera.recorded"),
             JSONValue{{QStringLiteral("seconds"), described["seconds"]}, {QStringLiteral("size"), sizeOf(described)}});
    co_return described;
}

QCoro::Task<JSONValue> takeWithCamera(StepCall& call)
{
    Grants::checkCamera(call.host.grants);
    if (!call.host.files)
        throw ActionFailure(QStringLiteral("No folder for photos"));
    CameraRequest request = Camera::request(call.resolve(call.main));
    if (request.video)
        co_return co_await recordVideo(call, std::move(request));
    co_return co_await takePhoto(call, std::move(request));
}

} // namespace

Result cameraAndSpeech(StepCall& call)
{
    if (call.kind == QLatin1String("speech.transcribe"))
        co_return co_await transcribe(call);
    co_return co_await takeWithCamera(call);
}

} // namespace ActionSteps
} // namespace merrowby
