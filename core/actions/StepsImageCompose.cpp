// The image.compose step: a picture the app may read laid on a background (a hue, a gradient,
// or a picture among the app's assets or those it may read), written as a new file in the
// app's temporary folder; the step's result is that file's value.

#include "core/actions/ActionRunner.h"
#include "core/actions/StepFamilies_p.h"
#include "core/async/ActionErrors.h"
#include "core/pictures/ImageCompose.h"
#include "core/pictures/PictureFiles.h"
#include "core/system/FileAccess.h"

#include <QFileInfo>

namespace merrowby {

namespace ActionSteps {

namespace {

// The background picture's file: an "assets/" path among the app's carried files, any other
// only where the app may read.
QString backgroundFile(const QString& path, const ActionHost& host)
{
    std::optional<QString> found;
    if (Pictures::isAsset(path)) {
        Pictures::Places places;
        places.app = host.appFolder;
        found = Pictures::file(path, places);
    } else if (host.files) {
        found = host.files->readable(path);
    }
    if (!found)
        throw ActionFailure(QStringLiteral("The background '") + QFileInfo(path).fileName()
                            + QStringLiteral("' isn't one of this app's assets or a picture it may read"));
    return *found;
}

} // namespace

Result imageCompose(StepCall& call)
{
    ImageCompose::Request request;
    try {
        request = ImageCompose::request(call.resolve(call.main));
    } catch (const ImageCompose::Failure& failure) {
        throw ActionFailure(failure.message);
    }
    const QString picture = ActionRunner::regularFile(request.image, call.host);
    std::optional<QString> background;
    if (request.background.kind == ImageCompose::Background::Kind::Image)
        background = backgroundFile(request.background.path, call.host);
    if (!call.host.files)
        throw ActionFailure(QStringLiteral("No capture folder"));
    try {
        auto [path, info] = co_await ImageCompose::run(std::move(request), picture, background, call.host.files->tmp);
        co_return std::move(info);
    } catch (const ActionFailure&) {
        throw;
    } catch (const Error& error) {
        // The refusals of the composition and the system's reasons for a failed write alike.
        throw ActionFailure(error.message);
    }
}

} // namespace ActionSteps
} // namespace merrowby
