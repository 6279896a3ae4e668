#pragma once

// The person's own data: reminders and where the device is.

#include "core/async/Cancellation.h"
#include "core/json/JSONValue.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

namespace merrowby {

// The base has neither: every call fails with its sentence.
class PersonalDataService {
public:
    virtual ~PersonalDataService() = default;

    // Calendars and reminders
    // The events source: the events of the query's window of days from now, as values.
    virtual QCoro::Task<JSONValue> events(JSONValue query, QDateTime now);
    // The reminders source: the reminders the query picks, as values.
    virtual QCoro::Task<JSONValue> reminders(JSONValue query);
    // Adds a reminder; what was added.
    virtual QCoro::Task<JSONValue> addReminder(JSONValue reminder);
    // Marks a reminder done.
    virtual QCoro::Task<void> completeReminder(JSONValue reminder);
    // The device's location at the asked accuracy; a cancelled token ends the wait with
    // TaskCancelled.
    virtual QCoro::Task<JSONValue> locate(QString accuracy, CancelToken cancel = {});
};
} // namespace merrowby
