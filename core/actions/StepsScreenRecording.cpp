// The screen recording steps: "screen.record.start" reads its request, refuses a target it
// can't name and hands the request to the host's recorder; "screen.record.stop" gives what the
// recorder answers, logging its length and size, and says so when nothing was recorded.

#include "core/actions/StepFamilies_p.h"

#include "core/async/ActionErrors.h"
#include "core/grants/Grants.h"
#include "core/services/CaptureService.h"

namespace merrowby {

namespace ActionSteps {

Result screenRecording(StepCall& call)
{
    const std::shared_ptr<CaptureService> capture = call.host.capture;
    if (call.kind == QLatin1String("screen.record.stop")) {
        Grants::check(call.host.grants, Permission(Permission::Kind::ScreenRecord));
        std::optional<JSONValue> stopped = co_await capture->stopScreenRecording();
        if (!stopped)
            throw ActionFailure(QStringLiteral("Nothing is recording. Run screen.record.start first"));
        call.log(QStringLiteral("screen.stopped"),
                 JSONValue{{QStringLiteral("seconds"), (*stopped)[QStringLiteral("seconds")]},
                           {QStringLiteral("size"), (*stopped)[QStringLiteral("size")]}});
        co_return stopped;
    }
    const ScreenRecordRequest request = ScreenRecordRequest::from(call.resolve(call.main));
    if (!ScreenRecordRequest::isTarget(request.target))
        throw ActionFailure(u'\'' + request.target
                            + QStringLiteral("' isn't a screen.record target. Use pick, display, area, "
                                             "display:<id> or window:<id>"));
    Grants::checkScreenRecord(call.host.grants, request.target);
    const QString kind = request.targetKind();
    const double seconds = request.maxSeconds;
    if (!co_await capture->startScreenRecording(request))
        throw ActionCancelled();
    call.log(QStringLiteral("screen.started"),
             JSONValue{{QStringLiteral("target_kind"), kind}, {QStringLiteral("max_seconds"), seconds}});
    co_return std::nullopt;
}

} // namespace ActionSteps
} // namespace merrowby
