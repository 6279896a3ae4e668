/*
 * Tests the tools an agent can call, from the setup a server is built with to the answer and the
 * log record of a call. Most tests go in by one of two doors: handleCall, which gives the encoded
 * text a client receives, or callTool, which gives the JSON value before encoding; some call a
 * single tool's function directly. Both run asynchronously and are waited for on a test loop, with
 * a Program that is empty or has a temporary store root. When a store root is set, the calls also
 * write events, which the tests read back from disk. Two separate failures run through the
 * expectations: isError says the call itself was refused, while "ok": false in a result can also
 * mean that a document was checked and found wrong.
 */
#include "app/agent/AgentTools_p.h"
#include "app/agent/MCPTools.h"
#include "app/mcp/ClientName.h"
#include "core/agent/AgentGuide.h"
#include "core/catalogue/AgentCatalogue.h"
#include "core/catalogue/Catalogue.h"
#include "core/catalogue/CatalogueSections.h"
#include "core/grants/EventLog.h"
#include "core/platform/Availability.h"
#include "tests/core/TestJson.h"
#include "tests/core/async/TestLoop.h"
#include "tests/core/catalogue/KindPins.h"
#include "tests/core/json/TextCases.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

namespace merrowby {

using TestJson::json;

namespace {

// The client that both helpers below pass along. The name given here comes back in the "via" field
// of the records and, in its readable form, as the asker of a question, so changing it breaks
// those expectations.
std::shared_ptr<ClientName> agent()
{
    auto client = std::make_shared<ClientName>();
    client->setInfo(JSONObject{{"name", "claude-code"}, {"version", "2.0"}});
    return client;
}

// Goes through handleCall, so the result holds the text as sent to the client. The arguments are
// optional because a call may leave them out altogether, which is a case of its own below.
MCP::ToolResult call(Program& program, const QString& name, std::optional<JSONValue> arguments)
{
    return TestLoop::wait(MCPTools::handleCall(program, name, std::move(arguments), agent(), CancelToken()));
}

// Stops one step earlier than call(): the result is still a JSON value, so a test can look inside
// it without parsing text. This way also writes the call's record when the program has a store
// root.
MCPTools::ToolAnswer answer(Program& program, const QString& name, const JSONValue& arguments)
{
    return TestLoop::wait(MCPTools::callTool(program, name, arguments, agent(), CancelToken()));
}

// The same in a program with nothing filled in: no library, no store root, no question panel.
MCP::ToolResult call(const QString& name, std::optional<JSONValue> arguments)
{
    // The program is a local that the call refers to. That works because the inner helper waits
    // for the task to finish before it returns.
    Program program;
    return call(program, name, std::move(arguments));
}

// The program is gone when this returns, so a test that wants to look at its records must use the
// overload that takes a program.
MCPTools::ToolAnswer answer(const QString& name, const JSONValue& arguments)
{
    Program program;
    return answer(program, name, arguments);
}

// A file of the source tree (a compiler cache may make this file's own path relative).
QString sourceFile(const QString& relative)
{
    return QDir(QStringLiteral(MERROWBY_SOURCE_DIR)).filePath(relative);
}

// Uses EXPECT and not ASSERT because gtest's fatal checks need a function that returns void. After
// a failed open the test goes on with whatever readAll gives, so the first failure printed is the
// one to look at.
QByteArray example(const char* name)
{
    QFile file(sourceFile(QStringLiteral("examples/") + QString::fromUtf8(name)));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// A tool without a string name adds an empty entry and isn't skipped, so a nameless definition
// makes the comparison with the expected list fail.
QStringList names(const JSONArray& tools)
{
    QStringList out;
    for (const JSONValue& tool : tools)
        out << tool["name"].stringValue().value_or(QString());
    return out;
}

// Finds a definition by its exact name. An unknown name gives a default value, not a test failure,
// so the checks on the result have to catch it.
JSONValue tool(const char* name)
{
    for (const JSONValue& definition : MCPTools::toolDefinitions())
        if (definition["name"] == JSONValue(name))
            return definition;
    return JSONValue();
}

// The order counts: the lists are compared element by element, and the "allowed" list of the
// unknown-tool error is built from this one. A new tool needs its place here and a row in
// SchemasAndHints.
const QStringList thirteen{"get_catalog", "get_guide",   "validate_app", "create_app", "show_ui",
                           "update_app",  "list_apps",   "get_app",      "get_state",  "set_state",
                           "run_action",  "archive_app", "export_app"};

// A program whose store root is a folder of the test's own.
struct StoreRoot {
    // Declared before the program so that it is destroyed after it: members go in reverse order,
    // and the folder is removed only once the program is gone.
    QTemporaryDir dir;
    Program program;
    StoreRoot() { program.storeRoot = dir.path(); }
    // Reads with a fresh EventLog on the same folder, so a test sees what was really written. The
    // tests index the records in the order in which the events happened.
    std::vector<JSONValue> records() const
    {
        return EventLog(dir.path() + QStringLiteral("/events")).read(QDateTime::currentDateTime());
    }
};

} // namespace

// ---- Server setup and tool list --------------------------------------------------------------

TEST(MCPToolsServer, IdentityAndInstructions)
{
    Program program;
    const MCP::ServerSetup setup = MCPTools::makeServer(program, agent());
    EXPECT_EQ(setup.name, "merrowby");
    // The test program sets no application version.
    EXPECT_EQ(setup.version, "0");
    EXPECT_EQ(setup.instructions, MCPTools::instructions());
    // Split keeps empty parts, so a blank line between paragraphs or a newline at the end would
    // make the count go past 8.
    const QStringList paragraphs = setup.instructions.split(u'\n');
    // Fatal, because the checks below index up to paragraph 7.
    ASSERT_EQ(paragraphs.size(), 8);
    EXPECT_TRUE(paragraphs[0].startsWith("Rule: when the user tells you to ask them"));
    EXPECT_TRUE(paragraphs[7].startsWith("5. Hardware near the user"));
    EXPECT_TRUE(paragraphs[7].endsWith("and that the computer must be awake."));
    EXPECT_FALSE(setup.instructions.endsWith(u'\n'));
    // Counted in UTF-8 bytes, not characters. Anything from 5100 to 5500 passes, so small
    // rewordings are fine but a lost or doubled paragraph is likely to show.
    EXPECT_NEAR(setup.instructions.toUtf8().size(), 5300, 200);
}

TEST(MCPToolsServer, ListsThirteenToolsInOrderEveryTime)
{
    Program program;
    const MCP::ServerSetup setup = MCPTools::makeServer(program, agent());
    const JSONArray first = setup.listTools();
    EXPECT_EQ(names(first), thirteen);
    EXPECT_EQ(MCPTools::toolNames(), thirteen);
    // Compares the whole definitions, not just the names: listing a second time must give
    // descriptions and schemas equal to the first.
    EXPECT_EQ(setup.listTools(), first);
    EXPECT_EQ(names(MCPTools::toolDefinitions()), thirteen);
}

TEST(MCPToolsServer, SchemasAndHints)
{
    // One row per tool. An empty "required" means that the schema must have no such member at all,
    // which is not the same as an empty list. The properties are compared in order, so they stand
    // as the schema declares them.
    struct Case {
        const char* name;
        std::optional<QStringList> required;
        bool readOnly;
        QStringList properties;
    };
    const Case cases[] = {
        {"get_catalog", std::nullopt, true, {"section", "names", "full"}},
        {"get_guide", std::nullopt, true, {}},
        {"validate_app", QStringList{"app"}, true, {"app", "files", "targets"}},
        {"create_app", QStringList{"app"}, false, {"app", "kind", "files", "settings", "wait", "icon_image"}},
        {"show_ui", QStringList{"title", "card"}, false, {"title", "card", "state", "timeout"}},
        {"update_app", QStringList{"app"}, false, {"app", "files", "wait", "icon_image"}},
        {"list_apps", std::nullopt, true, {"kind"}},
        {"get_app", QStringList{"app_id"}, true, {"app_id"}},
        {"get_state", QStringList{"app_id"}, true, {"app_id", "path"}},
        {"set_state", QStringList{"app_id", "path", "value"}, false, {"app_id", "path", "value"}},
        {"run_action", QStringList{"app_id", "action"}, false, {"app_id", "action", "args"}},
        {"archive_app", QStringList{"app_id"}, false, {"app_id"}},
        {"export_app", QStringList{"app_id"}, false, {"app_id", "format"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const JSONValue definition = tool(c.name);
        // Name, description and input schema make three members, and a read-only tool has its
        // annotations as a fourth. Any extra member fails here even if the checks below don't look
        // for it.
        EXPECT_EQ(definition.objectValue()->keys().size(), c.readOnly ? 4 : 3);
        EXPECT_FALSE(definition["description"].stringValue().value_or(QString()).isEmpty());
        const JSONValue schema = definition["inputSchema"];
        EXPECT_EQ(schema["type"], JSONValue("object"));
        EXPECT_EQ(schema["properties"].objectValue()->keys(), c.properties);
        if (c.required)
            EXPECT_EQ(schema["required"], JSONValue(JSONArray(c.required->begin(), c.required->end())));
        else
            EXPECT_FALSE(schema.member("required"));
        // A tool that changes something carries no annotations at all, rather than a hint set to
        // false.
        if (c.readOnly)
            EXPECT_EQ(definition["annotations"], json(R"({"readOnlyHint": true})"));
        else
            EXPECT_FALSE(definition.member("annotations"));
    }

    // A few schemas word for word.
    EXPECT_EQ(tool("get_guide")["inputSchema"], json(R"({"type": "object", "properties": {}})"));
    // Both sides are parsed JSON, so the line breaks and indentation of the literal don't matter,
    // but each word of the description does.
    EXPECT_EQ(tool("validate_app")["inputSchema"]["properties"]["targets"], json(R"({
        "type": "array", "items": {"type": "string", "enum": ["macos", "ios"]},
        "description": "Platforms to check against, e.g. [\"macos\", \"ios\"]: warns about sources and actions that can't run on one, and says which card each shows"})"));
    EXPECT_EQ(tool("set_state")["inputSchema"]["properties"]["value"], json(R"({"description": "Any JSON value"})"));
    EXPECT_EQ(tool("export_app")["inputSchema"]["properties"]["format"], json(R"({
        "type": "string", "enum": ["quillet", "json"],
        "description": "quillet (default): one zip file; json: one JSON file"})"));

    // The files and icon schemas are one value, shared by create_app, validate_app and update_app.
    EXPECT_EQ(MCPTools::filesSchema()["description"].stringValue()->toUtf8().size(), 579);
    // Exact byte counts: rewording either description means updating its number here.
    EXPECT_EQ(MCPTools::iconSchema()["description"].stringValue()->toUtf8().size(), 294);
    for (const char* name : {"validate_app", "create_app", "update_app"})
        EXPECT_EQ(tool(name)["inputSchema"]["properties"]["files"], MCPTools::filesSchema()) << name;
    // validate_app is left out of this loop because it takes files but no icon, as its row above
    // shows.
    for (const char* name : {"create_app", "update_app"})
        EXPECT_EQ(tool(name)["inputSchema"]["properties"]["icon_image"], MCPTools::iconSchema()) << name;
}

// ---- Dispatch ------------------------------------------------------------------------------

TEST(MCPToolsDispatch, UnknownToolNamesTheThirteen)
{
    // Tool names are matched exactly. Another letter case, a hyphen for the underscore and an
    // empty name are all refused, with no nearest match tried.
    for (const char* name : {"Get_guide", "get-guide", "", "GET_CATALOG"}) {
        const MCP::ToolResult result = call(QString::fromUtf8(name), std::nullopt);
        EXPECT_TRUE(result.isError) << name;
        // Parsed back so that the comparison is about content; the layout of the text is checked
        // separately below.
        const JSONValue answer = json(result.text.toUtf8().constData());
        // The path is empty because the error concerns the call and not a place in a document.
        // "allowed" gives the names in list order, so the caller can pick a right one from the
        // error alone.
        const JSONValue expected({{"ok", false},
                                  {"errors", JSONValue::array({JSONValue({
                                                 {"path", ""},
                                                 {"code", "unknown_tool"},
                                                 {"message", QStringLiteral("Unknown tool '%1'").arg(name)},
                                                 {"allowed", JSONValue(JSONArray(thirteen.begin(), thirteen.end()))},
                                             })})}});
        EXPECT_EQ(answer, expected) << name;
        // Pretty, sorted keys.
        EXPECT_TRUE(result.text.startsWith("{\n")) << name;
    }
}

// The guide is the tool whose text is not its encoded result: the client gets the bare body, while
// the answer kept inside is an object with the whole guide under "guide". The record takes only
// "ok" from that, so the guide's text doesn't end up in the log.
TEST(MCPToolsDispatch, GuideAnswersItsBodyAndRecordsTheWhole)
{
    const MCP::ToolResult result = call("get_guide", json(R"({"ignored": 1})"));
    EXPECT_FALSE(result.isError);
    EXPECT_EQ(result.text, AgentGuide::body());
    const MCPTools::ToolAnswer whole = answer("get_guide", JSONValue(JSONObject()));
    EXPECT_EQ(whole.result, JSONValue({{"guide", AgentGuide::text()}}));
    EXPECT_EQ(MCPTools::callRecordData(whole), json(R"({"ok": true})"));
}

TEST(MCPToolsDispatch, CatalogueIsCompactEveryOtherToolPretty)
{
    const MCP::ToolResult catalogue = call("get_catalog", std::nullopt);
    EXPECT_FALSE(catalogue.isError);
    EXPECT_FALSE(catalogue.text.contains(u'\n'));
    // The argument of encoded() chooses the layout: false gives one line, true gives indented
    // text. The catalogue is compared with the first and the validation below with the second,
    // byte for byte.
    EXPECT_EQ(catalogue.text.toUtf8(), MCPTools::getCatalog(JSONValue(JSONObject())).result.encoded(false));

    const MCP::ToolResult validation = call("validate_app", std::nullopt);
    EXPECT_TRUE(validation.isError);
    EXPECT_EQ(validation.text.toUtf8(), MCPTools::missingAppAnswer().result.encoded(true));
    EXPECT_TRUE(validation.text.contains("\n    "));
}

// Missing, null and array arguments are all read as an empty object. validate_app makes this
// visible, since an empty object lacks "app" and gets the missing-document answer instead of some
// error about the arguments.
TEST(MCPToolsDispatch, ArgumentsThatAreNoObjectCountAsNone)
{
    for (const std::optional<JSONValue>& arguments :
         {std::optional<JSONValue>(), std::optional<JSONValue>(JSONValue()), std::optional<JSONValue>(json("[1]"))}) {
        const MCP::ToolResult result = call("validate_app", arguments);
        EXPECT_TRUE(result.isError);
        EXPECT_EQ(json(result.text.toUtf8().constData()), MCPTools::missingAppAnswer().result);
    }
}

TEST(MCPToolsDispatch, InstallToolsWithoutADocumentAndTheNotYetAnswer)
{
    // The install tools answer a call without a document as validate_app does.
    for (const char* name : {"create_app", "update_app"}) {
        // An app_id alone doesn't stand in for the document. Even update_app answers that the
        // document is missing, and says nothing about whether an app "tea" exists.
        const MCP::ToolResult result = call(name, json(R"({"app_id": "tea"})"));
        EXPECT_TRUE(result.isError);
        EXPECT_EQ(json(result.text.toUtf8().constData()), MCPTools::missingAppAnswer().result);
    }
    // What a row without a handler would answer: refused, naming the tool, at no path.
    const MCPTools::ToolAnswer notYet = MCPTools::notYetAnswer(QStringLiteral("archive_app"));
    EXPECT_TRUE(notYet.isError);
    EXPECT_EQ(notYet.result["ok"], JSONValue(false));
    const JSONValue issue = notYet.result["errors"].arrayValue()->front();
    EXPECT_EQ(issue["path"], JSONValue(""));
    EXPECT_EQ(issue["code"], JSONValue("not_available"));
    EXPECT_TRUE(issue["message"].stringValue()->startsWith(QStringLiteral("'archive_app'")));
}

// How a result is cut down to what the log keeps. "ok" is the opposite of isError and is not read
// from the result. The codes come from "errors" if that is an array, even an empty one, and
// otherwise from "issues"; an empty list adds no "codes" key.
TEST(MCPToolsDispatch, RecordDataFromTheResult)
{
    struct Case {
        const char* name;
        const char* result;
        bool isError;
        const char* data;
    };
    // Traced for the fourth row: of the four entries, 7 is kept as a number, the object with only
    // a path and the plain text have no code and are passed over, and "c" follows, giving [7,
    // "c"]. The fifth row has one entry and no code, so the list is not empty but the codes are.
    const Case cases[] = {
        {"plain", R"({"ok": true})", false, R"({"ok": true})"},
        {"empty errors win over issues", R"({"ok": false, "errors": [], "issues": [{"code": "x"}]})", true,
         R"({"ok": false})"},
        {"issues when errors is no array", R"({"errors": "none", "issues": [{"code": "a"}, {"code": "b"}]})", false,
         R"({"ok": true, "codes": ["a", "b"]})"},
        {"codes taken as they are, missing ones skipped",
         R"({"errors": [{"code": 7}, {"path": "x"}, "text", {"code": "c"}]})", true,
         R"({"ok": false, "codes": [7, "c"]})"},
        {"codes key written even when none had a code", R"({"errors": [{"path": "x"}]})", true,
         R"({"ok": false, "codes": []})"},
        {"status as it is", R"({"status": {"s": 1}, "issues": []})", false, R"({"ok": true, "status": {"s": 1}})"},
        {"not an object", R"([{"code": "x"}])", false, R"({"ok": true})"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MCPTools::callRecordData({json(c.result), c.isError}), json(c.data)) << c.name;
}

// The id inside the document wins over app_id, but only if it is a string: in the third row it is
// 5, so "other" is used. A document sent as text isn't parsed just to find an id for the log, so
// that call is recorded without an app.
TEST(MCPToolsDispatch, RecordApp)
{
    struct Case {
        const char* arguments;
        std::optional<QString> app;
    };
    const Case cases[] = {
        {R"({"app": {"app": "tea-timer", "name": "Tea"}})", QString("tea-timer")},
        {R"({"app_id": "tea-timer"})", QString("tea-timer")},
        {R"({"app": {"app": 5}, "app_id": "other"})", QString("other")},
        {R"({"app": "{\"app\": \"tea-timer\"}"})", std::nullopt},
        {R"({"app_id": 7})", std::nullopt},
        {R"({})", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MCPTools::callRecordApp(json(c.arguments)), c.app) << c.arguments;
}

TEST(MCPToolsDispatch, OneRecordPerCallWhenAStoreIsSet)
{
    // Without a store root nothing is written and the answer is the same.
    EXPECT_FALSE(answer("get_guide", JSONValue(JSONObject())).isError);

    StoreRoot store;
    // Four kinds of outcome: a success, a tool that doesn't exist, an app that doesn't exist, and
    // a document with findings. Each must leave one record, so a refused call is logged just as a
    // successful one.
    answer(store.program, "get_guide", JSONValue(JSONObject()));
    answer(store.program, "get-guide", JSONValue(JSONObject()));
    answer(store.program, "get_state", json(R"({"app_id": "tea-timer"})"));
    answer(store.program, "validate_app", json(R"({"app": {"app": "Broken App"}})"));

    const std::vector<JSONValue> records = store.records();
    ASSERT_EQ(records.size(), 4u);
    for (const JSONValue& record : records) {
        EXPECT_EQ(record["type"], JSONValue("mcp.call"));
        EXPECT_EQ(record["via"], JSONValue("mcp:claude-code"));
    }
    EXPECT_EQ(records[0]["name"], JSONValue("get_guide"));
    // A call that names no app reads back as null here.
    EXPECT_EQ(records[0]["app"], JSONValue());
    EXPECT_EQ(records[0]["data"], json(R"({"ok": true})"));
    EXPECT_EQ(records[1]["name"], JSONValue("get-guide"));
    // The name is logged as the caller sent it, so a misspelt tool name can be found in the log.
    EXPECT_EQ(records[1]["data"], json(R"({"ok": false, "codes": ["unknown_tool"]})"));
    // Taken from the arguments, not from the store: the id is recorded although no such app was
    // found.
    EXPECT_EQ(records[2]["app"], JSONValue("tea-timer"));
    EXPECT_EQ(records[2]["data"], json(R"({"ok": false, "codes": ["unknown_app"]})"));
    EXPECT_EQ(records[3]["app"], JSONValue("Broken App"));
    // True although the document is faulty. validate_app did its work, so the call isn't an error,
    // and the findings show up only as codes.
    EXPECT_EQ(records[3]["data"]["ok"], JSONValue(true));
    EXPECT_TRUE(records[3]["data"]["codes"].isArray());
}

// ---- get_catalog ---------------------------------------------------------------------------

TEST(MCPToolsCatalogue, SummaryWholeAndSections)
{
    const JSONValue& catalogue = AgentCatalogue::document();
    // The short form: an outline of the sections, plus a hint on how to ask for more. The whole
    // form below has the full catalogue in the same key and no hint.
    const JSONValue summary({{"schema", "merrowby/v0"},
                             {"not_in_this_build", Availability::summary()},
                             {"catalogue", CatalogueSections::summary(catalogue)},
                             {"more", CatalogueSections::hint()}});
    const JSONValue whole(
        {{"schema", "merrowby/v0"}, {"not_in_this_build", Availability::summary()}, {"catalogue", catalogue}});
    const JSONValue components = catalogue["components"];
    const JSONValue listAndTimer(
        {{"components", JSONValue({{"list", components["list"]}, {"timer", components["timer"]}})}});

    struct Case {
        const char* arguments;
        JSONValue result;
        bool isError;
    };
    // Arguments of the wrong type are ignored, not refused. "full" must be the boolean true, so
    // the text "true" gives the summary, and a section of 7 counts as none, which leaves "names"
    // without effect. Names that aren't strings are dropped; if none are left, or "names" is no
    // array, the whole section comes back. A section wins over "full".
    const Case cases[] = {
        {"{}", summary, false},
        {R"({"full": true})", whole, false},
        {R"({"full": "true"})", summary, false},
        {R"({"section": 7, "names": ["list"]})", summary, false},
        {R"({"section": "components", "names": ["list", 7, "timer"]})", listAndTimer, false},
        {R"({"section": "components", "names": "list"})", JSONValue({{"components", components}}), false},
        {R"({"section": "components", "names": [7]})", JSONValue({{"components", components}}), false},
        {R"({"section": "show_ui", "full": true})", JSONValue({{"show_ui", catalogue["show_ui"]}}), false},
    };
    for (const Case& c : cases) {
        const MCPTools::ToolAnswer got = MCPTools::getCatalog(json(c.arguments));
        EXPECT_EQ(got.result, c.result) << c.arguments;
        EXPECT_EQ(got.isError, c.isError) << c.arguments;
    }
}

TEST(MCPToolsCatalogue, UnknownSectionAndMissingResource)
{
    // This error has a shape of its own, "error" and "allowed" at the top level, not the "errors"
    // list that the other tools use.
    const MCPTools::ToolAnswer unknown = MCPTools::getCatalog(json(R"({"section": "widgets"})"));
    EXPECT_TRUE(unknown.isError);
    EXPECT_EQ(unknown.result["error"], JSONValue("No section 'widgets'"));
    const JSONArray* allowed = unknown.result["allowed"].arrayValue();
    // Fatal, because the next line goes through the pointer.
    ASSERT_TRUE(allowed);
    EXPECT_TRUE(std::count(allowed->begin(), allowed->end(), JSONValue("sources")));

    const JSONValue missing({{"error", "The catalogue is missing from this build"}});
    // The second parameter takes the place of the built-in resource. No bytes at all and bytes
    // that don't parse must give the same answer, so a damaged resource is reported as a missing
    // one.
    for (const std::optional<QByteArray>& resource :
         {std::optional<QByteArray>(), std::optional<QByteArray>(QByteArray("{ not json"))}) {
        const MCPTools::ToolAnswer answer = MCPTools::getCatalog(JSONValue(JSONObject()), resource);
        EXPECT_TRUE(answer.isError);
        EXPECT_EQ(answer.result, missing);
    }
}

// ---- validate_app --------------------------------------------------------------------------

TEST(MCPToolsValidate, BrokenExampleGivesTheValidatorsFindings)
{
    const QByteArray broken = example("broken-app.json");
    const MCPTools::ToolAnswer asText = MCPTools::validateApp(JSONValue({{"app", QString::fromUtf8(broken)}}));
    // Findings are a successful answer of this tool: isError stays false and "ok" in the result
    // says that the document failed.
    EXPECT_FALSE(asText.isError);
    EXPECT_EQ(asText.result["ok"], JSONValue(false));
    // Compared as a list, so the order of the findings is fixed too, not just which ones there
    // are.
    EXPECT_EQ(MCPTools::callRecordData(asText)["codes"],
              json(R"(["invalid_id", "unknown_component", "unknown_action", "unknown_step"])"));
    // The same findings as the command-line validator prints for the file.
    QFile expected(sourceFile(QStringLiteral("tools/merrowby-mcp/tests/broken-app.out")));
    ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
    // Its findings list the step and part kinds a broken step or part may be: a new kind
    // updates the file.
    EXPECT_EQ(asText.result, json(expected.readAll().constData())) << KindPins::message;

    // The document given as an object answers the same.
    const MCPTools::ToolAnswer asObject = MCPTools::validateApp(JSONValue({{"app", json(broken.constData())}}));
    EXPECT_EQ(asObject.result, asText.result);
    EXPECT_FALSE(asObject.isError);
}

// An object is checked without being encoded and read again: it must answer exactly what its
// compact encoding given as a text answers, findings in the same order and reports included, and
// read as the same document.
TEST(MCPToolsValidate, AnObjectAnswersAsItsCompactTextDoes)
{
    // The order matters at the end of the test: the document at the size limit must be last but
    // one and the oversized one last, since the final checks pick them by position. Add new cases
    // before those two.
    std::vector<JSONValue> apps;
    for (const char* name :
         {"broken-app.json", "countdown.json", "drop-zones.json", "duplicate-key.json", "fields.json",
          "lists-and-menus.json", "meters-and-time.json", "minimal-app.json", "text-and-markdown.json", "water.json"})
        apps.push_back(json(example(name).constData()));

    // Members out of code-point order, whose findings follow the order the check walks them.
    JSONObject unordered{{"schema", "merrowby/v0"},
                         {"name", "Unordered"},
                         {"app", "unordered"},
                         {"permissions", JSONValue(JSONArray())}};
    // "zeta" comes before "alpha", and in the card "layout" comes before "id". The two actions
    // also bring an unknown step, a negative zero and an extra key, so there are several findings
    // whose order could differ between the two ways.
    unordered.insert("actions", JSONValue({{"zeta", json(R"({"steps": [{"nope": 1}]})")},
                                           {"alpha", json(R"({"steps": [{"set": {"missing": -0.0}}], "x": 1})")}}));
    unordered.insert("cards", json(R"([{"layout": {"button": "Go", "on": "zeta", "bogus": true}, "id": "main"}])"));
    apps.emplace_back(unordered);

    // A number that doesn't encode makes the whole document null.
    JSONObject notFinite = unordered;
    // JSON has no way to write NaN, so this value can exist only in a document given as an object.
    // The object way must notice it without the help of an encoder and still answer as the text
    // way does.
    notFinite.insert("state", JSONValue({{"n", JSONValue({{"type", "number"}, {"default", std::nan("")}})}}));
    apps.emplace_back(notFinite);

    // Just within the size limit and one byte past it, with text of two- and three-byte characters.
    const JSONValue base = json(example("minimal-app.json").constData());
    // Three characters that need more bytes than they have UTF-16 units: two for the first, three
    // for the second, and two for the quote, which is escaped. A size check that counted
    // characters would be off here.
    const QString padding = QString::fromUtf8("\u00e9\u20ac\"");
    // Measured with the padding already in place, so its multi-byte characters and the escape are
    // paid for and each "x" added later is exactly one byte.
    const qsizetype baseSize = base.merging(JSONObject{{"description", padding}}).encoded(false).size();
    for (qsizetype extra : {qsizetype(0), qsizetype(1)}) {
        // With a base of 300 bytes and a limit of 1000, say, 700 times "x" gives exactly 1000, and
        // the second round, with one more, gives 1001.
        const QString description = padding + QString(Catalogue::maxAppBytes - baseSize + extra, u'x');
        const JSONValue sized = base.merging(JSONObject{{"description", description}});
        // Fatal, because the limit is only tested if the sizes are exact to the byte.
        ASSERT_EQ(sized.encoded(false).size(), Catalogue::maxAppBytes + extra);
        apps.push_back(sized);
    }

    for (const JSONValue& app : apps) {
        const MCPTools::ToolAnswer asObject = MCPTools::validateApp(JSONValue({{"app", app}}));
        const MCPTools::ToolAnswer asText =
            MCPTools::validateApp(JSONValue({{"app", QString::fromUtf8(app.encoded(false))}}));
        EXPECT_EQ(asObject.result.encoded(false), asText.result.encoded(false)) << app["app"].plainText().toStdString();
        EXPECT_EQ(asObject.isError, asText.isError);

        // The tools that install take the bytes and the document those bytes read as.
        const std::optional<MCPTools::AppArgument> argument = MCPTools::appArgument(JSONValue({{"app", app}}));
        ASSERT_TRUE(argument);
        // Installing keeps bytes, so an object has to be turned into its compact encoding here,
        // the same text that was validated above.
        EXPECT_EQ(argument->data, app.encoded(false));
        const std::optional<JSONValue> read = JSONValue::parse(argument->data);
        // The document is there exactly when the bytes parse. Checking that both agree first makes
        // it possible to go through either one below.
        ASSERT_EQ(argument->document.has_value(), read.has_value());
        if (read) {
            EXPECT_EQ(argument->document->encoded(false), read->encoded(false));
            if (read->isObject()) {
                // The keys are compared as a list as well, since findings follow the order in
                // which members are walked. The kept document must have the order its bytes are
                // read in, not the one the caller built it with.
                EXPECT_EQ(argument->document->objectValue()->keys(), read->objectValue()->keys());
            }
        }
    }
    // The size check stops everything else: this document's description is too long as well, yet
    // only the one code comes back.
    EXPECT_EQ(MCPTools::callRecordData(MCPTools::validateApp(JSONValue({{"app", apps.back()}})))["codes"],
              json(R"(["too_large"])"));
    // The one at the limit is checked, and only its long description is refused.
    EXPECT_EQ(MCPTools::callRecordData(MCPTools::validateApp(JSONValue({{"app", apps[apps.size() - 2]}})))["codes"],
              json(R"(["too_long"])"));
}

// A document sent as text reads as the same document sent as an object when a string in it
// holds an unpaired surrogate (the escape of the call's JSON, kept by the reader): checked
// alike, and the bytes the tools that install keep read back to that same character.
TEST(MCPToolsValidate, ATextWithAnUnpairedSurrogateReadsAsItsObjectDoes)
{
    const JSONValue base = json(example("minimal-app.json").constData());
    for (const TextCases::Case& text : TextCases::cases()) {
        // Cases without a kept text have nothing that both ways could be compared on, so they are
        // passed over.
        if (!text.kept)
            continue;
        SCOPED_TRACE(text.name);
        const JSONValue app = base.merging(JSONObject{{"name", *text.kept}});
        // The text is encoded with a placeholder, and the real characters are put in afterwards.
        // An unpaired surrogate has no valid UTF-8 form, so this is how the string comes to hold
        // the bare UTF-16 unit itself. The kept text goes in unescaped, so it must not contain a
        // quote or a backslash.
        QString asCharacters = QString::fromUtf8(base.merging(JSONObject{{"name", "@name@"}}).encoded(false));
        asCharacters.replace(QStringLiteral("@name@"), *text.kept);

        const MCPTools::ToolAnswer asObject = MCPTools::validateApp(JSONValue({{"app", app}}));
        const MCPTools::ToolAnswer asText = MCPTools::validateApp(JSONValue({{"app", asCharacters}}));
        EXPECT_EQ(asText.result.encoded(false), asObject.result.encoded(false));

        const std::optional<MCPTools::AppArgument> argument = MCPTools::appArgument(JSONValue({{"app", asCharacters}}));
        ASSERT_TRUE(argument);
        ASSERT_TRUE(argument->document);
        EXPECT_EQ((*argument->document)["name"], JSONValue(*text.kept));
        // The whole document is compared, so the surrogate must survive the way into bytes and
        // back without harm to the other members.
        EXPECT_EQ(JSONValue::parse(argument->data), app);
    }
}

TEST(MCPToolsValidate, ValidDocumentsFilesAndMissingDocuments)
{
    const JSONValue app = json(example("countdown.json").constData());
    const MCPTools::ToolAnswer valid = MCPTools::validateApp(JSONValue({{"app", app}}));
    EXPECT_FALSE(valid.isError);
    EXPECT_EQ(valid.result["ok"], JSONValue(true));
    // A valid document still has "errors", as an empty array, so a caller can go through it
    // without first checking that it exists.
    EXPECT_EQ(valid.result["errors"], JSONValue(JSONArray()));
    EXPECT_TRUE(valid.result["warnings"].isArray());

    // One bad path and one good one. Only the first is reported, and its path in the finding is
    // "files." followed by the key just as it was sent, with the ".." left in.
    const MCPTools::ToolAnswer badFile = MCPTools::validateApp(
        JSONValue({{"app", app}, {"files", json(R"({"assets/../x.png": "x", "scripts/a.sh": "echo"})")}}));
    EXPECT_FALSE(badFile.isError);
    EXPECT_EQ(badFile.result["ok"], JSONValue(false));
    EXPECT_EQ(MCPTools::callRecordData(badFile)["codes"], json(R"(["invalid_path"])"));
    EXPECT_EQ(badFile.result["errors"].arrayValue()->front()["path"], JSONValue("files.assets/../x.png"));

    // Anything that is neither an object nor a string counts as no document: absent, a number,
    // null or an array. These calls are errors in themselves, unlike a document with findings.
    for (const char* arguments : {R"({})", R"({"app": 5})", R"({"app": null})", R"({"app": ["x"]})"}) {
        const MCPTools::ToolAnswer missing = MCPTools::validateApp(json(arguments));
        EXPECT_TRUE(missing.isError) << arguments;
        EXPECT_EQ(missing.result, json(R"J({"ok": false, "warnings": [], "errors": [
            {"path": "app", "code": "missing_key", "message": "Pass the app document as 'app' (a JSON object)"}]})J"))
            << arguments;
    }

    // A string that is not JSON is a document the validator refuses, not a missing one.
    const MCPTools::ToolAnswer notJSON = MCPTools::validateApp(json(R"({"app": "{ nope"})"));
    EXPECT_FALSE(notJSON.isError);
    EXPECT_EQ(notJSON.result["ok"], JSONValue(false));
}

TEST(MCPToolsValidate, ValidDocumentsGetTheirPlatformTargetAndSurfaceReports)
{
    // An app with one action that runs anywhere and one limited to macOS. That difference is what
    // the reports below turn on, together with a menu bar label that has no tone.
    const JSONValue app = json(R"({"schema": "merrowby/v0", "app": "snapper", "name": "Snapper", "permissions": [],
        "views": {"menubar": {"label": "$count"}},
        "state": {"count": {"type": "number", "default": 0}},
        "cards": [{"id": "main", "layout": {"column": [{"stat": "$count"},
                   {"button": "Add", "on": "add"}, {"button": "Here", "on": "here"}]}}],
        "actions": {"add": {"steps": [{"increment": {"count": 1}}]},
                    "here": {"runs_on": ["macos"], "steps": [{"set": {"count": 0}}]}}})");
    const MCPTools::ToolAnswer got =
        MCPTools::validateApp(JSONValue({{"app", app}, {"targets", json(R"(["macos", "ios", 3, "watchos"])")}}));
    EXPECT_FALSE(got.isError);
    EXPECT_EQ(got.result["ok"], JSONValue(true));
    // The app as a whole still counts for both platforms although "here" runs on one: a limited
    // action narrows its own "runs_on" entry and not this list.
    EXPECT_EQ(got.result["platforms"], json(R"(["macos", "ios"])"));
    EXPECT_EQ(got.result["summary"], JSONValue("Desktop + iPhone"));
    EXPECT_EQ(got.result["runs_on"], json(R"({"add": ["macos", "ios"], "here": ["macos"]})"));
    // One line per accepted target, in the order asked for. The action "here" is named only on the
    // ios line, as it runs on the other.
    EXPECT_EQ(got.result["targets"],
              json(R"(["macos: card main, every action runs", "ios: card main, can't run here"])"));
    EXPECT_EQ(got.result["surfaces"]["iphone"], JSONValue("card 'main', Needs a computer: here"));
    EXPECT_EQ(got.result["surfaces"]["status"],
              JSONValue("label set (no label_tone): can show in the tray and the Dock"));
    EXPECT_TRUE(got.result["suggestions"].isArray());
    QStringList warningCodes;
    // Looks only at warnings on the limited action, so advice about other parts of the app can
    // change without breaking the test. Exactly one is expected, for the ios target.
    for (const JSONValue& warning : *got.result["warnings"].arrayValue())
        if (warning["path"] == JSONValue("actions.here"))
            warningCodes << *warning["code"].stringValue();
    EXPECT_EQ(warningCodes, QStringList{"unsupported_on"});

    // Without targets there are no target lines; the reports are there all the same.
    const MCPTools::ToolAnswer untargeted = MCPTools::validateApp(JSONValue({{"app", app}}));
    // member() gives a null pointer when the key isn't there. Indexing instead couldn't tell a
    // missing key from one that holds null.
    EXPECT_EQ(untargeted.result.member("targets"), nullptr);
    EXPECT_EQ(untargeted.result["summary"], JSONValue("Desktop + iPhone"));
}

TEST(MCPToolsValidate, WhatThisBuildDoesNotRunIsRefused)
{
    // Apart from the "verify" setting of its source, nothing in this document is refused, so the
    // single code below must come from that setting.
    const JSONValue app = json(R"({"schema": "merrowby/v0", "app": "pinger", "name": "Pinger",
        "permissions": ["inbox:hooks"], "cards": [{"id": "main", "layout": {"button": "Ping", "on": "ping"}}],
        "actions": {"ping": {"steps": [{"set": {"n": 1}}]}}, "state": {"n": {"type": "number"}},
        "sources": {"hooks": {"inbox": "hooks", "verify": "stripe"}}})");
    const MCPTools::ToolAnswer got = MCPTools::validateApp(JSONValue({{"app", app}, {"targets", json(R"(["ios"])")}}));
    EXPECT_FALSE(got.isError);
    EXPECT_EQ(got.result["ok"], JSONValue(false));
    EXPECT_EQ(MCPTools::callRecordData(got)["codes"], json(R"(["not_available"])"))
        << got.result.encoded().toStdString();
    EXPECT_EQ(got.result["errors"].arrayValue()->front()["path"], JSONValue("sources.hooks.verify"));
    // Platform and target reports are given for valid documents only. Here a target was asked for
    // and there is still no "targets" key.
    EXPECT_EQ(got.result.member("platforms"), nullptr);
    EXPECT_EQ(got.result.member("targets"), nullptr);
}
// ---- show_ui -------------------------------------------------------------------------------

namespace {

// A request that passes the checks: a checklist filled from the state and bound to a value, and a
// button that submits. The submit button is needed, as a card without one is refused further down.
const char* const question = R"({"title": "Which ones?", "state": {"pending": [{"id": "a", "name": "A"}]},
    "card": {"column": [
        {"checklist": "$pending", "label": "$item.name", "value": "$item.id", "bind": "$ui.selected"},
        {"button": "Done", "submit": "done"}]}})";

// Stands in for the program's question panel: notes what it was asked and answers at once.
struct FakeAsker {
    // The stored function keeps a pointer to this object, so the asker must stay where it is,
    // neither copied nor moved, and must outlive every question asked through the program.
    FakeAsker(Program& program, JSONValue answer)
    {
        // A coroutine written as a lambda reads its captures from the lambda object, not from its
        // own frame. The function therefore has to stay stored in the program until the answer has
        // been returned; the parameters are taken by value and belong to the frame.
        program.askQuestion = [this, answer](JSONValue request, QString askedBy) -> QCoro::Task<JSONValue> {
            asked.emplace_back(std::move(request), std::move(askedBy));
            co_return answer;
        };
    }
    // Each question that reached the panel, in order, with the name of who asked. An empty list
    // proves that nothing was shown.
    std::vector<std::pair<JSONValue, QString>> asked;
};

} // namespace

TEST(MCPToolsShowUI, AnswersWhatTheUserChoseAndLogsOnlyTheKeys)
{
    StoreRoot store;
    const JSONValue chosen = json(R"({"status": "submitted", "button": "done",
                                      "values": {"selected": ["b"], "note": "secret words"}})");
    FakeAsker asker(store.program, chosen);
    const MCPTools::ToolAnswer result = answer(store.program, "show_ui", json(question));
    EXPECT_FALSE(result.isError);
    EXPECT_EQ(result.result, chosen);
    // Fatal, because the next checks index the first question.
    ASSERT_EQ(asker.asked.size(), 1u);
    // The panel gets the request unchanged, with no defaults filled in.
    EXPECT_EQ(asker.asked[0].first, json(question));
    EXPECT_EQ(asker.asked[0].second, "Claude Code"); // the panel names who asks

    const std::vector<JSONValue> records = store.records();
    ASSERT_EQ(records.size(), 3u); // shown, answered, and the call itself
    EXPECT_EQ(records[0]["type"], JSONValue("ui.shown"));
    EXPECT_EQ(records[0]["name"], JSONValue("Which ones?"));
    // Showing a question logs its title and nothing of its card or state.
    EXPECT_EQ(records[0]["data"], JSONValue());
    EXPECT_EQ(records[1]["type"], JSONValue("ui.answered"));
    EXPECT_EQ(records[1]["via"], JSONValue("mcp:claude-code"));
    // Only the names of the values are kept, in sorted order: the answer had "selected" first, the
    // record has "note" first.
    EXPECT_EQ(records[1]["data"], json(R"({"status": "submitted", "button": "done", "keys": ["note", "selected"]})"));
    // The call's own record takes the status along, since it is copied from any result that has
    // one.
    EXPECT_EQ(records[2]["data"], json(R"({"ok": true, "status": "submitted"})"));
    // Searches the encoded records whole, so the text the user typed would be found in any field,
    // not just in "data".
    for (const JSONValue& record : records)
        EXPECT_FALSE(record.encoded(false).contains("secret words"));
}

TEST(MCPToolsShowUI, CancelledAndTimedOutAreOrdinaryAnswers)
{
    StoreRoot store;
    FakeAsker asker(store.program, json(R"({"status": "timeout", "values": {}})"));
    const MCPTools::ToolAnswer result = answer(store.program, "show_ui", json(question));
    EXPECT_FALSE(result.isError);
    EXPECT_EQ(result.result, json(R"({"status": "timeout", "values": {}})"));
    // The answer has no button, and the record says so with null instead of leaving the key out.
    // Without values the keys are an empty array, so the record has the same three members
    // whatever the user did.
    EXPECT_EQ(store.records()[1]["data"], json(R"({"status": "timeout", "button": null, "keys": []})"));
}

TEST(MCPToolsShowUI, LogsTheKeysInCodePointOrder)
{
    StoreRoot store;
    // U+1F600 sorts after U+FF01 by code point, before it by UTF-16 unit.
    FakeAsker asker(store.program,
                    json("{\"status\": \"cancelled\", \"values\": {\"\U0001F600\": 1, \"\uFF01\": 2, \"b\": 3}}"));
    answer(store.program, "show_ui", json(question));
    // In code points the order is 0x62, 0xFF01, 0x1F600. In UTF-16 the last one begins with the
    // unit 0xD83D, which is less than 0xFF01, so a plain QString sort would swap the last two
    // keys.
    EXPECT_EQ(store.records()[1]["data"]["keys"], json("[\"b\", \"\uFF01\", \"\U0001F600\"]"));
}

TEST(MCPToolsShowUI, RequestsThatFailTheirChecksShowNothing)
{
    StoreRoot store;
    FakeAsker asker(store.program, json(R"({"status": "submitted", "button": "done", "values": {}})"));
    // A card with no button to submit it, a timeout below the range, one above it, and one given
    // as text, which is refused and not converted to a number.
    const char* const bad[] = {
        R"({"title": "No button", "card": {"text": "Hello"}})",
        R"({"title": "T", "card": {"button": "Done", "submit": "done"}, "timeout": 0})",
        R"({"title": "T", "card": {"button": "Done", "submit": "done"}, "timeout": 100000})",
        R"({"title": "T", "card": {"button": "Done", "submit": "done"}, "timeout": "30"})",
    };
    // The requests share one asker and one store, so the checks after the loop cover all four at
    // once.
    for (const char* request : bad) {
        SCOPED_TRACE(request);
        const MCPTools::ToolAnswer result = answer(store.program, "show_ui", json(request));
        EXPECT_TRUE(result.isError);
        EXPECT_EQ(result.result["ok"], JSONValue(false));
        EXPECT_EQ(result.result["message"], JSONValue("Nothing was shown. Fix the issues and call show_ui again."));
        EXPECT_FALSE(result.result["errors"].arrayValue()->empty());
        // The answer has the shape of a failed validation, with both lists present, plus a message
        // telling the agent that it may call again.
        EXPECT_TRUE(result.result["warnings"].isArray());
    }
    EXPECT_TRUE(asker.asked.empty());
    for (const JSONValue& record : store.records())
        EXPECT_EQ(record["type"], JSONValue("mcp.call")); // no ui.* event
}

TEST(MCPToolsShowUI, WithoutAScreenNothingIsShown)
{
    // The same question succeeds above when a panel is set, so the refusal here comes from the
    // empty program and not from the request.
    const MCPTools::ToolAnswer result = answer("show_ui", json(question));
    EXPECT_TRUE(result.isError);
    EXPECT_EQ(result.result["errors"].arrayValue()->front()["code"], JSONValue("not_available"));
}

} // namespace merrowby
