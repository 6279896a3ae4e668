#include "core/services/IntelligenceService.h"

#include "core/async/ActionErrors.h"

namespace merrowby {

QCoro::Task<JSONValue> IntelligenceService::generate(OnDeviceAI::Request)
{
    throw ActionFailure(QStringLiteral("The on-device model isn't available here"));
    co_return JSONValue();
}

QCoro::Task<QString> IntelligenceService::translate(Translate::Request)
{
    throw ActionFailure(QStringLiteral("Translation isn't available here"));
    co_return QString();
}

} // namespace merrowby
