/*
 * Checks the words and colours that a calendar card gives an event: its hue, its day, month and
 * time texts, its when-line, and day titles relative to a given now. Small helpers build events
 * and calendars from fixed UTC seconds and named locales, so no result depends on the clock or the
 * machine's own settings. Tables of cases run each row under a trace that names it, so a failure
 * tells which row broke. The tests share only constants and helpers and can run in any order.
 */
#include "core/cards/CalendarEventTexts_p.h"
#include "core/cards/Design.h"
#include "tests/core/cards/CardTesting.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TimeMath::Event;

constexpr double march14 = 1741910400; // Friday 2025-03-14T00:00:00Z
constexpr double hour = 3600;
constexpr double day = 86400;

// An empty first argument leaves the choice of calendar to the locale: ar_SA comes out in Ramadan
// 1446 without being asked to.
TimeMath::Calendar calendarOf(const char* locale, const QTimeZone& zone = QTimeZone::utc())
{
    return TimeMath::calendar(std::nullopt, zone, QLocale(QString::fromLatin1(locale)));
}

// Sets only the times, the all-day flag and the hue. Everything else keeps its default, so no
// title or location can slip into an expected text.
Event event(double start, std::optional<double> end, bool allDay, std::optional<QString> hue = std::nullopt)
{
    Event result;
    result.start = start;
    result.end = end;
    result.allDay = allDay;
    result.hue = std::move(hue);
    return result;
}

// The roots are where `$` paths such as `$tone` are looked up. A nullopt accent stands for a card
// that has none.
CardContext contextWith(JSONObject roots, std::optional<view::Color> accent)
{
    CardContext context = CardTesting::context(std::make_shared<CardTesting::Calls>(), CardTesting::scopeWith(roots));
    context.accent = accent;
    return context;
}

} // namespace

TEST(CalendarEventTexts, ColoursTakeTheEventsHueThenThePartsThenTheAccent)
{
    const view::Color accent = view::Color::rgba(0.1, 0.2, 0.3);
    const JSONObject orange{{"hue", "orange"}};
    const JSONObject bound{{"hue", "$tone"}};
    // The trailing pipe leaves the expression unfinished. Its row still supplies a valid `tone`,
    // which shows that the readable half isn't used on its own.
    const JSONObject broken{{"hue", "$tone |"}};
    const JSONObject number{{"hue", 3}};
    // An unusable value passes the search on instead of ending it: `Teal` is not the hue `teal`,
    // so that row gets the part's orange, and a `$tone` of 4 gets the context's accent. Only
    // without that accent does view::Color::accent() apply.
    const struct {
        const char* what;
        std::optional<QString> eventHue;
        JSONObject part;
        JSONObject roots;
        std::optional<view::Color> accent;
        view::Color expected;
    } cases[] = {
        {"own hue wins", QStringLiteral("teal"), orange, {}, accent, *Design::hue(QStringLiteral("teal"))},
        {"no own hue", std::nullopt, orange, {}, accent, *Design::hue(QStringLiteral("orange"))},
        {"own word no hue", QStringLiteral("Teal"), orange, {}, accent, *Design::hue(QStringLiteral("orange"))},
        {"part bound", std::nullopt, bound, {{"tone", "green"}}, accent, *Design::hue(QStringLiteral("green"))},
        {"bound key missing", std::nullopt, bound, {}, accent, accent},
        {"bound to a number", std::nullopt, bound, {{"tone", 4}}, accent, accent},
        {"part unparsable", std::nullopt, broken, {{"tone", "green"}}, accent, accent},
        {"part hue a number", std::nullopt, number, {}, accent, accent},
        {"no accent", std::nullopt, {}, {}, std::nullopt, view::Color::accent()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CalendarTexts::eventColor(event(march14, std::nullopt, false, c.eventHue), c.part,
                                            contextWith(c.roots, c.accent)),
                  c.expected);
    }
}

// The expected texts are ICU's own (checked against PyICU with the same ICU release).
TEST(CalendarEventTexts, DaysTimesAndMonthsFollowTheLocaleAndCalendar)
{
    TimeMath::Calendar hebrew = calendarOf("he_IL");
    // Only the identifier changes, the locale stays he_IL: the two rows write one moment as 14
    // March 2025 and as 14 Adar 5785, with the same time text.
    hebrew.identifier = QStringLiteral("hebrew");
    const struct {
        const char* what;
        TimeMath::Calendar calendar;
        const char16_t* day;
        const char16_t* month;
        const char16_t* time;
    } cases[] = {
        {"en_US", calendarOf("en_US"), u"Fri, Mar 14", u"March 2025", u"9:00\u202fAM"},
        {"de_DE", calendarOf("de_DE"), u"Fr., 14. M\u00e4rz", u"M\u00e4rz 2025", u"09:00"},
        {"fr_FR", calendarOf("fr_FR"), u"ven. 14 mars", u"mars 2025", u"09:00"},
        {"ar_SA", calendarOf("ar_SA"),
         u"\u0627\u0644\u062c\u0645\u0639\u0629\u060c \u0661\u0664 \u0631\u0645\u0636\u0627\u0646",
         u"\u0631\u0645\u0636\u0627\u0646 \u0661\u0664\u0664\u0666 \u0647\u0640", u"\u0669:\u0660\u0660 \u0635"},
        {"he_IL", calendarOf("he_IL"), u"\u05d9\u05d5\u05dd \u05d5\u05f3, 14 \u05d1\u05de\u05e8\u05e5",
         u"\u05de\u05e8\u05e5 2025", u"9:00"},
        {"he_IL hebrew", hebrew, u"\u05d9\u05d5\u05dd \u05d5\u05f3, 14 \u05d1\u05d0\u05d3\u05e8",
         u"\u05d0\u05d3\u05e8 5785", u"9:00"},
    };
    // All three texts come from one moment, 09:00 UTC. Its single-digit hour shows whether a
    // locale pads: 9:00 in en_US, 09:00 in de_DE. The space before AM is U+202F, and a plain space
    // would not compare equal.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CalendarTexts::dayText(march14 + 9 * hour, c.calendar), QString::fromUtf16(c.day));
        EXPECT_EQ(CalendarTexts::monthTitle(march14 + 9 * hour, c.calendar), QString::fromUtf16(c.month));
        EXPECT_EQ(CalendarTexts::timeText(march14 + 9 * hour, c.calendar), QString::fromUtf16(c.time));
    }
    // Two scripts of one language and country keep their own texts, whichever is written first.
    EXPECT_EQ(CalendarTexts::monthTitle(march14, calendarOf("sr_Cyrl_RS")),
              QString::fromUtf16(u"\u043c\u0430\u0440\u0442 2025."));
    EXPECT_EQ(CalendarTexts::monthTitle(march14, calendarOf("sr_Latn_RS")), QStringLiteral("mart 2025."));
    // Texts are written in the calendar's zone: 23:30 UTC is already Saturday in Tokyo.
    const TimeMath::Calendar tokyo = calendarOf("en_US", QTimeZone("Asia/Tokyo"));
    EXPECT_EQ(CalendarTexts::dayText(march14 + 23.5 * hour, tokyo), "Sat, Mar 15");
    EXPECT_EQ(CalendarTexts::timeText(march14 + 23.5 * hour, tokyo), QString::fromUtf16(u"8:30\u202fAM"));
}

