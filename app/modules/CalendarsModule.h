#pragma once

// The calendars module's interface: the user's calendars and task lists in Evolution Data
// Server (libecal), over the session's source registry. Every call but watch() blocks on the
// store: callers run them off the main thread.

#include "app/modules/Module.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace merrowby {

class CalendarsModule : public Module {
public:
    static constexpr const char* module = "calendars";
    static constexpr int version = 1;

    enum class Problem {
        None,
        NoStore,        // the registry can't be reached (no session bus, no service)
        NoSuchCalendar, // none of the asked calendars is there: `titles` holds the calendars'
        NoSuchList,     // no task list has the asked name: `titles` holds the lists'
        NoListToAddTo,  // no list named and no default task list
        NotThere,       // no reminder has the id
        BadFlag,        // the reminder was found but the asked state was refused
        Failed,         // the store refused: `detail` holds its message
    };
    struct Outcome {
        Problem problem = Problem::None;
        QStringList titles;
        QString detail;
    };

    enum class Answer { None, Pending, Accepted, Declined, Tentative, Other };
    // One occurrence of an event, times in unix seconds.
    struct Event {
        QString id;
        QString title;
        double start = 0;
        double end = 0;
        bool allDay = false;
        std::optional<QString> location;
        std::optional<QString> notes;
        std::optional<QString> url;
        QString calendar;
        std::optional<QString> colour; // "#rrggbb", as the store writes it
        int attendees = 0;
        std::optional<Answer> own; // the first attendee who is the user
    };
    struct Reminder {
        QString id;
        QString title;
        std::optional<double> due;
        std::optional<QString> notes;
        QString list;
        int priority = 0; // 0 none, 1 highest ... 9 lowest
        bool done = false;
    };

    // Whether the store can be reached; a registry not found is looked for again on the next call.
    virtual bool connected() = 0;
    // The names of the enabled calendars, or task lists, in the store's order, each once.
    virtual Outcome names(bool reminderLists, QStringList& found) = 0;
    // The occurrences of the named calendars' events (all calendars for no names) touching
    // [from, until), until exclusive, unfiltered.
    virtual Outcome events(double from, double until, const QStringList& calendars, std::vector<Event>& found) = 0;
    // The reminders of the named task list (all lists for an empty name), those whose done
    // state is `done` when given.
    virtual Outcome reminders(const QString& list, std::optional<bool> done, std::vector<Reminder>& found) = 0;
    // Saves a reminder (a VTODO due at the local minute of `due`) in the named list or the
    // default task list; `added` is its id.
    virtual Outcome addReminder(const QString& title, const std::optional<QString>& notes, std::optional<double> due,
                                const QString& list, QString& added) = 0;
    // Ticks the reminder off or back on; a `done` of none answers BadFlag once it is found.
    virtual Outcome completeReminder(const QString& id, std::optional<bool> done) = 0;
    // From the first call on, a thread of the module's own watches every calendar and task list
    // the store holds then, and calls `changed` (on that thread) when another program changes
    // one; this program's own writes aren't reported.
    virtual void watch(std::function<void()> changed) = 0;
};

} // namespace merrowby
