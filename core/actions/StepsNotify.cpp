// The notification steps: "notify" (a notification now, at a set time, or a scheduled one taken
// back) and "notch" (a short alert at the notch, or a notification where there is none). The
// showing and the scheduling are the host's services'. The wait on the service ends with the run.

#include "core/actions/StepFamilies_p.h"
#include "core/async/ActionErrors.h"
#include "core/async/Budget.h"
#include "core/grants/Grants.h"
#include "core/services/NotchService.h"
#include "core/services/NotificationService.h"
#include "core/text/Unicode.h"
#include "core/time/Instant.h"
#include "core/time/TimeMath.h"

namespace merrowby {

namespace ActionSteps {

namespace {

// The document's name when it has one, else the app's id.
QString appName(const ActionHost& host)
{
    if (auto name = host.document["name"].stringValue(); host.document.isObject() && name)
        return *name;
    return host.grants.app;
}

// A member's plain text trimmed, none when it is missing, null or blank.
std::optional<QString> trimmedMember(const JSONValue& value, const QString& key)
{
    const JSONValue* member = value.member(key);
    if (!member || member->isNull())
        return std::nullopt;
    const QString text = Unicode::trimmedWithLineBreaks(member->plainText());
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// Waits on a service only as long as the run lives: a notification server that never answers
// doesn't hold the action past its budget.
QCoro::Task<void> untilStopped(QCoro::Task<void> call, const StepCall& step, std::shared_ptr<const void> service)
{
    return Budget::unlessCancelled(std::move(call), step.cancel, std::move(service));
}
QCoro::Task<void> untilStopped(QCoro::Task<void> call, const StepCall& step)
{
    return untilStopped(std::move(call), step, step.host.notifications);
}

ActionSteps::Result notch(StepCall& call, const JSONValue& value)
{
    const NotchAlert alert = NotchAlert::from(value);
    if (call.host.notch) {
        QCoro::Task<void> showing = call.host.notch->show(alert);
        co_await untilStopped(std::move(showing), call, call.host.notch);
        co_return std::nullopt;
    }
    const NotchAlert::Notification notice = alert.notification(appName(call.host));
    QCoro::Task<void> showing = call.host.notifications->notify(notice.title, notice.body);
    co_await untilStopped(std::move(showing), call);
    co_return std::nullopt;
}

} // namespace

Result notify(StepCall& call)
{
    Grants::check(call.host.grants, Permission(Permission::Kind::Notify));
    const JSONValue value = call.resolve(call.main);
    if (call.kind == QLatin1String("notch"))
        co_return co_await notch(call, value);
    NotificationService& notices = *call.host.notifications;

    if (auto body = value.stringValue()) {
        QCoro::Task<void> showing = notices.notify(appName(call.host), *body);
        co_await untilStopped(std::move(showing), call);
        co_return std::nullopt;
    }
    // A value that is no object has none of the members: an empty notice now.
    const bool object = value.isObject();
    if (object && value.member(QStringLiteral("cancel"))) {
        if (std::optional<QString> id = trimmedMember(value, QStringLiteral("cancel"))) {
            QCoro::Task<void> cancelling = notices.cancel(*id);
            co_await untilStopped(std::move(cancelling), call);
        }
        co_return std::nullopt;
    }
    const auto text = [&](const char* key) {
        const JSONValue* member = object ? value.member(QString::fromLatin1(key)) : nullptr;
        return member ? member->plainText() : QString();
    };
    const QString title = text("title");
    const QString body = text("body");
    const JSONValue* at = object ? value.member(QStringLiteral("at")) : nullptr;
    if (!at) {
        QCoro::Task<void> showing = notices.notify(title, body);
        co_await untilStopped(std::move(showing), call);
        co_return std::nullopt;
    }
    const std::optional<Instant> when = TimeMath::started(*at, call.scope.timeZone);
    if (!when)
        throw ActionFailure(QStringLiteral("notify 'at' needs a time (unix seconds), like \"$ends_at\"; it was ")
                            + at->plainText());
    QCoro::Task<void> scheduling =
        notices.schedule(trimmedMember(value, QStringLiteral("id")), title, body, Instants::toDateTime(*when));
    co_await untilStopped(std::move(scheduling), call);
    co_return std::nullopt;
}

} // namespace ActionSteps
} // namespace merrowby
