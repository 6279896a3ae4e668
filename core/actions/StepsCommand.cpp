// The "cli" and "script" steps: the step object is the command entry itself.

#include "core/actions/StepFamilies_p.h"
#include "core/process/Commands.h"

namespace merrowby {

namespace ActionSteps {

Result command(StepCall& call)
{
    co_return co_await Commands::run(call.step, call.scope, call.host.grants, call.host.scripts, call.cancel);
}

} // namespace ActionSteps
} // namespace merrowby
