/*
 * Tests the functions of Calendars on values built in the tests: meeting links, colour names,
 * query arguments, the time window, and events and reminders as JSON. The current time is passed
 * in as seconds since the epoch, so no result depends on when the tests run, and expected day
 * limits are worked out in the local time zone. nextChange and refreshIn work on lists of JSON
 * events with the start and end keys that eventValue writes.
 */
#include "core/services/Calendars.h"
#include "tests/core/TestJson.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

// An overload for text put together at run time, as in the event test with its long notes. The
// qualified name looks only in TestJson, so this function can't call itself.
JSONValue json(const std::string& text)
{
    return TestJson::json(text.c_str());
}

// Picks out the ids in order, so a test can compare an order without writing out whole values. The
// argument has to be an array.
JSONValue ids(const JSONValue& values)
{
    JSONArray picked;
    for (const JSONValue& value : *values.arrayValue())
        picked.push_back(value["id"]);
    return JSONValue(std::move(picked));
}

} // namespace

TEST(CalendarsJoinLink, FindsTheFirstHttpsMeetingLink)
{
    struct Case {
        // Searched in this order; none is a text the event doesn't have, and it is passed over.
        QList<std::optional<QString>> texts;
        std::optional<QString> link;
    };
    // The full stop after pwd=x and the brackets around a link are not part of it. The host is
    // matched whatever its letter case, but the link comes back as it was written.
    const std::vector<Case> cases{
        {{std::nullopt, QStringLiteral("Room 4, https://acme.zoom.us/j/123?pwd=x."), std::nullopt},
         QStringLiteral("https://acme.zoom.us/j/123?pwd=x")},
        {{QStringLiteral("https://meet.google.com/abc-defg-hij")},
         QStringLiteral("https://meet.google.com/abc-defg-hij")},
        {{QStringLiteral("join at https://TEAMS.Microsoft.com/l/meetup-join/1")},
         QStringLiteral("https://TEAMS.Microsoft.com/l/meetup-join/1")},
        {{QStringLiteral("https://teams.live.com/meet/9")}, QStringLiteral("https://teams.live.com/meet/9")},
        {{QStringLiteral("(https://acme.webex.com/meet/ann)")}, QStringLiteral("https://acme.webex.com/meet/ann")},
        {{QStringLiteral("https://facetime.apple.com/join#v=1")},
         QStringLiteral("https://facetime.apple.com/join#v=1")},
        // Not https, a host that only ends in the domain's letters, no meeting host at all.
        {{QStringLiteral("http://acme.zoom.us/j/1")}, std::nullopt},
        {{QStringLiteral("https://xzoom.us/j/1")}, std::nullopt},
        {{QStringLiteral("https://example.com/zoom.us")}, std::nullopt},
        {{}, std::nullopt},
        // The URL field's link wins over the notes'; a later link in the same text is skipped.
        {{QStringLiteral("https://zoom.us/j/1"), std::nullopt, QStringLiteral("https://meet.google.com/x")},
         QStringLiteral("https://zoom.us/j/1")},
        {{QStringLiteral("see https://example.com then https://zoom.us/j/2 or https://zoom.us/j/3")},
         QStringLiteral("https://zoom.us/j/2")},
    };
    for (const Case& one : cases)
        EXPECT_EQ(Calendars::joinLink(one.texts), one.link) << one.texts.value(0).value_or(QString()).toStdString();
    // The rows above accept links on six different hosts, so a host added to the list fails here
    // until the test is changed too.
    EXPECT_EQ(Calendars::meetingHosts().size(), 6);
}

