// The pick steps: "files.pick" hands files the person chose in the desktop's chooser to the app,
// "photos.pick" saves the photos they chose as JPEG files in the app's temporary folder. Both
// open only from the person's own click. The chosen paths are the person's: they go into the
// step's result and the picked-files record, never into a log. files.pick goes through the
// host's `filePicker`, screened by core/platform's FileInput and recorded in PickedFiles;
// photos.pick goes through the host's `capture`.

#include "core/actions/StepFamilies_p.h"
#include "core/async/ActionErrors.h"
#include "core/grants/Grants.h"
#include "core/grants/PickedFiles.h"
#include "core/pictures/Jpeg.h"
#include "core/platform/FileInput.h"
#include "core/services/CaptureService.h"
#include "core/services/FilePickerService.h"
#include "core/store/FileOps.h"
#include "core/system/FileAccess.h"

#include <QDateTime>
#include <QDir>
#include <QSaveFile>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace merrowby {

namespace ActionSteps {

namespace {

inline constexpr int defaultPhotos = 10;
inline constexpr int mostPhotos = 20;
inline constexpr int defaultPhotoPixels = 4096;
inline constexpr int smallestPhotoPixels = 512;
inline constexpr int largestPhotoPixels = 8192;

// A JSON number with no fraction; any other value, or none, is no whole number.
std::optional<double> wholeOption(const JSONValue& options, const char* key)
{
    const JSONValue* value = options.member(QString::fromUtf8(key));
    const std::optional<double> number = value ? value->numberValue() : std::nullopt;
    if (!number || !std::isfinite(*number) || std::floor(*number) != *number)
        return std::nullopt;
    return number;
}

bool multipleOption(const JSONValue& options)
{
    const JSONValue* value = options.member(QStringLiteral("multiple"));
    return value && value->boolValue() == true;
}

// The files' descriptions: the list with "multiple", else the first one.
JSONValue described(const QStringList& paths, bool multiple)
{
    JSONArray list;
    for (const QString& path : paths)
        list.push_back(FileInput::info(path));
    if (multiple)
        return JSONValue(std::move(list));
    return list.empty() ? JSONValue() : list.front();
}

// The person closed the picker or chose nothing; a run cancelled meanwhile stops as cancelled.
template <typename List>
void checkAnswered(const std::optional<List>& answer, const StepCall& call)
{
    if (!answer || answer->empty())
        throw ActionCancelled();
    call.cancel.throwIfCancelled();
}

QCoro::Task<JSONValue> pickFiles(StepCall& call)
{
    const JSONValue options = call.resolve(call.main);
    Grants::checkPick(call.host.grants, QStringLiteral("files.pick"), QStringLiteral("Choosing files"));

    FilePickRequest request;
    if (const JSONArray* accept = options[QStringLiteral("accept")].arrayValue())
        for (const JSONValue& entry : *accept)
            if (const std::optional<QString> text = entry.stringValue())
                request.accept.append(*text);
    request.multiple = multipleOption(options);
    if (const std::optional<QString> prompt = options[QStringLiteral("prompt")].stringValue();
        prompt && !prompt->isEmpty())
        request.prompt = *prompt;
    int max = 1;
    if (request.multiple) {
        const double wanted = wholeOption(options, "max").value_or(FileInput::defaultMax);
        max = int(std::clamp(wanted, 1.0, double(FileInput::maxFiles)));
    }
    const std::optional<double> maxMB = options[QStringLiteral("max_mb")].numberValue();
    const QStringList accept = request.accept;
    const bool multiple = request.multiple;

    const std::optional<QStringList> chosen = co_await call.host.filePicker->pick(std::move(request));
    checkAnswered(chosen, call);

    QList<QUrl> urls;
    for (const QString& path : *chosen)
        urls.append(QUrl::fromLocalFile(path));
    const FileInput::Screened screened = FileInput::screen(urls, accept, max, maxMB, call.host.protectedFolders);
    if (screened.accepted.isEmpty())
        throw ActionFailure(FileInput::skippedText(screened.skipped).value_or(QStringLiteral("No file was chosen")));

    const std::shared_ptr<PickedFiles> picked = call.host.picked ? call.host.picked : PickedFiles::shared();
    picked->grant(call.host.grants.app, screened.accepted, QDateTime::currentDateTime());
    call.log(QStringLiteral("files.picked"), JSONValue{{QStringLiteral("count"), double(screened.accepted.size())},
                                                       {QStringLiteral("skipped"), double(screened.skipped.size())}});
    co_return described(screened.accepted, multiple);
}

// Writes the JPEG atomically under a new name in the folder; its path.
QString savePhoto(const QByteArray& jpeg, const QString& folder)
{
    if (!QDir().mkpath(folder))
        throw ActionFailure(QStringLiteral("Couldn't make the folder for photos"));
    const QString path =
        QDir(folder).filePath(QStringLiteral("photo-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toLower()
                              + QStringLiteral(".jpg"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size() || !file.commit())
        throw ActionFailure(QStringLiteral("Couldn't save the photo: ") + file.errorString());
    return path;
}

QCoro::Task<JSONValue> pickPhotos(StepCall& call)
{
    const JSONValue options = call.resolve(call.main);
    Grants::checkPick(call.host.grants, QStringLiteral("photos.pick"), QStringLiteral("Choosing photos"));
    if (!call.host.files)
        throw ActionFailure(QStringLiteral("No folder for photos"));

    PhotoPickRequest request;
    request.multiple = multipleOption(options);
    request.max = request.multiple
                      ? int(std::clamp(wholeOption(options, "max").value_or(defaultPhotos), 1.0, double(mostPhotos)))
                      : 1;
    request.maxPixels = int(std::clamp(wholeOption(options, "max_px").value_or(defaultPhotoPixels),
                                       double(smallestPhotoPixels), double(largestPhotoPixels)));
    const PhotoPickRequest asked = request;

    const std::optional<std::vector<QByteArray>> chosen = co_await call.host.capture->pickPhotos(request);
    checkAnswered(chosen, call);

    const QString folder = call.host.files->tmp;
    QStringList saved;
    const size_t taken = std::min(chosen->size(), size_t(asked.max));
    for (size_t index = 0; index < taken; ++index) {
        const std::optional<QByteArray> jpeg = Pictures::jpeg((*chosen)[index], asked.maxPixels);
        if (!jpeg)
            throw CapabilityFailure(QStringLiteral("That isn't a photo Merrowby can read"));
        saved.append(savePhoto(*jpeg, folder));
    }
    call.log(QStringLiteral("photos.picked"), JSONValue{{QStringLiteral("count"), double(saved.size())}});
    co_return described(saved, asked.multiple);
}

} // namespace

Result pick(StepCall& call)
{
    if (call.kind == QLatin1String("photos.pick"))
        co_return co_await pickPhotos(call);
    co_return co_await pickFiles(call);
}

} // namespace ActionSteps
} // namespace merrowby
