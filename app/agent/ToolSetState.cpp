// set_state: one value written into an app's state at a declared key or a dotted path below it,
// as any state change is. core/agent's `AgentRules::checkSetState` decides and
// `AgentRules::setting` makes a dotted path's value; the app's `RunningState::set` stores it
// (saved at the next turn, published when the key syncs). A refusal stores nothing.

#include "app/agent/AgentTools_p.h"
#include "app/runtime/RunningApp.h"
#include "core/agent/AgentRules.h"

namespace merrowby {

namespace AgentTools {

MCPTools::ToolAnswer setState(const Program& program, const JSONValue& arguments)
{
    const auto found = lookUpApp(program, arguments);
    if (const auto* refused = std::get_if<MCPTools::ToolAnswer>(&found))
        return *refused;
    RunningApp& app = *std::get<RunningApp*>(found);

    const QString path = arguments[QStringLiteral("path")].stringValue().value_or(QString());
    const JSONValue* given = arguments.member(QStringLiteral("value"));
    const JSONValue value = given ? *given : JSONValue();
    if (const std::optional<Issue> issue = AgentRules::checkSetState(app.document(), path, value))
        return refusedWith({*issue});

    const QStringList segments = AgentRules::segments(path);
    const QString& key = segments.first();
    JSONValue stored = value;
    if (segments.size() > 1) {
        const JSONValue* current = app.state().values().find(key);
        stored = AgentRules::setting(current ? *current : JSONValue(), segments.mid(1), value);
    }
    app.state().set(key, std::move(stored), true);
    return {JSONValue({{QStringLiteral("ok"), true}}), false};
}

} // namespace AgentTools
} // namespace merrowby
