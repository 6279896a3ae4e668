/*
 * Answers requests for calendar events and reminders by running each store call on a worker thread
 * while the calling coroutine waits. The workers never throw for a refused request: they leave a
 * sentence in an Outcome, and the coroutine throws it as ActionFailure once the worker is done.
 * The events and reminders reads first start the store's watch. Its notices, and those sent after
 * a successful write here, both go out through Calendars::changes().
 */
#include "app/personal/EvolutionCalendars.h"

#include "app/modules/CalendarsModule.h"
#include "app/modules/Modules.h"
#include "core/async/ActionErrors.h"
#include "core/async/OffThread.h"
#include "core/services/Calendars.h"
#include "core/services/Reminders.h"
#include "core/text/Unicode.h"

#include <QCoreApplication>
#include <QDateTime>

#include <atomic>
#include <optional>
#include <vector>

namespace merrowby {

namespace {

using Problem = CalendarsModule::Problem;

// The store's module; none when it can't be had (the loader logs why), and each call then
// answers as a session without the store does.
CalendarsModule* store()
{
    return Modules::find<CalendarsModule>();
}

// A failure of the worker thread, carried back to the waiting coroutine.
struct Outcome {
    // The sentence for the caller; unset means the call succeeded.
    std::optional<QString> failure;
};

// Maps the module's answer to the service's. No value in gives no value out, which is distinct
// from Answer::None.
std::optional<Calendars::Answer> answerOf(std::optional<CalendarsModule::Answer> given)
{
    if (!given)
        return std::nullopt;
    switch (*given) {
    case CalendarsModule::Answer::None:
        return Calendars::Answer::None;
    case CalendarsModule::Answer::Pending:
        return Calendars::Answer::Pending;
    case CalendarsModule::Answer::Accepted:
        return Calendars::Answer::Accepted;
    case CalendarsModule::Answer::Declined:
        return Calendars::Answer::Declined;
    case CalendarsModule::Answer::Tentative:
        return Calendars::Answer::Tentative;
    // Breaks out to the return below, which also gives a value outside the enumerators the answer
    // Other. Without a default case, compilers can warn when an enumerator is added and not
    // mapped.
    case CalendarsModule::Answer::Other:
        break;
    }
    return Calendars::Answer::Other;
}

// A change another program made to the store reaches the sources as the store's change notice,
// on the main thread; a burst arriving before the main thread looks is one notice.
void postChange()
{
    // One flag for the whole process, atomic because a notice may arrive on any thread. It is true
    // from the queueing of a notice until that notice starts to run.
    static std::atomic<bool> pending{false};
    QCoreApplication* application = QCoreApplication::instance();
    // exchange returns the old value: of three quick calls the first gets false and queues, the
    // other two get true and return. The application is tested first, so a call without one leaves
    // the flag clear; otherwise no later notice would be queued.
    if (!application || pending.exchange(true))
        return;
    QMetaObject::invokeMethod(
        application,
        [] {
            // Cleared before notifying, so a change that arrives while the sources are being told
            // queues another notice instead of being lost.
            pending = false;
            Calendars::changes().notify();
        },
        Qt::QueuedConnection);
}

// Starts the store's watch on the first read, so nothing connects to the store before an app
// reads it.
void watchStore()
{
    if (CalendarsModule* calendars = store())
        calendars->watch(&postChange);
}

} // namespace

std::shared_ptr<EvolutionCalendars> EvolutionCalendars::shared()
{
    // Built on the first call; C++ runs this initialisation once even if several threads arrive
    // together.
    static const std::shared_ptr<EvolutionCalendars> one = std::make_shared<EvolutionCalendars>();
    return one;
}

// Doesn't start the watch, unlike events and reminders. A missing module and every problem the
// module reports end in the same sentence, chosen by the kind of list asked for.
QCoro::Task<QStringList> EvolutionCalendars::names(bool reminderLists)
{
    Outcome outcome;
    QStringList found;
    co_await offThread([&] {
        CalendarsModule* calendars = store();
        if (!calendars || calendars->names(reminderLists, found).problem != Problem::None)
            outcome.failure = reminderLists ? Calendars::noReminders() : Calendars::noEvents();
    });
    if (outcome.failure)
        throw ActionFailure(*outcome.failure);
    co_return found;
}

// The parameters are taken by value so that the coroutine's frame owns them across the suspension.
QCoro::Task<JSONValue> EvolutionCalendars::events(JSONValue query, QDateTime now)
{
    const int days = Calendars::days(query);
    const QStringList names = Calendars::calendarNames(query);
    // Seconds with the fraction kept: 1500 ms becomes 1.5.
    const double at = double(now.toMSecsSinceEpoch()) / 1000;
    // Named, not bound, so the lambdas below may capture them.
    const std::pair<double, double> span = Calendars::window(at, days);
    const double from = span.first;
    const double until = span.second;
    Outcome outcome;
    std::vector<Calendars::Event> found;
    // Comes before the read, as a change made between a read and a later watch would go unnoticed.
    watchStore();
    co_await offThread([&] {
        CalendarsModule* calendars = store();
        if (!calendars) {
            outcome.failure = Calendars::noEvents();
            return;
        }
        std::vector<CalendarsModule::Event> occurrences;
        const CalendarsModule::Outcome read = calendars->events(from, until, names, occurrences);
        if (read.problem == Problem::NoStore)
            outcome.failure = Calendars::noEvents();
        else if (read.problem == Problem::NoSuchCalendar)
            outcome.failure = Calendars::noCalendar(names, read.titles);
        // Fields are given by position, so their order must match Calendars::Event. The strings
        // are moved because the module's list ends with this lambda.
        for (CalendarsModule::Event& occurrence : occurrences)
            found.push_back({std::move(occurrence.id), std::move(occurrence.title), occurrence.start, occurrence.end,
                             occurrence.allDay, std::move(occurrence.location), std::move(occurrence.notes),
                             std::move(occurrence.url), std::move(occurrence.calendar), std::move(occurrence.colour),
                             occurrence.attendees, answerOf(occurrence.own)});
    });
    if (outcome.failure)
        throw ActionFailure(*outcome.failure);
    // The store's instances touch the window's edges; keep those that overlap it.
    std::erase_if(found, [from, until](const Calendars::Event& event) {
        // With a window from 100 to 200, an event from 50 to 100 is dropped and one from 50 to 101
        // kept. An event of no length is kept at 100 but dropped at 200, so adjoining windows
        // don't both show it.
        return !(event.start < until && (event.end > from || (event.end == event.start && event.start >= from)));
    });
    co_return Calendars::eventsValue(std::move(found), at);
}

QCoro::Task<JSONValue> EvolutionCalendars::reminders(JSONValue query)
{
    const std::optional<QString> list = query["list"].stringValue();
    const std::optional<bool> done = Calendars::flag(query["done"]);
    Outcome outcome;
    std::vector<Calendars::Reminder> found;
    watchStore();
    co_await offThread([&] {
        CalendarsModule* calendars = store();
        if (!calendars) {
            outcome.failure = Calendars::noReminders();
            return;
        }
        std::vector<CalendarsModule::Reminder> read;
        // No list named is passed as an empty string, and an absent done flag stays absent.
        const CalendarsModule::Outcome listed = calendars->reminders(list.value_or(QString()), done, read);
        if (listed.problem == Problem::NoStore)
            outcome.failure = Calendars::noReminders();
        else if (listed.problem == Problem::NoSuchList)
            outcome.failure = Calendars::noList(*list, listed.titles);
        for (CalendarsModule::Reminder& reminder : read)
            found.push_back({std::move(reminder.id), std::move(reminder.title), reminder.due, std::move(reminder.notes),
                             std::move(reminder.list), reminder.priority, reminder.done});
    });
    if (outcome.failure)
        throw ActionFailure(*outcome.failure);
    co_return Calendars::remindersValue(std::move(found));
}

QCoro::Task<JSONValue> EvolutionCalendars::addReminder(JSONValue reminder)
{
    Outcome outcome;
    QString added;
    co_await offThread([&] {
        CalendarsModule* calendars = store();
        // Tested before the input, so without a store the caller hears that reminders aren't
        // available even when the title is missing too.
        if (!calendars || !calendars->connected()) {
            outcome.failure = Calendars::noReminders();
            return;
        }
        // A null title counts as empty, so a missing title and one of nothing but spaces are
        // refused alike.
        const QString title =
            Unicode::trimmedWithLineBreaks(reminder["title"].isNull() ? QString() : reminder["title"].plainText());
        if (title.isEmpty()) {
            outcome.failure = QStringLiteral("reminders.add needs a title");
            return;
        }
        // Two layers: an error means the due value couldn't be used, while success holding no
        // Instant means the reminder has no due time.
        const Result<std::optional<Instant>> due = Calendars::due(reminder["due"]);
        if (!due) {
            outcome.failure = due.error();
            return;
        }
        const std::optional<QString> name = reminder["list"].stringValue();
        std::optional<QString> notes = reminder["notes"].stringValue();
        if (notes)
            notes = Calendars::cut(*notes, Calendars::maxNewNotes);
        const CalendarsModule::Outcome saved = calendars->addReminder(Calendars::cut(title, Calendars::maxTitle), notes,
                                                                      *due, name.value_or(QString()), added);
        switch (saved.problem) {
        case Problem::None:
            break;
        case Problem::NoSuchList:
            // Reads the name directly, so it relies on the module answering NoSuchList only when a
            // list was named.
            outcome.failure = Calendars::noList(*name, saved.titles);
            break;
        case Problem::NoListToAddTo:
            outcome.failure = QStringLiteral("There's no Reminders list to add to");
            break;
        case Problem::Failed:
            outcome.failure = QStringLiteral("Couldn't add the reminder: ") + saved.detail;
            break;
        default:
            outcome.failure = Calendars::noReminders();
        }
    });
    if (outcome.failure)
        throw ActionFailure(*outcome.failure);
    // Reached only after a successful save, since a failure has thrown above.
    Calendars::changes().notify();
    co_return JSONValue(added);
}

QCoro::Task<void> EvolutionCalendars::completeReminder(JSONValue reminder)
{
    Outcome outcome;
    co_await offThread([&] {
        CalendarsModule* calendars = store();
        if (!calendars) {
            outcome.failure = Calendars::noReminders();
            return;
        }
        const QString id = reminder["id"].isNull() ? QString() : reminder["id"].plainText();
        const Result<bool> done = Calendars::doneFlag(reminder["done"]);
        // A bad done flag isn't refused here but passed as no value, so the module decides which
        // problem is reported when the id is wrong as well.
        const CalendarsModule::Outcome changed =
            calendars->completeReminder(id, done ? std::optional<bool>(*done) : std::nullopt);
        switch (changed.problem) {
        case Problem::None:
            break;
        case Problem::NotThere:
            outcome.failure = QStringLiteral("That reminder isn't there any more");
            break;
        case Problem::BadFlag:
            // The sentence comes from the parse above, so BadFlag must only be answered when no
            // flag was passed.
            outcome.failure = done.error();
            break;
        case Problem::Failed:
            outcome.failure = QStringLiteral("Couldn't change the reminder: ") + changed.detail;
            break;
        default:
            outcome.failure = Calendars::noReminders();
        }
    });
    if (outcome.failure)
        throw ActionFailure(*outcome.failure);
    Calendars::changes().notify();
}

} // namespace merrowby
