// The on-device model's steps: ai.generate asks the model with a checked prompt and shape, and
// translate turns a checked text into another language. Each checks its permission first, then
// its request, before the host's service is asked; the service's own failures pass through
// unchanged. ai.generate logs "ai.generated" with only whether it was shaped.

#include "core/actions/StepFamilies_p.h"
#include "core/grants/Grants.h"
#include "core/services/IntelligenceService.h"

namespace merrowby {

namespace ActionSteps {

namespace {

Result generate(StepCall& call)
{
    Grants::check(call.host.grants, Permission(Permission::Kind::AiGenerate));
    OnDeviceAI::Request request = OnDeviceAI::request(call.resolve(call.main), call.host.grants.app);
    const bool shaped = request.shape.has_value();
    // Held by the task, so the service outlives the wait.
    const std::shared_ptr<IntelligenceService> model = call.host.intelligence;
    JSONValue answer = co_await model->generate(std::move(request), call.cancel);
    // Neither the prompt nor the answer is logged.
    call.log(QStringLiteral("ai.generated"), JSONValue{{"shaped", shaped}});
    co_return answer;
}

Result translate(StepCall& call)
{
    Grants::check(call.host.grants, Permission(Permission::Kind::Translate));
    const auto option = [&call](const char* key) -> std::optional<JSONValue> {
        const JSONValue* member = call.step.member(QString::fromLatin1(key));
        if (!member)
            return std::nullopt;
        return call.resolve(*member);
    };
    Translate::Request request = Translate::request(call.resolve(call.main), option("from"), option("to"));
    const std::shared_ptr<IntelligenceService> translator = call.host.intelligence;
    co_return JSONValue(co_await translator->translate(std::move(request), call.cancel));
}

} // namespace

Result intelligence(StepCall& call)
{
    if (call.kind == u"ai.generate")
        return generate(call);
    return translate(call);
}

} // namespace ActionSteps
} // namespace merrowby
