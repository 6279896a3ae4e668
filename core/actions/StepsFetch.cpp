// The "fetch" step: the one fetch of an app (core/fetch) with the step as its declaration, under
// the same grant checks, sign-ins and limits as a fetch source.

#include "core/actions/StepFamilies_p.h"
#include "core/async/ActionErrors.h"
#include "core/fetch/Fetch.h"
#include "core/fetch/GrantsAccess.h"
#include "core/network/OAuth.h"

namespace merrowby {

namespace ActionSteps {

Result fetch(StepCall& call)
{
    const ActionHost& host = call.host;
    if (!host.session)
        throw ActionFailure(QStringLiteral("Fetching isn't available here"));
    FetchContext context;
    context.session = host.session;
    context.access = std::make_shared<GrantsAccess>(OAuth::providers(host.document, host.grants.settings));
    context.tokens = host.signInTokens;
    // The whole step, unevaluated: the fetch reads its own members against the scope.
    // Named, not a temporary in the awaited expression: GCC 12 destroys those twice.
    QCoro::Task<Fetch::Outcome> fetching =
        Fetch::run(call.step, call.scope, host.grants, std::nullopt, std::move(context));
    Fetch::Outcome outcome = co_await std::move(fetching);
    if (outcome.isNotModified())
        co_return JSONValue();
    co_return std::move(outcome.value);
}

} // namespace ActionSteps
} // namespace merrowby
