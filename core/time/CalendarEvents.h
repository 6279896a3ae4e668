#pragma once

// The events of a calendar part, read from a document list, and the agenda of the coming days
// built from them. Plain functions of their arguments, like the rest of TimeMath.

#include "core/json/JSONValue.h"
#include "core/time/TimeMath.h"

#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>
#include <vector>

namespace merrowby {

namespace TimeMath {

// One calendar event. `end` is present only when strictly after `start`; `location` and `note`
// are trimmed and never empty; `item` is the list element as written.
struct Event {
    Instant start = 0;
    std::optional<Instant> end;
    QString title;
    std::optional<QString> hue; // the element's own hue word, unvalidated
    bool allDay = false;
    std::optional<QString> location;
    std::optional<QString> note;
    JSONValue item;

    // The identity of the event in views: its "uid" or "id", else its start and title.
    QString key() const;

    friend bool operator==(const Event&, const Event&) = default;
};

// The events of a list, in element order; elements without a readable start are left out.
// Day texts are read in `timeZone`.
std::vector<Event> events(const JSONArray& elements, const QTimeZone& timeZone);

// One key per event, all distinct: a key seen n times before gets "#n" appended (counted on
// while that is a key already given out).
QStringList keys(const std::vector<Event>& events);

// The events that touch the day holding `day` in `calendar`, in list order: starting before the
// next day, and ending after the day's start or, without an end, starting on the day itself.
std::vector<Event> events(const std::vector<Event>& events, Instant day, const Calendar& calendar);

// The calendar's first moment of the day holding `instant` (on a day whose midnight is skipped,
// the first moment that exists; where it comes twice, the first); none when the calendar
// can't compute it.
std::optional<Instant> dayStart(Instant instant, const Calendar& calendar);
// `instant` moved by whole days of the calendar, keeping its time of day; none out of range.
std::optional<Instant> addingDays(Instant instant, int days, const Calendar& calendar);
// The first moment of the day after the one starting at `dayStart`; none out of range.
std::optional<Instant> nextDayStart(Instant dayStart, const Calendar& calendar);

// ---- the agenda ------------------------------------------------------------------------------

// When a row's event happens on its day: it starts then (`At`), it began earlier and ends then
// (`Until`), or it takes the whole day (`AllDay`, which has no instant).
struct AgendaTime {
    enum class Kind { At, Until, AllDay };
    Kind kind = Kind::AllDay;
    Instant instant = 0; // unused for AllDay

    static AgendaTime at(Instant instant) { return {Kind::At, instant}; }
    static AgendaTime until(Instant instant) { return {Kind::Until, instant}; }
    static AgendaTime allDayLong() { return {Kind::AllDay, 0}; }

    friend bool operator==(const AgendaTime& a, const AgendaTime& b)
    {
        return a.kind == b.kind && (a.kind == Kind::AllDay || a.instant == b.instant);
    }
};

struct AgendaRow {
    Event event;
    AgendaTime time;
    friend bool operator==(const AgendaRow&, const AgendaRow&) = default;
};

struct AgendaDay {
    Instant day = 0; // the day's first moment in the calendar's zone
    std::vector<AgendaRow> rows;
    friend bool operator==(const AgendaDay&, const AgendaDay&) = default;
};

// An agenda page covers 1 to 60 days; the rows of the whole page are capped by `limit`.
inline constexpr int maxAgendaDays = 60;

// The days from the day of `from` on, each with its rows in display order (all-day rows, then
// rows ending that day, then rows starting that day, each by time and then by title). At most
// `limit` rows in all (at least one); an empty day is listed only when it is the day of `now`.
// A day the calendar can't compute ends the list.
std::vector<AgendaDay> agenda(const std::vector<Event>& events, Instant from, int days, int limit, Instant now,
                              const Calendar& calendar);

} // namespace TimeMath
} // namespace merrowby
