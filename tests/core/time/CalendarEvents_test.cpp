/*
 * Reads JSON elements into events, picks the events of one day and lays out agenda pages, then
 * compares the results with instants worked out by hand. Instants are doubles in seconds since
 * 1970 UTC, built from one Monday midnight plus multiples of an hour and a day. Events come either
 * from JSON text or straight from small builders, which skip the reader and its rules. A calendar
 * carries the zone that decides where a day begins, so the same instant can fall on different days
 * in different tests. Agenda results are first reduced to titles and times, so that a whole page
 * can be compared at once.
 */
#include "core/time/CalendarEvents.h"

#include <gtest/gtest.h>

#include <limits>

namespace merrowby {

namespace {

using TimeMath::AgendaTime;
using TimeMath::Event;

const QTimeZone utc = QTimeZone::utc();
const QTimeZone berlin("Europe/Berlin");
constexpr double may6 = 1714953600; // Monday 2024-05-06T00:00:00Z
constexpr double hour = 3600;
// A fixed 86400 seconds. It equals a calendar day only where no clock change falls in between, so
// the tests that cross such a change use 23 * hour instead.
constexpr double day = 86400;

// The locale is fixed so that no result depends on the settings of the machine that runs the
// tests.
TimeMath::Calendar calendarIn(const QTimeZone& zone)
{
    return TimeMath::calendar(std::nullopt, zone, QLocale(QStringLiteral("en_US")));
}

// Text that is not a JSON array records a failure and is then read as an empty array, so the empty
// optional is not dereferenced and the caller simply sees no events.
std::vector<Event> read(const char* json, const QTimeZone& zone = utc)
{
    const std::optional<JSONValue> value = JSONValue::parse(QByteArray(json));
    EXPECT_TRUE(value && value->isArray()) << json;
    return TimeMath::events(value && value->isArray() ? *value->arrayValue() : JSONArray{}, zone);
}

// Fields other than these three keep the defaults of Event. The end is stored as given, without
// the reader's check that it lies after the start. The title is decoded as UTF-8, so tests can
// spell accents as byte escapes.
Event timed(double start, std::optional<double> end, const char* title)
{
    Event event;
    event.start = start;
    event.end = end;
    event.title = QString::fromUtf8(title);
    return event;
}

} // namespace

// Without "all_day", a "date" key makes an all-day event, while "start" or a bare text does so
// only when it holds no time of day. "all_day" overrides this by truthiness: 0 and "" turn it off,
// but the text "false" and the array [0] count as true, and null counts as absent. Numbers may be
// seconds or milliseconds: 1714953600 and 1714953600000 both give may6.
TEST(CalendarEvents, StartsAndAllDayFlagsComeFromStartDateOrTheBareElement)
{
    const struct {
        const char* element;
        std::optional<double> start; // none: the element gives no event
        // Not compared for rows without a start, since those give no event to look at.
        bool allDay;
    } cases[] = {
        {R"({"date": "2024-05-06", "title": "Fair"})", may6, true},
        {R"({"start": "2024-05-06", "title": "Fair"})", may6, true},
        {R"({"start": " 2024-05-06\t"})", may6, true},
        {R"({"start": "2024-05-06T09:30:00Z"})", may6 + 9.5 * hour, false},
        // A date with a time of day is still an all-day event unless "all_day" says otherwise.
        {R"({"date": "2024-05-06T09:30:00Z"})", may6 + 9.5 * hour, true},
        {R"({"date": "2024-05-06T09:30:00Z", "all_day": false})", may6 + 9.5 * hour, false},
        {R"({"date": "2024-05-06", "all_day": 0})", may6, false},
        {R"({"date": "2024-05-06", "all_day": ""})", may6, false},
        {R"({"start": "2024-05-06T09:30:00Z", "all_day": "false"})", may6 + 9.5 * hour, true},
        {R"({"start": "2024-05-06T09:30:00Z", "all_day": [0]})", may6 + 9.5 * hour, true},
        {R"({"date": "2024-05-06", "all_day": null})", may6, true},
        // "start" wins over "date", even when it can't be read.
        {R"({"start": "2024-05-07", "date": "2024-05-06"})", may6 + day, true},
        {R"({"start": "soon", "date": "2024-05-06"})", std::nullopt, false},
        {R"({"start": null, "date": "2024-05-06"})", std::nullopt, false},
        {R"("2024-05-06")", may6, true},
        {R"(1714953600)", may6, false},
        {R"(1714953600000)", may6, false},
        {R"("1714953600")", may6, false},
        {R"(true)", std::nullopt, false},
        {R"(null)", std::nullopt, false},
        {R"({"title": "no time"})", std::nullopt, false},
        {R"({"start": "2024-02-30"})", std::nullopt, false},
        // Out of every calendar's range.
        {R"({"start": 1e300})", std::nullopt, false},
        {R"({"start": "+99999-01-01T00:00:00Z"})", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        // The element is wrapped in an array of its own, so a rejected element shows as an empty
        // result and an accepted one as exactly one event.
        const std::vector<Event> events = read((QByteArray("[") + c.element + "]").constData());
        // ASSERT rather than EXPECT, because the lines below index the first event.
        ASSERT_EQ(events.size(), c.start ? 1u : 0u);
        if (!c.start)
            continue;
        EXPECT_EQ(events[0].start, *c.start);
        EXPECT_EQ(events[0].allDay, c.allDay);
        // The event keeps its whole source element, including keys the reader did not use.
        EXPECT_EQ(events[0].item, *JSONValue::parse(QByteArray(c.element)));
    }
}

// The zone matters only to texts that name no offset of their own. Berlin is two hours ahead of
// UTC in May, so its midnight is 22:00 UTC on the day before, while the text ending in Z stays at
// 10:00 UTC.
TEST(CalendarEvents, DayTextsAreReadInTheGivenZone)
{
    const std::vector<Event> events = read(R"([{"date": "2024-05-06"}, {"start": "2024-05-06T10:00:00Z"}])", berlin);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].start, may6 - 2 * hour); // midnight in Berlin's summer time
    EXPECT_EQ(events[1].start, may6 + 10 * hour);
    // A zone that does not exist reads day texts in UTC rather than failing.
    const std::vector<Event> nowhere = read(R"([{"date": "2024-05-06"}])", QTimeZone("Mars/Olympus"));
    ASSERT_EQ(nowhere.size(), 1u);
    EXPECT_EQ(nowhere[0].start, may6);
}

