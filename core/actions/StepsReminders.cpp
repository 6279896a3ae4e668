// The reminder steps: "reminders.add" adds one (its result is the new reminder's id) and
// "reminders.done" ticks one off or back on (its result is null). The host's personal-data
// service does the work, after the app's "reminders.write" permission. An add logs
// "reminders.added" with no data.

#include "core/actions/StepFamilies_p.h"
#include "core/grants/Grants.h"
#include "core/services/PersonalDataService.h"

namespace merrowby {

namespace ActionSteps {

Result reminders(StepCall& call)
{
    Grants::check(call.host.grants, Permission(Permission::Kind::RemindersWrite));
    const std::shared_ptr<PersonalDataService> service = call.host.personal;
    JSONValue value = call.resolve(call.main);
    if (call.kind == QLatin1String("reminders.add")) {
        JSONValue id = co_await service->addReminder(std::move(value));
        // Neither the title nor the list is logged.
        call.log(QStringLiteral("reminders.added"), JSONValue());
        co_return id;
    }
    co_await service->completeReminder(std::move(value));
    // Null whether or not the reminder was done before; it ends an action as any result does.
    co_return JSONValue();
}

} // namespace ActionSteps
} // namespace merrowby
