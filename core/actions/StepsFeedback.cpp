// The feedback steps: "haptic", "sound" and "speak". Sounds and speech pass the process's rate
// gate (Feedback::allow): one a second per app and kind; a dropped one is logged as
// "feedback.dropped", not failed. Everything goes through the host's `feedback`.

#include "core/actions/StepFamilies_p.h"
#include "core/async/ActionErrors.h"
#include "core/grants/Grants.h"
#include "core/services/FeedbackService.h"

namespace merrowby {

namespace ActionSteps {

namespace {

QString namedFeedback(StepCall& call, const QStringList& names)
{
    QString name = call.resolve(call.main).plainText();
    if (!names.contains(name))
        throw ActionFailure(QStringLiteral("'") + name + QStringLiteral("' isn't a ") + call.kind
                            + QStringLiteral(". Use one of ") + names.join(QStringLiteral(", ")));
    return name;
}

bool passesGate(StepCall& call, const QString& kind)
{
    if (Feedback::allow(call.host.grants.app, kind, QDateTime::currentDateTime()))
        return true;
    call.log(QStringLiteral("feedback.dropped"), JSONValue(JSONObject{{QStringLiteral("step"), JSONValue(kind)}}));
    return false;
}

} // namespace

Result feedback(StepCall& call)
{
    const std::shared_ptr<FeedbackService> service = call.host.feedback;
    if (call.kind == QLatin1String("haptic")) {
        co_await service->haptic(namedFeedback(call, Feedback::haptics()));
    } else if (call.kind == QLatin1String("sound")) {
        QString name = namedFeedback(call, Feedback::sounds());
        if (passesGate(call, call.kind))
            co_await service->playSound(std::move(name));
    } else {
        Grants::check(call.host.grants, Permission(Permission::Kind::Speak));
        std::optional<Feedback::SpeakRequest> request = Feedback::speakRequest(call.resolve(call.main));
        if (request && passesGate(call, call.kind))
            co_await service->speak(std::move(*request));
    }
    co_return std::nullopt;
}

} // namespace ActionSteps
} // namespace merrowby