TEST(CalendarEvents, EndsAreKeptOnlyAfterTheStart)
{
    const std::vector<Event> events = read(R"([
        {"start": "2024-05-06T10:00:00Z", "end": "2024-05-06T11:00:00Z"},
        {"start": "2024-05-06T10:00:00Z", "end": "2024-05-06T10:00:00Z"},
        {"start": "2024-05-06T10:00:00Z", "end": "2024-05-06T09:00:00Z"},
        {"start": "2024-05-06T10:00:00Z", "end": "later"},
        {"start": "2024-05-06T10:00:00Z", "end": null},
        {"date": "2024-05-06", "end": "2024-05-08"}
    ])");
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[0].end, may6 + 11 * hour);
    // In order: an end equal to the start, one before it, an unreadable one and null. Each loses
    // only its end; the event itself stays in the list.
    for (size_t n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(events[n].end);
    }
    // A day given as an end means the midnight at which that day begins, so this event covers the
    // 6th and 7th but not the 8th.
    EXPECT_EQ(events[5].end, may6 + 2 * day);
}

// Where several keys can supply a text, the first one present decides, even if its value is null
// or blank. Titles and locations turn other JSON values into text, whereas a hue must already be a
// string.
TEST(CalendarEvents, TextsHuesLocationsAndNotes)
{
    const std::vector<Event> events = read(R"([
        {"date": "2024-05-06", "title": 5, "label": "x", "hue": "teal", "location": "  Room 4 \n", "note": " bring cake "},
        {"date": "2024-05-06", "label": "Label", "hue": 3, "location": 12, "notes": "   ", "description": "unused"},
        {"date": "2024-05-06", "title": null, "label": "x", "hue": "", "location": {"b": 1, "a": [true]}, "note": null, "notes": "unused"},
        {"date": "2024-05-06", "location": "", "description": "  why "},
        "2024-05-06"
    ])");
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].title, "5");
    EXPECT_EQ(events[0].hue, QStringLiteral("teal"));
    EXPECT_EQ(events[0].location, QStringLiteral("Room 4"));
    EXPECT_EQ(events[0].note, QStringLiteral("bring cake"));

    EXPECT_EQ(events[1].title, "Label");
    EXPECT_FALSE(events[1].hue);
    EXPECT_EQ(events[1].location, QStringLiteral("12"));
    EXPECT_FALSE(events[1].note); // "notes" is present, so "description" is not consulted

    EXPECT_EQ(events[2].title, ""); // a null title does not fall back to the label
    // An empty hue is kept as an empty string, unlike an empty location or note, which becomes
    // none.
    EXPECT_EQ(events[2].hue, QStringLiteral(""));
    // The expected text is made by plainText from the same object, so this ties the location to
    // that form without spelling the form out here.
    EXPECT_EQ(events[2].location,
              QString::fromUtf8(JSONValue::parse(QByteArray(R"({"b":1,"a":[true]})"))->plainText().toUtf8()));
    EXPECT_FALSE(events[2].note);

    EXPECT_FALSE(events[3].location);
    EXPECT_EQ(events[3].note, QStringLiteral("why"));

    // A bare element has no keys to take a title from, so its title is empty, while the element
    // itself is still kept as the item.
    EXPECT_EQ(events[4].title, "");
    EXPECT_TRUE(events[4].allDay);
    EXPECT_EQ(events[4].item, JSONValue("2024-05-06"));
}

