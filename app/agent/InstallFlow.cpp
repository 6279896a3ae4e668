// The checks of the install flow, in their fixed order, and the approval they may lead to: one
// sheet per app id, which any number of calls wait on for a bounded time each.

#include "app/agent/InstallFlow.h"

#include "app/library/Library.h"
#include "app/mcp/ClientName.h"
#include "core/agent/Surfaces.h"
#include "core/async/BootClock.h"
#include "core/grants/EventLog.h"
#include "core/grants/Grants.h"
#include "core/platform/AppSettings.h"
#include "core/platform/Platforms.h"
#include "core/review/AppDiff.h"
#include "core/store/AppFilesParse.h"
#include "core/store/Scratch.h"

#include <QDateTime>

#include <algorithm>
#include <system_error>

namespace merrowby {

namespace MCPTools {

namespace {

JSONValue strings(const QStringList& list)
{
    JSONArray out;
    for (const QString& text : list)
        out.emplace_back(text);
    return JSONValue(std::move(out));
}

JSONValue issues(const std::vector<Issue>& list)
{
    JSONArray out;
    for (const Issue& issue : list)
        out.push_back(issueJSON(issue));
    return JSONValue(std::move(out));
}

QStringList declaredPermissions(const JSONValue& document)
{
    QStringList out;
    if (const JSONValue* permissions = document.member(QStringLiteral("permissions")))
        if (const JSONArray* list = permissions->arrayValue())
            for (const JSONValue& entry : *list)
                if (std::optional<QString> text = entry.stringValue())
                    out.append(*text);
    return out;
}

void appendEvent(const Library& library, const QString& type, const QString& app, const QString& name,
                 const JSONValue& data, const QString& via)
{
    library.store().events().append(type, app, name, data, via, QDateTime::currentDateTimeUtc());
}

ToolAnswer rejectedInvalid(const std::vector<Issue>& errors, const std::vector<Issue>& warnings)
{
    return {JSONValue({{QStringLiteral("status"), QStringLiteral("rejected")},
                       {QStringLiteral("reason"), QStringLiteral("invalid")},
                       {QStringLiteral("issues"), issues(errors)},
                       {QStringLiteral("warnings"), issues(warnings)},
                       {QStringLiteral("message"),
                        QStringLiteral("Nothing was installed. Fix the issues and call create_app again.")}}),
            true};
}

// The desktop has nowhere to show a sheet (no display): an install that needs the user is
// refused before anything happens, rather than waiting for an answer that can't come.
ToolAnswer noScreenAnswer(const QString& id)
{
    return {JSONValue({{QStringLiteral("app_id"), id},
                       {QStringLiteral("status"), QStringLiteral("rejected")},
                       {QStringLiteral("reason"), QStringLiteral("no_screen")},
                       {QStringLiteral("message"),
                        QStringLiteral("Merrowby runs without a screen here, so the user can't be asked to approve '")
                            + id + QStringLiteral("'. Nothing was installed.")}}),
            true};
}

// The body of the approval task: the sheet, the events, then the install or the refusal.
QCoro::Task<JSONValue> approve(InstallPlan plan, std::function<QCoro::Task<bool>(ApprovalRequest)> ask)
{
    const QString verb = plan.replace ? QStringLiteral("update") : QStringLiteral("install");

    ApprovalRequest request;
    request.document = plan.sheetDocument;
    request.from = plan.client ? plan.client->display() : QStringLiteral("an MCP client");
    request.icon = plan.iconPNG;
    if (plan.isNewScratch) {
        QStringList permissions, connections;
        for (const QString& entry : plan.newAccess) {
            if (entry.startsWith(QLatin1String("connection:")))
                connections.append(entry.mid(11));
            else
                permissions.append(entry);
        }
        request.newOnly = permissions;
        request.connections = connections;
        request.scratch = true;
    } else {
        if (plan.grant)
            request.newOnly = plan.newPermissions;
        request.connections = plan.newConnections;
        request.verifiedSource = plan.client ? plan.client->verifiedSource() : std::nullopt;
        request.changes = plan.changes;
    }

    bool allowed = false;
    try {
        allowed = co_await ask(std::move(request));
    } catch (...) {
        // A sheet that fails to answer counts as one that was closed.
        allowed = false;
    }

    Library* library = Library::current();
    if (library)
        appendEvent(*library, QStringLiteral("approval.answered"), plan.appID, verb,
                    JSONValue({{QStringLiteral("allowed"), allowed}}), plan.source);

    if (allowed) {
        const QStringList shown = Scratch::shown(plan.isNewScratch, plan.newAccess, !plan.grant, plan.declared,
                                                 plan.connectionsUsed, plan.newPermissions, plan.newConnections);
        const ToolAnswer installed = co_await finishInstall(std::move(plan), shown);
        co_return installed.result;
    }
    if (library)
        appendEvent(*library, QStringLiteral("permission.denied"), plan.appID, QStringLiteral("install"),
                    strings(plan.newPermissions), plan.source);
    co_return JSONValue(
        {{QStringLiteral("app_id"), plan.appID},
         {QStringLiteral("status"), QStringLiteral("rejected")},
         {QStringLiteral("reason"), QStringLiteral("user")},
         {QStringLiteral("message"), QStringLiteral("The user chose Not now. Nothing was installed.")}});
}

// The approval task: runs on its own, whoever waits; hands its answer to every waiting call and
// frees the app id.
QCoro::Task<void> runApproval(std::shared_ptr<PendingApproval> approval, InstallPlan plan,
                              std::function<QCoro::Task<bool>(ApprovalRequest)> ask)
{
    const QString id = plan.appID;
    JSONValue answer = co_await approve(std::move(plan), std::move(ask));
    auto found = pendingApprovals().find(id);
    if (found != pendingApprovals().end() && found.value() == approval)
        pendingApprovals().erase(found);
    approval->answer = std::move(answer);
    for (const Wakeup& waiting : std::exchange(approval->waiting, {}))
        waiting.fire();
}

// A call for an app whose sheet is open: it waits on that sheet and nothing of its own document is
// used. When its document isn't the one on the sheet, its answer says so, so the agent doesn't
// take an install of the earlier document for one of its own.
QCoro::Task<ToolAnswer> joinApproval(std::shared_ptr<PendingApproval> approval, QString id, JSONValue document,
                                     bool wait, CancelToken cancel)
{
    const QString open = QStringLiteral("The approval sheet for '") + id
                         + QStringLiteral("' from an earlier call is still open; this call didn't change it or open "
                                          "another.");
    JSONValue answer({{QStringLiteral("app_id"), id}, {QStringLiteral("status"), QStringLiteral("pending_approval")}});
    if (wait) {
        const std::optional<JSONValue> given =
            co_await waitForAnswer(approval, installServices().waitSeconds, std::move(cancel));
        answer = given ? *given
                       : answer.merging({{QStringLiteral("message"),
                                          open
                                              + QStringLiteral(" Still waiting for the user after 10 minutes. Call "
                                                               "again to keep waiting, and tell the user the sheet is "
                                                               "waiting for them.")}});
    } else {
        answer = answer.merging({{QStringLiteral("message"),
                                  open + QStringLiteral(" Call again without wait: false to wait for the answer.")}});
    }
    if (document != approval->document && answer.isObject())
        answer = answer.merging(
            {{QStringLiteral("note"),
              QStringLiteral("This call's document differs from the one on the open sheet, which came from an earlier "
                             "call: this answer is about that document, and yours wasn't checked or installed. Once "
                             "the sheet is answered, send yours again (with update_app if '")
                  + id + QStringLiteral("' is installed by then).")}});
    co_return ToolAnswer{answer, false};
}

QCoro::Task<ToolAnswer> startApproval(InstallPlan plan, bool wait, CancelToken cancel)
{
    std::function<QCoro::Task<bool>(ApprovalRequest)> ask = installServices().askApproval;
    if (!ask)
        co_return noScreenAnswer(plan.appID);

    const QString tool = plan.replace ? QStringLiteral("update_app") : QStringLiteral("create_app");
    const QString verb = plan.replace ? QStringLiteral("update") : QStringLiteral("install");
    const QString id = plan.appID;
    const std::vector<AppDiff::Change> changes = plan.changes;
    const JSONValue document = plan.document;

    appendEvent(*plan.library, QStringLiteral("approval.shown"), id, verb, JSONValue(), plan.source);
    auto approval = std::make_shared<PendingApproval>();
    approval->document = document;
    approval->changes = changes;
    // Listed before the task starts: a sheet answered at once must find its own entry to remove.
    pendingApprovals().insert(id, approval);
    QCoro::Task<void> task = runApproval(approval, std::move(plan), std::move(ask));
    Q_UNUSED(task); // runs on its own; nobody cancels it

    if (!wait)
        co_return ToolAnswer{pendingAnswer(QStringLiteral("The user sees an approval sheet. Call ") + tool
                                               + QStringLiteral(" again with the same app to wait for the answer (it "
                                                                "won't open a second sheet)."),
                                           id, changes, document),
                             false};
    const std::optional<JSONValue> answer =
        co_await waitForAnswer(approval, installServices().waitSeconds, std::move(cancel));
    if (answer)
        co_return ToolAnswer{*answer, false};
    co_return ToolAnswer{pendingAnswer(QStringLiteral("Still waiting for the user after 10 minutes. The sheet stays "
                                                      "open: call ")
                                           + tool
                                           + QStringLiteral(" again with the same app to keep waiting (it won't open a "
                                                            "second sheet), and tell the user it's waiting for them."),
                                       id, changes, document),
                         false};
}

} // namespace

InstallServices& installServices()
{
    static InstallServices services;
    return services;
}

JSONObject agentSettings(const JSONValue& arguments, const JSONValue& document)
{
    JSONObject kept;
    const JSONValue* given = arguments.member(QStringLiteral("settings"));
    const JSONObject* values = given ? given->objectValue() : nullptr;
    const JSONValue* declared = document.member(QStringLiteral("settings"));
    const JSONObject* declarations = declared ? declared->objectValue() : nullptr;
    if (!values || !declarations)
        return kept;
    for (const JSONObject::Member& entry : *values)
        if (declarations->contains(entry.key) && !AppSettings::isUserPicked(entry.key, document))
            kept.insert(entry.key, entry.value);
    return kept;
}

QCoro::Task<std::optional<JSONValue>> waitForAnswer(std::shared_ptr<PendingApproval> approval, double within,
                                                    CancelToken cancel)
{
    // Every waiting call gets its own copy: QCoro moves from an lvalue handed to co_return.
    if (approval->answer) {
        std::optional<JSONValue> answer = approval->answer;
        co_return answer;
    }
    Wakeup woken;
    std::unique_ptr<BootClock::Timer> limit;
    try {
        limit = std::make_unique<BootClock::Timer>(within, [woken] { woken.fire(); });
    } catch (const std::system_error&) {
        // Without a timer the call can't bound its wait: it answers at once and the sheet stays.
        co_return std::nullopt;
    }
    approval->waiting.push_back(woken);
    const CancelToken::Registration cancelled = cancel.onCancel([woken] { woken.fire(); });
    co_await woken;
    std::erase_if(approval->waiting, [](const Wakeup& waiting) { return waiting.fired(); });
    std::optional<JSONValue> answer = approval->answer;
    co_return answer;
}

JSONValue pendingAnswer(const QString& message, const QString& app, const std::vector<AppDiff::Change>& changes,
                        const JSONValue& document)
{
    JSONObject answer{{QStringLiteral("app_id"), app},
                      {QStringLiteral("status"), QStringLiteral("pending_approval")},
                      {QStringLiteral("message"), message}};
    if (!changes.empty()) {
        JSONArray details;
        for (const AppDiff::Change& change : changes)
            details.emplace_back(change.detail);
        answer.insert(QStringLiteral("behaviour_changes"), JSONValue(std::move(details)));
    }
    if (const JSONObject* report = Surfaces::report(document).objectValue())
        for (const JSONObject::Member& member : *report)
            answer.insert(member.key, member.value);
    return JSONValue(std::move(answer));
}

QCoro::Task<ToolAnswer> installApp(JSONValue arguments, std::shared_ptr<ClientName> client, bool replace,
                                   std::optional<QByteArray> starterCopy, CancelToken cancel,
                                   std::optional<AppArgument> app)
{
    // 1. The document's bytes, and the document they read as.
    if (!app)
        app = appArgument(arguments);
    if (!app)
        co_return missingAppAnswer();
    const QByteArray& data = app->data;
    const std::optional<JSONValue>& decoded = app->document;

    // 2. Anything but false waits.
    const JSONValue* waitValue = arguments.member(QStringLiteral("wait"));
    const bool wait = !(waitValue && waitValue->boolValue() == false);

    // 3. A sheet already open for this id answers for the call.
    const std::optional<QString> id = decoded ? (*decoded)[QStringLiteral("app")].stringValue() : std::nullopt;
    if (id) {
        const auto open = pendingApprovals().constFind(*id);
        if (open != pendingApprovals().constEnd() && open.value())
            co_return co_await joinApproval(open.value(), *id, *decoded, wait, std::move(cancel));
    }

    // 4. An approved id is taken, unless the caller replaces it.
    Library* library = Library::current();
    const std::optional<GrantRecord> earlier = id && library ? library->store().grants(*id) : std::nullopt;
    if (!replace && earlier)
        co_return idTakenAnswer(*id, *library);

    // 5. The icon: bytes are normalised now, an address is fetched after the approval.
    const JSONValue* iconValue = arguments.member(QStringLiteral("icon_image"));
    IconImage::Checked icon = IconImage::input(iconValue ? std::optional<JSONValue>(*iconValue) : std::nullopt);
    std::vector<Issue> iconIssues = icon.issues;
    std::optional<QByteArray> iconPNG;
    if (icon.input && icon.input->kind == IconImage::Input::Kind::bytes) {
        try {
            iconPNG = IconImage::normalize(icon.input->bytes);
        } catch (const Error& failure) {
            iconIssues.emplace_back(QStringLiteral("icon_image.png_base64"), QStringLiteral("invalid_value"),
                                    failure.message);
            icon.input.reset();
        }
    }

    // 6, 7. The carried files; an update that sends none keeps the installed ones.
    const JSONValue* filesValue = arguments.member(QStringLiteral("files"));
    const AppFiles::Parsed parsed = AppFiles::parse(filesValue);
    AppFiles::FileSet files = parsed.files;
    if ((!filesValue || filesValue->isNull()) && earlier)
        files = library->store().keptFiles(*id, *decoded);

    // 8. Validation, with the icon and file findings after the validator's; an object is checked
    // as its bytes would be, from its reading in step 1.
    const Validator::ReadAndChecked checked = validate(*app, files);
    std::vector<Issue> errors = checked.result.errors;
    errors.insert(errors.end(), iconIssues.begin(), iconIssues.end());
    errors.insert(errors.end(), parsed.issues.begin(), parsed.issues.end());
    if (!errors.empty() || !library || !id)
        co_return rejectedInvalid(errors, checked.result.warnings);

    // 9, 10. Permissions the user hasn't approved, and scripts changed since they did.
    InstallPlan plan;
    plan.document = *decoded;
    plan.appID = *id;
    plan.data = data;
    plan.declared = declaredPermissions(plan.document);
    plan.grant = earlier;
    plan.newPermissions = Grants::newPermissions(plan.declared, earlier ? earlier->granted : QStringList());
    plan.files = files;
    plan.mergedFiles = AppFiles::merged(plan.document, files);
    if (earlier)
        for (const QString& path : AppFiles::changed(plan.mergedFiles, earlier->files)) {
            if (!path.startsWith(QLatin1String("scripts/")))
                continue;
            const QString permission = QStringLiteral("script:") + path.mid(8);
            if (!plan.newPermissions.contains(permission) && earlier->granted.contains(permission))
                plan.newPermissions.append(permission);
        }

    // 11. The sheet shows every script as text, inline or carried.
    JSONObject scripts;
    const AppFiles::FileSet scriptFiles = AppFiles::scripts(plan.mergedFiles);
    for (auto it = scriptFiles.cbegin(); it != scriptFiles.cend(); ++it)
        scripts.insert(it.key(), QString::fromUtf8(it.value()));
    plan.sheetDocument = plan.document.merging({{QStringLiteral("scripts"), JSONValue(std::move(scripts))}});

    // 12. Connections.
    plan.connectionsUsed = Connections::used(plan.document, std::nullopt);
    for (const QString& name : plan.connectionsUsed)
        if (!earlier || !earlier->connections.contains(name))
            plan.newConnections.append(name);

    // 13. Scratch apps ask only for what this session doesn't hold yet.
    const JSONValue* kind = arguments.member(QStringLiteral("kind"));
    plan.isNewScratch = kind && kind->stringValue() == QStringLiteral("scratch") && !earlier;
    plan.newAccess =
        Scratch::newAccess(plan.declared, plan.connectionsUsed, client ? client->approved() : QSet<QString>());

    // 14. Prefilled settings.
    plan.settings = agentSettings(arguments, plan.document);

    // 15. What it does, changed since the user approved it.
    if (earlier && earlier->behaviour != AppDiff::fingerprint(plan.document)) {
        std::optional<JSONValue> old = library->store().installedVersion(plan.appID);
        if (!old)
            if (const RunningApp* running = library->app(plan.appID))
                old = running->document();
        if (old)
            plan.changes = AppDiff::changes(*old, plan.document);
        if (plan.changes.empty() && earlier->behaviour) {
            const QString changed = QStringLiteral("What it does changed since you last approved it");
            plan.changes.push_back(AppDiff::Change{changed, changed});
        }
    }

    plan.iconPNG = iconPNG;
    plan.iconInput = icon.input;
    plan.source = client ? client->key() : Origin::agent(QStringLiteral("unknown")).text();
    plan.client = client;
    plan.replace = replace;
    plan.warnings = checked.result.warnings;
    plan.library = library;

    // 16. Does the user have to approve? A starter card passes only as the very bytes built in.
    bool approval = true;
    if (starterCopy && !earlier && *starterCopy == plan.data)
        approval = false;
    else if (plan.isNewScratch)
        approval = !plan.newAccess.isEmpty();
    else if (earlier)
        approval = !plan.newPermissions.isEmpty() || !plan.newConnections.isEmpty() || !plan.changes.empty();

    // 17.
    if (approval)
        co_return co_await startApproval(std::move(plan), wait, std::move(cancel));
    co_return co_await finishInstall(std::move(plan), {});
}

} // namespace MCPTools
} // namespace merrowby
