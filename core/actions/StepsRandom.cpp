// The "random" step.

#include "core/actions/StepFamilies_p.h"
#include "core/system/RandomValues.h"

namespace merrowby {

namespace ActionSteps {

Result random(StepCall& call)
{
    // The whole step is the argument list; only "as" belongs to the dispatcher.
    const JSONValue resolved = call.resolve(call.step);
    JSONObject arguments = resolved.objectValue() ? *resolved.objectValue() : JSONObject();
    arguments.remove(QStringLiteral("as"));
    co_return RandomValues::make(arguments, call.scope.now);
}

} // namespace ActionSteps
} // namespace merrowby