// "uid" is preferred to "id", and an event with neither is named by its start and title. The start
// is written as a floating-point number, so a whole second ends in ".0" and a tiny value uses an
// exponent.
TEST(CalendarEvents, KeysAreTheIdOrStartAndTitleAndAreMadeDistinct)
{
    const std::vector<Event> events = read(R"([
        {"date": "2024-05-06", "id": "K"},
        {"date": "2024-05-07", "id": "K"},
        {"date": "2024-05-06", "id": 42},
        {"date": "2024-05-06", "id": "42"},
        {"date": "2024-05-06", "uid": "U", "id": "ignored"},
        {"date": "2024-05-06", "uid": null, "id": ""},
        {"start": 1714953600.25, "title": "Tea"},
        {"start": 1714953600.25, "title": "Tea"},
        {"start": 1714953600.25, "title": "Tea"},
        {"start": "2024-05-06", "title": "Tea"},
        1e-7
    ])");
    ASSERT_EQ(events.size(), 11u);
    EXPECT_EQ(events[0].key(), "K");
    EXPECT_EQ(events[2].key(), "42");
    EXPECT_EQ(events[6].key(), "1714953600.25|Tea");
    EXPECT_EQ(events[9].key(), "1714953600.0|Tea");
    EXPECT_EQ(events[10].key(), "1e-07|");
    const QStringList expected{"K",
                               "K#1",
                               "42",
                               "42#1",
                               "U",
                               "",
                               "1714953600.25|Tea",
                               "1714953600.25|Tea#1",
                               "1714953600.25|Tea#2",
                               "1714953600.0|Tea",
                               "1e-07|"};
    // key() looks at one event alone and may repeat; keys() goes through the list in order and
    // adds "#1", "#2" and so on to repeats. The number 42 and the text "42" give the same key, so
    // the second of them becomes "42#1".
    EXPECT_EQ(TimeMath::keys(events), expected);
    // Keys are distinct even when an id looks like a made-up one.
    const std::vector<Event> tricky = read(R"([{"date": "2024-05-06", "id": "A"}, {"date": "2024-05-06", "id": "A"},
        {"date": "2024-05-06", "id": "A#1"}])");
    // The first event takes "A" and the second is given "A#1". The third brings "A#1" as its own
    // id, finds it taken and gets a suffix in turn. Keys therefore depend on the order of the
    // list.
    const QStringList trickyKeys = TimeMath::keys(tricky);
    EXPECT_EQ(trickyKeys[0], "A");
    EXPECT_EQ(trickyKeys[1], "A#1");
    EXPECT_EQ(trickyKeys[2], "A#1#1"); // a made-up key already given out is counted on
}

