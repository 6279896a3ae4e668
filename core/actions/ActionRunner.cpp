/*
 * Runs one named action of an app's document and records the run in its log. run() writes the
 * request, hands the work to runChecked() and then writes the outcome, whether result, cancel or
 * failure. runChecked() refuses what may not run, asks for the biometric check, and starts
 * runSteps() under the action's time budget. The steps share one scope, through which a step's
 * named result reaches the later ones. Failures travel as exceptions up to run(), the one place
 * that logs them.
 */
#include "core/actions/ActionRunner.h"

#include "core/async/Budget.h"
#include "core/catalogue/Catalogue.h"
#include "core/expr/Bindings.h"
#include "core/grants/Grants.h"
#include "core/grants/PickedFiles.h"
#include "core/platform/Platforms.h"
#include "core/services/AuthService.h"
#include "core/system/ClipboardPrivacy.h"

#include <QDateTime>

#include <exception>
#include <utility>

namespace merrowby {

namespace ActionConfirm {

// biometric() compares with its own literal, so a kind added here also needs code that carries it
// out.
const QStringList& auths()
{
    static const QStringList kinds{"biometric"};
    return kinds;
}

QString declined()
{
    return QStringLiteral("Not confirmed: the fingerprint or password check was cancelled");
}

// Accepts both forms: "Sure?" and {"text": "Sure?"} each give Sure?. A missing confirm, another
// type or an object without a string text gives nothing.
std::optional<QString> text(const JSONValue* confirm)
{
    if (!confirm)
        return std::nullopt;
    if (auto own = confirm->stringValue())
        return own;
    if (confirm->isObject())
        return (*confirm)["text"].stringValue();
    return std::nullopt;
}

bool biometric(const JSONValue* confirm)
{
    return confirm && confirm->isObject() && (*confirm)["auth"].stringValue() == QStringLiteral("biometric");
}

// The question to ask in an ordinary dialog. A biometric confirm gives nothing, because
// runChecked() asks that one itself; run() doesn't ask the others, so that is up to its caller.
// {"text": "Pay?"} gives Pay?, and the same object with "auth": "biometric" gives nothing.
std::optional<QString> dialog(const JSONValue* action)
{
    const JSONValue* confirm = action ? action->member(QStringLiteral("confirm")) : nullptr;
    if (!confirm)
        return std::nullopt;
    if (auto own = confirm->stringValue())
        return own;
    if (!confirm->isObject() || biometric(confirm))
        return std::nullopt;
    return (*confirm)["text"].stringValue();
}

} // namespace ActionConfirm

namespace ActionRunner {

namespace {

// Appends one record of this run, when the run has a log.
void logRun(const ActionHost& host, const QString& type, const QString& name, const JSONValue& data)
{
    if (host.grants.log)
        host.grants.log->append(type, host.grants.app, name, data, Origin::textOf(host.grants.via),
                                QDateTime::currentDateTime());
}

// What the activity log says of an error.
QString description(const std::exception_ptr& error)
{
    // Rethrowing is how the stored error's type is found. The handlers are tried in order, so
    // ActionFailure must stay ahead of the general one.
    try {
        std::rethrow_exception(error);
    } catch (const ActionFailure& failure) {
        return failure.message;
    } catch (const std::exception& other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
        return QStringLiteral("Something went wrong");
    }
}

bool isUserCancel(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ActionCancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Handed-over files must be files the user picked or dropped for this app.
void checkHandedFiles(const JSONObject& args, const ActionHost& host)
{
    const JSONValue* files = args.find(QStringLiteral("files"));
    if (!files)
        return;
    // A host without its own record of picked files falls back to the shared one.
    const std::shared_ptr<PickedFiles> picked = host.picked ? host.picked : PickedFiles::shared();
    Grants::checkPicked(host.grants, *files, *picked);
}

// Entries that aren't strings or aren't in the catalogue are left out. Three known names join as
// "A and B and C".
QString platformList(const JSONArray& platforms)
{
    QStringList names;
    const auto& display = Catalogue::platformNames();
    for (const JSONValue& platform : platforms)
        if (auto name = platform.stringValue(); name && display.contains(*name))
            names.append(display.value(*name));
    return names.join(QStringLiteral(" and "));
}

// Everything between the request record and the outcome: throws the run's failure.
QCoro::Task<JSONValue> runChecked(QString name, JSONObject args, const ActionHost& host, CancelToken cancel)
{
    // Comes first, so files that are refused stop the run before the user is asked to confirm
    // anything.
    checkHandedFiles(args, host);

    const JSONValue* actions = host.document.member(QStringLiteral("actions"));
    const JSONValue* action = actions ? actions->member(name) : nullptr;
    if (!action)
        throw ActionFailure(QStringLiteral("Action '") + name + QStringLiteral("' does not exist"));

    // Without a runs_on array the action runs on every platform; an empty array matches none and
    // refuses the run.
    if (const JSONArray* runsOn = (*action)["runs_on"].arrayValue()) {
        const bool here = std::any_of(runsOn->begin(), runsOn->end(), [](const JSONValue& platform) {
            return platform.stringValue() == Platforms::current();
        });
        if (!here)
            throw ActionFailure(QStringLiteral("'") + name + QStringLiteral("' runs only on ") + platformList(*runsOn));
    }

    // A copy for this run: names the steps add to it don't reach host.scope.
    Scope scope = host.scope.with(JSONObject{{QStringLiteral("args"), JSONValue(args)}});

    const JSONValue* confirm = action->member(QStringLiteral("confirm"));
    // Asked before the budget starts, so time spent at the prompt doesn't count towards the
    // timeout. The text may hold bindings, including ones to args; if it doesn't parse, the
    // question is made from a null value.
    if (ActionConfirm::biometric(confirm)) {
        const Bindings::ParseResult parsed = Bindings::parse(ActionConfirm::text(confirm).value_or(QString()));
        const JSONValue question = parsed ? Bindings::resolve(*parsed.expression, scope) : JSONValue();
        const bool confirmed = co_await host.auth->confirm(question.plainText());
        // Logged before the throw, so a declined check leaves its record too.
        logRun(host, QStringLiteral("action.confirm"), name,
               JSONValue{{QStringLiteral("answer"), confirmed ? "run" : "declined"},
                         {QStringLiteral("auth"), "biometric"}});
        if (!confirmed)
            throw ActionFailure(ActionConfirm::declined());
    }

    const double budget = timeout(*action);
    const JSONArray* listed = (*action)["steps"].arrayValue();
    JSONArray steps = listed ? *listed : JSONArray();
    if (budget <= 0)
        co_return co_await runSteps(std::move(steps), scope, host, cancel);

    // The lambdas hold references to locals of this coroutine, which stay alive because the race
    // is awaited here. The steps get the race's child token rather than the run's own.
    co_return co_await Budget::race<JSONValue>(
        budget, cancel,
        [&steps, &scope, &host](CancelToken child) { return runSteps(steps, scope, host, std::move(child)); },
        [&name, budget] {
            return std::make_exception_ptr(
                ActionFailure(QStringLiteral("'") + name + QStringLiteral("' took longer than its timeout (")
                              + JSONValue(budget).plainText() + QStringLiteral(" s) and was stopped")));
        });
}

} // namespace

// The returned task keeps a reference to the host, so the caller must keep the host alive until
// the task ends.
QCoro::Task<JSONValue> run(QString name, JSONObject args, const ActionHost& host, bool reportsCancel,
                           CancelToken cancel)
{
    // Written before any check, so a refused run is on record as well, and before args is moved
    // from below.
    logRun(host, QStringLiteral("action.request"), name,
           JSONValue(ClipboardPrivacy::loggable(loggedArgs(args), host.document)));
    std::exception_ptr error;
    try {
        JSONValue result = co_await runChecked(name, std::move(args), host, std::move(cancel));
        logRun(host, QStringLiteral("action.result"), name, JSONValue{{QStringLiteral("ok"), true}});
        co_return result;
    } catch (...) {
        error = std::current_exception();
    }
    // A cancel counts as ok in the log. The caller gets the exception only with reportsCancel,
    // otherwise a null value.
    if (isUserCancel(error)) {
        logRun(host, QStringLiteral("action.result"), name,
               JSONValue{{QStringLiteral("ok"), true}, {QStringLiteral("cancelled"), true}});
        if (reportsCancel)
            std::rethrow_exception(error);
        co_return JSONValue();
    }
    // The error may quote what the user copied; the card still shows it in full.
    const QString logged = ClipboardPrivacy::errorForAgents(description(error), host.document);
    logRun(host, QStringLiteral("action.result"), name,
           JSONValue{{QStringLiteral("ok"), false}, {QStringLiteral("error"), logged}});
    // The caller gets the original error, not the text prepared for the log.
    std::rethrow_exception(error);
}

// Returns the last result any step gave: a step giving 5 followed by one giving nothing returns 5,
// and an empty list returns null. The list is taken by value so that it lives in the coroutine's
// frame across the awaits.
QCoro::Task<JSONValue> runSteps(JSONArray steps, Scope& scope, const ActionHost& host, CancelToken cancel)
{
    JSONValue last;
    for (const JSONValue& step : steps) {
        // Checked before each step, so a cancelled run starts no further one; a step already under
        // way has only its own token to go by.
        cancel.throwIfCancelled();
        std::optional<JSONValue> result = co_await runStep(step, scope, host, cancel);
        if (!result)
            continue;
        // The result must be copied into the scope before the move below empties it. Reusing an
        // "as" name is how a later step replaces an earlier value.
        if (auto as = step["as"].stringValue(); step.isObject() && as)
            scope = scope.with(JSONObject{{*as, *result}});
        last = std::move(*result);
    }
    co_return last;
}

} // namespace ActionRunner
} // namespace merrowby
