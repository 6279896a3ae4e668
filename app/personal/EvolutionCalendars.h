#pragma once

// The user's calendars and reminders through Evolution Data Server: the events and reminders
// sources and the reminder steps, over the session's source registry and calendar factory.
// Linux doesn't gate access to them; when the store can't be reached (no session bus, no
// registry), each call fails at once with its "isn't available here" sentence.

#include "core/services/PersonalDataService.h"

#include <QStringList>

#include <memory>

namespace merrowby {

class EvolutionCalendars final : public PersonalDataService {
public:
    // The one store of the process, connected on first use.
    static std::shared_ptr<EvolutionCalendars> shared();

    QCoro::Task<JSONValue> events(JSONValue query, QDateTime now) override;
    QCoro::Task<JSONValue> reminders(JSONValue query) override;
    QCoro::Task<JSONValue> addReminder(JSONValue reminder) override;
    QCoro::Task<void> completeReminder(JSONValue reminder) override;

    // The names of the enabled event calendars, or of the reminder lists, in the store's order,
    // each once. Throws ActionFailure with the store's sentence when it can't be reached.
    QCoro::Task<QStringList> names(bool reminderLists);
};

} // namespace merrowby
