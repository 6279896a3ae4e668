// The system-control steps and the desktop picture: run through the host's system backend with
// the permission and access checks, the change log and the host's notice of each change.

#include "core/actions/ActionRunner.h"
#include "core/actions/StepFamilies_p.h"
#include "core/grants/Grants.h"
#include "core/platform/SystemControls.h"
#include "core/system/SystemSteps.h"

namespace merrowby {

namespace ActionSteps {

Result systemControl(StepCall& call)
{
    // The desktop picture's permission comes before its value is read.
    if (call.kind == QLatin1String("wallpaper.set"))
        Grants::check(call.host.grants, *SystemControls::permission(call.kind));
    JSONValue value = call.resolve(call.main);
    // A desktop picture must be a file the app may read (given, captured or in a chosen folder):
    // the desktop would otherwise show, and the store keep, any picture on the disk.
    if (call.kind == QLatin1String("wallpaper.set")) {
        const Wallpaper::Request request = Wallpaper::request(value);
        value = request.value(ActionRunner::readableFile(request.image, call.host));
    }
    co_return co_await SystemControls::runStep(call.kind, std::move(value), call.host.grants, call.host.system);
}

} // namespace ActionSteps
} // namespace merrowby
