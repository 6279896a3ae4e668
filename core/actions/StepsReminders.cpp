// The reminder steps: "reminders.add" adds one (its result is the new reminder's id) and
// "reminders.done" ticks one off or back on, with no result. The host's personal-data service does the work.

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
    co_return std::nullopt;
}

} // namespace ActionSteps
} // namespace merrowby