// A day includes its first instant and excludes the next midnight. An event with an end belongs to
// a day it overlaps for some time; one without an end belongs only to the day holding its start.
TEST(CalendarEvents, TheEventsOfADayTouchItWithoutMerelyMeetingIt)
{
    const std::vector<Event> events{
        timed(may6 - day + 23 * hour, may6 + hour, "overnight"),
        timed(may6, std::nullopt, "midnight, no end"),
        timed(may6 - hour, may6, "ends at midnight"),
        timed(may6 + day, may6 + day + hour, "starts at next midnight"),
        timed(may6 - day, std::nullopt, "yesterday, no end"),
        timed(may6 - 3 * day, may6 + 3 * day, "spans the week"),
    };
    const TimeMath::Calendar calendar = calendarIn(utc);
    // Any instant of a day selects that whole day. The titles come back in list order, not by
    // time: "spans the week" starts first but stands last.
    const auto titles = [&](double instant) {
        QStringList result;
        for (const Event& event : TimeMath::events(events, instant, calendar))
            result.push_back(event.title);
        return result;
    };
    EXPECT_EQ(titles(may6 + 15 * hour), (QStringList{"overnight", "midnight, no end", "spans the week"}));
    // One second before midnight selects 5 May, which holds the event that ends at midnight but
    // not the one that starts there.
    EXPECT_EQ(titles(may6 - 1), (QStringList{"overnight", "ends at midnight", "yesterday, no end", "spans the week"}));
    EXPECT_EQ(titles(may6 + day), (QStringList{"starts at next midnight", "spans the week"}));
    // An instant no calendar holds has no day.
    EXPECT_TRUE(TimeMath::events(events, std::numeric_limits<double>::infinity(), calendar).empty());
    // This value is finite, so testing for infinity or NaN alone would not be enough to reject it.
    EXPECT_TRUE(TimeMath::events(events, 9e12, calendar).empty());
}

TEST(CalendarEvents, DaysFollowTheCalendarsZoneAcrossClockChanges)
{
    // Berlin moves its clocks forward at 02:00 on 31 March 2024: that day has 23 hours.
    const TimeMath::Calendar calendar = calendarIn(berlin);
    constexpr double march31 = 1711839600; // 2024-03-31T00:00:00+01:00
    EXPECT_EQ(TimeMath::dayStart(march31 + 20 * hour, calendar), march31);
    // Adding a day moves to the next local midnight instead of adding 86400 seconds, which would
    // land at 01:00 on 1 April.
    EXPECT_EQ(TimeMath::addingDays(march31, 1, calendar), march31 + 23 * hour);
    EXPECT_EQ(TimeMath::addingDays(march31 + 23 * hour, -1, calendar), march31);
    // Santiago's clocks skip midnight on 8 September 2024: the day starts at 01:00.
    const TimeMath::Calendar santiago = calendarIn(QTimeZone("America/Santiago"));
    constexpr double september8 = 1725768000; // 2024-09-08T01:00:00-03:00
    // Local 00:00 does not exist on this day, so the start has to be the first instant that does.
    EXPECT_EQ(TimeMath::dayStart(september8 + 5 * hour, santiago), september8);
    // Havana's clocks fall back from 01:00 to 00:00 on 3 November 2024: midnight comes twice and
    // the day starts at the first, so the hour between belongs to that day.
    const TimeMath::Calendar havana = calendarIn(QTimeZone("America/Havana"));
    constexpr double november3 = 1730606400; // 2024-11-03T00:00:00-04:00
    EXPECT_EQ(TimeMath::dayStart(november3 + 10 * hour, havana), november3);
    EXPECT_EQ(TimeMath::addingDays(november3 - day, 1, havana), november3); // from 00:00 on the 2nd
    // This is 00:30 before the clocks go back. If the day began at the second midnight, an hour
    // after the first, this event would fall on the 2nd.
    const std::vector<Event> early{timed(november3 + 0.5 * hour, std::nullopt, "early")};
    EXPECT_TRUE(TimeMath::events(early, november3 - 5 * hour, havana).empty());
    EXPECT_EQ(TimeMath::events(early, november3 + 12 * hour, havana), early);
    EXPECT_FALSE(TimeMath::dayStart(std::numeric_limits<double>::quiet_NaN(), calendar));
    // Starting one day short of 8.64e12 seconds and adding five days gives no result, rather than
    // a clamped instant.
    EXPECT_FALSE(TimeMath::addingDays(8.64e12 - day, 5, calendar));
}

