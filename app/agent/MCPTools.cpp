#include "app/agent/MCPTools.h"

#include "app/agent/AgentTools_p.h"
#include "app/agent/InstallFlow.h"
#include "app/library/Library.h"
#include "app/library/LibraryGrants.h"
#include "app/mcp/ClientName.h"
#include "app/mcp/HTTP.h"
#include "core/agent/Surfaces.h"
#include "core/catalogue/AgentCatalogue.h"
#include "core/catalogue/Catalogue.h"
#include "core/catalogue/CatalogueSections.h"
#include "core/grants/EventLog.h"
#include "core/grants/Origin.h"
#include "core/json/JSONText.h"
#include "core/platform/Availability.h"
#include "core/platform/Platforms.h"
#include "core/store/AppFilesParse.h"
#include "core/text/Unicode.h"
#include "core/validate/Validator.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>

#include <algorithm>

namespace merrowby {

namespace MCPTools {

namespace {

Origin viaOf(const std::shared_ptr<ClientName>& client)
{
    return Origin::agent(client ? client->id() : QStringLiteral("unknown"));
}

std::optional<QStringList> stringElements(const JSONValue* value)
{
    const JSONArray* array = value ? value->arrayValue() : nullptr;
    if (!array)
        return std::nullopt;
    QStringList out;
    for (const JSONValue& element : *array)
        if (auto string = element.stringValue())
            out.push_back(*string);
    return out;
}

// A record in the activity log of the program's store root; none while it has no store root.
void appendEvent(const Program& program, const QString& type, const std::optional<QString>& app,
                 const std::optional<QString>& name, const JSONValue& data, const Origin& via)
{
    if (program.storeRoot)
        EventLog(*program.storeRoot + QStringLiteral("/events"))
            .append(type, app, name, data, via.text(), QDateTime::currentDateTimeUtc());
}

} // namespace

// ---- Identity ------------------------------------------------------------------------------

QString serverVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("0") : version;
}

const QString& instructions()
{
    static const QString text =
        QStringList{
            QString::fromUtf8(
                R"TXT(Rule: when the user tells you to ask them, or to let them pick or confirm, before you act ("ask me which ones first", "let me choose"), call show_ui to ask, never a question in chat or the terminal. If show_ui isn't loaded yet, load it first (e.g. ToolSearch "merrowby show_ui").)TXT"),
            QString::fromUtf8(
                R"TXT(Merrowby shows native UI on the user's computer, and runs the same apps on their iPhone. Uses:)TXT"),
            QString::fromUtf8(
                R"TXT(1. Asking the user something: when you need them to choose before you act (which migrations, files, branches or options to use), use show_ui instead of asking in the terminal. It opens a native card with a checklist, fields and buttons, waits, and returns exactly what they picked. No approval needed. get_catalog → show_ui has a checklist example.)TXT"),
            QString::fromUtf8(
                R"TXT(2. Apps on this computer: when the user asks for a tray app ("a menu bar app"), widget, monitor, small desktop tool or "an app" for something, build it as a Merrowby app with create_app instead of writing a native-code project, unless they ask for source code. Merrowby already does screenshots, screen recording (screen.record.start/stop, displays and windows sources), OCR, clipboard (copy, read, and following every copy for a clipboard history), notifications, HTTP, CLIs and scripts, folders and S3-compatible buckets (storage settings), keyring connections, agent hooks, microphone recording and on-device speech to text (mic.record.start/stop, speech.transcribe on this computer or on iOS 26 and later; hold-to-talk with a global shortcut's on_release), sound, Wi-Fi, Bluetooth, network and battery as native sources and steps (no scripts: { "system": "audio" }, audio.volume.set, audio.output.set, wifi.power, bluetooth.connect…), and sending values and files to the same app on the user's other devices. Read get_guide once (how to give the app a view on every surface and make it work across the user's devices), then call get_catalog (a summary of every component, formatter, step and permission; then get_catalog with section and names for the props and examples of the ones you use), check the JSON with validate_app (targets ["macos", "ios"]; read its surfaces and suggestions), then create_app. The user approves permissions once; nothing runs before that. To change an app you made, use update_app with the whole new document; get_app, get_state and run_action help you check that it works. Before writing a new app, if the Merrowby gallery MCP server (merrowby-gallery: search_gallery, install_link) is connected, search it first; if an approved app fits, show the user what it can do and give them its install link instead. For website and uptime checks or other HTTP without a key, use a fetch source ("raw": true for status and ms), not curl in a script.)TXT"),
            QString::fromUtf8(
                R"TXT(Kept or scratch: an app the user will keep using is kind "kept" (the default). For a one-off task UI (a form for this job, a checklist for today, a monitor while a migration runs), pass kind "scratch" to create_app: it installs without a sheet when this session already holds its permissions, is marked Scratch, and is archived after a day unused unless the user keeps it.)TXT"),
            QString::fromUtf8(
                R"TXT(3. Agent hooks: for "notify me when Claude Code is waiting", "show what my Claude sessions are doing" and anything else driven by Claude Code or Gemini CLI hooks, make a Merrowby app with an inbox source (get_catalog → sources.inbox) rather than a standalone osascript or notification script. create_app returns each inbox's hook_command and a ready hooks_snippet; with the user's OK, add it to their hooks config (e.g. ~/.claude/settings.json), keeping the hooks already there.)TXT"),
            QString::fromUtf8(
                R"TXT(4. Between devices: for "send this to my phone", "ping my iPhone", a shot or note that shows up on the other device, or a count kept in step, make one app with an inbox source and a send step to it (get_catalog → steps.send, sources.inbox), not a script or a third-party service. The same app runs on each device; it only sends once the user turns on Sync to My Devices for it (no tool can), and "alert" makes a closed iPhone show a notification. A copy added later on an iPhone gets the recent sends replayed through on_receive, so build the app's data there instead of expecting state to be copied. cli, script, screen.capture and files.save to a folder run only on the computer (vision.ocr and vision.codes run on both); validate_app with targets ["macos", "ios"] says which actions can run on the iPhone.)TXT"),
            QString::fromUtf8(
                R"TXT(5. Hardware near the user (an ESP32, a printer, a smart plug, Home Assistant): if it's on their Wi-Fi with an HTTP API, use fetch to its local address (e.g. http://192.168.1.40/relay?on=1, permission net:192.168.1.40, or net:plug.local), not curl in a script, so the same button works on the computer and on an iPhone on the same Wi-Fi (iOS asks once for Local Network access). Merrowby has no Bluetooth, serial or USB step, so a device reached that way needs a script, which runs only on the computer. To use it from the iPhone, route through the computer: give the phone its own card (views.phone) whose button sends to an inbox, and let the computer copy's on_receive run the script with $args.event. Keep the phone's list honest: after the script succeeds, the computer sends the result to a second inbox the phone builds its list from (don't push on the phone when it sends). Tell the user to turn on Sync to My Devices for the app on both, and that the computer must be awake.)TXT"),
        }
            .join(u'\n');
    return text;
}

MCP::ServerSetup makeServer(Program& program, std::shared_ptr<ClientName> client)
{
    MCP::ServerSetup setup;
    setup.name = QStringLiteral("merrowby");
    setup.version = serverVersion();
    setup.instructions = instructions();
    setup.listTools = [] { return toolDefinitions(); };
    setup.callTool = [&program, client = std::move(client)](QString name, std::optional<JSONValue> arguments,
                                                            CancelToken cancel) {
        return handleCall(program, std::move(name), std::move(arguments), client, std::move(cancel));
    };
    return setup;
}

// ---- Dispatch -----------------------------------------------------------------------------

namespace {

ToolAnswer unknownToolAnswer(const QString& name)
{
    const Issue unknown(QString(), QStringLiteral("unknown_tool"), QStringLiteral("Unknown tool '") + name + u'\'',
                        toolNames());
    return {
        JSONValue({{QStringLiteral("ok"), false}, {QStringLiteral("errors"), JSONValue::array({issueJSON(unknown)})}}),
        true};
}

// A call of the tool of that name (none when the table has no such tool), and its record.
QCoro::Task<ToolAnswer> runTool(Program& program, const Tool* tool, QString name, JSONValue arguments,
                                std::shared_ptr<ClientName> client, CancelToken cancel)
{
    // A cancelled show_ui call still waits for its panel's answer; a cancelled install call stops
    // waiting and its sheet stays.
    const Origin via = viaOf(client);

    // Until the grants are verified an app would answer as if the person hadn't approved it.
    if (tool && tool->readsApps) {
        // Named, not a temporary in the awaited expression: GCC 12 destroys those twice.
        const QPointer<Library> library(program.library);
        co_await LibraryGrants::verified(library);
    }

    ToolAnswer answer;
    if (!tool)
        answer = unknownToolAnswer(name);
    else if (tool->answer)
        answer = tool->answer(program, arguments);
    else if (tool->answerLater)
        answer = co_await tool->answerLater(program, arguments, client, cancel);
    else
        answer = notYetAnswer(name);

    appendEvent(program, QStringLiteral("mcp.call"), callRecordApp(arguments), name, callRecordData(answer), via);
    co_return answer;
}

} // namespace

QCoro::Task<MCP::ToolResult> handleCall(Program& program, QString name, std::optional<JSONValue> arguments,
                                        std::shared_ptr<ClientName> client, CancelToken cancel)
{
    // Tool arguments are an object; anything else counts as no arguments at all.
    JSONValue args = arguments && arguments->isObject() ? *arguments : JSONValue(JSONObject());
    const Tool* tool = findTool(name);
    const ToolAnswer answer =
        co_await runTool(program, tool, name, std::move(args), std::move(client), std::move(cancel));
    MCP::ToolResult result;
    result.isError = answer.isError;
    result.text = tool && tool->text ? tool->text(answer) : QString::fromUtf8(answer.result.encoded(true));
    co_return result;
}

QCoro::Task<ToolAnswer> callTool(Program& program, QString name, JSONValue arguments,
                                 std::shared_ptr<ClientName> client, CancelToken cancel)
{
    const Tool* tool = findTool(name);
    return runTool(program, tool, std::move(name), std::move(arguments), std::move(client), std::move(cancel));
}

JSONValue callRecordData(const ToolAnswer& answer)
{
    JSONObject data{{QStringLiteral("ok"), !answer.isError}};
    const JSONValue* findings = answer.result.member(QStringLiteral("errors"));
    if (!findings || !findings->isArray())
        findings = answer.result.member(QStringLiteral("issues"));
    const JSONArray* list = findings ? findings->arrayValue() : nullptr;
    if (list && !list->empty()) {
        JSONArray codes;
        for (const JSONValue& finding : *list)
            if (const JSONValue* code = finding.member(QStringLiteral("code")))
                codes.push_back(*code);
        data.insert(QStringLiteral("codes"), JSONValue(std::move(codes)));
    }
    if (const JSONValue* status = answer.result.member(QStringLiteral("status")))
        data.insert(QStringLiteral("status"), *status);
    return JSONValue(std::move(data));
}

std::optional<QString> callRecordApp(const JSONValue& arguments)
{
    if (const JSONValue* app = arguments.member(QStringLiteral("app")))
        if (const JSONValue* id = app->member(QStringLiteral("app")))
            if (auto text = id->stringValue())
                return text;
    if (const JSONValue* id = arguments.member(QStringLiteral("app_id")))
        return id->stringValue();
    return std::nullopt;
}

// ---- get_catalog and validate_app ---------------------------------------------------------

namespace {

// The catalogue as the tool answers it: whole, and the summary of every section.
struct CatalogueAnswers {
    JSONValue whole;
    JSONValue summary;
};

std::optional<CatalogueAnswers> catalogueAnswers(const std::optional<QByteArray>& resource)
{
    const std::optional<JSONValue> catalogue = resource ? JSONValue::parse(*resource) : std::nullopt;
    if (!catalogue)
        return std::nullopt;
    return CatalogueAnswers{*catalogue, CatalogueSections::summary(*catalogue)};
}

ToolAnswer answerCatalog(const JSONValue& arguments, const std::optional<CatalogueAnswers>& catalogue)
{
    if (!catalogue)
        return {JSONValue({{QStringLiteral("error"), QStringLiteral("The catalogue is missing from this build")}}),
                true};

    if (auto section = arguments[QStringLiteral("section")].stringValue()) {
        auto [value, isError] = CatalogueSections::section(catalogue->whole, *section,
                                                           stringElements(arguments.member(QStringLiteral("names"))));
        return {std::move(value), isError};
    }

    const bool full = arguments[QStringLiteral("full")].boolValue() == true;
    JSONObject answer{{QStringLiteral("schema"), Catalogue::schemaVersion()},
                      {QStringLiteral("not_in_this_build"), Availability::summary()},
                      {QStringLiteral("catalogue"), full ? catalogue->whole : catalogue->summary}};
    if (!full)
        answer.insert(QStringLiteral("more"), CatalogueSections::hint());
    return {JSONValue(std::move(answer)), false};
}

} // namespace

ToolAnswer getCatalog(const JSONValue& arguments)
{
    // The build's catalogue never changes while the program runs: read and summed up once.
    static const std::optional<CatalogueAnswers> catalogue = catalogueAnswers(AgentCatalogue::resource());
    return answerCatalog(arguments, catalogue);
}

ToolAnswer getCatalog(const JSONValue& arguments, const std::optional<QByteArray>& resource)
{
    return answerCatalog(arguments, catalogueAnswers(resource));
}

ToolAnswer validateApp(const JSONValue& arguments)
{
    const JSONValue* app = arguments.member(QStringLiteral("app"));
    if (!app || !(app->isObject() || app->isString()))
        return missingAppAnswer();

    const AppFiles::Parsed files = AppFiles::parse(arguments.member(QStringLiteral("files")));
    const auto [result, document] = validate(*app, files.files);
    if (document)
        MCP::releaseAfterAnswer(*document);

    if (result.ok && files.issues.empty()) {
        if (document)
            return {validAnswer(*document, arguments, result.warnings), false};
        return {ValidationResult({}, result.warnings).json(), false};
    }

    std::vector<Issue> errors = result.errors;
    errors.insert(errors.end(), files.issues.begin(), files.issues.end());
    return {ValidationResult(std::move(errors), result.warnings).json(), false};
}

// ---- Shared by the tools that take an app document ---------------------------------------

std::optional<QByteArray> appData(const JSONValue& arguments)
{
    const JSONValue* app = arguments.member(QStringLiteral("app"));
    if (!app)
        return std::nullopt;
    if (app->isObject())
        return app->encoded(false);
    if (auto text = app->stringValue())
        return jsonTextBytes(*text);
    return std::nullopt;
}

std::optional<AppArgument> appArgument(const JSONValue& arguments)
{
    std::optional<QByteArray> data = appData(arguments);
    if (!data)
        return std::nullopt;
    if (const JSONValue* app = arguments.member(QStringLiteral("app")); app->isObject())
        if (std::optional<JSONValue::ReadBack> back = app->readBack()) {
            JSONValue document = back->value;
            return AppArgument{std::move(*data), std::move(document), std::move(back)};
        }
    std::optional<JSONValue> document = JSONValue::parse(*data);
    return AppArgument{std::move(*data), std::move(document), std::nullopt};
}

ToolAnswer missingAppAnswer()
{
    const Issue missing(QStringLiteral("app"), QStringLiteral("missing_key"),
                        QStringLiteral("Pass the app document as 'app' (a JSON object)"));
    return {JSONValue({{QStringLiteral("ok"), false},
                       {QStringLiteral("errors"), JSONValue::array({issueJSON(missing)})},
                       {QStringLiteral("warnings"), JSONValue(JSONArray())}}),
            true};
}

namespace {

// A document the validator passes, held to what this build runs: one finding per use of what
// it doesn't.
Validator::ReadAndChecked heldToThisBuild(Validator::ReadAndChecked checked)
{
    if (!checked.result.ok || !checked.document)
        return checked;
    checked.result = ValidationResult(Availability::issues(*checked.document), std::move(checked.result.warnings));
    return checked;
}

} // namespace

Validator::ReadAndChecked validate(const QByteArray& data, const AppFiles::FileSet& files)
{
    return heldToThisBuild(Validator::readAndCheck(data, files));
}

Validator::ReadAndChecked validate(const JSONValue& app, const AppFiles::FileSet& files)
{
    if (app.isObject())
        return heldToThisBuild(Validator::readAndCheck(app, files));
    return validate(jsonTextBytes(app.stringValue().value_or(QString())), files);
}

Validator::ReadAndChecked validate(const AppArgument& app, const AppFiles::FileSet& files)
{
    if (app.readBack)
        return heldToThisBuild(Validator::readAndCheck(*app.readBack, files));
    return validate(app.data, files);
}

JSONValue validAnswer(const JSONValue& document, const JSONValue& arguments, const std::vector<Issue>& warnings)
{
    const QStringList targets = stringElements(arguments.member(QStringLiteral("targets"))).value_or(QStringList());
    // The reports share one reading of what runs where.
    const Platforms::Analysis analysis(document);
    const Platforms::TargetReport targetReport = Platforms::targetReport(analysis, targets);
    std::vector<Issue> allWarnings = warnings;
    allWarnings.insert(allWarnings.end(), targetReport.warnings.begin(), targetReport.warnings.end());

    JSONObject answer = *ValidationResult({}, std::move(allWarnings)).json().objectValue();
    for (const JSONValue& report : {Platforms::report(analysis), Surfaces::report(analysis)})
        if (const JSONObject* members = report.objectValue())
            for (const JSONObject::Member& member : *members)
                answer.insert(member.key, member.value);
    if (!targets.isEmpty()) {
        JSONArray lines;
        for (const QString& line : targetReport.lines)
            lines.emplace_back(line);
        answer.insert(QStringLiteral("targets"), JSONValue(std::move(lines)));
    }
    return JSONValue(std::move(answer));
}

QCoro::Task<ToolAnswer> showUI(Program& program, JSONValue arguments, std::shared_ptr<ClientName> client)
{
    const Origin via = viaOf(client);
    const ValidationResult checked = Validator::checkShowUI(arguments);
    if (!checked.ok) {
        JSONArray errors, warnings;
        for (const Issue& issue : checked.errors)
            errors.push_back(issueJSON(issue));
        for (const Issue& issue : checked.warnings)
            warnings.push_back(issueJSON(issue));
        co_return ToolAnswer{JSONValue({{QStringLiteral("ok"), false},
                                        {QStringLiteral("errors"), JSONValue(std::move(errors))},
                                        {QStringLiteral("warnings"), JSONValue(std::move(warnings))},
                                        {QStringLiteral("message"),
                                         QStringLiteral("Nothing was shown. Fix the issues and call show_ui again.")}}),
                             true};
    }
    // A program started without a display has nowhere to ask.
    const QuestionAsker asker = program.askQuestion;
    if (!asker) {
        const Issue issue(QString(), QStringLiteral("not_available"),
                          QStringLiteral("Merrowby runs without a screen here, so it can't ask the user. "
                                         "Ask in the conversation instead."));
        co_return ToolAnswer{JSONValue({{QStringLiteral("ok"), false},
                                        {QStringLiteral("errors"), JSONValue::array({issueJSON(issue)})},
                                        {QStringLiteral("message"), QStringLiteral("Nothing was shown.")}}),
                             true};
    }

    const JSONValue* titleValue = arguments.member(QStringLiteral("title"));
    const std::optional<QString> title = titleValue ? titleValue->stringValue() : std::nullopt;
    appendEvent(program, QStringLiteral("ui.shown"), std::nullopt, title, JSONValue(), via);

    const QString askedBy = client ? client->display() : QStringLiteral("an MCP client");
    const JSONValue answer = co_await asker(arguments, askedBy);

    const JSONValue* status = answer.member(QStringLiteral("status"));
    const JSONValue* button = answer.member(QStringLiteral("button"));
    const JSONValue* values = answer.member(QStringLiteral("values"));
    JSONArray keys;
    if (const JSONObject* object = values ? values->objectValue() : nullptr) {
        for (const QString& key : Unicode::sortedByCodePoints(object->keys()))
            keys.emplace_back(key);
    }
    appendEvent(program, QStringLiteral("ui.answered"), std::nullopt, title,
                JSONValue({{QStringLiteral("status"), status ? *status : JSONValue()},
                           {QStringLiteral("button"), button ? *button : JSONValue()},
                           {QStringLiteral("keys"), JSONValue(std::move(keys))}}),
                via);
    co_return ToolAnswer{answer, false};
}

JSONValue issueJSON(const Issue& issue)
{
    return issue.json();
}

ToolAnswer notYetAnswer(const QString& tool)
{
    const Issue issue(QString(), QStringLiteral("not_available"),
                      QStringLiteral("'%1' isn't in this build of Merrowby yet: it can't archive or export apps "
                                     "here. You can still install and change apps with 'create_app' and "
                                     "'update_app', read them with 'get_app' and 'get_state', and write their state "
                                     "and run their actions with 'set_state' and 'run_action'; tell the user that "
                                     "this Merrowby can't do this yet.")
                          .arg(tool));
    return {
        JSONValue({{QStringLiteral("ok"), false}, {QStringLiteral("errors"), JSONValue::array({issueJSON(issue)})}}),
        true};
}

} // namespace MCPTools
} // namespace merrowby
