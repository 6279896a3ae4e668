// The server a session serves and the one dispatch every tool call goes through: the identity,
// the tool-list and tool-call handlers, the "mcp.call" record of each call and the answers of
// an unknown tool and of one this build lacks. The tools themselves are in Tool<Name>.cpp, their
// one table in ToolTable.cpp, the instructions in Instructions.cpp.

#include "app/agent/MCPTools.h"

#include "app/agent/AgentTools_p.h"
#include "app/library/Library.h"
#include "app/library/LibraryGrants.h"
#include "core/grants/Origin.h"

#include <QCoreApplication>
#include <QPointer>

namespace merrowby {

namespace MCPTools {

// ---- Identity ------------------------------------------------------------------------------

QString serverVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("0") : version;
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
    const Origin via = AgentTools::origin(client);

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

    if (const std::optional<EventLog> log = AgentTools::activityLog(program))
        log->append(QStringLiteral("mcp.call"), callRecordApp(arguments), name, callRecordData(answer), via.text());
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