TEST(CalendarsHue, NamesColours)
{
    struct Case {
        double red, green, blue;
        const char* hue;
    };
    // Components run from 0 to 1. Brown is a dark orange: (0.5, 0.3, 0.1) lies at 30 degrees on
    // the colour wheel and (0.9, 0.6, 0.2) at about 34, but the first is much darker. Red takes in
    // both ends of the wheel, as (1, 0, 0.1) is at 354 degrees. In (1, 0.9, 0.85) the components
    // differ by at most 0.15, too little to count as a colour.
    const std::vector<Case> cases{
        {1, 0, 0, "red"},    {0.5, 0.3, 0.1, "brown"}, {0.9, 0.6, 0.2, "orange"}, {0.4, 0.4, 0.4, "gray"},
        {0, 0, 0, "gray"},   {1, 0.9, 0.85, "gray"},   {1, 1, 0, "yellow"},       {0, 1, 0, "green"},
        {0, 0.8, 1, "cyan"}, {0, 0.3, 1, "blue"},      {1, 0, 1, "pink"},         {1, 0, 0.1, "red"},
        {0, 0, 1, "indigo"}, {0.6, 0, 1, "purple"},    {0, 1, 0.6, "mint"},       {0, 1, 1, "teal"},
    };
    for (const Case& one : cases)
        EXPECT_EQ(Calendars::hue(one.red, one.green, one.blue), QString::fromLatin1(one.hue))
            << one.red << " " << one.green << " " << one.blue;
    // The colour as a calendar store writes it: one to four hex digits per component.
    const std::pair<const char*, const char*> written[] = {{"#ff0000", "red"},
                                                           {"#3465A4", "blue"},
                                                           {"#f80", "orange"},
                                                           {"#0000ffff0000", "green"},
                                                           {"#3333ffff3333", "green"},
                                                           {"#80804d4d1a1a", "brown"},
                                                           {"#fff000fff", "pink"},
                                                           {"red", "gray"},
                                                           {"#ff00", "gray"},
                                                           {"#ff00zz", "gray"},
                                                           {"", "gray"}};
    // The digits are shared equally among the three components: #f80 is 1, 0.53 and 0, and
    // #80804d4d1a1a is about 0.5, 0.3 and 0.1, the brown from the table above. A missing #, four
    // digits or a letter that is no hex digit gives gray.
    for (const auto& [colour, hue] : written)
        EXPECT_EQ(Calendars::hue(QString::fromLatin1(colour)), QString::fromLatin1(hue)) << colour;
    EXPECT_EQ(Calendars::hue(std::nullopt), QStringLiteral("gray"));
}

TEST(CalendarsQuery, ReadsDaysAndNames)
{
    // Days stay within 1 to 31. Text may have spaces or a tab around the number and a plus sign.
    // What isn't a whole number gives 1, and so does one that is far too large: 45 is cut to 31,
    // but 1e16 gives 1.
    const std::vector<std::pair<const char*, int>> days{
        {R"({})", 1},
        {R"({"days": 0})", 1},
        {R"({"days": -3})", 1},
        {R"({"days": "0"})", 1},
        {R"({"days": 45})", 31},
        {R"({"days": "7 "})", 7},
        {R"({"days": "\t+7"})", 7},
        {R"({"days": 7.5})", 1},
        {R"({"days": "week"})", 1},
        {R"({"days": 2})", 2},
        {R"({"days": 1e16})", 1},
        {R"({"days": "99999999999999999999"})", 1},
    };
    for (const auto& [query, expected] : days)
        EXPECT_EQ(Calendars::days(json(query)), expected) << query;

    // A single text counts as a list of one. In a list, the number, the empty text and the second
    // "Work" are dropped, and the rest keep their order.
    const std::vector<std::pair<const char*, QStringList>> names{
        {R"({"calendars": "Work"})", {"Work"}},
        {R"({"calendars": ["Work"]})", {"Work"}},
        {R"({"calendars": ["Work", 3, "", "Home", "Work"]})", {"Work", "Home"}},
        {R"({"calendars": ""})", {}},
        {R"({"calendars": []})", {}},
        {R"({"calendars": 5})", {}},
    };
    for (const auto& [query, expected] : names)
        EXPECT_EQ(Calendars::calendarNames(json(query)), expected) << query;

    // Both lists of names are sorted for the message, and the repeated Family is named once.
    EXPECT_EQ(Calendars::noCalendar({"Work", "Home"}, {"Family", "Birthdays", "Family"}),
              QStringLiteral("No calendar is called 'Home' or 'Work'. Calendars: Birthdays, Family"));
}

TEST(CalendarsQuery, WindowRunsFromLocalMidnight)
{
    // One minute before midnight, so a window that began at the given moment would miss the
    // expected start by almost a whole day.
    const QDateTime lateEvening(QDate(2026, 11, 23), QTime(23, 59));
    const auto [start, end] = Calendars::window(double(lateEvening.toSecsSinceEpoch()), 1);
    // startOfDay is used instead of adding 86400 seconds, since a day on which the clocks change
    // is shorter or longer than that.
    EXPECT_EQ(start, double(QDate(2026, 11, 23).startOfDay().toSecsSinceEpoch()));
    EXPECT_EQ(end, double(QDate(2026, 11, 24).startOfDay().toSecsSinceEpoch()));
    const auto [weekStart, weekEnd] = Calendars::window(double(lateEvening.toSecsSinceEpoch()), 7);
    EXPECT_EQ(weekStart, start);
    // The first day counts as one of the seven, so from the 23rd the window ends where the 30th
    // begins.
    EXPECT_EQ(weekEnd, double(QDate(2026, 11, 30).startOfDay().toSecsSinceEpoch()));
}