TEST(CalendarEvents, ATenThousandEventMonthIsReadAndSelected)
{
    JSONArray elements;
    // Day and hour repeat together after 120 elements, so the 10000 elements share only 120 pairs
    // of start and title. Nearly all keys therefore need a suffix to be distinct.
    for (int n = 0; n < 10000; ++n)
        elements.push_back(JSONObject{{"start", may6 + (n % 30) * day + (n % 24) * hour}, {"title", "E"}});
    const std::vector<Event> events = TimeMath::events(elements, utc);
    ASSERT_EQ(events.size(), 10000u);
    const QStringList keys = TimeMath::keys(events);
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), 10000);
    // The first day takes n = 0, 30, 60 up to 9990, which makes 334 events.
    EXPECT_EQ(TimeMath::events(events, may6 + 12 * hour, calendarIn(utc)).size(), 334u);
}

// ---- the agenda ------------------------------------------------------------------------------

namespace {

// Holds just what the agenda tests compare, so a mismatch elsewhere in an event does not blur the
// result. Equality of rows relies on AgendaTime's own comparison.
struct Shown {
    double day;
    std::vector<std::pair<QString, AgendaTime>> rows;
    friend bool operator==(const Shown&, const Shown&) = default;
};

std::vector<Shown> shown(const std::vector<TimeMath::AgendaDay>& agenda)
{
    std::vector<Shown> result;
    for (const TimeMath::AgendaDay& entry : agenda) {
        Shown day{entry.day, {}};
        for (const TimeMath::AgendaRow& row : entry.rows)
            day.rows.emplace_back(row.event.title, row.time);
        result.push_back(day);
    }
    return result;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// Shown. Instants are cut to whole seconds, so two that differ by a fraction print alike even
// though they compare unequal.
void PrintTo(const Shown& shown, std::ostream* out)
{
    *out << "day " << qint64(shown.day) << ":";
    for (const auto& [title, time] : shown.rows)
        *out << " " << title.toStdString() << "@" << int(time.kind) << "/" << qint64(time.instant);
}

Event allDay(double start, std::optional<double> end, const char* title)
{
    Event event = timed(start, end, title);
    event.allDay = true;
    return event;
}

} // namespace

// An event shows its start on the day it begins, counts as all day on days it fills, and shows its
// end on the day it stops. "Mon to Wed" goes through all three. The fourth day of the page has no
// rows and is not today, so it is left out.
TEST(Agenda, RowTimesAcrossTheDaysAnEventTouches)
{
    const std::vector<Event> events{
        timed(may6 + 10 * hour, may6 + 2 * day + 12 * hour, "Mon to Wed"),
        timed(may6 + 22 * hour, may6 + day, "to midnight"),
        timed(may6 + 8 * hour, std::nullopt, "no end"),
        allDay(may6 + day, may6 + 3 * day, "holiday"),
    };
    const auto agenda = shown(TimeMath::agenda(events, may6 + 5 * hour, 4, 20, may6, calendarIn(utc)));
    const std::vector<Shown> expected{
        {may6,
         {{"no end", AgendaTime::at(may6 + 8 * hour)},
          {"Mon to Wed", AgendaTime::at(may6 + 10 * hour)},
          {"to midnight", AgendaTime::at(may6 + 22 * hour)}}},
        {may6 + day, {{"Mon to Wed", AgendaTime::allDayLong()}, {"holiday", AgendaTime::allDayLong()}}},
        {may6 + 2 * day,
         {{"holiday", AgendaTime::allDayLong()}, {"Mon to Wed", AgendaTime::until(may6 + 2 * day + 12 * hour)}}},
    };
    EXPECT_EQ(agenda, expected);
}

// Kinds rank all-day, then until, then at. So "A", running until 08:00, stands before "Z early" at
// 07:00. Titles compare by code point in composed form: a decomposed "é" begins with a plain "e"
// and would otherwise sort before "f".
TEST(Agenda, RowsOrderByKindThenTimeThenComposedTitle)
{
    const double nine = may6 + 9 * hour;
    const std::vector<Event> events{
        timed(nine, std::nullopt, "B"),
        timed(may6 - hour, may6 + 8 * hour, "A"),
        allDay(may6, std::nullopt, "Z"),
        timed(nine, std::nullopt, "A"),
        timed(nine, std::nullopt, "a"),
        // "é" decomposed and composed tie, keeping their list order; both come after "f".
        timed(nine, std::nullopt, "e\xCC\x81"),
        timed(nine, std::nullopt, "\xC3\xA9"),
        timed(nine, std::nullopt, "f"),
        timed(may6 + 7 * hour, std::nullopt, "Z early"),
        allDay(may6, std::nullopt, "A"),
    };
    const auto agenda = TimeMath::agenda(events, may6, 1, 20, may6, calendarIn(utc));
    ASSERT_EQ(agenda.size(), 1u);
    QStringList titles;
    for (const TimeMath::AgendaRow& row : agenda[0].rows)
        titles.push_back(row.event.title);
    EXPECT_EQ(titles, (QStringList{"A", "Z", "A", "Z early", "A", "B", "a", "f", QString::fromUtf8("e\xCC\x81"),
                                   QString::fromUtf8("\xC3\xA9")}));
}

// The limit counts rows over all days together: with 3, the first day uses two and leaves one for
// the second. Limits below one act as one, and so do day counts below one.
TEST(Agenda, TheLimitCapsTheWholePage)
{
    const TimeMath::Calendar calendar = calendarIn(utc);
    const std::vector<Event> events{
        timed(may6 + 9 * hour, std::nullopt, "a1"),       timed(may6 + 10 * hour, std::nullopt, "a2"),
        timed(may6 + day + 9 * hour, std::nullopt, "b1"), timed(may6 + day + 10 * hour, std::nullopt, "b2"),
        timed(may6 + 3 * day, std::nullopt, "d1"),
    };
    // The page starts at may6 in each case; only its length, the limit and the current time vary.
    const auto rowsPerDay = [&](int days, int limit, double now) {
        std::vector<size_t> result;
        for (const TimeMath::AgendaDay& entry : TimeMath::agenda(events, may6, days, limit, now, calendar))
            result.push_back(entry.rows.size());
        return result;
    };
    const struct {
        int days;
        int limit;
        double now;
        std::vector<size_t> rows;
    } cases[] = {
        {7, 3, may6, {2, 1}},
        {7, 20, may6, {2, 2, 1}},
        {7, 20, may6 + 2 * day, {2, 2, 0, 1}}, // today is listed though empty
        {7, 1, may6, {1}},
        {7, 0, may6, {1}},
        {7, -5, may6, {1}},
        {7, 2, may6 + 2 * day, {2}}, // the budget is spent before today comes
        {0, 20, may6 + day, {2}},    // no days still covers one
        {-3, 20, may6, {2}},
        {7, std::numeric_limits<int>::max(), may6, {2, 2, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.days << " days, limit " << c.limit);
        EXPECT_EQ(rowsPerDay(c.days, c.limit, c.now), c.rows);
    }
}

TEST(Agenda, EmptyPagesHoldOnlyToday)
{
    const TimeMath::Calendar calendar = calendarIn(utc);
    // The entry carries the start of today, not the current time of 05:00 that was passed in.
    const auto today = shown(TimeMath::agenda({}, may6, 7, 20, may6 + 3 * day + 5 * hour, calendar));
    EXPECT_EQ(today, (std::vector<Shown>{{may6 + 3 * day, {}}}));
    // Seven days from may6 end just before may6 + 7 * day, so today lies one step past the page
    // here and one second before it in the next check.
    EXPECT_TRUE(TimeMath::agenda({}, may6, 7, 20, may6 + 7 * day, calendar).empty());
    EXPECT_TRUE(TimeMath::agenda({}, may6, 7, 20, may6 - 1, calendar).empty());
    // 100 days cover 60.
    EXPECT_EQ(TimeMath::agenda({}, may6, 100, 20, may6 + 59 * day, calendar).size(), 1u);
    EXPECT_TRUE(TimeMath::agenda({}, may6, 100, 20, may6 + 60 * day, calendar).empty());
    // A page that starts where no calendar reaches is empty, and one that runs off the end stops.
    EXPECT_TRUE(TimeMath::agenda({}, std::numeric_limits<double>::quiet_NaN(), 7, 20, may6, calendar).empty());
    const double last = 8.64e12 - 2 * day;
    const std::vector<Event> late{timed(last + hour, std::nullopt, "late")};
    const auto edge = TimeMath::agenda(late, last, 60, 20, may6, calendar);
    // An upper bound only: a page with the one late day and an empty page both pass. Today lies
    // far from this page, so it adds no entry.
    ASSERT_LE(edge.size(), 1u);
}

TEST(Agenda, DaysFollowTheZoneOfTheCalendar)
{
    // The event at 23:30 UTC on Monday is Tuesday 01:30 in Berlin.
    const TimeMath::Calendar calendar = calendarIn(berlin);
    const std::vector<Event> events{timed(may6 + 23.5 * hour, std::nullopt, "late")};
    // The page starts at 02:00 on Monday in Berlin, and its first day goes back to that Monday's
    // midnight. Monday has no rows but is listed because the current time falls on it.
    const auto agenda = shown(TimeMath::agenda(events, may6, 3, 20, may6 + 12 * hour, calendar));
    const double berlinMay6 = may6 - 2 * hour;
    EXPECT_EQ(agenda, (std::vector<Shown>{{berlinMay6, {}},
                                          {berlinMay6 + day, {{"late", AgendaTime::at(may6 + 23.5 * hour)}}}}));
}

TEST(Agenda, APageFromASkippedMidnightKeepsEveryLaterDayAtItsMidnight)
{
    // Santiago's clocks skip from 00:00 to 01:00 on 8 September 2024, so the page's first day
    // starts at 01:00; the following days start at 00:00 again.
    const TimeMath::Calendar santiago = calendarIn(QTimeZone("America/Santiago"));
    constexpr double september8 = 1725768000; // 2024-09-08T01:00:00-03:00
    // From 01:00 to the next midnight is 23 hours. Stepping 24 hours from the late first start
    // would put each later day at 01:00 and leave the 00:30 event on the day before.
    const double september9 = september8 + 23 * hour;
    const double september10 = september9 + day;
    const std::vector<Event> events{timed(september9 + 0.5 * hour, std::nullopt, "night bus")};
    EXPECT_TRUE(TimeMath::events(events, september8 + 5 * hour, santiago).empty());
    EXPECT_EQ(TimeMath::events(events, september9, santiago), events);
    const double tuesdayNoon = september10 + 12 * hour;
    const auto agenda = shown(TimeMath::agenda(events, september8 + 5 * hour, 3, 20, tuesdayNoon, santiago));
    // The 8th is absent because it has no rows and is not today; the 10th is empty too, but holds
    // the current time.
    EXPECT_EQ(agenda, (std::vector<Shown>{{september9, {{"night bus", AgendaTime::at(september9 + 0.5 * hour)}}},
                                          {september10, {}}}));
}

TEST(Agenda, AMonthOfTenThousandEventsStopsAtTheLimit)
{
    std::vector<Event> events;
    for (int n = 0; n < 10000; ++n)
        events.push_back(timed(may6 + (n % 30) * day + (n % 24) * hour, std::nullopt, "E"));
    const auto agenda = TimeMath::agenda(events, may6, 60, 200, may6, calendarIn(utc));
    size_t rows = 0;
    for (const TimeMath::AgendaDay& entry : agenda)
        rows += entry.rows.size();
    // The limit cuts within the first day, so the page ends there and the other days are not
    // listed.
    EXPECT_EQ(rows, 200u);
    ASSERT_EQ(agenda.size(), 1u); // the first day alone holds 334
    EXPECT_EQ(agenda[0].rows.front().time, AgendaTime::at(may6));
}

TEST(Agenda, TimesCompareByKindAndInstant)
{
    // The instant is ignored for all-day times, so agenda rows of that kind compare equal whatever
    // instant they carry. For the other kinds both parts must match.
    EXPECT_EQ(AgendaTime::allDayLong(), (AgendaTime{AgendaTime::Kind::AllDay, 5}));
    EXPECT_NE(AgendaTime::at(5), AgendaTime::until(5));
    EXPECT_NE(AgendaTime::at(5), AgendaTime::at(6));
}

} // namespace merrowby
