// The keep-awake steps: "awake.start" starts or replaces the app's hold, "awake.stop" ends it.
// The hold itself is the host's.

#include "core/actions/StepFamilies_p.h"
#include "core/grants/Grants.h"
#include "core/services/AwakeService.h"

namespace merrowby {

namespace ActionSteps {

Result awake(StepCall& call)
{
    Grants::check(call.host.grants, Permission(Permission::Kind::PowerControl));
    std::optional<AwakeRequest> request;
    if (call.kind == QLatin1String("awake.start"))
        request = AwakeRequest::from(call.resolve(call.main));
    co_await call.host.awake->keep(request);
    co_return std::nullopt;
}

} // namespace ActionSteps
} // namespace merrowby
