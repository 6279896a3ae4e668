// The system-control steps and the desktop picture: run through the host's system backend with
// the permission and access checks, the change log and the host's notice of each change.

#include "core/actions/StepFamilies_p.h"

#include "core/system/SystemSteps.h"

namespace merrowby {

namespace ActionSteps {

Result systemControl(StepCall& call)
{
    co_return co_await SystemControls::runStep(call.kind, call.resolve(call.main), call.host.grants, call.host.system);
}

} // namespace ActionSteps
} // namespace merrowby
