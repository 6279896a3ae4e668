#pragma once

// The agent tools as an MCP session sees them: the server identity and instructions
// (Instructions.cpp), the one table of the tools (ToolTable.cpp: words, schemas and handlers),
// the tool-call handler, the dispatcher `callTool` with its "mcp.call" activity record
// (MCPTools.cpp), and the tools that read the vocabulary, check documents without installing
// them and ask the user, each in its own file (ToolGetCatalog.cpp, ToolValidateApp.cpp,
// ToolShowUI.cpp; the "app" argument they share in AppArgument.cpp).

#include "app/mcp/ServerSetup.h"
#include "app/program/Program.h"
#include "core/async/Cancellation.h"
#include "core/catalogue/Issue.h"
#include "core/json/JSONValue.h"
#include "core/store/AppFiles.h"
#include "core/validate/Validator.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace merrowby {

class ClientName;

namespace MCPTools {

// What every tool gives back: its JSON result and the flag that becomes the MCP result's
// "isError" (set only for a call refused before anything happened).
struct ToolAnswer {
    JSONValue result;
    bool isError = false;
};

// ---- The server a session serves --------------------------------------------------------

// The server object of one new session: name "merrowby", the program's version, the
// instructions, and the tool-list and tool-call handlers. The call handler keeps `client` and
// runs the tools in `program`, which outlives the session.
MCP::ServerSetup makeServer(Program& program, std::shared_ptr<ClientName> client);

// The application's version when it has one, else "0".
QString serverVersion();

// Eight paragraphs joined by single line feeds, announced in the answer to "initialize".
const QString& instructions();

// The property schemas of `files` and `icon_image`, shared by validate_app, create_app and
// update_app.
const JSONValue& filesSchema();
const JSONValue& iconSchema();

// ---- The tools ---------------------------------------------------------------------------

// One tool as the program knows it: a row of the one table (tools()) that the tool list, the
// dispatcher and the not-yet answers are derived from. Adding a tool is a row and its handler.
struct Tool {
    // A call answered at once.
    using Answer = ToolAnswer (*)(const Program& program, const JSONValue& arguments);
    // A call that may wait (for the user, an icon's download); the token is cancelled when the
    // client cancels the call.
    using AnswerLater = QCoro::Task<ToolAnswer> (*)(Program& program, JSONValue arguments,
                                                    std::shared_ptr<ClientName> client, CancelToken cancel);
    // The answer as the text of the call's result.
    using Text = QString (*)(const ToolAnswer& answer);

    QString name;
    QString description;
    JSONValue inputSchema; // {"type": "object", "properties", "required"?}
    bool readOnly = false; // announced as the readOnlyHint annotation
    // It reads installed apps, whose grants right after a start are verified only once the
    // keyring answers: a call waits for that first (`LibraryGrants::verified`).
    bool readsApps = false;
    // What runs a call. Neither: this build doesn't do the tool's work yet, and every call gets
    // notYetAnswer.
    Answer answer = nullptr;
    AnswerLater answerLater = nullptr;
    // None: the result as JSON with sorted keys, pretty.
    Text text = nullptr;

