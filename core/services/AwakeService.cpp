/*
 * Reads the argument of awake.start into an AwakeRequest, throwing ActionFailure on a malformed
 * one, and gives the base service, whose keep fails whether asked to start or to stop.
 */
#include "core/services/AwakeService.h"

#include "core/async/ActionErrors.h"
#include "core/pipes/Formatters.h"

#include <cmath>

namespace merrowby {

size_t qHash(const AwakeRequest& request, size_t seed)
{
    // Hashes the same fields that equality compares, so equal requests share a hash.
    return qHashMulti(seed, request.display, request.minutes.has_value(), request.minutes.value_or(0));
}

AwakeRequest AwakeRequest::from(const JSONValue& value)
{
    if (value.isNull())
        return {};
    const JSONObject* object = value.objectValue();
    if (!object)
        throw ActionFailure(QStringLiteral("awake.start takes {} or { \"display\": true, \"minutes\": 60 }"));
    AwakeRequest request;
    if (const JSONValue* display = object->find(QStringLiteral("display"))) {
        if (!display->isBool())
            throw ActionFailure(QStringLiteral("awake.start's display is true or false"));
        request.display = *display->boolValue();
    }
    // A null minutes means the same as a missing one: no time limit.
    const JSONValue* minutes = object->find(QStringLiteral("minutes"));
    if (!minutes || minutes->isNull())
        return request;
    const QString minutesMessage = QStringLiteral("awake.start's minutes is a number from 1 to 1440");
    std::optional<double> number;
    if (minutes->isNumber())
        number = minutes->numberValue();
    else if (auto text = minutes->stringValue()) {
        // A decimal numeral with nothing around it.
        if (text->trimmed() == *text)
            number = Formatters::decimalNumber(*minutes);
    }
    // The finite check is needed because NaN would pass both range comparisons. 1 and 1440
    // themselves are accepted.
    if (!number || !std::isfinite(*number) || *number < 1 || *number > maxMinutes)
        throw ActionFailure(minutesMessage);
    request.minutes = *number;
    return request;
}

QCoro::Task<void> AwakeService::keep(std::optional<AwakeRequest>)
{
    // The unreachable co_return makes this a coroutine, so the failure is kept in the task and
    // raised where it is awaited.
    throw ActionFailure(QStringLiteral("Keeping the device awake isn't available here"));
    co_return;
}

} // namespace merrowby
