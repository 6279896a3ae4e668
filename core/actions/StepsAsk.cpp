// The "ask" step: one question to the person who pressed the button, its answer the step's
// result. The question's window is the host's; the prompt and the answer are never logged, only
// which kind of answer came. The desktop puts the question in its question panel, which the
// run's token closes unanswered when the run is stopped; the step then ends stopped.

#include "core/actions/StepFamilies_p.h"
#include "core/async/ActionErrors.h"
#include "core/grants/Grants.h"
#include "core/services/WindowService.h"

namespace merrowby {

namespace ActionSteps {

Result ask(StepCall& call)
{
    Grants::checkPresent(call.host.grants, QStringLiteral("ask"));
    AskRequest question = Ask::request(call.resolve(call.main));
    if (question.choices && question.choices->isEmpty())
        throw ActionFailure(QStringLiteral("'ask' has no choices to show: its list is empty"));
    const QString kind = question.choices ? QStringLiteral("choice") : question.input.value_or(QStringLiteral("text"));

    // Held by the task, so the windows outlive the wait.
    const std::shared_ptr<WindowService> windows = call.host.windows;
    std::optional<JSONValue> answer = co_await windows->ask(std::move(question), call.cancel);
    // A run stopped while its question was open (which closed it unanswered) ends stopped, as
    // the run does, not as the person giving up.
    call.cancel.throwIfCancelled();
    if (!answer)
        throw ActionCancelled();
    call.log(QStringLiteral("ask.answered"), JSONValue{{"kind", kind}});
    co_return std::move(answer);
}

} // namespace ActionSteps
} // namespace merrowby
