// The one table of the agent tools: for each tool, what tools/list says of it (name, description,
// input schema, whether it only reads) and what runs a call (its handler, in the tool's own file
// Tool<Name>.cpp; none while this build doesn't do its work), in the order sessions list them.
// The tool list, the dispatcher and the not-yet answers are derived from it.

#include "app/agent/AgentTools_p.h"
#include "app/agent/MCPTools.h"
#include "app/agent/ToolSchema_p.h"
#include "core/base/Rows.h"
#include "core/platform/Platforms.h"

#include <QHash>

namespace merrowby {

namespace MCPTools {

namespace {

using namespace ToolSchema;

// Builds the table of tools once, on first use, and serves the lookup by name, the published
// definitions and the list of names from it. Each row pairs what an agent is told with a handler:
// answer for one that returns its result directly, or answerLater for a coroutine that may wait.
// The results are function-local statics handed out by reference or pointer, so callers may keep
// them while the program runs. A new tool is one more row in build(), and the derived lists pick
// it up by themselves.
QString compactJSON(const ToolAnswer& answer)
{
    return QString::fromUtf8(answer.result.encoded(false));
}

// Rows are appended in the order agents see them. Designated initialisers have to follow the order
// in which Tool declares its members, or the row doesn't compile. Each row sets one handler,
// answer or answerLater, not both.
std::vector<Tool> build()
{
    // One schema value is copied into each row that takes an app_id, so the tools describe that
    // argument alike.
    const JSONValue appID = typed("string");
    std::vector<Tool> table;

    // The lambda drops the Program, which getCatalog doesn't take, and settles which of its two
    // overloads is meant. In the handler a section wins over full: { "section": "steps", "full":
    // true } answers just that section, and names without a section is ignored.
    table.push_back({
        .name = QStringLiteral("get_catalog"),
        .description = words(
            R"TXT(The Merrowby catalogue: every component, layout prop, token, formatter, step, setting, view and permission. Read it before writing an app. With no arguments it's a summary: small sections in full, and components, formatters, steps and permissions one line each. Then ask for the details of the ones you use: { "section": "components", "names": ["list", "timer"] }. { "full": true } returns everything (over 40 KB).)TXT"),
        .inputSchema = inputSchema(
            {{QStringLiteral("section"),
              typed(
                  "string",
                  R"TXT(One part of the catalogue in full, e.g. "components", "steps", "formatters", "permissions", "sources")TXT")},
             {QStringLiteral("names"),
              JSONValue({{QStringLiteral("type"), text("array")},
                         {QStringLiteral("items"), JSONValue({{QStringLiteral("type"), text("string")}})},
                         {QStringLiteral("description"),
                          text(R"TXT(With section: only these entries, e.g. ["list", "timer"])TXT")}})},
             {QStringLiteral("full"), typed("boolean", "The whole catalogue, every section in full")}},
            std::nullopt),
        .readOnly = true,
        .answer = [](const Program&, const JSONValue& arguments) { return getCatalog(arguments); },
        .text = &compactJSON,
    });

    // The tool takes nothing, so its schema is an object with empty properties and no "required"
    // key. Its text comes from guideText, which gives the guide's body for a good answer and falls
    // back to the encoded result for an error.
    table.push_back({
        .name = QStringLiteral("get_guide"),
        .description = words(
            R"TXT(How to build a good Merrowby app, as Markdown: the workflow, a view for every surface (menu, tray and Dock status, pop-out, Dashboard, iPhone), making it work across the user's devices (send and inbox, routing desktop-only work through the computer, reporting back), and a checklist. Read it once before writing your first app in a session. The same text ships as the Claude skill build-merrowby-app.)TXT"),
        .inputSchema = inputSchema({}, std::nullopt),
        .readOnly = true,
        .answer = &AgentTools::getGuide,
        .text = &AgentTools::guideText,
    });

    // The allowed targets are spelled by the Platforms constants rather than typed again, so the
    // schema follows them if they change. The handler is given the arguments alone, without the
    // Program.
    table.push_back({
        .name = QStringLiteral("validate_app"),
        .description = words(
            R"TXT(Validates an app document (schema merrowby/v0) without installing it. Returns { ok, errors, warnings }; each issue has path, code, message and often allowed. A valid app also gets platforms, summary ("Desktop only", "Desktop + iPhone"), runs_on per action, surfaces (what the menu, status, pop-out, Dashboard, iPhone and other devices get) and suggestions for the gaps.)TXT"),
        .inputSchema = inputSchema(
            {{QStringLiteral("app"), typed("object", "The app JSON document")},
             {QStringLiteral("files"), filesSchema()},
             {QStringLiteral("targets"),
              JSONValue(
                  {{QStringLiteral("type"), text("array")},
                   {QStringLiteral("items"),
                    JSONValue({{QStringLiteral("type"), text("string")},
                               {QStringLiteral("enum"), JSONValue(JSONArray{Platforms::macos, Platforms::ios})}})},
                   {QStringLiteral("description"),
                    text(
                        R"TXT(Platforms to check against, e.g. ["macos", "ios"]: warns about sources and actions that can't run on one, and says which card each shows)TXT")}})}},
            names({"app"})),
        .readOnly = true,
        .answer = [](const Program&, const JSONValue& arguments) { return validateApp(arguments); },
    });

    // createApp passes the arguments on whole to installApp, so the keys described here are read
    // there and not in the handler. The description also promises statuses and codes such as
    // pending_approval and id_taken; agents act on those words, so they have to change together
    // with the flow. It is an answerLater tool because the user's answer can take minutes.
    table.push_back({
        .name = QStringLiteral("create_app"),
        .description = words(
            R"TXT(Validates and installs an app. The user sees an approval sheet listing its permissions in plain words; nothing runs before they allow it. It waits for the user's answer (up to 10 minutes) and returns { app_id, status: installed | rejected, issues? }. If they haven't answered by then it returns pending_approval and the sheet stays open: call create_app again with the same app to keep waiting (it never opens a second sheet), and tell the user the sheet is waiting for them. wait: false returns pending_approval at once. An id that's already installed is refused with id_taken and changes nothing: pick another id for a new app, or use update_app to change the installed one.)TXT"),
        .inputSchema = inputSchema(
            {{QStringLiteral("app"), typed("object", "The app JSON document")},
             {QStringLiteral("kind"), JSONValue({{QStringLiteral("type"), text("string")},
                                                 {QStringLiteral("enum"), names({"kept", "scratch"})},
                                                 {QStringLiteral("description"), text("kept (default) or scratch")}})},
             {QStringLiteral("files"), filesSchema()},
             {QStringLiteral("settings"),
              typed(
                  "object",
                  R"TXT(Prefilled setting values (not folder, storage, file or connection settings, nor a url setting named by net:$settings.<key>: the user picks those))TXT")},
             {QStringLiteral("wait"),
              typed("boolean", "Wait for the user's answer before returning (default true, up to 10 minutes)")},
             {QStringLiteral("icon_image"), iconSchema()}},
            names({"app"})),
        .readsApps = true,
        .answerLater = &AgentTools::createApp,
    });

    // The lambda is needed because showUI has no parameter for the cancel token. The arguments and
    // client are moved into the coroutine's own parameters, so they last through the wait. The
    // schema only tells the agent what to send: showUI runs its own check on the card and reports
    // the issues itself.
    table.push_back({
        .name = QStringLiteral("show_ui"),
        .description = words(
            R"TXT(Asks the user in a native card on their computer and waits for the answer (up to 'timeout' seconds, default 600). Use this instead of asking in chat or a built-in question tool whenever the user wants to be asked, choose, pick or confirm something, e.g. which migrations to run: it shows a native checklist or form and returns exactly what they chose. The card uses the app part schema: fields and checklists bind to $ui.<name>, and at least one button needs 'submit' (its id comes back as 'button'). No actions, links, sources or permissions. Returns { status: submitted | cancelled | timeout, button?, values } where values is exactly the $ui object, e.g. { selected: [...] } for a checklist. No approval sheet. See get_catalog → show_ui for an example.)TXT"),
        .inputSchema =
            inputSchema({{QStringLiteral("title"), typed("string", "The question, ≤ 80 chars")},
                         {QStringLiteral("card"), typed("object", "One part (e.g. a column), not { id, layout }")},
                         {QStringLiteral("state"),
                          typed("object", "Values the card reads as $<key>, e.g. the list a checklist shows")},
                         {QStringLiteral("timeout"), typed("number", "Seconds to wait, default 600, max 3600")}},
                        names({"title", "card"})),
        // A cancelled call still waits for its panel's answer.
        .answerLater = [](Program& program, JSONValue arguments, std::shared_ptr<ClientName> client,
                          CancelToken) { return showUI(program, std::move(arguments), std::move(client)); },
    });

    // Unlike create_app, this row offers no kind or settings. The files and icon_image schemas are
    // the same shared values as in create_app, so a change to their wording reaches both tools.
    table.push_back({
        .name = QStringLiteral("update_app"),
        .description = words(
            R"TXT(Changes an installed app: pass the whole new document with the same 'app' id. Use this (not create_app) to fix or extend an app you made. Validated like create_app. A change to how it looks (cards' layout and text, views, style, icon) installs without asking. A change to what it does (actions, sources, settings, shortcuts, scripts, permissions, and any button's action, link or URL) shows the user a review sheet with the diff, even with the same permissions; tell the user before you make one. Returns { status: installed | pending_approval | rejected, version, new_permissions, behaviour_changes? }.)TXT"),
        .inputSchema = inputSchema(
            {{QStringLiteral("app"), typed("object", "The full new app document")},
             {QStringLiteral("files"), filesSchema()},
             {QStringLiteral("wait"), typed("boolean", "Wait for the user's answer if a sheet is needed (default true, "
                                                       "up to 10 minutes)")},
             {QStringLiteral("icon_image"), iconSchema()}},
            names({"app"})),
        .readsApps = true,
        .answerLater = &AgentTools::updateApp,
    });

    // The kind is optional, and listApps compares it as plain text. A word that matches no app's
    // kind gives an empty list rather than an error, and a kind that isn't a string is treated as
    // if none were given, so all installed apps are listed.
    table.push_back({
        .name = QStringLiteral("list_apps"),
        .description = words(
            R"TXT(Installed apps: [{ app_id, name, description, kind, status (running | needs_setup | off | invalid | script_changed | changed_outside), version, views, icon: { kind: symbol | image, symbol, hash? }, accent, preview: { hash } }]. Never image bytes.)TXT"),
        .inputSchema =
            inputSchema({{QStringLiteral("kind"), JSONValue({{QStringLiteral("type"), text("string")},
                                                             {QStringLiteral("enum"), names({"kept", "scratch"})}})}},
                        std::nullopt),
        .readOnly = true,
        .readsApps = true,
        .answer = &AgentTools::listApps,
    });

    // The names in the description, such as permissions and settings_missing, are the keys getApp
    // writes into its answer. A key renamed there has to be renamed here too, since this text is
    // how an agent learns of it.
    table.push_back({
        .name = QStringLiteral("get_app"),
        .description = words(
            R"TXT(One installed app: { app (its JSON), status, version, permissions, settings_missing, connections_missing, sign_ins_missing, icon, preview }. Never returns secrets or image bytes.)TXT"),
        .inputSchema = inputSchema({{QStringLiteral("app_id"), appID}}, names({"app_id"})),
        .readOnly = true,
        .readsApps = true,
        .answer = &AgentTools::getApp,
    });

    // The path isn't required: getState answers with the whole state when it is missing, empty or
    // not a string. A path such as "site.ms" narrows the answer to that one value, with the same
    // hiding of copied contents applied.
    table.push_back({
        .name = QStringLiteral("get_state"),
        .description = words(
            R"TXT(An app's state (raw values), or one dotted path in it like "site.ms". Use it to check what a source returned. What an app keeps from the clipboard shows as hidden.)TXT"),
        .inputSchema = inputSchema(
            {{QStringLiteral("app_id"), appID}, {QStringLiteral("path"), typed("string", "Optional dotted path")}},
            names({"app_id"})),
        .readOnly = true,
        .readsApps = true,
        .answer = &AgentTools::getState,
    });

    // The row isn't marked readOnly because setState writes to the app. For a path such as
    // "site.ms" the handler rebuilds the value held under "site" with the new "ms" in it and
    // stores that under "site", so what gets replaced is always a top-level key.
    table.push_back({
        .name = QStringLiteral("set_state"),
        .description = words(
            R"TXT(Writes one state value: path is a declared state key (or source key), optionally dotted. The value must match the key's declared type.)TXT"),
        .inputSchema = inputSchema(
            {{QStringLiteral("app_id"), appID},
             {QStringLiteral("path"), typed("string")},
             // Any JSON value goes, so the schema names no type.
             {QStringLiteral("value"), JSONValue({{QStringLiteral("description"), text("Any JSON value")}})}},
            names({"app_id", "path", "value"})),
        .readsApps = true,
        .answer = &AgentTools::setState,
    });

    // The args aren't required: runAction takes missing args as an empty object, then checks them
    // against the action's declaration. An action that needs an argument is thus refused by that
    // check, not by this schema.
    table.push_back({
        .name = QStringLiteral("run_action"),
        .description = words(
            R"TXT(Runs one of an app's actions, exactly as its button would (same permissions). Actions with 'confirm' ask the user first. Waits until it ends. Returns { ok, result?, error? }; result is the last step's result.)TXT"),
        .inputSchema = inputSchema({{QStringLiteral("app_id"), appID},
                                    {QStringLiteral("action"), typed("string")},
                                    {QStringLiteral("args"), typed("object", "Values for the action's declared args")}},
                                   names({"app_id", "action"})),
        .readsApps = true,
        .answerLater = &AgentTools::runAction,
    });

    // The program's name takes its possessive "'s" here, as everywhere it speaks.
    table.push_back({
        .name = QStringLiteral("archive_app"),
        .description = words(
            R"TXT(Removes an app from Merrowby's menu after the user confirms. Its folder is kept (moved to archived/), so it can be restored. Returns { ok }.)TXT"),
        .inputSchema = inputSchema({{QStringLiteral("app_id"), appID}}, names({"app_id"})),
        .readsApps = true,
        .answerLater = &AgentTools::archiveApp,
    });

    // The app itself stays as it was, yet the row isn't marked readOnly: a call writes a file, can
    // replace an earlier export and adds an event to the log.
    table.push_back({
        .name = QStringLiteral("export_app"),
        .description = words(
            R"TXT(Saves an installed app as a .quillet bundle (the app JSON, its icon and the names of the Connections it needs; never settings, data, grants or keys) and returns its path. Share the file: opening it on another computer installs it through that user's own approval sheet. With format "json" it writes <id>.quillet.json instead: the app, its files map and the manifest in one JSON file, for a web page or a gist. Returns { ok, path, connections }.)TXT"),
        .inputSchema = inputSchema(
            {{QStringLiteral("app_id"), appID},
             {QStringLiteral("format"), JSONValue({{QStringLiteral("type"), text("string")},
                                                   {QStringLiteral("enum"), names({"quillet", "json"})},
                                                   {QStringLiteral("description"),
                                                    text("quillet (default): one zip file; json: one JSON file")}})}},
            names({"app_id"})),
        .readsApps = true,
        .answerLater = &AgentTools::exportApp,
    });

    return table;
}

} // namespace

const JSONValue& filesSchema()
{
    // Shared by validate_app, create_app and update_app. As a function-local static it is made
    // when build() first asks for it, so it doesn't depend on the order in which globals are set
    // up. The keys are file paths of the agent's choosing, so they can't be listed as properties;
    // the limits and both value forms, plain text and base64, are given in words.
    static const JSONValue schema({
        {QStringLiteral("type"), text("object")},
        {QStringLiteral("description"),
         text(
             R"TXT(Optional files beside the app: { "scripts/ports.sh": "<text>", "assets/data.json": "<text>", "assets/logo.png": { "base64": "…" } }. A source or step with "script": "ports.sh" runs scripts/ports.sh. Scripts are .sh (≤ 256 KB); assets are .png .jpg .gif .webp .json .txt .md .csv (≤ 1 MB); a card shows an image asset with "image": "assets/logo.png"; at most 50 files, 5 MB. Short scripts can stay inline in the app's "scripts" instead (not both). Updating an installed app: leave files out to keep its current files, pass the full set to replace them, or {} to remove them.)TXT")},
    });
    return schema;
}

const JSONValue& iconSchema()
{
    // The two accepted forms, png_base64 or url, are given only in the description; the schema
    // itself asks for no more than an object. An agent therefore learns of a changed limit or
    // format from this text alone.
    static const JSONValue schema({
        {QStringLiteral("type"), text("object")},
        {QStringLiteral("description"),
         text(
             R"TXT(Optional custom icon instead of the app's SF Symbol: { "png_base64": "…" } or { "url": "https://…" } (PNG/JPEG/HEIC/GIF, ≤ 1 MB). Merrowby re-encodes it at 256 px; a URL is fetched once, after approval. If it can't be used, the symbol stays and the result has an icon_unavailable warning.)TXT")},
    });
    return schema;
}

// Gives the part of a row that agents see. The handlers and the readsApps mark stay inside the
// program.
JSONValue Tool::definition() const
{
    JSONObject definition{{QStringLiteral("name"), name},
                          {QStringLiteral("description"), description},
                          {QStringLiteral("inputSchema"), inputSchema}};
    // The annotation is left out altogether for a tool that isn't marked readOnly, rather than
    // sent as false.
    if (readOnly)
        definition.insert(QStringLiteral("annotations"), JSONValue({{QStringLiteral("readOnlyHint"), true}}));
    return JSONValue(std::move(definition));
}

const std::vector<Tool>& tools()
{
    // The language makes sure that this is built once, even if two threads call at the same time.
    // The vector is const from then on, so its rows never move and a pointer to one stays good.
    static const std::vector<Tool> table = build();
    return table;
}

// Gives the row for a tool's exact name, or null when there is none, so callers have to test the
// result before using it: "get_app" finds its row, "get_apps" gives null.
const Tool* findTool(const QString& name)
{
    // The index refers to rows in the table instead of copying them, which works because tools()
    // returns the same unchanging vector each time.
    static const auto byName = Rows::byName(tools());
    return byName.value(name, nullptr);
}

const JSONArray& toolDefinitions()
{
    // The lambda is called on the spot, so the list is filled before it becomes const and no
    // caller sees it half made. It keeps the table's order.
    static const JSONArray list = [] {
        JSONArray out;
        for (const Tool& tool : tools())
            out.push_back(tool.definition());
        return out;
    }();
    return list;
}

const QStringList& toolNames()
{
    // Made in the same way and the same order as the definitions: the name at index 0 is
    // get_catalog, as is the first definition. Code that pairs the two by position relies on both
    // loops taking every row.
    static const QStringList list = [] {
        QStringList out;
        for (const Tool& tool : tools())
            out.push_back(tool.name);
        return out;
    }();
    return list;
}

} // namespace MCPTools
} // namespace merrowby