TEST(CalendarEventTexts, WhenLines)
{
    const TimeMath::Calendar calendar = calendarOf("en_GB");
    // An all-day end is exclusive: three days from the 14th names the 16th as the last day. A
    // timed end is a moment and is written as it stands, so an end at midnight names the 15th at
    // 00:00.
    const struct {
        const char* what;
        Event event;
        const char16_t* expected;
    } cases[] = {
        {"all day, one day by its end", event(march14, march14 + day, true), u"Fri, 14 Mar, all day"},
        {"all day, three days", event(march14, march14 + 3 * day, true), u"Fri, 14 Mar \u2013 Sun, 16 Mar, all day"},
        {"all day, no end", event(march14, std::nullopt, true), u"Fri, 14 Mar, all day"},
        {"all day, ends within its day", event(march14, march14 + 5 * hour, true), u"Fri, 14 Mar, all day"},
        {"timed, same day", event(march14 + 9 * hour, march14 + 10.5 * hour, false),
         u"Fri, 14 Mar, 09:00 \u2013 10:30"},
        {"timed, next morning", event(march14 + 22 * hour, march14 + day + 7 * hour, false),
         u"Fri, 14 Mar, 22:00 \u2013 Sat, 15 Mar, 07:00"},
        {"timed, ends at midnight", event(march14 + 22 * hour, march14 + day, false),
         u"Fri, 14 Mar, 22:00 \u2013 Sat, 15 Mar, 00:00"},
        {"timed, no end", event(march14 + 9 * hour, std::nullopt, false), u"Fri, 14 Mar, 09:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CalendarTexts::whenText(c.event, calendar), QString::fromUtf16(c.expected));
    }
}

TEST(CalendarEventTexts, DayTitlesNameTodayAndTomorrowInTheCalendarsZone)
{
    const TimeMath::Calendar calendar = calendarOf("en_US", QTimeZone("America/New_York"));
    const double now = march14 + 15 * hour; // 11:00 in New York
    // New York is four hours behind UTC on this date, so its Friday starts at 04:00 UTC. The
    // checks go up to one second from its borders.
    const double newYorkDay = march14 + 4 * hour;
    EXPECT_EQ(CalendarTexts::dayTitle(newYorkDay, calendar, now), "Today");
    EXPECT_EQ(CalendarTexts::dayTitle(newYorkDay + day - 1, calendar, now), "Today");
    EXPECT_EQ(CalendarTexts::dayTitle(newYorkDay + day, calendar, now), "Tomorrow");
    EXPECT_EQ(CalendarTexts::dayTitle(newYorkDay + 2 * day, calendar, now), "Sun, Mar 16");
    EXPECT_EQ(CalendarTexts::dayTitle(newYorkDay - 1, calendar, now), "Thu, Mar 13");
    // At midnight the titles move on.
    EXPECT_EQ(CalendarTexts::dayTitle(newYorkDay + day, calendar, newYorkDay + day), "Today");

    // Santiago skips from 00:00 to 01:00 on 8 September 2024: that day starts at 01:00 and the
    // next one at 00:00 again, and both still read as today and tomorrow.
    const TimeMath::Calendar santiago = calendarOf("en_US", QTimeZone("America/Santiago"));
    constexpr double september8 = 1725768000; // 2024-09-08T04:00:00Z, 01:00 in Santiago
    // Eleven hours after 01:00 is 12:00. This day lasts 23 hours, so the next ones start at +23
    // and +47 hours; steps of 24 hours would miss both midnights.
    const double noon = september8 + 11 * hour;
    EXPECT_EQ(CalendarTexts::dayTitle(september8, santiago, noon), "Today");
    EXPECT_EQ(CalendarTexts::dayTitle(september8 + 23 * hour, santiago, noon), "Tomorrow"); // 00:00 on the 9th
    EXPECT_EQ(CalendarTexts::dayTitle(september8 + 47 * hour, santiago, noon), "Tue, Sep 10");
    // One second before the skip the local clock still reads 23:59:59 on Saturday.
    EXPECT_EQ(CalendarTexts::dayTitle(september8 - 1, santiago, noon), "Sat, Sep 7");
}

} // namespace merrowby
