// The "set" and "refresh" steps.

#include "core/actions/StepFamilies_p.h"
#include "core/services/StateService.h"

namespace merrowby {

namespace ActionSteps {

Result set(StepCall& call)
{
    // A main argument that is no object is an empty state map: nothing happens.
    const JSONObject* map = call.main.objectValue();
    if (!map)
        co_return std::nullopt;
    for (const JSONObject::Member& member : *map)
        co_await call.store(member.key, call.resolve(member.value));
    co_return std::nullopt;
}

Result refresh(StepCall& call)
{
    // The source name as written; never evaluated.
    co_await call.host.state->refresh(call.main.stringValue().value_or(QString()));
    co_return std::nullopt;
}

} // namespace ActionSteps
} // namespace merrowby
