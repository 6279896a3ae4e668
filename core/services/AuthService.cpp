#include "core/services/AuthService.h"

#include "core/async/ActionErrors.h"

namespace merrowby {

QCoro::Task<bool> AuthService::confirm(QString reason)
{
    // A host without the desktop's check has nobody to ask: the check can't run, and with no
    // error to describe the failure is the plain sentence.
    Q_UNUSED(reason);
    throw ActionFailure(QStringLiteral("Couldn't confirm it's you"));
    co_return false;
}

} // namespace merrowby
