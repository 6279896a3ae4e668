#include "app/agent/AgentTools_p.h"
#include "app/agent/InstallFlow.h"
#include "app/agent/MCPTools.h"
#include "app/library/Library.h"
#include "app/mcp/ClientName.h"
#include "app/runtime/RunningApp.h"
#include "core/actions/ActionRunner.h"
#include "core/agent/AgentRules.h"
#include "core/expr/Bindings.h"
#include "core/grants/GrantRecord.h"
#include "core/grants/Grants.h"
#include "core/messaging/AppMessages.h"
#include "core/messaging/Inbox.h"
#include "core/platform/AppSettings.h"
#include "core/platform/Platforms.h"
#include "core/store/IconImage.h"
#include "core/store/KeptFiles.h"
#include "core/store/MCPConfig.h"
#include "core/surfaces/MenubarStatus.h"
#include "core/system/ClipboardPrivacy.h"
#include "core/text/Unicode.h"

#include <QDateTime>
#include <QPointer>

#include <algorithm>

namespace merrowby {

namespace AgentTools {

namespace {

const QString macOS = QStringLiteral("macos");

JSONArray installedIDs(const Program& program)
{
    JSONArray ids;
    if (const Library* library = program.library)
        for (const RunningApp* app : library->installedApps())
            ids.emplace_back(app->id());
    return ids;
}

MCPTools::ToolAnswer refusal(const Program& program, const QString& code, const QString& message)
{
    JSONObject issue{{QStringLiteral("path"), QStringLiteral("app_id")},
                     {QStringLiteral("code"), code},
                     {QStringLiteral("message"), message},
                     {QStringLiteral("allowed"), JSONValue(installedIDs(program))}};
    return {JSONValue({{QStringLiteral("ok"), false},
                       {QStringLiteral("errors"), JSONValue::array({JSONValue(std::move(issue))})}}),
            true};
}

QString kindOf(const RunningApp& app)
{
    return app.store() && app.store()->isScratch(app.id()) ? QStringLiteral("scratch") : QStringLiteral("kept");
}

int64_t versionOf(const Program& program, const RunningApp& app)
{
    const Library* library = program.library;
    if (!library)
        return 1;
    const std::vector<int64_t> numbers = library->store().versionNumbers(app.id());
    return numbers.empty() ? 1 : numbers.back();
}

JSONValue member(const JSONValue& value, const QString& key)
{
    const JSONValue* found = value.member(key);
    return found ? *found : JSONValue();
}

QString iconSymbol(const JSONValue& document)
{
    if (const std::optional<JSONValue> view = MenubarStatus::menubarView(document))
        if (const JSONValue* icon = view->member(QStringLiteral("icon")))
            if (std::optional<QString> symbol = icon->stringValue())
                return *symbol;
    if (const JSONValue* icon = document.member(QStringLiteral("icon")))
        if (std::optional<QString> symbol = icon->stringValue())
            return *symbol;
    return QStringLiteral("square.stack");
}

JSONValue strings(const QStringList& list)
{
    JSONArray out;
    for (const QString& text : list)
        out.emplace_back(text);
    return JSONValue(std::move(out));
}

// `extra`'s members laid over `base`, replacing those of the same name.
void overlay(JSONObject& base, const JSONValue& extra)
{
    if (const JSONObject* members = extra.objectValue())
        for (const JSONObject::Member& item : *members)
            base.insert(item.key, item.value);
}

// {"ok": false, "errors": [...]}, error flag set: refused before anything happened.
MCPTools::ToolAnswer refusedWith(const std::vector<Issue>& issues)
{
    JSONArray errors;
    for (const Issue& issue : issues)
        errors.push_back(MCPTools::issueJSON(issue));
    return {JSONValue({{QStringLiteral("ok"), false}, {QStringLiteral("errors"), JSONValue(std::move(errors))}}), true};
}

// {"ok": false, "error": text}: the call was taken, and the action didn't run to its end.
MCPTools::ToolAnswer failedWith(const QString& text)
{
    return {JSONValue({{QStringLiteral("ok"), false}, {QStringLiteral("error"), text}}), false};
}

} // namespace

std::variant<RunningApp*, MCPTools::ToolAnswer> lookUpApp(const Program& program, const JSONValue& arguments)
{
    const JSONValue* given = arguments.member(QStringLiteral("app_id"));
    const std::optional<QString> id = given ? given->stringValue() : std::nullopt;
    if (!id)
        return refusal(program, QStringLiteral("missing_key"), QStringLiteral("Pass 'app_id'"));
    if (const Library* library = program.library) {
        RunningApp* app = library->app(*id);
        if (app && app->store()) {
            app->store()->touch(app->id(), QDateTime::currentDateTime());
            return app;
        }
    }
    if (program.approvals.contains(*id))
        return refusal(program, QStringLiteral("pending_approval"),
                       u'\'' + *id
                           + QStringLiteral("' isn't installed yet: its approval sheet is still open. Call create_app "
                                            "again with the same app to wait for the user's answer."));
    return refusal(program, QStringLiteral("unknown_app"),
                   QStringLiteral("No installed app '") + *id + QStringLiteral("'."));
}

QString status(const Program& program, const RunningApp& app)
{
    if (!app.validation().ok)
        return QStringLiteral("invalid");
    if (const Library* library = program.library; library && library->disabled().contains(app.id()))
        return QStringLiteral("off");
    if (!app.approval().changedOutside().isEmpty())
        return QStringLiteral("changed_outside");
    if (!app.approval().changedFiles().isEmpty())
        return QStringLiteral("script_changed");
    if (app.setup().needsSetupOrSignIn())
        return QStringLiteral("needs_setup");
    return QStringLiteral("running");
}

JSONArray inboxEntries(const Program& program, const RunningApp& app)
{
    const Library* library = program.library;
    const int endpoint = library ? library->store().config().port : MCPConfig::defaultPort;
    JSONArray entries;
    for (const Inbox::Declared& inbox : Inbox::inboxes(app.document(), macOS)) {
        const QString command = Inbox::hookCommand(app.id(), inbox.name);
        JSONObject entry{{QStringLiteral("name"), inbox.name},
                         {QStringLiteral("state_key"), inbox.key},
                         {QStringLiteral("hook_command"), command},
                         {QStringLiteral("url"),
                          QStringLiteral("http://127.0.0.1:%1/inbox/").arg(endpoint) + app.id() + u'/' + inbox.name},
                         {QStringLiteral("hooks_snippet"),
                          Inbox::claudeCodeConfig(command, {QStringLiteral("Notification"), QStringLiteral("Stop")})}};
        if (const InboxPortLookup& lookup = program.inboxPort)
            if (const std::optional<int> port = lookup(app.id(), inbox.name))
                entry.insert(QStringLiteral("port_url"), QStringLiteral("http://127.0.0.1:%1/").arg(*port));
        entries.emplace_back(std::move(entry));
    }
    return entries;
}

JSONValue details(const Program& program, const RunningApp& app)
{
    const JSONValue& document = app.document();
    const Library* library = program.library;

    JSONObject icon{{QStringLiteral("kind"), QStringLiteral("symbol")},
                    {QStringLiteral("symbol"), iconSymbol(document)}};
    JSONValue preview;
    if (library) {
        if (const std::optional<QByteArray> bytes = library->store().icon(app.id())) {
            icon.insert(QStringLiteral("kind"), QStringLiteral("image"));
            icon.insert(QStringLiteral("hash"), IconImage::hash(*bytes));
        }
        if (const std::optional<QByteArray> bytes = library->store().preview(app.id()))
            preview = JSONValue({{QStringLiteral("hash"), IconImage::hash(*bytes)}});
    }
    return JSONValue(
        {{QStringLiteral("icon"), JSONValue(std::move(icon))},
         {QStringLiteral("description"), member(document, QStringLiteral("description"))},
         {QStringLiteral("accent"), member(member(document, QStringLiteral("style")), QStringLiteral("accent"))},
         {QStringLiteral("preview"), preview},
         {QStringLiteral("inboxes"), JSONValue(inboxEntries(program, app))},
         {QStringLiteral("accepts"), AppMessages::accepting(document)}});
}

JSONValue summary(const Program& program, const RunningApp& app)
{
    const JSONValue& document = app.document();
    const JSONValue* name = document.member(QStringLiteral("name"));
    JSONArray views;
    if (const JSONValue* given = document.member(QStringLiteral("views")))
        if (const JSONObject* object = given->objectValue()) {
            QStringList names = object->keys();
            std::sort(names.begin(), names.end());
            for (const QString& view : names)
                views.emplace_back(view);
        }
    JSONObject out{{QStringLiteral("app_id"), app.id()},
                   {QStringLiteral("name"), name && name->stringValue() ? *name : JSONValue(app.id())},
                   {QStringLiteral("kind"), kindOf(app)},
                   {QStringLiteral("status"), status(program, app)},
                   {QStringLiteral("version"), double(versionOf(program, app))},
                   {QStringLiteral("views"), JSONValue(std::move(views))}};
    overlay(out, details(program, app));
    return JSONValue(std::move(out));
}

QCoro::Task<MCPTools::ToolAnswer> updateApp(Program& program, JSONValue arguments, std::shared_ptr<ClientName> client,
                                            CancelToken cancel)
{
    std::optional<MCPTools::AppArgument> app = MCPTools::appArgument(arguments);
    const std::optional<JSONValue> document = app ? app->document : std::nullopt;
    const std::optional<QString> id = document ? (*document)[QStringLiteral("app")].stringValue() : std::nullopt;
    if (!id)
        co_return MCPTools::missingAppAnswer();

    const Library* library = program.library;
    const std::optional<GrantRecord> grant = library ? library->store().grants(*id) : std::nullopt;
    if (!grant) {
        const QString message = u'\'' + *id + QStringLiteral("' isn't installed. Use create_app for a new app.");
        const Issue issue = library ? Issue(QStringLiteral("app.app"), QStringLiteral("not_installed"), message,
                                            [library] {
                                                QStringList ids;
                                                for (const RunningApp* app : library->installedApps())
                                                    ids.append(app->id());
                                                return ids;
                                            }())
                                    : Issue(QStringLiteral("app.app"), QStringLiteral("not_installed"), message);
        co_return MCPTools::ToolAnswer{
            JSONValue({{QStringLiteral("ok"), false},
                       {QStringLiteral("errors"), JSONValue::array({MCPTools::issueJSON(issue)})}}),
            true};
    }

    // What the update adds to the approval: new permissions, then connections not approved yet.
    QStringList declared;
    if (const JSONArray* permissions = (*document)[QStringLiteral("permissions")].arrayValue())
        for (const JSONValue& entry : *permissions)
            if (std::optional<QString> text = entry.stringValue())
                declared.append(*text);
    QStringList added = Grants::newPermissions(declared, grant->granted);
    for (const QString& name : Connections::used(*document, std::nullopt))
        if (!grant->connections.contains(name))
            added.append(QStringLiteral("connection:") + name);

    MCPTools::ToolAnswer answer = co_await MCPTools::installApp(program, std::move(arguments), std::move(client), true,
                                                                std::nullopt, std::move(cancel), std::move(app));
    if (answer.result.isObject())
        answer.result = answer.result.merging({{QStringLiteral("new_permissions"), strings(added)}});
    co_return answer;
}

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

MCPTools::ToolAnswer getApp(const Program& program, const JSONValue& arguments)
{
    const auto found = lookUpApp(program, arguments);
    if (const auto* refused = std::get_if<MCPTools::ToolAnswer>(&found))
        return *refused;
    const RunningApp& app = *std::get<RunningApp*>(found);
    const JSONValue& document = app.document();

    JSONObject out{
        {QStringLiteral("app"), document},
        {QStringLiteral("status"), status(program, app)},
        {QStringLiteral("version"), double(versionOf(program, app))},
        {QStringLiteral("permissions"),
         strings(app.approval().grants() ? app.approval().grants()->granted : QStringList())},
        {QStringLiteral("settings_missing"), strings(AppSettings::missing(document, app.setup().settings(), macOS))},
        {QStringLiteral("connections_missing"), strings(app.setup().missingConnections())},
        {QStringLiteral("sign_ins_missing"), strings(app.setup().missingSignIns())}};
    overlay(out, details(program, app));
    overlay(out, Platforms::report(document));
    return {JSONValue(std::move(out)), false};
}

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

QCoro::Task<std::optional<bool>> confirm(Program& program, QString title, QString message, QString button,
                                         QString askedBy)
{
    const QuestionAsker asker = program.askQuestion;
    if (!asker || !program.confirmation)
        co_return std::nullopt;
    const JSONValue panel = program.confirmation(title, message, button);
    const JSONValue answer = co_await asker(panel, askedBy);
    co_return answer[QStringLiteral("button")].stringValue() == QStringLiteral("confirm");
}

QCoro::Task<MCPTools::ToolAnswer> runAction(Program& program, JSONValue arguments, std::shared_ptr<ClientName> client,
                                            CancelToken)
{
    auto found = lookUpApp(program, arguments);
    if (auto* refused = std::get_if<MCPTools::ToolAnswer>(&found))
        co_return *refused;
    QPointer<RunningApp> app = std::get<RunningApp*>(found);
    const QString appID = app->id();
    const JSONValue document = app->document();

    const JSONObject* declared = document[QStringLiteral("actions")].objectValue();
    const JSONValue* named = arguments.member(QStringLiteral("action"));
    const std::optional<QString> name = named ? named->stringValue() : std::nullopt;
    const JSONValue* action = name && declared ? declared->find(*name) : nullptr;
    if (!action)
        co_return refusedWith({Issue(QStringLiteral("action"), QStringLiteral("unknown_action"),
                                     u'\'' + (named ? named->plainText() : QString())
                                         + QStringLiteral("' isn't an action of '") + appID + QStringLiteral("'."),
                                     Unicode::sortedByCodePoints(declared ? declared->keys() : QStringList()))});

    const JSONObject* given = arguments[QStringLiteral("args")].objectValue();
    const JSONObject args = given ? *given : JSONObject();
    if (const std::vector<Issue> issues = AgentRules::checkArgs(*action, args); !issues.empty())
        co_return refusedWith(issues);

    const Origin via = Origin::agent(client ? client->id() : QStringLiteral("unknown"));
    // The user is asked before the app's own checks, as a press of the action's button would be.
    if (const std::optional<QString> question = ActionConfirm::text(action->member(QStringLiteral("confirm")))) {
        const QString title =
            Bindings::evaluate(*question,
                               app->environment().scope().with(JSONObject{{QStringLiteral("args"), JSONValue(args)}}))
                .plainText();
        const QString display = client ? client->display() : QStringLiteral("an MCP client");
        const JSONValue appName = document[QStringLiteral("name")];
        const QString message = display + QStringLiteral(" wants to run “") + *name + QStringLiteral("” in ")
                                + appName.stringValue().value_or(appID) + u'.';
        const EventLog log = app->environment().eventLog();
        const std::optional<bool> confirmed = co_await confirm(program, title, message, QStringLiteral("Run"), display);
        if (!confirmed) {
            const Issue issue(QString(), QStringLiteral("not_available"),
                              QStringLiteral("Merrowby runs without a screen here, so it can't ask the user to "
                                             "confirm '")
                                  + *name + QStringLiteral("'. Nothing ran."));
            co_return refusedWith({issue});
        }
        log.append(
            QStringLiteral("action.confirm"), appID, *name,
            JSONValue({{QStringLiteral("answer"), *confirmed ? QStringLiteral("run") : QStringLiteral("declined")}}),
            via.text(), QDateTime::currentDateTimeUtc());
        if (!*confirmed)
            co_return failedWith(QStringLiteral("The user said no"));
        // The app may have been replaced or archived while the panel waited. The user agreed to
        // the action as it stood; a changed app would run another action, with args checked
        // against the old one and its answer filtered by the old document.
        found = lookUpApp(program, arguments);
        if (auto* refused = std::get_if<MCPTools::ToolAnswer>(&found))
            co_return *refused;
        RunningApp* now = std::get<RunningApp*>(found);
        if (now->document() != document)
            co_return failedWith(u'\'' + appID + QStringLiteral("' changed while the user was asked, so '") + *name
                                 + QStringLiteral("' didn't run."));
        app = now;
    }

    RunningActions::Request request;
    request.action = *name;
    request.args = args;
    request.via = via;
    const RunningActions::Outcome outcome = co_await app->actions().runRequest(std::move(request));
    if (!outcome.ok)
        co_return failedWith(ClipboardPrivacy::errorForAgents(outcome.message, document));
    co_return MCPTools::ToolAnswer{
        JSONValue({{QStringLiteral("ok"), true},
                   {QStringLiteral("result"),
                    KeptSync::withoutKeys(ClipboardPrivacy::resultForAgents(outcome.value, document))}}),
        false};
}

} // namespace AgentTools
} // namespace merrowby
