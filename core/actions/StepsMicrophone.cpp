// The microphone steps: "mic.record.start" starts the app's one recording into its recordings
// folder, "mic.record.stop" ends it and gives the file's path, length and start. The recording
// itself belongs to the host's capture service, which keeps at most one per app. The
// microphone's access is asked for, then checked (askForMicrophone).

#include "core/actions/StepFamilies_p.h"
#include "core/async/ActionErrors.h"
#include "core/catalogue/Catalogue.h"
#include "core/grants/Grants.h"
#include "core/services/CaptureService.h"
#include "core/services/SystemService.h"

#include <algorithm>
#include <cmath>

namespace merrowby {

namespace ActionSteps {

namespace {

inline constexpr double fewestSeconds = 1;

// The step's "max_seconds": the default when missing or no finite number, then kept within
// the bounds.
double maxSeconds(const JSONValue& options)
{
    const JSONValue* value = options.member(QStringLiteral("max_seconds"));
    const std::optional<double> number = value ? value->numberValue() : std::nullopt;
    const double seconds = number && std::isfinite(*number) ? *number : Catalogue::micDefaultSeconds;
    return std::clamp(seconds, fewestSeconds, Catalogue::micMaxSeconds);
}

QCoro::Task<void> start(StepCall& call)
{
    Grants::check(call.host.grants, Permission(Permission::Kind::MicRecord));
    co_await askForMicrophone(call);
    if (!call.host.recordings)
        throw ActionFailure(QStringLiteral("No recordings folder"));
    const double seconds = maxSeconds(call.resolve(call.main));
    co_await call.host.capture->startMicrophone(call.host.grants.app, *call.host.recordings, seconds);
    call.log(QStringLiteral("mic.started"), JSONValue{{QStringLiteral("max_seconds"), seconds}});
}

QCoro::Task<JSONValue> stop(StepCall& call)
{
    Grants::check(call.host.grants, Permission(Permission::Kind::MicRecord));
    JSONValue value = co_await call.host.capture->stopMicrophone(call.host.grants.app);
    const JSONValue* seconds = value.member(QStringLiteral("seconds"));
    call.log(QStringLiteral("mic.stopped"), JSONValue{{QStringLiteral("seconds"), seconds ? *seconds : JSONValue()}});
    co_return value;
}

} // namespace

QCoro::Task<void> askForMicrophone(const StepCall& call)
{
    // Asked first when the desktop doesn't allow it yet; the check then says what was answered.
    const bool allowed = call.host.grants.systemAllows && call.host.grants.systemAllows(SystemAccess::Microphone);
    if (!allowed)
        co_await call.host.system->ask(SystemAccess::Microphone);
    Grants::checkSystem(call.host.grants, SystemAccess::Microphone);
}

Result microphone(StepCall& call)
{
    if (call.kind == QLatin1String("mic.record.start")) {
        co_await start(call);
        co_return std::nullopt;
    }
    co_return co_await stop(call);
}

} // namespace ActionSteps
} // namespace merrowby
