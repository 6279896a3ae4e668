// The screen recording steps: "screen.record.start" reads its request, checks who may start a
// recording of its target, refuses a target it can't name, checks the microphone for sound and
// the desktop's screen recording access (the picker asks for itself), and hands the request to
// the host's recorder; "screen.record.stop" gives what the recorder answers, logging its length
// and size, and says so when nothing was recorded. The events are "screen.started" and
// "screen.stopped".

#include "core/actions/StepFamilies_p.h"
#include "core/async/ActionErrors.h"
#include "core/grants/Grants.h"
#include "core/services/CaptureService.h"
#include "core/text/Unicode.h"

#include <algorithm>

namespace merrowby {

namespace ActionSteps {

namespace {

inline constexpr size_t quotedCharacters = 60;

// The target's first characters, as its refusal quotes it.
QString quoted(const QString& target)
{
    const std::vector<qsizetype> bounds = Unicode::graphemeBoundaries(target);
    return target.left(bounds[std::min(quotedCharacters, bounds.size() - 1)]);
}

} // namespace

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
    Grants::checkScreenRecord(call.host.grants, request.target);
    if (!ScreenRecordRequest::isTarget(request.target))
        throw ActionFailure(u'\'' + quoted(request.target)
                            + QStringLiteral("' isn't a target: use pick, display, area, or an id from the displays "
                                             "or windows source"));
    if (request.sound) {
        Grants::check(call.host.grants, Permission(Permission::Kind::MicRecord));
        co_await askForMicrophone(call);
    }
    if (request.target != QLatin1String("pick"))
        Grants::checkSystem(call.host.grants, SystemAccess::ScreenRecording);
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
