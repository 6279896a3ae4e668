// get_app: one installed app's document with its status, version, permissions, what its setup
// still lacks, its details and its platform report; never secrets or image bytes.

#include "app/agent/AgentTools_p.h"
#include "app/runtime/RunningApp.h"
#include "core/platform/AppSettings.h"
#include "core/platform/Platforms.h"

namespace merrowby {

namespace AgentTools {

namespace {} // namespace

MCPTools::ToolAnswer getApp(const Program& program, const JSONValue& arguments)
{
    const auto found = lookUpApp(program, arguments);
    if (const auto* refused = std::get_if<MCPTools::ToolAnswer>(&found))
        return *refused;
    const RunningApp& app = *std::get<RunningApp*>(found);
    const JSONValue& document = app.document();

    JSONObject out{{QStringLiteral("app"), document},
                   {QStringLiteral("status"), status(program, app)},
                   {QStringLiteral("version"), double(versionOf(program, app))},
                   {QStringLiteral("permissions"),
                    strings(app.approval().grants() ? app.approval().grants()->granted : QStringList())},
                   {QStringLiteral("settings_missing"),
                    strings(AppSettings::missing(document, app.setup().settings(), Platforms::macos))},
                   {QStringLiteral("connections_missing"), strings(app.setup().missingConnections())},
                   {QStringLiteral("sign_ins_missing"), strings(app.setup().missingSignIns())}};
    overlay(out, details(program, app));
    overlay(out, Platforms::report(document));
    return {JSONValue(std::move(out)), false};
}

} // namespace AgentTools
} // namespace merrowby
