// The step entry and dispatcher, the kinds this build runs, action budgets and the shared
// step routines.

#include "core/actions/ActionRunner.h"
#include "core/actions/StepFamilies_p.h"

#include "core/catalogue/Catalogue.h"
#include "core/expr/Bindings.h"
#include "core/pipes/Formatters.h"
#include "core/platform/Availability.h"
#include "core/services/StateService.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <utility>

namespace merrowby {

namespace ActionRunner {

const QStringList& supportedSteps()
{
    static const QStringList kinds{
        // Built-in kinds.
        "set", "push", "increment", "remove", "update", "move", "refresh", "if", "notify", "fetch", "cli", "script",
        "screen.capture", "vision.ocr", "mic.record.start", "mic.record.stop", "speech.transcribe",
        "screen.record.start", "screen.record.stop", "image.compose", "clipboard.write", "clipboard.read", "files.save",
        "files.pick", "photos.pick", "camera.take", "share", "open", "send", "vision.codes", "awake.start",
        "awake.stop", "scan.code", "location.get", "haptic", "sound", "speak", "toast", "notch", "ask", "open_card",
        "close_card", "pop_out", "canvas.clear", "each", "files.list", "files.info", "files.keep", "files.rename",
        "files.move", "job.cancel", "reminders.add", "reminders.done", "ai.generate", "translate", "shortcuts.run",
        "random",
        // System-control kinds.
        "audio.volume.set", "audio.mute", "audio.input.mute", "audio.output.set", "audio.input.set", "wifi.power",
        "wifi.join", "bluetooth.connect", "bluetooth.disconnect", "display.sleep", "wallpaper.set", "media.play",
        "media.pause", "media.toggle", "media.next", "media.previous", "media.seek"};
    return kinds;
}

namespace {

// The system-control kinds: the tail of the supported list.
constexpr qsizetype builtInKinds = 57;

bool isSystemControl(const QString& kind)
{
    const QStringList& all = supportedSteps();
    for (qsizetype i = builtInKinds; i < all.size(); ++i)
        if (all[i] == kind)
            return true;
    return false;
}

struct Route {
    QStringList keywords;
    ActionSteps::Result (*family)(StepCall&);
};

// The keywords in the order the dispatcher compares them.
const std::vector<Route>& routes()
{
    static const std::vector<Route> table{
        {{"set"}, ActionSteps::set},
        {{"push"}, ActionSteps::listEdit},
        {{"increment"}, ActionSteps::increment},
        {{"remove", "update", "move"}, ActionSteps::listEdit},
        {{"refresh"}, ActionSteps::refresh},
        {{"random"}, ActionSteps::random},
        {{"toast"}, ActionSteps::cardWindow},
        {{"open_card", "close_card"}, ActionSteps::cardWindow},
        {{"canvas.clear"}, ActionSteps::cardWindow},
        {{"pop_out"}, ActionSteps::cardWindow},
        {{"ask"}, ActionSteps::ask},
        {{"if"}, ActionSteps::branch},
        {{"notch"}, ActionSteps::cardWindow},
        {{"notify"}, ActionSteps::notify},
        {{"fetch"}, ActionSteps::fetch},
        {{"files.pick", "photos.pick"}, ActionSteps::pick},
        {{"awake.start", "awake.stop"}, ActionSteps::awake},
        {{"haptic", "sound", "speak"}, ActionSteps::feedback},
        {{"open"}, ActionSteps::open},
        {{"send"}, ActionSteps::send},
        {{"mic.record.start", "mic.record.stop", "screen.record.start", "screen.record.stop"}, ActionSteps::recording},
        {{"speech.transcribe", "vision.ocr", "vision.codes", "screen.capture"}, ActionSteps::capture},
        {{"clipboard.write", "clipboard.read"}, ActionSteps::clipboard},
        {{"each", "job.cancel"}, ActionSteps::loop},
        {{"files.list", "files.info", "files.keep", "files.rename", "files.move", "files.save"}, ActionSteps::files},
        {{"scan.code"}, ActionSteps::capture},
        {{"location.get", "reminders.add", "ai.generate", "translate", "shortcuts.run", "reminders.done"},
         ActionSteps::personal},
        {{"camera.take", "image.compose"}, ActionSteps::capture},
        {{"share"}, ActionSteps::personal},
    };
    return table;
}

ActionFailure unknownStep(const JSONValue& step)
{
    return ActionFailure(QStringLiteral("Unknown step: ") + step.plainText());
}

const JSONArray& listMember(const JSONObject& step, const char* key)
{
    static const JSONArray empty;
    const JSONValue* member = step.find(QString::fromLatin1(key));
    const JSONArray* list = member ? member->arrayValue() : nullptr;
    return list ? *list : empty;
}

} // namespace

const QStringList& interactiveKinds()
{
    static const QStringList kinds{"files.pick", "photos.pick",    "camera.take",         "scan.code", "location.get",
                                   "share",      "clipboard.read", "screen.record.start", "ask"};
    return kinds;
}

std::optional<QString> kind(const JSONValue& step)
{
    return Catalogue::stepKind(step);
}

ActionFailure notInThisBuild(const QString& kind)
{
    return ActionFailure(QStringLiteral("The '") + kind
                         + QStringLiteral("' step doesn't run in this build yet (supported: ")
                         + supportedSteps().join(QStringLiteral(", ")) + QStringLiteral(")"));
}

QCoro::Task<std::optional<JSONValue>> runStep(JSONValue step, Scope& scope, const ActionHost& host, CancelToken cancel)
{
    const std::optional<QString> found = kind(step);
    if (!found)
        throw unknownStep(step);
    const JSONValue* main = step.member(*found);
    if (!main)
        throw unknownStep(step);
    if (!Availability::runsStep(*found))
        throw notInThisBuild(*found);
    StepCall call{step, *found, *main, scope, host, std::move(cancel)};
    for (const Route& route : routes())
        if (route.keywords.contains(call.kind))
            co_return co_await route.family(call);
    if (isSystemControl(call.kind))
        co_return co_await ActionSteps::systemControl(call);
    if (call.kind == QLatin1String("cli") || call.kind == QLatin1String("script"))
        co_return co_await ActionSteps::command(call);
    throw notInThisBuild(call.kind);
}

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
            if (auto max = object->value(QStringLiteral("max")).intValue())
                bound = int(std::min<int64_t>(*max, eachBoundCap));
            total += stepBudget(inner) * bound;
        }
    }
    return total;
}

double interactiveAllowance(const JSONArray& steps)
{
    double total = 0;
    for (const JSONValue& step : steps) {
        const JSONObject* object = step.objectValue();
        if (!object || object->isEmpty())
            continue;
        for (const QString& kind : interactiveKinds())
            if (object->contains(kind)) {
                total += pickSeconds;
                break;
            }
        total += interactiveAllowance(listMember(*object, "then"));
        total += interactiveAllowance(listMember(*object, "else"));
    }
    return total;
}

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

bool anyFolder(const QStringList& paths)
{
    return std::any_of(paths.begin(), paths.end(), [](const QString& path) { return QFileInfo(path).isDir(); });
}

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

QStringList deviceIDs(const std::vector<Relay::Device>& devices)
{
    QStringList ids;
    for (const Relay::Device& device : devices)
        if (device.id)
            ids.append(*device.id);
    return ids;
}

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
    if (!number || !std::isfinite(*number) || std::floor(*number) != *number || std::fabs(*number) >= wholeNumberLimit)
        return std::nullopt;
    return qint64(*number);
}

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