    bool inThisBuild() const { return answer || answerLater; }
    // What tools/list says of it: name, description, inputSchema and, when it only reads, the
    // annotations.
    JSONValue definition() const;
};

// Every tool in list order, built once.
const std::vector<Tool>& tools();
// The tool of exactly this name; none for any other.
const Tool* findTool(const QString& name);
// Every tool definition a session lists, in the table's order.
const JSONArray& toolDefinitions();
// The tool names in list order: the "allowed" names of the unknown-tool answer.
const QStringList& toolNames();

// ---- Dispatch ----------------------------------------------------------------------------

// The tool-call handler: turns absent (or non-object) arguments into an empty object, runs
// callTool and writes the answer as the tool's text (Tool::text), otherwise as JSON with sorted
// keys, pretty. Never throws.
QCoro::Task<MCP::ToolResult> handleCall(Program& program, QString name, std::optional<JSONValue> arguments,
                                        std::shared_ptr<ClientName> client, CancelToken cancel);

// Runs the named tool (names compared exactly; an unknown name is refused with the names of the
// table) and appends the call's "mcp.call" record to the activity log of the program's store
// root.
QCoro::Task<ToolAnswer> callTool(Program& program, QString name, JSONValue arguments,
                                 std::shared_ptr<ClientName> client, CancelToken cancel);

// The data of a call's record: "ok", and "codes" and "status" when the result has them.
JSONValue callRecordData(const ToolAnswer& answer);
// The app a call is about: "app" inside the "app" argument, else the "app_id" argument.
std::optional<QString> callRecordApp(const JSONValue& arguments);

// ---- Tools that read the vocabulary and check documents --------------------------------

// get_catalog: the summary, the whole catalogue, or one section (or some of its entries).
ToolAnswer getCatalog(const JSONValue& arguments);
// The same, over the catalogue bytes given (none when the resource can't be read).
ToolAnswer getCatalog(const JSONValue& arguments, const std::optional<QByteArray>& resource);

// validate_app: the validator's findings for a document and its carried files, without
// installing anything. The error flag is set only when there is no usable document.
ToolAnswer validateApp(const JSONValue& arguments);

// ---- Asking the user ----------------------------------------------------------------------

// show_ui: checks the request, logs "ui.shown", waits for the program's question panel to have
// the user's answer, logs "ui.answered" (status, button and the keys of the values, never the
// values) and returns the answer unchanged. A request that fails its checks is refused with the
// error flag and shows nothing; without a panel to ask on (no screen), the call is refused the
// same way.
QCoro::Task<ToolAnswer> showUI(Program& program, JSONValue arguments, std::shared_ptr<ClientName> client);

// ---- Shared by the tools that take an app document --------------------------------------

// The bytes of the "app" argument: a JSON object encoded compactly with sorted keys, or a
// string's jsonTextBytes (core/json/JSONText.h); none for anything else or when it is missing.
std::optional<QByteArray> appData(const JSONValue& arguments);

// The "app" argument's bytes, as appData gives them, with the document they read as (none when
// they aren't JSON). An object, already parsed with the request, is read back without parsing
// its encoding again, and keeps that reading for its check.
struct AppArgument {
    QByteArray data;
    std::optional<JSONValue> document;
    std::optional<JSONValue::ReadBack> readBack; // an object's; none for a text or an object that doesn't read back
};
std::optional<AppArgument> appArgument(const JSONValue& arguments);

// {"ok": false, "errors": [missing_key at "app"], "warnings": []}, error flag set.
ToolAnswer missingAppAnswer();

// The validator's result for a document and the files it carries, with the document it read;
// a document the validator passes is then held to what this build runs.
Validator::ReadAndChecked validate(const QByteArray& data, const AppFiles::FileSet& files);
// The same for an "app" argument that is an object or a string: an object, already parsed with
// the request, is checked without being encoded and read again, with the same findings.
Validator::ReadAndChecked validate(const JSONValue& app, const AppFiles::FileSet& files);
// The same for an "app" argument already read: from its reading when it has one, else from its
// bytes.
Validator::ReadAndChecked validate(const AppArgument& app, const AppFiles::FileSet& files);

// validate_app's answer for a valid document: no errors, the warnings followed by those of
// the targets asked for, the platform and surface reports, and the target lines when
// "targets" names any.
JSONValue validAnswer(const JSONValue& document, const JSONValue& arguments, const std::vector<Issue>& warnings);

// An issue's JSON form: path, code, message, and allowed when present.
JSONValue issueJSON(const Issue& issue);

// The answer of a tool whose work this build does not do yet: a refusal naming the tool.
ToolAnswer notYetAnswer(const QString& tool);

} // namespace MCPTools
} // namespace merrowby
