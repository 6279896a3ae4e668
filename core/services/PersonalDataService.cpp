#include "core/services/PersonalDataService.h"

#include "core/async/ActionErrors.h"

namespace merrowby {

namespace {

[[noreturn]] void noReminders()
{
    throw ActionFailure(QStringLiteral("Reminders aren't available here"));
}

} // namespace

QCoro::Task<JSONValue> PersonalDataService::addReminder(JSONValue)
{
    noReminders();
    co_return JSONValue();
}

QCoro::Task<void> PersonalDataService::completeReminder(JSONValue)
{
    noReminders();
    co_return;
}

QCoro::Task<JSONValue> PersonalDataService::locate(QString, CancelToken)
{
    // The core has no location service yet, so the fix fails as an absent service does.
    throw ActionFailure(QStringLiteral("Finding your location isn't available here"));
    co_return JSONValue();
}

} // namespace merrowby
