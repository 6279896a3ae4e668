// The pieces the agent tools share: the lookup of an installed app by "app_id", its one-word
// status, summary and details, its inbox entries, the confirming question, and the small forms
// of an answer, a call's origin and the activity log.

#include "app/agent/AgentTools_p.h"
#include "app/library/Library.h"
#include "app/mcp/ClientName.h"
#include "app/runtime/RunningApp.h"
#include "core/messaging/AppMessages.h"
#include "core/messaging/Inbox.h"
#include "core/platform/Platforms.h"
#include "core/store/IconImage.h"
#include "core/store/MCPConfig.h"
#include "core/surfaces/MenubarStatus.h"

#include <QDateTime>

#include <algorithm>

namespace merrowby {

namespace AgentTools {

namespace {

// Gives an empty array while the program has no library, so a refusal still carries an "allowed"
// member.
JSONArray installedIDs(const Program& program)
{
    JSONArray ids;
    if (const Library* library = program.library)
        for (const RunningApp* app : library->installedApps())
            ids.emplace_back(app->id());
    return ids;
}

// Builds a one-issue answer with the error flag set. The path is fixed to "app_id" because every
// caller here refuses over that argument, and "allowed" lets the agent pick a valid id without
// another call.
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

// Turns a missing key into a null value instead of a null pointer, which lets details() nest two
// calls for style and accent without a check in between.
JSONValue member(const JSONValue& value, const QString& key)
{
    const JSONValue* found = value.member(key);
    return found ? *found : JSONValue();
}

// Tries the menu bar view's icon, then the document's own, then a fixed symbol. An icon that isn't
// text counts as absent: with an object in the view and "bell" in the document, the result is
// "bell".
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

} // namespace

QString kindOf(const RunningApp& app)
{
    // An app without a store can't be asked about, so it counts as kept.
    return app.store() && app.store()->isScratch(app.id()) ? QStringLiteral("scratch") : QStringLiteral("kept");
}

int64_t versionOf(const Program& program, const RunningApp& app)
{
    const Library* library = program.library;
    if (!library)
        return 1;
    const std::vector<int64_t> numbers = library->store().versionNumbers(app.id());
    // Takes the last number, not the count, and so relies on the store listing versions in
    // ascending order: 1, 2, 5 gives 5.
    return numbers.empty() ? 1 : numbers.back();
}

JSONValue strings(const QStringList& list)
{
    JSONArray out;
    for (const QString& text : list)
        out.emplace_back(text);
    return JSONValue(std::move(out));
}

// An `extra` that isn't an object leaves `base` as it was.
void overlay(JSONObject& base, const JSONValue& extra)
{
    if (const JSONObject* members = extra.objectValue())
        for (const JSONObject::Member& item : *members)
            base.insert(item.key, item.value);
}

MCPTools::ToolAnswer refusedWith(const std::vector<Issue>& issues)
{
    JSONArray errors;
    for (const Issue& issue : issues)
        errors.push_back(MCPTools::issueJSON(issue));
    return {JSONValue({{QStringLiteral("ok"), false}, {QStringLiteral("errors"), JSONValue(std::move(errors))}}), true};
}

MCPTools::ToolAnswer failedWith(const QString& text)
{
    // The second member is the error flag, false here and true in refusedWith(); agents tell a
    // failed attempt from a refused call by it.
    return {JSONValue({{QStringLiteral("ok"), false}, {QStringLiteral("error"), text}}), false};
}

Origin origin(const std::shared_ptr<ClientName>& client)
{
    return Origin::agent(client ? client->id() : QStringLiteral("unknown"));
}

QString clientDisplay(const std::shared_ptr<ClientName>& client)
{
    return client ? client->display() : QStringLiteral("an MCP client");
}

// Elements that aren't text are dropped without a word: ["a", 3, "b"] gives a and b. An empty
// array gives an empty list, which differs from none, so callers can tell "nothing listed" from
// "no list given".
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

std::optional<EventLog> activityLog(const Program& program)
{
    if (!program.storeRoot)
        return std::nullopt;
    return EventLog(*program.storeRoot + QStringLiteral("/events"));
}

std::variant<RunningApp*, MCPTools::ToolAnswer> lookUpApp(const Program& program, const JSONValue& arguments)
{
    const JSONValue* given = arguments.member(QStringLiteral("app_id"));
    // An "app_id" of another type, such as the number 7, ends as none too and is refused as
    // missing_key.
    const std::optional<QString> id = given ? given->stringValue() : std::nullopt;
    if (!id)
        return refusal(program, QStringLiteral("missing_key"), QStringLiteral("Pass 'app_id'"));
    if (const Library* library = program.library) {
        RunningApp* app = library->app(*id);
        // An app without a store isn't handed out; it falls through to the refusals below. Callers
        // that get an app from here can count on it having had a store at this moment.
        if (app && app->store()) {
            app->store()->touch(app->id(), QDateTime::currentDateTime());
            return app;
        }
    }
    // Asked after the library, so an installed app whose update is waiting on a sheet is still
    // found. Here the id belongs to a new app, and the message tells the agent to wait rather than
    // to look for another id.
    if (program.approvals.contains(*id))
        return refusal(program, QStringLiteral("pending_approval"),
                       u'\'' + *id
                           + QStringLiteral("' isn't installed yet: its approval sheet is still open. Call create_app "
                                            "again with the same app to wait for the user's answer."));
    return refusal(program, QStringLiteral("unknown_app"),
                   QStringLiteral("No installed app '") + *id + QStringLiteral("'."));
}

// The order of the checks is the ranking, and the first match wins: an app that is turned off and
// also has changed files reads "off". Moving a check changes what agents see for apps in two
// states at once.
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
    // Without a library there is no configuration to read, so the url falls back to the default
    // port.
    const int endpoint = library ? library->store().config().port : MCPConfig::defaultPort;
    JSONArray entries;
    for (const Inbox::Declared& inbox : Inbox::inboxes(app.document(), Platforms::macos)) {
        const QString command = Inbox::hookCommand(app.id(), inbox.name);
        // The port is filled in before the app's id and the inbox's name are appended, so a "%1"
        // inside either is never taken for a placeholder. App "mail" with inbox "alerts" ends in
        // /inbox/mail/alerts.
        JSONObject entry{{QStringLiteral("name"), inbox.name},
                         {QStringLiteral("state_key"), inbox.key},
                         {QStringLiteral("hook_command"), command},
                         {QStringLiteral("url"),
                          QStringLiteral("http://127.0.0.1:%1/inbox/").arg(endpoint) + app.id() + u'/' + inbox.name},
                         {QStringLiteral("hooks_snippet"),
                          Inbox::claudeCodeConfig(command, {QStringLiteral("Notification"), QStringLiteral("Stop")})}};
        // Both the lookup and its result may be absent. The member is then left out altogether,
        // not set to null.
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

    // Starts as the symbol form. A stored image changes "kind" and adds "hash", while "symbol"
    // stays in the answer, so a reader that can't show the image still has something to draw.
    JSONObject icon{{QStringLiteral("kind"), QStringLiteral("symbol")},
                    {QStringLiteral("symbol"), iconSymbol(document)}};
    // Stays null without a library or a stored preview; the key itself is present in either case.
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
            // Sorted so that the order of the views doesn't depend on how the document lists them.
            QStringList names = object->keys();
            std::sort(names.begin(), names.end());
            for (const QString& view : names)
                views.emplace_back(view);
        }
    // A missing name, or one that isn't text, is replaced by the app's id, so "name" always holds
    // text. The version goes out as a double, which is exact up to 2^53.
    JSONObject out{{QStringLiteral("app_id"), app.id()},
                   {QStringLiteral("name"), name && name->stringValue() ? *name : JSONValue(app.id())},
                   {QStringLiteral("kind"), kindOf(app)},
                   {QStringLiteral("status"), status(program, app)},
                   {QStringLiteral("version"), double(versionOf(program, app))},
                   {QStringLiteral("views"), JSONValue(std::move(views))}};
    // Laid over last, so details() would win over a member of the same name above. The two sets
    // share no name now; a new member in either must keep it that way.
    overlay(out, details(program, app));
    return JSONValue(std::move(out));
}

QCoro::Task<std::optional<bool>> confirm(Program& program, QString title, QString message, QString button,
                                         QString askedBy)
{
    // Copied into the coroutine, so the question in progress keeps its asker even if the program's
    // is replaced during the wait.
    const QuestionAsker asker = program.askQuestion;
    if (!asker || !program.confirmation)
        co_return std::nullopt;
    const JSONValue panel = program.confirmation(title, message, button);
    const JSONValue answer = co_await asker(panel, askedBy);
    // An answer without text under "button" compares as an empty optional, which is unequal to
    // "confirm" and gives false.
    co_return answer[QStringLiteral("button")].stringValue() == QStringLiteral("confirm");
}

} // namespace AgentTools
} // namespace merrowby
