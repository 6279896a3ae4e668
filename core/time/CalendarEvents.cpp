/*
 * Turns a JSON list into events, gives them distinct keys, picks those that touch a calendar day
 * and pages them into an agenda. An element passes through readEvent once; after that the code
 * works on Event values and on instants in seconds, against ICU's milliseconds. The day functions
 * set the ICU calendar to their own moment before they change a field, so no call relies on what
 * an earlier one left there. Adding days keeps the time of day, so agenda and nextDayStart pass a
 * shifted moment through dayStart. The agenda ends at the first day that can't be computed.
 */
#include "core/time/CalendarEvents.h"

#include "core/text/Unicode.h"
#include "core/time/IcuTime.h"

#include <QHash>
#include <QSet>
#include <unicode/calendar.h>
#include <unicode/locid.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace merrowby {

namespace TimeMath {

namespace {

const JSONValue* member(const JSONValue& element, const char* key)
{
    return element.member(QString::fromLatin1(key));
}

// A text of exactly 10 characters, once spaces and tabs are trimmed, that names a day.
bool isDayText(const JSONValue& value)
{
    const std::optional<QString> string = value.stringValue();
    if (!string)
        return false;
    const QString trimmed = Unicode::trimmed(*string);
    // The length test keeps out texts that carry a time as well as a day: "2024-05-01" has 10
    // characters. UTC serves here because the question is whether the text parses, not which
    // moment it gives.
    return trimmed.size() == 10 && dayDate(trimmed, QTimeZone::utc()).has_value();
}

// None for an absent or null member, else its plain text trimmed, none when that is empty.
std::optional<QString> optionalText(const JSONValue* value)
{
    if (!value || value->isNull())
        return std::nullopt;
    QString text = Unicode::trimmedWithLineBreaks(value->plainText());
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// The start comes from "start", else "date", else the element itself when it is no object.
// Presence decides, not readability: a "start" that can't be read drops the element even if its
// "date" could be.
std::optional<Event> readEvent(const JSONValue& element, const QTimeZone& timeZone)
{
    const JSONValue* start = member(element, "start");
    const JSONValue* dateMember = member(element, "date");
    JSONValue startValue;
    if (start)
        startValue = *start;
    else if (dateMember)
        startValue = *dateMember;
    else if (!element.isObject())
        startValue = element;
    const std::optional<Instant> startInstant = date(startValue, timeZone);
    if (!startInstant)
        return std::nullopt;

    Event event;
    event.start = *startInstant;
    if (const JSONValue* title = member(element, "title"))
        event.title = title->plainText();
    else if (const JSONValue* label = member(element, "label"))
        event.title = label->plainText();
    if (const JSONValue* end = member(element, "end")) {
        const std::optional<Instant> endInstant = date(*end, timeZone);
        // An end at or before the start is dropped, not the event, which then counts as one
        // without an end. The day filter relies on this.
        if (endInstant && *endInstant > event.start)
            event.end = endInstant;
    }
    // A non-null "all_day" overrules the form of the start. Without it a "date" means a whole day
    // whatever its text, while "start" and a bare element must look like a day.
    const JSONValue* allDay = member(element, "all_day");
    if (allDay && !allDay->isNull())
        event.allDay = allDay->isTruthy();
    else if (start)
        event.allDay = isDayText(*start);
    else if (dateMember)
        event.allDay = true;
    else
        event.allDay = isDayText(element);
    if (const JSONValue* hue = member(element, "hue"))
        event.hue = hue->stringValue();
    event.location = optionalText(member(element, "location"));
    // The first name present ends the search even when its text trims to nothing: an empty "note"
    // beside a filled "notes" leaves the event without a note.
    for (const char* name : {"note", "notes", "description"}) {
        if (const JSONValue* note = member(element, name)) {
            event.note = optionalText(note);
            break;
        }
    }
    event.item = element;
    return event;
}

// The shortest text that reads back to the same double, always with a fraction ("5.0").
QString secondsText(double seconds)
{
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, seconds);
    QString text = QString::fromLatin1(buffer, int(written.ptr - buffer));
    // Large whole numbers may come out in exponent form, such as 1.7e+09 for 1700000000, and stay
    // as they are; so do infinities and NaN.
    if (std::isfinite(seconds) && !text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

// ICU works out fields changed by set() when the time is read, so a date it can't resolve shows up
// as a failure here.
std::optional<Instant> instantOf(icu::Calendar& calendar)
{
    UErrorCode status = U_ZERO_ERROR;
    const UDate millis = calendar.getTime(status);
    if (U_FAILURE(status) || !std::isfinite(millis) || !Instants::inRange(millis / 1000))
        return std::nullopt;
    return millis / 1000;
}

} // namespace

// A null "uid" falls through to "id", and a null "id" to the start and title, such as
// "1800.0|Lunch". Two events can share that text, so keys() is what makes keys distinct.
QString Event::key() const
{
    if (item.isObject()) {
        for (const char* name : {"uid", "id"}) {
            const JSONValue* value = member(item, name);
            if (value && !value->isNull())
                return value->plainText();
        }
    }
    return secondsText(start) + u'|' + title;
}

std::vector<Event> events(const JSONArray& elements, const QTimeZone& timeZone)
{
    std::vector<Event> result;
    result.reserve(elements.size());
    for (const JSONValue& element : elements) {
        if (std::optional<Event> event = readEvent(element, timeZone))
            result.push_back(std::move(*event));
    }
    return result;
}

QStringList keys(const std::vector<Event>& events)
{
    QStringList result;
    result.reserve(qsizetype(events.size()));
    QHash<QString, int> seen;
    QSet<QString> given;
    for (const Event& event : events) {
        const QString key = event.key();
        // A new key starts at 0. For the keys A, A, A#1 the results are A, A#1 and A#1#1: the
        // third finds its own text already given out and counts on from there. The numbers follow
        // list order, so removing an earlier duplicate renumbers the later ones.
        int& count = seen[key];
        QString unique = count == 0 ? key : key + u'#' + QString::number(count);
        // An id may itself read like a counted key ("A#1" after two "A"): count on past it.
        while (given.contains(unique))
            unique = key + u'#' + QString::number(++count);
        ++count;
        given.insert(unique);
        result.push_back(unique);
    }
    return result;
}

namespace {

// The calendar's own ICU calendar set to the moment; none for a moment out of range, a calendar
// ICU can't make, or a moment it refuses.
icu::Calendar* calendarAt(Instant instant, const Calendar& calendar)
{
    if (!Instants::inRange(instant))
        return nullptr;
    icu::Calendar* own = IcuTime::calendar(calendar);
    if (!own)
        return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    own->setTime(instant * 1000, status);
    return U_FAILURE(status) ? nullptr : own;
}

} // namespace

std::optional<Instant> dayStart(Instant instant, const Calendar& calendar)
{
    icu::Calendar* own = calendarAt(instant, calendar);
    if (!own)
        return std::nullopt;
    own->set(UCAL_HOUR_OF_DAY, 0);
    own->set(UCAL_MINUTE, 0);
    own->set(UCAL_SECOND, 0);
    own->set(UCAL_MILLISECOND, 0);
    return instantOf(*own);
}

// The step is made on the calendar's clock, not in seconds, so across a clock change one day can
// be 23 or 25 hours long.
std::optional<Instant> addingDays(Instant instant, int days, const Calendar& calendar)
{
    icu::Calendar* own = calendarAt(instant, calendar);
    if (!own)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    own->add(UCAL_DATE, days, status);
    if (U_FAILURE(status))
        return std::nullopt;
    return instantOf(*own);
}

std::optional<Instant> nextDayStart(Instant dayStart, const Calendar& calendar)
{
    // A day whose midnight is skipped starts later than midnight, and a day added to that start
    // keeps its time of day: the next day's own start is taken from there.
    const std::optional<Instant> later = addingDays(dayStart, 1, calendar);
    // The parameter hides the function of the same name, hence the qualified call.
    return later ? TimeMath::dayStart(*later, calendar) : std::nullopt;
}

std::vector<Event> events(const std::vector<Event>& events, Instant day, const Calendar& calendar)
{
    const std::optional<Instant> first = dayStart(day, calendar);
    const std::optional<Instant> next = first ? nextDayStart(*first, calendar) : std::nullopt;
    if (!next)
        return {};
    std::vector<Event> result;
    for (const Event& event : events) {
        // The day runs from its first moment up to, not including, the next day's. An event from
        // 22:00 to midnight therefore belongs to its first day alone.
        if (event.start < *next && (event.end ? *event.end > *first : event.start >= *first))
            result.push_back(event);
    }
    return result;
}

namespace {

// Display order of the kinds: whole days first, then what ends, then what starts.
int rank(AgendaTime::Kind kind)
{
    switch (kind) {
    case AgendaTime::Kind::AllDay:
        return 0;
    case AgendaTime::Kind::Until:
        return 1;
    case AgendaTime::Kind::At:
        return 2;
    }
    return 2;
}

} // namespace

std::vector<AgendaDay> agenda(const std::vector<Event>& events, Instant from, int days, int limit, Instant now,
                              const Calendar& calendar)
{
    std::vector<AgendaDay> result;
    // The budget is shared by all days of the page. With a limit of 5 and days of 3 and 4 rows,
    // the first day takes 3, the second 2, and the loop stops before a third.
    qint64 budget = limit >= 2 ? limit : 1;
    const int count = std::clamp(days, 1, maxAgendaDays);
    const std::optional<Instant> first = dayStart(from, calendar);
    if (!first)
        return result;
    const std::optional<Instant> today = dayStart(now, calendar);
    for (int i = 0; i < count; ++i) {
        if (budget <= 0)
            break;
        const std::optional<Instant> shifted = addingDays(*first, i, calendar);
        const std::optional<Instant> day = shifted ? dayStart(*shifted, calendar) : std::nullopt;
        const std::optional<Instant> next = day ? nextDayStart(*day, calendar) : std::nullopt;
        if (!next)
            break;
        std::vector<AgendaRow> rows;
        // The filter returns copies, so rows can take the events over by move without touching the
        // caller's list.
        for (Event& event : TimeMath::events(events, *day, calendar)) {
            // All-day is also the answer for an event that began earlier and lasts to the next
            // day's start or beyond. From yesterday 20:00 to tomorrow 09:00, today's row is
            // all-day and tomorrow's is an Until row.
            AgendaTime time = AgendaTime::allDayLong();
            if (event.allDay)
                time = AgendaTime::allDayLong();
            else if (event.start >= *day)
                time = AgendaTime::at(event.start);
            else if (event.end && *event.end < *next)
                time = AgendaTime::until(*event.end);
            rows.push_back({std::move(event), time});
        }
        // Titles compare by code point after composition, so equivalent spellings tie.
        std::vector<QString> titles;
        titles.reserve(rows.size());
        for (const AgendaRow& row : rows)
            titles.push_back(Unicode::nfc(row.event.title));
        std::vector<size_t> order(rows.size());
        for (size_t n = 0; n < order.size(); ++n)
            order[n] = n;
        // Indexes are sorted instead of rows so that titles[n] keeps belonging to rows[n] and each
        // title is normalized once. Rows that tie on everything stay in list order.
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            const AgendaTime& left = rows[a].time;
            const AgendaTime& right = rows[b].time;
            if (rank(left.kind) != rank(right.kind))
                return rank(left.kind) < rank(right.kind);
            if (left.kind != AgendaTime::Kind::AllDay && left.instant != right.instant)
                return left.instant < right.instant;
            return Unicode::compareCodePoints(titles[a], titles[b]) < 0;
        });
        // The cut comes after sorting, so a day that exceeds the budget loses its last rows in
        // display order.
        const size_t kept = std::min<size_t>(order.size(), size_t(budget));
        AgendaDay entry{*day, {}};
        entry.rows.reserve(kept);
        for (size_t n = 0; n < kept; ++n)
            entry.rows.push_back(std::move(rows[order[n]]));
        if (!entry.rows.empty() || (today && *today == *day))
            result.push_back(std::move(entry));
        budget -= qint64(kept);
    }
    return result;
}

} // namespace TimeMath
} // namespace merrowby
