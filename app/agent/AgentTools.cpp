#include "app/agent/AgentTools_p.h"

#include "app/agent/MCPTools.h"
#include "app/agent/ToolSchema_p.h"

namespace merrowby {

namespace AgentTools {

namespace {

using namespace ToolSchema;

JSONArray build()
{
    const JSONValue appID = typed("string");
    JSONArray list;

    list.push_back(tool(
        "update_app",
        R"TXT(Changes an installed app: pass the whole new document with the same 'app' id. Use this (not create_app) to fix or extend an app you made. Validated like create_app. A change to how it looks (cards' layout and text, views, style, icon) installs without asking. A change to what it does (actions, sources, settings, shortcuts, scripts, permissions, and any button's action, link or URL) shows the user a review sheet with the diff, even with the same permissions; tell the user before you make one. Returns { status: installed | pending_approval | rejected, version, new_permissions, behaviour_changes? }.)TXT",
        {{QStringLiteral("app"), typed("object", "The full new app document")},
         {QStringLiteral("files"), MCPTools::filesSchema()},
         {QStringLiteral("wait"), typed("boolean", "Wait for the user's answer if a sheet is needed (default true, up "
                                                   "to 10 minutes)")},
         {QStringLiteral("icon_image"), MCPTools::iconSchema()}},
        names({"app"}), false));

    list.push_back(tool(
        "list_apps",
        R"TXT(Installed apps: [{ app_id, name, description, kind, status (running | needs_setup | off | invalid | script_changed | changed_outside), version, views, icon: { kind: symbol | image, symbol, hash? }, accent, preview: { hash } }]. Never image bytes.)TXT",
        {{QStringLiteral("kind"),
          JSONValue({{QStringLiteral("type"), text("string")}, {QStringLiteral("enum"), names({"kept", "scratch"})}})}},
        std::nullopt, true));

    list.push_back(tool(
        "get_app",
        R"TXT(One installed app: { app (its JSON), status, version, permissions, settings_missing, connections_missing, sign_ins_missing, icon, preview }. Never returns secrets or image bytes.)TXT",
        {{QStringLiteral("app_id"), appID}}, names({"app_id"}), true));

    list.push_back(tool(
        "get_state",
        R"TXT(An app's state (raw values), or one dotted path in it like "site.ms". Use it to check what a source returned. What an app keeps from the clipboard shows as hidden.)TXT",
        {{QStringLiteral("app_id"), appID}, {QStringLiteral("path"), typed("string", "Optional dotted path")}},
        names({"app_id"}), true));

    list.push_back(tool(
        "set_state",
        R"TXT(Writes one state value: path is a declared state key (or source key), optionally dotted. The value must match the key's declared type.)TXT",
        {{QStringLiteral("app_id"), appID},
         {QStringLiteral("path"), typed("string")},
         // Any JSON value goes, so the schema names no type.
         {QStringLiteral("value"), JSONValue({{QStringLiteral("description"), text("Any JSON value")}})}},
        names({"app_id", "path", "value"}), false));

    list.push_back(tool(
        "run_action",
        R"TXT(Runs one of an app's actions, exactly as its button would (same permissions). Actions with 'confirm' ask the user first. Waits until it ends. Returns { ok, result?, error? }; result is the last step's result.)TXT",
        {{QStringLiteral("app_id"), appID},
         {QStringLiteral("action"), typed("string")},
         {QStringLiteral("args"), typed("object", "Values for the action's declared args")}},
        names({"app_id", "action"}), false));

    // The program's name takes its possessive "'s" here, as everywhere it speaks.
    list.push_back(tool(
        "archive_app",
        R"TXT(Removes an app from Merrowby's menu after the user confirms. Its folder is kept (moved to archived/), so it can be restored. Returns { ok }.)TXT",
        {{QStringLiteral("app_id"), appID}}, names({"app_id"}), false));

    list.push_back(tool(
        "export_app",
        R"TXT(Saves an installed app as a .quillet bundle (the app JSON, its icon and the names of the Connections it needs; never settings, data, grants or keys) and returns its path. Share the file: opening it on another Mac installs it through that user's own approval sheet. With format "json" it writes <id>.quillet.json instead: the app, its files map and the manifest in one JSON file, for a web page or a gist. Returns { ok, path, connections }.)TXT",
        {{QStringLiteral("app_id"), appID},
         {QStringLiteral("format"),
          JSONValue({{QStringLiteral("type"), text("string")},
                     {QStringLiteral("enum"), names({"quillet", "json"})},
                     {QStringLiteral("description"), text("quillet (default): one zip file; json: one JSON file")}})}},
        names({"app_id"}), false));

    return list;
}

} // namespace

const JSONArray& tools()
{
    static const JSONArray list = build();
    return list;
}

} // namespace AgentTools
} // namespace merrowby
