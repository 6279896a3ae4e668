/*
 * Scheduling fails with a sentence, while cancelling quietly succeeds.
 */
#include "core/services/NotificationService.h"

#include "core/async/ActionErrors.h"

namespace merrowby {

QCoro::Task<void> NotificationService::schedule(std::optional<QString>, QString, QString, QDateTime)
{
    throw ActionFailure(QStringLiteral("Notifications at a set time aren't available here"));
    // Never reached, but makes this a coroutine, so the failure arrives when the task is awaited.
    co_return;
}

QCoro::Task<void> NotificationService::cancel(QString)
{
    co_return;
}

} // namespace merrowby