TEST(CalendarsEvents, ValuesHaveTheirThirteenKeys)
{
    Calendars::Event event;
    event.id = QStringLiteral("abc");
    event.title = QStringLiteral("Stand-up");
    // The fractions show two ways of making whole seconds: the id cuts 1000.7 to 1000, while the
    // start is rounded to 1001 and the end, 2000.5, to 2001.
    event.start = 1000.7;
    event.end = 2000.5;
    event.location = QStringLiteral("https://acme.zoom.us/j/1");
    // 200 characters more than the value keeps.
    event.notes = QString(1200, u'n');
    event.calendar = QStringLiteral("Work");
    event.colour = QStringLiteral("#00ff00");
    event.attendees = 3;
    const JSONValue value = Calendars::eventValue(event, 1500);
    EXPECT_EQ(value, json(R"({"id": "abc@1000", "title": "Stand-up", "start": 1001, "end": 2001, "all_day": false,
        "ongoing": true, "location": "https://acme.zoom.us/j/1", "notes": ")"
                          + QString(1000, u'n').toStdString() + R"(", "calendar": "Work", "hue": "green",
        "join": "https://acme.zoom.us/j/1", "attendees": 3, "status": "accepted"})"));
    // The end is outside: at the end the event is over; before the start it hasn't begun.
    EXPECT_EQ(Calendars::eventValue(event, 2000.5)["ongoing"], JSONValue(false));
    // The exact start is compared: 1000 is still before 1000.7, although the start as cut for the
    // id would already make the event ongoing.
    EXPECT_EQ(Calendars::eventValue(event, 1000)["ongoing"], JSONValue(false));

    // The join link reads the whole notes, not the cut ones.
    Calendars::Event longNotes;
    // The link begins after 1501 characters, well past the 1000 that the notes key keeps.
    longNotes.notes = QString(1500, u'x') + QStringLiteral(" https://zoom.us/j/9");
    EXPECT_EQ(Calendars::eventValue(longNotes, 0)["join"], JSONValue("https://zoom.us/j/9"));
    EXPECT_EQ(Calendars::eventValue(longNotes, 0)["location"], JSONValue());

    using Answer = Calendars::Answer;
    // A missing answer and Answer::None are different cases: the first gives accepted, the second
    // pending.
    const std::vector<std::pair<std::optional<Answer>, const char*>> answers{
        {std::nullopt, "accepted"},     {Answer::None, "pending"},      {Answer::Pending, "pending"},
        {Answer::Accepted, "accepted"}, {Answer::Declined, "declined"}, {Answer::Tentative, "tentative"},
        {Answer::Other, "accepted"},
    };
    for (const auto& [own, status] : answers) {
        Calendars::Event asked;
        asked.own = own;
        EXPECT_EQ(Calendars::eventValue(asked, 0)["status"], JSONValue(status)) << status;
    }
}

TEST(CalendarsEvents, SortsStablyAndKeepsTheEarliest)
{
    // The events go in latest first, with starts from 36000 down to 60, so the sorting has real
    // work to do. With the twin there are 601, more than the 500 that are kept.
    std::vector<Calendars::Event> events;
    for (int at = 600; at > 0; --at) {
        Calendars::Event event;
        event.id = QString::number(at);
        event.start = at * 60;
        event.end = event.start + 60;
        events.push_back(event);
    }
    // Starts together with event 1 but is added after it, so a stable sort puts it second.
    Calendars::Event twin;
    twin.id = QStringLiteral("twin");
    twin.start = 60;
    events.push_back(twin);
    const JSONValue value = Calendars::eventsValue(events, 0);
    ASSERT_EQ(value.arrayValue()->size(), 500u);
    EXPECT_EQ((*value.arrayValue())[0]["id"], JSONValue("1@60"));
    EXPECT_EQ((*value.arrayValue())[1]["id"], JSONValue("twin@60"));
    // The twin moves each later event back by one place, so index 499 holds event 499, which
    // starts at 499 * 60 = 29940.
    EXPECT_EQ((*value.arrayValue())[499]["id"], JSONValue("499@29940"));
}

TEST(CalendarsEvents, NextChangeIsTheNextStartOrEnd)
{
    // The bare 7 is no event and is passed over, while an event with only an end still counts.
    const JSONValue events = json(R"([{"start": 100, "end": 200}, {"start": 150, "end": "300"}, 7, {"end": 400}])");
    EXPECT_EQ(Calendars::nextChange(events, 50), 100);
    EXPECT_EQ(Calendars::nextChange(events, 100), 150); // a start at the moment itself is not next
    EXPECT_EQ(Calendars::nextChange(events, 160), 200); // the ongoing one's end
    EXPECT_EQ(Calendars::nextChange(events, 200), 400); // a text end is skipped
    EXPECT_EQ(Calendars::nextChange(events, 400), std::nullopt);
    // A single object is not a list, so it has no next change even though its start lies ahead.
    EXPECT_EQ(Calendars::nextChange(json(R"({"start": 100})"), 0), std::nullopt);
}

