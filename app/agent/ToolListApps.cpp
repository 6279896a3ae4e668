// list_apps: the summary of every installed app, or of those of one kind.

#include "app/agent/AgentTools_p.h"
#include "app/library/Library.h"
#include "app/runtime/RunningApp.h"

namespace merrowby {

namespace AgentTools {

MCPTools::ToolAnswer listApps(const Program& program, const JSONValue& arguments)
{
    const JSONValue* given = arguments.member(QStringLiteral("kind"));
    const std::optional<QString> kind = given ? given->stringValue() : std::nullopt;
    JSONArray apps;
    if (const Library* library = program.library)
        for (const RunningApp* app : library->installedApps())
            if (!kind || kindOf(*app) == *kind)
                apps.push_back(summary(program, *app));
    return {JSONValue({{QStringLiteral("apps"), JSONValue(std::move(apps))}}), false};
}

} // namespace AgentTools
} // namespace merrowby
