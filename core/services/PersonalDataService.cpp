#include "core/services/PersonalDataService.h"

#include "core/async/ActionErrors.h"
#include "core/services/Calendars.h"

namespace merrowby {

namespace {

[[noreturn]] void noReminders()
{
    throw ActionFailure(Calendars::noReminders());
}

} // namespace

QCoro::Task<JSONValue> PersonalDataService::events(JSONValue, QDateTime)
{
    throw ActionFailure(Calendars::noEvents());
    co_return JSONValue();
}

QCoro::Task<JSONValue> PersonalDataService::reminders(JSONValue)
{
    noReminders();
    co_return JSONValue();
}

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