TEST(CalendarsEvents, RefreshAtTheNextChangeMidnightOrAMinute)
{
    const double noon = double(QDateTime(QDate(2026, 11, 23), QTime(12, 0)).toSecsSinceEpoch());
    const double midnight = double(QDate(2026, 11, 24).startOfDay().toSecsSinceEpoch());
    const auto events = [](double start, double end) {
        return JSONValue(JSONArray{JSONValue{{"start", start}, {"end", end}}});
    };
    EXPECT_EQ(Calendars::refreshIn(JSONValue(JSONArray()), noon), 60);
    // The wait is the shortest of three: the time to the next change, the time to midnight, and 60
    // seconds. A start 20 seconds ahead gives 20; an event that is already over leaves the 60.
    EXPECT_EQ(Calendars::refreshIn(events(noon + 20, noon + 600), noon), 20);
    EXPECT_EQ(Calendars::refreshIn(events(noon - 600, noon + 30), noon), 30);
    EXPECT_EQ(Calendars::refreshIn(events(noon - 600, noon - 30), noon), 60);
    // Midnight counts even when there is no list of events at all.
    EXPECT_EQ(Calendars::refreshIn(JSONValue(), midnight - 10), 10);
}

TEST(CalendarsReminders, ReadsDoneFlags)
{
    // Only true, false and certain texts are flags, with letter case and outer spaces ignored. The
    // text "1" is true, but the number 1 is no flag.
    const std::vector<std::pair<const char*, std::optional<bool>>> flags{
        {"true", true},       {"false", false},       {R"(" Yes ")", true},
        {R"("OFF")", false},  {R"("1")", true},       {R"("0")", false},
        {"1", std::nullopt},  {"null", std::nullopt}, {R"("maybe")", std::nullopt},
        {"[]", std::nullopt},
    };
    for (const auto& [written, flag] : flags)
        EXPECT_EQ(Calendars::flag(json(written)), flag) << written;

    // An argument that is left out or blank means done.
    EXPECT_EQ(*Calendars::doneFlag(JSONValue()), true);
    EXPECT_EQ(*Calendars::doneFlag(json(R"(" \t")")), true);
    EXPECT_EQ(*Calendars::doneFlag(json("false")), false);
    const Result<bool> one = Calendars::doneFlag(json("1"));
    ASSERT_FALSE(one);
    EXPECT_EQ(one.error(), QStringLiteral("reminders.done's done is true or false, not '1'"));
}

TEST(CalendarsReminders, DueOnesFirstThenTheRestInOrder)
{
    std::vector<Calendars::Reminder> reminders;
    // d and f are due at the same time and keep the order in which they were given, as do a and c,
    // which have no due time and go last.
    const std::vector<std::pair<const char*, std::optional<double>>> written{
        {"a", std::nullopt}, {"b", 300.4}, {"c", std::nullopt}, {"d", 100}, {"e", 300.6}, {"f", 100}};
    for (const auto& [id, due] : written) {
        Calendars::Reminder reminder;
        reminder.id = QString::fromLatin1(id);
        reminder.due = due;
        reminders.push_back(reminder);
    }
    const JSONValue value = Calendars::remindersValue(reminders);
    EXPECT_EQ(ids(value), json(R"(["d", "f", "b", "e", "a", "c"])"));
    // The due time 300.4 is written as 300, but the sorting above works on the times as given.
    EXPECT_EQ((*value.arrayValue())[2], json(R"({"id": "b", "title": "", "due": 300, "notes": null, "list": "",
        "priority": 0, "done": false})"));

    std::vector<Calendars::Reminder> many(800);
    EXPECT_EQ(Calendars::remindersValue(many).arrayValue()->size(), 500u);

    // The names are sorted, but unlike in noCalendar a repeated name stays, so Home is listed
    // twice.
    EXPECT_EQ(Calendars::noList(QStringLiteral("errands"), {"Home", "Errands", "Home"}),
              QStringLiteral("There's no Reminders list called 'errands'. Lists: Errands, Home, Home"));
}

TEST(CalendarsText, CutsByCharacters)
{
    // A family emoji is one character of several code units.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    // One family is eight code units: three emoji of two units each and two joiners. Two
    // characters are therefore 16 units, and a cut after two units would leave a single person.
    EXPECT_EQ(Calendars::cut(family + family + QStringLiteral("ab"), 2), family + family);
    EXPECT_EQ(Calendars::cut(QStringLiteral("abc"), 5), QStringLiteral("abc"));
}

} // namespace merrowby
