// The "send" step: one value to one inbox, of this app on the user's other devices (the device
// path) or of another app, on this computer, elsewhere or both (the app path). The step checks
// and prepares the value; the host's relay service carries it and says how many took it.
// The checks: the form, the payload's 64 KB, the alert, the "to" targets, a file's 10 MB and the
// hop limit. What the relay reports delivered is added up; the log gets "device.sent",
// "app.sent", "app.refused", or "app.failed" for a delivery here that failed in a run nobody
// waits on.

#include "core/actions/ActionRunner.h"
#include "core/actions/StepFamilies_p.h"
#include "core/async/ActionErrors.h"
#include "core/grants/Grants.h"
#include "core/messaging/AppMessages.h"
#include "core/messaging/InboxFeed.h"
#include "core/messaging/RelayRecords.h"
#include "core/permissions/Permission.h"
#include "core/system/FileAccess.h"

#include <QFileInfo>

#include <exception>

namespace merrowby {

namespace {

// The most bytes a payload's compact JSON may take.
constexpr qsizetype maxPayloadBytes = 65'536;
// The largest file a send carries.
constexpr qint64 maxFileBytes = 10 * 1'048'576;

struct Failure {
    QString name;
    std::exception_ptr error;
};

QString describe(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const GrantDenied& denied) {
        return denied.reason();
    } catch (const Error& failure) {
        return failure.message;
    } catch (const std::exception& other) {
        return QString::fromUtf8(other.what());
    }
    return {};
}

// The answer of a send that went to `destinations` places, `data` holding what was delivered:
// logged as `type`; when every place failed, the first failure; when some did, how many in the
// log and a sentence naming them ("Sent to 1 of 2<places>. Not to …").
JSONValue outcome(StepCall& call, const QString& type, const QString& inbox, JSONObject data, qsizetype destinations,
                  const std::vector<Failure>& failures, const QString& places)
{
    if (failures.empty()) {
        const JSONValue delivered = data.value(QStringLiteral("delivered"));
        call.log(type, JSONValue(std::move(data)), inbox);
        return JSONValue(JSONObject{{"delivered", delivered}});
    }
    if (qsizetype(failures.size()) >= destinations)
        std::rethrow_exception(failures.front().error);
    data.insert(QStringLiteral("failed"), qsizetype(failures.size()));
    call.log(type, JSONValue(std::move(data)), inbox);
    QStringList names;
    for (const Failure& failure : failures)
        names.append(failure.name);
    throw ActionFailure(
        QStringLiteral("Sent to %1 of %2").arg(destinations - qsizetype(failures.size())).arg(destinations) + places
        + QStringLiteral(". Not to ") + names.join(QStringLiteral(", ")) + QStringLiteral(": ")
        + describe(failures.front().error));
}

QString quoted40(const QString& text)
{
    return u'"' + text.left(40) + u'"';
}

// The resolved payload and its size, refused over the limit.
std::pair<JSONValue, qsizetype> payload(const StepCall& call, const JSONValue& value)
{
    JSONValue resolved = call.resolve(value);
    const qsizetype size = resolved.encoded(false).size();
    if (size > maxPayloadBytes)
        throw ActionFailure(QStringLiteral("What send would send is over 64 KB"));
    return {std::move(resolved), size};
}

std::optional<QString> alert(const StepCall& call)
{
    const JSONValue& given = call.step[QStringLiteral("alert")];
    if (!call.step.member(QStringLiteral("alert")))
        return std::nullopt;
    return InboxFeed::alertText(call.resolve(given).plainText());
}

std::optional<JSONValue> resolvedTo(const StepCall& call)
{
    if (!call.step.member(QStringLiteral("to")))
        return std::nullopt;
    return call.resolve(call.step[QStringLiteral("to")]);
}

// Drops picked targets that are no longer signed in, when the host knows who is.
template <typename Id>
void keepSignedIn(std::vector<Id>& targets, const ActionHost& host, auto idOf)
{
    if (!host.devices)
        return;
    QStringList known;
    for (const Relay::Device& device : *host.devices) {
        if (device.id)
            known.append(*device.id);
    }
    if (known.isEmpty())
        return;
    std::erase_if(targets, [&](const Id& target) { return !known.contains(idOf(target)); });
}

QString deviceName(const ActionHost& host, const std::optional<QString>& id)
{
    if (!id)
        return QStringLiteral("?");
    if (host.devices) {
        for (const Relay::Device& device : *host.devices) {
            if (device.id == id)
                return device.name;
        }
    }
    return *id;
}

QString noTargetsLeft()
{
    return QStringLiteral("The devices you picked aren't signed in any more. Pick again");
}

// The file a device send carries: one the app may read, not empty and not over the limit.
std::pair<QString, qint64> sendableFile(const QString& path, const ActionHost& host)
{
    const QString readable = ActionRunner::regularFile(path, host);
    const QFileInfo info(readable);
    if (info.size() <= 0)
        throw ActionFailure(u'\'' + info.fileName() + QStringLiteral("' is empty, so there's nothing to send"));
    if (info.size() > maxFileBytes)
        throw ActionFailure(u'\'' + info.fileName() + QStringLiteral("' is over 10 MB, the most send can carry"));
    return {readable, info.size()};
}

QCoro::Task<std::optional<JSONValue>> toDevices(StepCall& call, QString inbox, JSONValue value)
{
    const ActionHost& host = call.host;
    if (Grants::checkSend(host.grants, inbox))
        co_return JSONValue(JSONObject{{"delivered", 0}, {"skipped", "sync_off"}});

    auto [sent, size] = payload(call, value);
    JSONObject data{{"size", JSONValue(qsizetype(size))}};
    const std::optional<QString> alertLine = alert(call);
    if (alertLine)
        data.insert(QStringLiteral("alert"), true);

    const std::optional<JSONValue> to = resolvedTo(call);
    std::vector<std::optional<QString>> entries;
    if (const std::optional<QStringList> targets = Relay::targets(to)) {
        std::vector<QString> picked(targets->begin(), targets->end());
        if (to->isArray()) {
            keepSignedIn(picked, host, [](const QString& id) { return id; });
            if (picked.empty())
                throw ActionFailure(noTargetsLeft());
        }
        data.insert(QStringLiteral("to"), true);
        if (picked.size() >= 2)
            data.insert(QStringLiteral("targets"), qsizetype(picked.size()));
        entries.assign(picked.begin(), picked.end());
    } else {
        entries.emplace_back(std::nullopt);
    }

    std::optional<QString> file;
    if (call.step.member(QStringLiteral("file"))) {
        auto [path, bytes] = sendableFile(call.resolve(call.step[QStringLiteral("file")]).plainText(), host);
        file = path;
        data.insert(QStringLiteral("file_size"), bytes);
    }

    int delivered = 0;
    std::vector<Failure> failures;
    for (const std::optional<QString>& device : entries) {
        try {
            if (file)
                delivered += co_await host.relay->sendFile(inbox, sent, *file, device, alertLine);
            else
                delivered += co_await host.relay->send(inbox, sent, device, alertLine);
        } catch (...) {
            failures.push_back({deviceName(host, device), std::current_exception()});
        }
    }
    data.insert(QStringLiteral("delivered"), delivered);
    co_return outcome(call, QStringLiteral("device.sent"), inbox, std::move(data), qsizetype(entries.size()), failures,
                      QStringLiteral(" devices"));
}

QCoro::Task<std::optional<JSONValue>> toApp(StepCall& call, QString inbox, JSONValue value)
{
    const ActionHost& host = call.host;
    const QString target = call.resolve(call.step[QStringLiteral("app")]).plainText();
    if (!Permission::isAppID(target))
        throw ActionFailure(QStringLiteral("send 'app' is ") + quoted40(target)
                            + QStringLiteral(", which isn't an app id like \"pomodoro\""));
    if (target == host.grants.app)
        throw ActionFailure(QStringLiteral(
            "send 'app' names this app itself. Leave 'app' out to send to its copies on your other devices"));
    if (call.step.member(QStringLiteral("file")))
        throw ActionFailure(QStringLiteral("A send to another ") + AppMessages::noun()
                            + QStringLiteral(" can't carry a file yet"));

    const std::optional<JSONValue> to = resolvedTo(call);
    AppMessages::Route route = AppMessages::route(to, host.deviceID);
    if (to && to->isArray()) {
        keepSignedIn(route.remote, host, [](const std::optional<QString>& id) { return id.value_or(QString()); });
        if (route.remote.empty() && !route.local)
            throw ActionFailure(noTargetsLeft());
    }

    // Sync only gates what leaves this computer; a quiet skip empties the remote part.
    if (Grants::checkSendApp(host.grants, target, inbox, route.leaves())) {
        route.remote.clear();
        if (!route.local)
            co_return JSONValue(JSONObject{{"delivered", 0}, {"skipped", "sync_off"}});
    }

    if (host.hops >= AppMessages::maxHops) {
        call.log(QStringLiteral("app.refused"), JSONValue(JSONObject{{"to_app", target}, {"reason", "send_loop"}}),
                 inbox);
        throw ActionFailure(
            QStringLiteral("This value has already passed between ") + AppMessages::noun()
            + QStringLiteral("s %1 times, so it isn't sent on again (send_loop)").arg(AppMessages::maxHops));
    }

    auto [sent, size] = payload(call, value);
    const std::optional<QString> alertLine = alert(call);
    const bool byItself = Grants::ranByItself(host.grants.via);
    const int hops = host.hops + 1;

    int delivered = 0;
    bool localCounts = false;
    std::optional<QString> localError;
    std::vector<Failure> failures;
    if (route.local) {
        try {
            delivered = co_await host.relay->sendLocal(target, inbox, sent, hops, route.localOptional);
            localCounts = true;
        } catch (...) {
            if (byItself) {
                // Nobody waits on this run to read the failure, so the activity log keeps it.
                localError = describe(std::current_exception());
                call.log(QStringLiteral("app.failed"),
                         JSONValue(JSONObject{{"to_app", target}, {"reason", *localError}}), inbox);
            } else {
                failures.push_back({QStringLiteral("this device"), std::current_exception()});
                localCounts = true;
            }
        }
    }
    for (const std::optional<QString>& device : route.remote) {
        try {
            delivered += co_await host.relay->sendApp(target, inbox, sent, device, alertLine, hops);
        } catch (...) {
            failures.push_back(
                {device ? deviceName(host, device) : QStringLiteral("your other devices"), std::current_exception()});
        }
    }

    if (route.remote.empty() && localError)
        co_return JSONValue(JSONObject{{"delivered", 0}, {"skipped", *localError}});
    const qsizetype destinations = qsizetype(route.remote.size()) + (localCounts ? 1 : 0);
    JSONObject data{{"to_app", target},
                    {"size", JSONValue(qsizetype(size))},
                    {"delivered", delivered},
                    {"local", route.local},
                    {"devices", qsizetype(route.remote.size())}};
    co_return outcome(call, QStringLiteral("app.sent"), inbox, std::move(data), destinations, failures, QString());
}

} // namespace

namespace ActionSteps {

Result send(StepCall& call)
{
    if (!call.main.isObject() || call.main.objectValue()->size() != 1)
        throw ActionFailure(QStringLiteral("A send step names exactly one inbox"));
    const QString inbox = call.main.objectValue()->keys().front();
    JSONValue value = call.main[inbox];
    if (AppMessages::isAppSend(call.step))
        co_return co_await toApp(call, inbox, std::move(value));
    co_return co_await toDevices(call, inbox, std::move(value));
}

} // namespace ActionSteps
} // namespace merrowby
