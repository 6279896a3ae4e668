// get_state: an app's state, or the value at one dotted path of it, with what can hold copied
// contents hidden from agents.

#include "app/agent/AgentTools_p.h"
#include "app/runtime/RunningApp.h"
#include "core/store/KeptFiles.h"
#include "core/system/ClipboardPrivacy.h"

namespace merrowby {

namespace AgentTools {

MCPTools::ToolAnswer getState(const Program& program, const JSONValue& arguments)
{
    const auto found = lookUpApp(program, arguments);
    if (const auto* refused = std::get_if<MCPTools::ToolAnswer>(&found))
        return *refused;
    const RunningApp& app = *std::get<RunningApp*>(found);

    const JSONValue* given = arguments.member(QStringLiteral("path"));
    const std::optional<QString> path = given ? given->stringValue() : std::nullopt;
    // The values of keys that can hold copied contents stay hidden from agents.
    const JSONValue value = path && !path->isEmpty()
                                ? ClipboardPrivacy::forAgents(app.state().values(), *path, app.document())
                                : JSONValue(ClipboardPrivacy::forAgents(app.state().values(), app.document()));
    return {JSONValue({{QStringLiteral("value"), KeptSync::withoutKeys(value)}}), false};
}

} // namespace AgentTools
} // namespace merrowby
