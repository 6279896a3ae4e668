// The step entry and dispatcher, the kinds this build runs, action budgets and the shared
// step routines. The dispatcher finds the step's row in core/catalogue's StepKinds, refuses a
// kind whose row says this build doesn't run it, and hands the step to its row's StepFamily
// through one exhaustive switch, which the compiler asks to cover a new family.

#include "core/actions/ActionRunner.h"
#include "core/actions/StepFamilies_p.h"
#include "core/catalogue/Catalogue.h"
#include "core/catalogue/StepKinds.h"
#include "core/expr/Bindings.h"
#include "core/pipes/Formatters.h"
#include "core/services/StateService.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <utility>

namespace merrowby {

namespace ActionRunner {

// Runs one action step and works out how many seconds an action may take. runStep finds the step's
// kind and row, then packs the step, the run's scope and the host into a StepCall that the
// family's handler works through. A handler reads values with resolve and saves them with store,
// which replaces the shared scope, so later steps of the run see the change. Apart from that,
// timeout walks the steps before any result is known, adding the waits for a person to the time
// budget.
const QStringList& supportedSteps()
{
    // Built on the first call and kept, so the returned reference stays valid.
    static const QStringList kinds = StepKinds::placed(&StepKind::engineOrder);
    return kinds;
}

namespace {

using Family = ActionSteps::Result (*)(StepCall&);

// The handler of each family; a family this build doesn't have fails in StepsNotBuilt.cpp.
Family handler(StepFamily family)
{
    switch (family) {
    case StepFamily::Set:
        return ActionSteps::set;
    case StepFamily::ListEdit:
        return ActionSteps::listEdit;
    case StepFamily::Increment:
        return ActionSteps::increment;
    case StepFamily::Refresh:
        return ActionSteps::refresh;
    case StepFamily::Random:
        return ActionSteps::random;
    case StepFamily::Branch:
        return ActionSteps::branch;
    case StepFamily::CardWindow:
        return ActionSteps::cardWindow;
    case StepFamily::Ask:
        return ActionSteps::ask;
    case StepFamily::Notify:
        return ActionSteps::notify;
    case StepFamily::Fetch:
        return ActionSteps::fetch;
    case StepFamily::Pick:
        return ActionSteps::pick;
    case StepFamily::Awake:
        return ActionSteps::awake;
    case StepFamily::Feedback:
        return ActionSteps::feedback;
    case StepFamily::Open:
        return ActionSteps::open;
    case StepFamily::Send:
        return ActionSteps::send;
    case StepFamily::Recording:
        return ActionSteps::recording;
    case StepFamily::Capture:
        return ActionSteps::capture;
    case StepFamily::Clipboard:
        return ActionSteps::clipboard;
    case StepFamily::Loop:
        return ActionSteps::loop;
    case StepFamily::Files:
        return ActionSteps::files;
    case StepFamily::Personal:
        return ActionSteps::personal;
    case StepFamily::SystemControl:
        return ActionSteps::systemControl;
    case StepFamily::Command:
        return ActionSteps::command;
    }
    // runStep calls the returned pointer without a null test, so a new family needs its own case
    // above.
    return nullptr;
}

ActionFailure unknownStep(const JSONValue& step)
{
    return ActionFailure(QStringLiteral("Unknown step: ") + step.plainText());
}

// A missing member and one that isn't a list both read as the shared empty list, so the budget
// functions can recurse into "then", "else" and "do" without testing first.
const JSONArray& listMember(const JSONObject& step, const char* key)
{
    static const JSONArray empty;
    const JSONValue* member = step.find(QString::fromLatin1(key));
    const JSONArray* list = member ? member->arrayValue() : nullptr;
    return list ? *list : empty;
}

} // namespace

std::optional<QString> kind(const JSONValue& step)
{
    return Catalogue::stepKind(step);
}

// A row with a `lacking` text gives its own reason; otherwise the message lists the supported
// kinds. cardWindow also throws this for a kind it has no branch for.
ActionFailure notInThisBuild(const QString& kind)
{
    if (const StepKind* row = StepKinds::find(kind); row && row->lacking)
        return ActionFailure(QStringLiteral("The '") + kind + QStringLiteral("' step doesn't run in this build: ")
                             + QString::fromUtf8(row->lacking));
    return ActionFailure(QStringLiteral("The '") + kind
                         + QStringLiteral("' step doesn't run in this build yet (supported: ")
                         + supportedSteps().join(QStringLiteral(", ")) + QStringLiteral(")"));
}

// The step is taken by value because `main` points into it and must stay valid while the coroutine
// is suspended. The scope and host are held by reference, so the caller has to keep both alive
// until the task ends. Failures thrown here reach the caller when it awaits the task.
QCoro::Task<std::optional<JSONValue>> runStep(JSONValue step, Scope& scope, const ActionHost& host, CancelToken cancel)
{
    const std::optional<QString> found = kind(step);
    if (!found)
        throw unknownStep(step);
    const JSONValue* main = step.member(*found);
    const StepKind* row = StepKinds::find(*found);
    if (!main || !row)
        throw unknownStep(step);
    if (!row->built)
        throw notInThisBuild(*found);
    // The call lives in this coroutine's frame until the handler finishes, which is what lets
    // handlers take it by reference across their own waits.
    StepCall call{step, *found, *main, scope, host, std::move(cancel)};
    co_return co_await handler(row->family)(call);
}

// Both branches count, since which one will run isn't known yet, and a step without a timeout adds
// nothing itself. For example, a step with timeout 5, max 3 and a "do" list holding one step of
// timeout 2 gives 5 + 2 * 3 = 11, if the cap is at least 3.
double stepBudget(const JSONArray& steps)
{
    double total = 0;
    for (const JSONValue& step : steps) {
        const JSONObject* object = step.objectValue();
        if (!object || object->isEmpty())
            continue;
        if (auto own = object->value(QStringLiteral("timeout")).numberValue())
            total += *own;
        total += stepBudget(listMember(*object, "then"));
        total += stepBudget(listMember(*object, "else"));
        const JSONArray& inner = listMember(*object, "do");
        if (!inner.empty()) {
            int bound = eachBound;
            // Compared as 64-bit numbers before narrowing, so a huge max becomes the cap instead
            // of wrapping.
            if (auto max = object->value(QStringLiteral("max")).intValue())
                bound = int(std::min<int64_t>(*max, eachBoundCap));
            total += stepBudget(inner) * bound;
        }
    }
    return total;
}

// One interactive step at the top and one in each of "then" and "else" gives three times
// pickSeconds, though just one branch will run.
double interactiveAllowance(const JSONArray& steps)
{
    double total = 0;
    for (const JSONValue& step : steps) {
        const JSONObject* object = step.objectValue();
        if (!object || object->isEmpty())
            continue;
        for (const QString& kind : Catalogue::interactiveSteps())
            if (object->contains(kind)) {
                total += pickSeconds;
                // A step earns the allowance once, even if it holds several interactive keys.
                break;
            }
        total += interactiveAllowance(listMember(*object, "then"));
        total += interactiveAllowance(listMember(*object, "else"));
    }
    return total;
}

// The action's own timeout replaces the estimate and its defaultTimeout floor, but not the
// allowance: an own timeout of 10 with one interactive step gives 10 + pickSeconds.
double timeout(const JSONValue& action)
{
    static const JSONArray none;
    const JSONArray* listed = action["steps"].arrayValue();
    const JSONArray& steps = listed ? *listed : none;
    const double allowance = interactiveAllowance(steps);
    if (auto own = action["timeout"].numberValue())
        return allowance + *own;
    return allowance + std::max(stepBudget(steps), defaultTimeout);
}

// A link to a folder counts as one, because isDir follows links; a path that doesn't exist
// doesn't.
bool anyFolder(const QStringList& paths)
{
    return std::any_of(paths.begin(), paths.end(), [](const QString& path) { return QFileInfo(path).isDir(); });
}

// Entries of other shapes are skipped silently, so the result can be shorter than the input:
// "a.txt", 5 and {"path": "b.txt"} give two paths.
QStringList filePaths(const JSONArray& values)
{
    QStringList paths;
    for (const JSONValue& value : values) {
        if (auto text = value.stringValue())
            paths.append(*text);
        else if (auto path = value["path"].stringValue(); value.isObject() && path)
            paths.append(*path);
    }
    return paths;
}

// Devices without an id are left out, so positions here needn't match those in `devices`.
QStringList deviceIDs(const std::vector<Relay::Device>& devices)
{
    QStringList ids;
    for (const Relay::Device& device : devices)
        if (device.id)
            ids.append(*device.id);
    return ids;
}

// The first match wins and is returned as a copy.
std::optional<JSONValue> canvasPart(const JSONArray& parts, const QString& name)
{
    for (const JSONValue& part : parts)
        if (part.isObject() && part["canvas"].stringValue() == name)
            return part;
    return std::nullopt;
}

JSONValue mergeObject(const JSONValue& value, const JSONObject& members)
{
    if (!value.isObject())
        return value;
    return value.merging(members);
}

std::optional<qint64> wholeNumber(const JSONValue* value)
{
    if (!value)
        return std::nullopt;
    const std::optional<double> number = Formatters::decimalNumber(*value);
    // These tests come before the cast because converting a NaN or an out-of-range double to an
    // integer is undefined. 3.0 passes as 3, 3.5 is refused, and the limit itself is already too
    // large.
    if (!number || !std::isfinite(*number) || std::floor(*number) != *number || std::fabs(*number) >= wholeNumberLimit)
        return std::nullopt;
    return qint64(*number);
}

// Keeps file paths out of the log: three files become {"count": 3}, and a member that isn't a list
// counts as 0. The caller's args stay unchanged.
JSONObject loggedArgs(const JSONObject& args)
{
    const JSONValue* files = args.find(QStringLiteral("files"));
    if (!files)
        return args;
    JSONObject logged = args;
    const JSONArray* list = files->arrayValue();
    logged.insert(QStringLiteral("files"),
                  JSONValue{{QStringLiteral("count"), JSONValue(qint64(list ? list->size() : 0))}});
    return logged;
}

} // namespace ActionRunner

JSONValue StepCall::resolve(const JSONValue& value) const
{
    return Bindings::resolveDeep(value, scope);
}

QCoro::Task<void> StepCall::store(QString key, JSONValue value) const
{
    // The saved state is one object of the keys: a value nested deeper than that object leaves
    // room for would be written into a file that the next start can't read, losing all state.
    if (value.nestsDeeperThan(JSONValue::maxDepth - 1))
        throw ActionFailure(QStringLiteral("Couldn't save '%1': its value nests more than %2 levels deep.")
                                .arg(key)
                                .arg(JSONValue::maxDepth - 1));
    // Must come before the next line, which moves key and value away. The depth test above has
    // passed by now, so a refused value touches neither the scope nor the saved state.
    scope = scope.with(JSONObject{{key, value}});
    co_await host.state->set(std::move(key), std::move(value));
}

void StepCall::log(const QString& type, const JSONValue& data, const std::optional<QString>& name) const
{
    if (host.grants.log)
        host.grants.log->append(type, host.grants.app, name, data, Origin::textOf(host.grants.via),
                                QDateTime::currentDateTime());
}
} // namespace merrowby
