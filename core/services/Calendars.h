#pragma once

// What the calendar and reminders sources and the reminder steps make of the user's calendar
// store, apart from the store itself: the readings of their arguments, the values they give
// apps, a meeting's join link, the hue word of a calendar's colour and the sentences they fail
// with. The desktop's store (app/personal) fills the records below and hands them here.

#include "core/base/Observers.h"
#include "core/base/Result.h"
#include "core/json/JSONValue.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace merrowby {

namespace Calendars {

constexpr int maxDays = 31;       // largest window of the events source, in days
constexpr int maxEvents = 500;    // most events or reminders in one source value
constexpr int maxNotes = 1000;    // an event's or reminder's notes are cut to this many characters
constexpr int maxTitle = 500;     // a new reminder's title is cut to this many characters
constexpr int maxNewNotes = 4000; // and its notes to this many

// What the sources and steps answer when the store can't be reached. Linux doesn't gate access
// to it, so there is no separate sentence for access refused.
QString noEvents();
QString noReminders();

// The hosts whose https links join a meeting, in the order they are tried.
const QStringList& meetingHosts();
// The first https link in the texts (in order; absent texts skipped) whose lower-cased host is
// a meeting host or ends with "." and one; none when there is none.
std::optional<QString> joinLink(const QList<std::optional<QString>>& texts);

// The hue word of an sRGB colour (components 0...1): "gray" for greys and black, "brown" for
// dark oranges, else the design system's hue of its angle.
QString hue(double red, double green, double blue);
// The hue word of a colour written as "#" and one to four hex digits per component ("#rgb" to
// "#rrrrggggbbbb"); "gray" without one or for another writing.
QString hue(const std::optional<QString>& colour);

// A whole number: a JSON number without fraction below 9e15 in magnitude, or a text that, with
// spaces and tabs trimmed, is an optional sign and digits fitting 64 bits.
std::optional<qint64> wholeNumber(const JSONValue& value);
// The events source's "days": 1 unless a whole number, then clamped into 1...maxDays.
int days(const JSONValue& query);
// The events source's "calendars": one non-empty text or the non-empty texts of an array,
// without repeats in their first order; none for anything else.
QStringList calendarNames(const JSONValue& query);
// The failure when the asked names match no calendar while calendars exist.
QString noCalendar(const QStringList& asked, const QStringList& titles);
// The start (inclusive) and end of the events source's window: local midnight of now and that
// many days later, in unix seconds.
std::pair<double, double> window(double now, int days);

// The user's own answer to an invitation, as the calendar store records it.
enum class Answer { None, Pending, Accepted, Declined, Tentative, Other };

// One occurrence of an event as the store gives it.
struct Event {
    QString id; // the event's identifier in the store
    QString title;
    double start = 0; // unix seconds
    double end = 0;
    bool allDay = false;
    std::optional<QString> location;
    std::optional<QString> notes;
    std::optional<QString> url;
    QString calendar;
    std::optional<QString> colour; // the calendar's colour as the store writes it, "#rrggbb"
    int attendees = 0;
    // The answer of the first attendee who is the user; none when no attendee is.
    std::optional<Answer> own;
};
// The event's value for apps: its 13 keys, "ongoing" against now.
JSONValue eventValue(const Event& event, double now);
// The events that overlap the window, earliest first (equal starts keep their order), at most
// maxEvents, as values.
JSONValue eventsValue(std::vector<Event> events, double now);
// The next start or end strictly after `after` among an events value's objects; none.
std::optional<double> nextChange(const JSONValue& events, double after);

// The store's change notice: called on the thread that made the change once this program has
// added or ticked off a reminder, and on the main thread when the store reports a change made
// by another program, so the calendar and reminders sources read the store again at once.
Observers<>& changes();

// Calendar and reminders sources read again at least this often, in seconds, so changes made
// elsewhere show within a minute.
constexpr double refreshSeconds = 60;
// Seconds until an events value needs reading again: its next start or end, or the next local
// midnight (a new day in the window), whichever comes first, and at most refreshSeconds.
double refreshIn(const JSONValue& events, double now);

// The yes/no reading of "done": a bool, or a text true/yes/on/1 or false/no/off/0 (trimmed,
// any case); none for anything else.
std::optional<bool> flag(const JSONValue& value);
// reminders.done's "done": true when absent, null or a blank text; else the flag, or the
// failure sentence when it reads as none.
Result<bool> doneFlag(const JSONValue& value);

// One reminder as the store gives it.
struct Reminder {
    QString id;
    QString title;
    std::optional<double> due; // unix seconds
    std::optional<QString> notes;
    QString list;
    int priority = 0; // 0 none, 1 highest ... 9 lowest
    bool done = false;
};
JSONValue reminderValue(const Reminder& reminder);
// The reminders of a source, those with a due time first (earliest first), the others after
// them in their order, at most maxEvents, as values.
JSONValue remindersValue(std::vector<Reminder> reminders);
// The failure when no reminder list has the name.
QString noList(const QString& name, const QStringList& titles);

// The first `characters` user-perceived characters of a text.
QString cut(const QString& text, int characters);

} // namespace Calendars
} // namespace merrowby
