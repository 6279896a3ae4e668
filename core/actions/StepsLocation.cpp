// The location step: one fix at the asked accuracy, from the person's own click, through the
// host's personal-data service. Stopping the run ends the wait for it.

#include "core/actions/StepFamilies_p.h"
#include "core/grants/Grants.h"
#include "core/services/PersonalDataService.h"
#include "core/services/Reminders.h"

namespace merrowby {

namespace ActionSteps {

Result location(StepCall& call)
{
    Grants::checkLocation(call.host.grants);
    const QString accuracy = Location::accuracy(call.resolve(call.main));
    co_return co_await call.host.personal->locate(accuracy, call.cancel);
}

} // namespace ActionSteps
} // namespace merrowby
