// The checks of the install flow, in their fixed order, and the approval they may lead to: one
// sheet per app id, which any number of calls wait on for a bounded time each.

#include "app/agent/InstallFlow.h"

#include "app/library/Library.h"
#include "app/mcp/ClientName.h"
#include "core/agent/SurfaceReport.h"
#include "core/async/BootClock.h"
#include "core/grants/EventLog.h"
#include "core/grants/Grants.h"
#include "core/platform/AppSettings.h"
#include "core/platform/Platforms.h"
#include "core/review/AppDiff.h"
#include "core/shell/ApprovalView.h"
#include "core/store/AppFilesParse.h"
#include "core/store/Scratch.h"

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

// An update's refusal names update_app, so the agent doesn't retry as a new install.
ToolAnswer rejectedInvalid(const std::vector<Issue>& errors, const std::vector<Issue>& warnings, bool replace)
{
    return {JSONValue({{QStringLiteral("status"), QStringLiteral("rejected")},
                       {QStringLiteral("reason"), QStringLiteral("invalid")},
                       {QStringLiteral("issues"), issues(errors)},
                       {QStringLiteral("warnings"), issues(warnings)},
                       {QStringLiteral("message"),
                        replace ? QStringLiteral("Nothing was changed. Fix the issues and call update_app again.")
                                : QStringLiteral("Nothing was installed. Fix the issues and call create_app again.")}}),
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

// Waits until no other approval sheet is up.
QCoro::Task<void> takeSheetTurn(Program& program)
{
    if (!program.sheets.up) {
        program.sheets.up = true;
        co_return;
    }
    const Wakeup turn;
    program.sheets.waiting.push_back(turn);
    co_await turn;
}

// The sheet that was up is gone: the next approval waiting puts its own up.
void passSheetTurn(Program& program)
{
    if (program.sheets.waiting.empty()) {
        program.sheets.up = false;
        return;
    }
    const Wakeup next = program.sheets.waiting.front();
    program.sheets.waiting.pop_front();
    next.fire();
}

// The body of the approval task: the sheet, the events, then the install or the refusal.
QCoro::Task<JSONValue> approve(Program& program, InstallPlan plan,
                               std::function<QCoro::Task<bool>(ApprovalRequest)> ask)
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

    // Put up in turn, and up until the user answers, whoever waits for the answer meanwhile.
    bool allowed = false;
    co_await takeSheetTurn(program);
    try {
        allowed = co_await ask(request);
    } catch (...) {
        // A sheet that fails to answer counts as one that was closed.
        allowed = false;
    }
    passSheetTurn(program);

    Library* library = program.library;
    if (library)
        library->store().events().append(QStringLiteral("approval.answered"), plan.appID, verb,
                                         JSONValue({{QStringLiteral("allowed"), allowed}}), plan.source);

    if (allowed) {
        const QStringList shown = Scratch::shown(plan.isNewScratch, plan.newAccess, !plan.grant, plan.declared,
                                                 plan.connectionsUsed, plan.newPermissions, plan.newConnections);
        const ToolAnswer installed = co_await finishInstall(program, std::move(plan), shown);
        co_return installed.result;
    }
    if (library)
        library->store().events().append(QStringLiteral("permission.denied"), plan.appID, QStringLiteral("install"),
                                         strings(plan.newPermissions), plan.source);
    co_return JSONValue(
        {{QStringLiteral("app_id"), plan.appID},
         {QStringLiteral("status"), QStringLiteral("rejected")},
         {QStringLiteral("reason"), QStringLiteral("user")},
         {QStringLiteral("message"), QStringLiteral("The user chose Not now. Nothing was installed.")}});
}

// The approval task: runs on its own, whoever waits; hands its answer to every waiting call and
// frees the app id.
QCoro::Task<void> runApproval(Program& program, std::shared_ptr<PendingApproval> approval, InstallPlan plan,
                              std::function<QCoro::Task<bool>(ApprovalRequest)> ask)
{
    const QString id = plan.appID;
    JSONValue answer = co_await approve(program, std::move(plan), std::move(ask));
    auto found = program.approvals.find(id);
    if (found != program.approvals.end() && found.value() == approval)
        program.approvals.erase(found);
    approval->answer = std::move(answer);
    for (const Wakeup& waiting : std::exchange(approval->waiting, {}))
        waiting.fire();
}

// A call for an app whose sheet is open: it waits on that sheet and nothing of its own document is
// used. When its document isn't the one on the sheet, its answer says so, so the agent doesn't
// take an install of the earlier document for one of its own.
QCoro::Task<ToolAnswer> joinApproval(Program& program, std::shared_ptr<PendingApproval> approval, QString id,
                                     JSONValue document, bool wait, CancelToken cancel)
{
    const QString open = QStringLiteral("The approval sheet for '") + id
                         + QStringLiteral("' from an earlier call is still open; this call didn't change it or open "
                                          "another.");
    JSONValue answer({{QStringLiteral("app_id"), id}, {QStringLiteral("status"), QStringLiteral("pending_approval")}});
    if (wait) {
        const std::optional<JSONValue> given =
            co_await waitForAnswer(approval, program.install.waitSeconds, std::move(cancel));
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

QCoro::Task<ToolAnswer> startApproval(Program& program, InstallPlan plan, bool wait, CancelToken cancel)
{
    std::function<QCoro::Task<bool>(ApprovalRequest)> ask = program.install.askApproval;
    if (!ask)
        co_return noScreenAnswer(plan.appID);

    const QString tool = plan.replace ? QStringLiteral("update_app") : QStringLiteral("create_app");
    const QString verb = plan.replace ? QStringLiteral("update") : QStringLiteral("install");
    const QString id = plan.appID;
    const std::vector<AppDiff::Change> changes = plan.changes;
    const JSONValue document = plan.document;

    if (program.sheets.waiting.size() >= size_t(maxApprovalsWaiting))
        co_return ToolAnswer{
            JSONValue({{QStringLiteral("app_id"), id},
                       {QStringLiteral("status"), QStringLiteral("rejected")},
                       {QStringLiteral("reason"), QStringLiteral("busy")},
                       {QStringLiteral("message"),
                        QStringLiteral("%1 approval sheets already wait for the user, so this one wasn't shown and "
                                       "nothing was installed. Call ")
                                .arg(maxApprovalsWaiting)
                            + tool + QStringLiteral(" again once the user has answered them.")}}),
            true};

    plan.library->store().events().append(QStringLiteral("approval.shown"), id, verb, JSONValue(), plan.source);
    auto approval = std::make_shared<PendingApproval>();
    approval->document = document;
    approval->changes = changes;
    // Listed before the task starts: a sheet answered at once must find its own entry to remove.
    program.approvals.insert(id, approval);
    QCoro::Task<void> task = runApproval(program, approval, std::move(plan), std::move(ask));
    Q_UNUSED(task); // runs on its own; nobody cancels it

    if (!wait)
        co_return ToolAnswer{pendingAnswer(QStringLiteral("The user sees an approval sheet. Call ") + tool
                                               + QStringLiteral(" again with the same app to wait for the answer (it "
                                                                "won't open a second sheet)."),
                                           id, changes, document),
                             false};
    const std::optional<JSONValue> answer =
        co_await waitForAnswer(approval, program.install.waitSeconds, std::move(cancel));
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
    if (const JSONObject* report = SurfaceReport::report(document).objectValue())
        for (const JSONObject::Member& member : *report)
            answer.insert(member.key, member.value);
    return JSONValue(std::move(answer));
}

namespace {

// Anything but false waits.
bool waits(const JSONValue& arguments)
{
    const JSONValue* wait = arguments.member(QStringLiteral("wait"));
    return !(wait && wait->boolValue() == false);
}

// The sheet open now for the app id, which a call for it waits on; none when there is none.
std::shared_ptr<PendingApproval> openApproval(const Program& program, const std::optional<QString>& id)
{
    if (!id)
        return nullptr;
    const auto open = program.approvals.constFind(*id);
    return open != program.approvals.constEnd() ? open.value() : nullptr;
}

// The icon argument, with its findings: bytes are normalised now, an address is fetched after
// the approval.
struct CheckedIcon {
    std::optional<IconImage::Input> input;
    std::optional<QByteArray> png;
    std::vector<Issue> issues;
};

CheckedIcon checkIcon(const JSONValue& arguments)
{
    const JSONValue* given = arguments.member(QStringLiteral("icon_image"));
    IconImage::Checked icon = IconImage::input(given ? std::optional<JSONValue>(*given) : std::nullopt);
    CheckedIcon checked{std::move(icon.input), std::nullopt, std::move(icon.issues)};
    if (checked.input && checked.input->kind == IconImage::Input::Kind::bytes) {
        try {
            checked.png = IconImage::normalize(checked.input->bytes);
        } catch (const Error& failure) {
            checked.issues.emplace_back(QStringLiteral("icon_image.png_base64"), QStringLiteral("invalid_value"),
                                        failure.message);
            checked.input.reset();
        }
    }
    return checked;
}

// The files argument, with its findings; an update that sends none keeps the files the app has
// in `keeping` (none: a first install).
AppFiles::Parsed carriedFiles(const JSONValue& arguments, const Library* keeping, const std::optional<QString>& id,
                              const std::optional<JSONValue>& document)
{
    const JSONValue* given = arguments.member(QStringLiteral("files"));
    AppFiles::Parsed parsed = AppFiles::parse(given);
    if ((!given || given->isNull()) && keeping && id && document)
        parsed.files = keeping->store().keptFiles(*id, *document);
    return parsed;
}

// The validator's errors, then the icon's and the files' findings.
std::vector<Issue> errorsOf(const ValidationResult& checked, const CheckedIcon& icon, const AppFiles::Parsed& files)
{
    std::vector<Issue> errors = checked.errors;
    errors.insert(errors.end(), icon.issues.begin(), icon.issues.end());
    errors.insert(errors.end(), files.issues.begin(), files.issues.end());
    return errors;
}

// Permissions the user hasn't approved, and the scripts changed since they did.
QStringList newPermissions(const QStringList& declared, const std::optional<GrantRecord>& earlier,
                           const AppFiles::FileSet& mergedFiles)
{
    QStringList added = Grants::newPermissions(declared, earlier ? earlier->granted : QStringList());
    if (earlier)
        for (const QString& path : AppFiles::changed(mergedFiles, earlier->files)) {
            if (!path.startsWith(QLatin1String("scripts/")))
                continue;
            const QString permission = QStringLiteral("script:") + path.mid(8);
            if (!added.contains(permission) && earlier->granted.contains(permission))
                added.append(permission);
        }
    return added;
}

// The document the sheet shows, every script in it as text, inline or carried.
JSONValue sheetDocument(const JSONValue& document, const AppFiles::FileSet& mergedFiles)
{
    JSONObject scripts;
    const AppFiles::FileSet scriptFiles = AppFiles::scripts(mergedFiles);
    for (auto it = scriptFiles.cbegin(); it != scriptFiles.cend(); ++it)
        scripts.insert(it.key(), QString::fromUtf8(it.value()));
    return document.merging({{QStringLiteral("scripts"), JSONValue(std::move(scripts))}});
}

// The connections the earlier approval doesn't have yet.
QStringList newConnections(const QStringList& used, const std::optional<GrantRecord>& earlier)
{
    QStringList added;
    for (const QString& name : used)
        if (!earlier || !earlier->connections.contains(name))
            added.append(name);
    return added;
}

// What it does, changed since the user approved it: the differences from the installed version,
// or one line saying so when they can't be told.
std::vector<AppDiff::Change> behaviourChanges(const Library& library, const std::optional<GrantRecord>& earlier,
                                              const QString& id, const JSONValue& document)
{
    std::vector<AppDiff::Change> changes;
    if (!earlier || earlier->behaviour == AppDiff::fingerprint(document))
        return changes;
    std::optional<JSONValue> old = library.store().installedVersion(id);
    if (!old)
        if (const RunningApp* running = library.app(id))
            old = running->document();
    if (old)
        changes = AppDiff::changes(*old, document);
    if (changes.empty() && earlier->behaviour) {
        const QString changed = QStringLiteral("What it does changed since you last approved it");
        changes.push_back(AppDiff::Change{changed, changed});
    }
    return changes;
}

// Everything the approval and the install step need of a document that passed its checks.
InstallPlan planInstall(const JSONValue& arguments, const AppArgument& app, const QString& id, Library& library,
                        const std::optional<GrantRecord>& earlier, AppFiles::FileSet files, CheckedIcon icon,
                        std::shared_ptr<ClientName> client, bool replace, std::vector<Issue> warnings)
{
    InstallPlan plan;
    plan.document = *app.document;
    plan.appID = id;
    plan.data = app.data;
    plan.declared = declaredPermissions(plan.document);
    plan.grant = earlier;
    plan.files = std::move(files);
    plan.mergedFiles = AppFiles::merged(plan.document, plan.files);
    plan.newPermissions = newPermissions(plan.declared, earlier, plan.mergedFiles);
    plan.sheetDocument = sheetDocument(plan.document, plan.mergedFiles);
    plan.connectionsUsed = Connections::used(plan.document, std::nullopt);
    plan.newConnections = newConnections(plan.connectionsUsed, earlier);
    // Scratch apps ask only for what this session doesn't hold yet.
    const JSONValue* kind = arguments.member(QStringLiteral("kind"));
    plan.isNewScratch = kind && kind->stringValue() == QStringLiteral("scratch") && !earlier;
    plan.newAccess =
        Scratch::newAccess(plan.declared, plan.connectionsUsed, client ? client->approved() : QSet<QString>());
    plan.settings = agentSettings(arguments, plan.document);
    plan.changes = behaviourChanges(library, earlier, id, plan.document);
    plan.iconPNG = std::move(icon.png);
    plan.iconInput = std::move(icon.input);
    plan.source = client ? client->key() : Origin::agent(QStringLiteral("unknown")).text();
    plan.client = std::move(client);
    plan.replace = replace;
    plan.warnings = std::move(warnings);
    plan.library = &library;
    return plan;
}

// Whether the user has to approve: a new app, unless it is a starter card's very bytes or a
// scratch app that asks for nothing this session lacks; an update that asks for more or does
// something else.
bool needsApproval(const InstallPlan& plan, const std::optional<QByteArray>& starterCopy)
{
    if (starterCopy && !plan.grant && *starterCopy == plan.data)
        return false;
    if (plan.isNewScratch)
        return !plan.newAccess.isEmpty();
    if (plan.grant)
        return !plan.newPermissions.isEmpty() || !plan.newConnections.isEmpty() || !plan.changes.empty();
    return true;
}

} // namespace

QCoro::Task<ToolAnswer> installApp(Program& program, JSONValue arguments, std::shared_ptr<ClientName> client,
                                   bool replace, std::optional<QByteArray> starterCopy, CancelToken cancel,
                                   std::optional<AppArgument> app)
{
    if (!app)
        app = appArgument(arguments);
    if (!app)
        co_return missingAppAnswer();
    const bool wait = waits(arguments);
    const std::optional<QString> id =
        app->document ? (*app->document)[QStringLiteral("app")].stringValue() : std::nullopt;
    if (const std::shared_ptr<PendingApproval> open = openApproval(program, id))
        co_return co_await joinApproval(program, open, *id, *app->document, wait, std::move(cancel));

    // An approved id is taken, unless the caller replaces it.
    Library* library = program.library;
    const std::optional<GrantRecord> earlier = id && library ? library->store().grants(*id) : std::nullopt;
    if (!replace && earlier)
        co_return idTakenAnswer(*id, *library);

    CheckedIcon icon = checkIcon(arguments);
    AppFiles::Parsed files = carriedFiles(arguments, earlier ? library : nullptr, id, app->document);
    // An object is checked as its bytes would be, from appArgument's reading.
    const Validator::ReadAndChecked checked = validate(*app, files.files);
    const std::vector<Issue> errors = errorsOf(checked.result, icon, files);
    if (!errors.empty() || !library || !id)
        co_return rejectedInvalid(errors, checked.result.warnings, replace);

    InstallPlan plan = planInstall(arguments, *app, *id, *library, earlier, std::move(files.files), std::move(icon),
                                   std::move(client), replace, checked.result.warnings);
    if (needsApproval(plan, starterCopy))
        co_return co_await startApproval(program, std::move(plan), wait, std::move(cancel));
    co_return co_await finishInstall(program, std::move(plan), {});
}

} // namespace MCPTools
} // namespace merrowby
