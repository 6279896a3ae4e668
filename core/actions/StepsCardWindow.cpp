// The steps that change what the person sees of the app right now. Only a toast runs in this
// build; it shows only when a person's click started the run, else it is skipped and the skip
// recorded. The card, pop-out and canvas steps stay refused by their kinds' rows until built.

#include "core/actions/ActionRunner.h"
#include "core/actions/StepFamilies_p.h"

#include "core/grants/Origin.h"
#include "core/services/WindowService.h"

namespace merrowby {

namespace ActionSteps {

Result cardWindow(StepCall& call)
{
    if (call.kind != u"toast")
        throw ActionRunner::notInThisBuild(call.kind);
    ToastNote note = ToastNote::from(call.resolve(call.main));
    if (call.host.grants.via != Origin::user()) {
        call.log(QStringLiteral("toast.skipped"), JSONValue{{"reason", "not_from_a_tap"}});
        co_return std::nullopt;
    }
    // Held by the task, so the windows outlive the wait.
    const std::shared_ptr<WindowService> windows = call.host.windows;
    co_await windows->toast(std::move(note));
    co_return std::nullopt;
}

} // namespace ActionSteps
} // namespace merrowby
