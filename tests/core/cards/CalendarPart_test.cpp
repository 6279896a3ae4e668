/*
 * Draws calendar cards in memory and checks what a reader sees, presses and hears on the month,
 * agenda, week, day and year pages. A test usually goes from a JSON part and its roots through
 * draw() to a Drawn, whose inspector lists texts and buttons and presses them by label; the
 * actions that were run are then read from its calls. Some tests build the page types by hand to
 * ask them directly. Picked views pass through ViewMemory, which the fixture points at a temporary
 * file, so nothing is remembered from one test to the next.
 */
#include "core/cards/CalendarPart_p.h"
#include "core/cards/PartView.h"
#include "core/cards/ViewMemory.h"
#include "tests/core/cards/PartDrawing.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {

using PartDrawing::Drawn;

namespace {

// The drawing as a function of object and context, the form Drawn takes. Tests that change a card
// later hand the inspector a new PartView body instead, which keeps the picks and page moves
// already made.
const auto drawPart = [](const JSONObject& object, const CardContext& context) {
    return PartView{object, context}.body();
};

// Seconds since the epoch for a full hour of a UTC day, as events and action values hold them, so
// results can be compared exactly: utcDay(2025, 2, 12, 8) is 08:00 UTC on the 12th.
Instant utcDay(int year, int month, int day, int hour = 0)
{
    return double(QDateTime(QDate(year, month, day), QTime(hour, 0), QTimeZone::utc()).toSecsSinceEpoch());
}

// GoogleTest builds a new fixture for every test, so each one gets its own directory. ViewMemory
// is reached through static calls and outlives the fixture, so TearDown points it elsewhere before
// the directory, a member, is deleted.
class CalendarPartTest : public ::testing::Test {
protected:
    void SetUp() override { ViewMemory::useFile(dir.path() + QStringLiteral("/settings.ini")); }
    void TearDown() override { ViewMemory::useFile(QString()); }

    // The locale is fixed because the checks compare en_US labels; a test that needs another one
    // builds its Drawn itself. Without a key there is nothing to store a pick under, so it lasts
    // only as long as the Drawn.
    static Drawn draw(const char* part, JSONObject roots = {}, std::optional<QString> key = std::nullopt,
                      CardWidth width = CardWidth::Default, bool widget = false)
    {
        // Captured by copy, so the callback stays valid even if it is kept beyond this call.
        return Drawn(part, drawPart, std::move(roots), [key, width, widget](CardContext& context) {
            context.viewStateKey = key;
            context.width = width;
            context.inWidget = widget;
            context.scope.locale = QLocale(QStringLiteral("en_US"));
        });
    }
    // Knows the view switch by its labels: `Month` counts because its lower-case form is a view's
    // name, while `Next month` does not. The inspector's order is kept, since the tests compare
    // it.
    static QStringList segments(const Drawn& drawn)
    {
        QStringList labels;
        for (const view::ButtonInfo& button : drawn.inspector.buttons())
            if (CalendarPart::isView(button.label.toLower()))
                labels.append(button.label);
        return labels;
    }
    // The header's title: the first text drawn after the view switch.
    static QString title(const Drawn& drawn)
    {
        // With the texts `Agenda`, `Month`, `February 2025` the third one is the title. An empty
        // result means that nothing but view names was drawn.
        const QStringList texts = drawn.texts();
        for (const QString& text : texts)
            if (!CalendarPart::isView(text.toLower()))
                return text;
        return QString();
    }
    QTemporaryDir dir;
};

// Roots for parts whose `calendar` is bound to `$events`.
JSONObject eventsRoot(const char* list)
{
    return JSONObject{{"events", TestJson::json(list)}};
}

} // namespace

TEST(CalendarTexts, DateTemplatesKeepTheLocalesScript)
{
    // Two scripts of one language and country share QLocale::name(): each keeps its own texts,
    // whichever is written first.
    const auto calendarOf = [](const char* locale) {
        return TimeMath::calendar(std::nullopt, QTimeZone::utc(), QLocale(QString::fromLatin1(locale)));
    };
    constexpr Instant march14 = 1741910400; // 2025-03-14T00:00:00Z
    const struct {
        const char* locale;
        const char16_t* month;
        const char16_t* span;
    } cases[] = {
        {"sr_Cyrl_RS", u"\u043c\u0430\u0440\u0442 2025.",
         u"\u043c\u0430\u0440\u0442 \u2013 \u0430\u043f\u0440\u0438\u043b 2025."},
        {"sr_Latn_RS", u"mart 2025.", u"mart\u2009\u2013\u2009april 2025."},
    };
    // Thirty-one days after 14 March is 14 April, so the span crosses a month within one year and
    // the year is written once. The Latin text has thin spaces around its dash where the Cyrillic
    // one has plain ones, so a pattern taken from the other script would fail too.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(CalendarTexts::format(QStringLiteral("MMMMy"), march14, calendarOf(c.locale)),
                  QString::fromUtf16(c.month));
        EXPECT_EQ(CalendarTexts::interval(QStringLiteral("MMMMy"), march14, march14 + 31 * 86400, calendarOf(c.locale)),
                  QString::fromUtf16(c.span));
    }
}

TEST_F(CalendarPartTest, TheShownViewFollowsPickViewAndViews)
{
    // Without `view` the first usable entry of `views` is shown, and without either, or with an
    // inexact name such as `Week`, the month. Entries that name no view, here `timeline` and 3,
    // are dropped, and the switch needs at least two that remain. A `view` outside `views` still
    // counts: `week` opens the hour grid while the switch offers Month and Agenda.
    const struct {
        const char* part;
        QString month; // the grid's weekday row shows for a month page
        QStringList segments;
        bool agenda;
        bool hourGrid;
    } cases[] = {
        {R"({"calendar": [], "date": "2025-02-10"})", "S", {}, false, false},
        {R"({"calendar": [], "views": ["agenda"]})", {}, {}, true, false},
        {R"({"calendar": [], "views": ["agenda", "month"]})", {}, {"Agenda", "Month"}, true, false},
        {R"({"calendar": [], "views": ["month", "timeline", 3, "week"]})", "S", {"Month", "Week"}, false, false},
        {R"({"calendar": [], "view": "week", "views": ["month", "agenda"]})", {}, {"Month", "Agenda"}, false, true},
        {R"({"calendar": [], "view": "Week"})", "S", {}, false, false},
        {R"({"calendar": [], "view": "day"})", {}, {}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        const Drawn drawn = draw(c.part);
        EXPECT_EQ(segments(drawn), c.segments);
        EXPECT_TRUE(drawn.inspector.notBuilt().isEmpty());
        // Each kind of page is told by a text the others lack: `Nothing on` for an agenda without
        // events, `8 AM` for the hour grid, and the single weekday letter `M` for the month.
        EXPECT_EQ(drawn.texts().contains(QStringLiteral("Nothing on")), c.agenda);
        EXPECT_EQ(drawn.texts().contains(QStringLiteral("8\u202FAM")), c.hourGrid);
        EXPECT_EQ(drawn.texts().contains(QStringLiteral("M")), !c.month.isEmpty());
    }
    // In a widget without a date the page is the snapshot's month (the scope's now, November 2023).
    EXPECT_EQ(title(draw(R"({"calendar": []})", {}, std::nullopt, CardWidth::Default, true)),
              QStringLiteral("November 2023"));
    // A widget's agenda is titled by the snapshot's day, whatever the clock says.
    EXPECT_EQ(title(draw(R"({"calendar": [], "view": "agenda"})", {}, std::nullopt, CardWidth::Default, true)),
              QStringLiteral("Next 7 days"));
    // A one-day agenda is titled by its day and not by a number of days.
    EXPECT_EQ(
        title(draw(R"({"calendar": [], "view": "agenda", "days": 1})", {}, std::nullopt, CardWidth::Default, true)),
        QStringLiteral("Today"));
    // In a widget the switch is not drawn.
    EXPECT_TRUE(
        segments(draw(R"({"calendar": [], "views": ["month", "week"]})", {}, std::nullopt, CardWidth::Default, true))
            .isEmpty());
}

TEST_F(CalendarPartTest, APickIsRememberedPerCardAndViews)
{
    // The stored key is made of the card's key, the calendar's binding with `$` escaped as %24,
    // and the offered views joined by commas. The `view` the part asks for is not in it, so a
    // changed default would still find the old pick.
    const char* part = R"({"calendar": "$events", "view": "week", "views": ["month", "agenda"]})";
    const JSONObject none = eventsRoot("[]");
    const QString key = QStringLiteral("K");
    Drawn first = draw(part, none, key);
    ASSERT_TRUE(first.inspector.press(QStringLiteral("Agenda")));
    EXPECT_TRUE(first.texts().contains(QStringLiteral("Nothing on")));
    EXPECT_EQ(ViewMemory::text(QStringLiteral("calendar.K.%24events.month,agenda")), QStringLiteral("agenda"));
    // Shown again, the card opens on the pick; a card whose views differ doesn't find it.
    EXPECT_TRUE(draw(part, none, key).texts().contains(QStringLiteral("Nothing on")));
    // The key now ends in month,agenda,day, so the lookup finds nothing and the agenda's text is
    // missing.
    EXPECT_TRUE(draw(R"({"calendar": "$events", "views": ["month", "agenda", "day"]})", none, key)
                    .texts()
                    .contains(QStringLiteral("Nothing on"))
                == false);
    // A stored pick no longer offered is ignored.
    ViewMemory::setText(QStringLiteral("calendar.K.%24events.month,day"), QStringLiteral("agenda"));
    EXPECT_FALSE(draw(R"({"calendar": "$events", "views": ["month", "day"]})", none, key)
                     .texts()
                     .contains(QStringLiteral("8\u202FAM")));

    // A view bound to state is never remembered, and a new value of it wins over a pick.
    const char* bound = R"({"calendar": "$events", "view": "$v", "views": ["month", "day", "year"]})";
    // The state says month and the press below picks Day, so the page shows which of the two is in
    // force.
    JSONObject roots = eventsRoot("[]");
    roots.insert(QStringLiteral("v"), JSONValue("month"));
    Drawn drawn = draw(bound, roots, key);
    ASSERT_TRUE(drawn.inspector.press(QStringLiteral("Day")));
    EXPECT_TRUE(drawn.texts().contains(QStringLiteral("8\u202FAM")));
    // The pick is in force, yet nothing is stored under the key these views would have.
    EXPECT_FALSE(ViewMemory::text(QStringLiteral("calendar.K.%24events.month,day,year")));
    // Updating the same inspector keeps the pick made above, which a new Drawn would not have. The
    // scope is replaced whole, so the locale that draw() had set must be set again before looking
    // for `8 AM`.
    CardContext changed = drawn.context;
    changed.scope = CardTesting::scopeWith(JSONObject{{"events", JSONValue(JSONArray{})}, {"v", JSONValue("month")}});
    changed.scope.locale = QLocale(QStringLiteral("en_US"));
    const JSONObject object = *TestJson::json(bound).objectValue();
    drawn.inspector.update(PartView{object, changed}.body());
    EXPECT_TRUE(drawn.texts().contains(QStringLiteral("8\u202FAM"))); // unchanged value: the pick stays
    changed.scope = CardTesting::scopeWith(JSONObject{{"events", JSONValue(JSONArray{})}, {"v", JSONValue("year")}});
    // It is the change from month to year that drops the pick; the same value drawn again left it
    // alone.
    drawn.inspector.update(PartView{object, changed}.body());
    EXPECT_FALSE(drawn.texts().contains(QStringLiteral("8\u202FAM")));
    EXPECT_FALSE(drawn.texts().contains(QStringLiteral("Nothing on")));
}

TEST_F(CalendarPartTest, PagingMovesFromTheAnchorAndTodayReturns)
{
    Drawn drawn = draw(R"({"calendar": [], "date": "2025-02-10", "view": "month"})");
    EXPECT_EQ(title(drawn), QStringLiteral("February 2025"));
    // The button is missing as long as the page is the anchor's own. From there two steps forward
    // reach April and one back reaches March, so Today has a real distance to cover.
    EXPECT_FALSE(drawn.inspector.button(QStringLiteral("Today")));
    ASSERT_TRUE(drawn.inspector.press(QStringLiteral("Next month")));
    ASSERT_TRUE(drawn.inspector.press(QStringLiteral("Next month")));
    EXPECT_EQ(title(drawn), QStringLiteral("April 2025"));
    ASSERT_TRUE(drawn.inspector.press(QStringLiteral("Previous month")));
    EXPECT_EQ(title(drawn), QStringLiteral("March 2025"));
    ASSERT_TRUE(drawn.inspector.press(QStringLiteral("Today")));
    EXPECT_EQ(title(drawn), QStringLiteral("February 2025")); // the date's month, not the current one

    // The unit in the button's name follows the view, and so does the step: a year here, then a
    // day and a week below.
    Drawn year = draw(R"({"calendar": [], "date": "2025-02-10", "view": "year"})");
    EXPECT_EQ(title(year), QStringLiteral("2025"));
    ASSERT_TRUE(year.inspector.press(QStringLiteral("Previous year")));
    EXPECT_EQ(title(year), QStringLiteral("2024"));

    Drawn day = draw(R"({"calendar": [], "date": "2025-02-10", "view": "day"})");
    EXPECT_EQ(title(day), QStringLiteral("Mon, Feb 10"));
    ASSERT_TRUE(day.inspector.press(QStringLiteral("Next day")));
    EXPECT_EQ(title(day), QStringLiteral("Tue, Feb 11"));

    // The anchor is a Wednesday and en_US weeks start on Sunday, so the page runs from the 9th to
    // the 15th and the next one from the 16th to the 22nd. Thin spaces, U+2009, surround the dash.
    Drawn week = draw(R"({"calendar": [], "date": "2025-02-12", "view": "week"})");
    EXPECT_EQ(title(week), QStringLiteral("Feb 9\u2009–\u200915, 2025"));
    ASSERT_TRUE(week.inspector.press(QStringLiteral("Next week")));
    EXPECT_EQ(title(week), QStringLiteral("Feb 16\u2009–\u200922, 2025"));
}

TEST_F(CalendarPartTest, AYearPageIsTitledByItsYearInPlainDigits)
{
    // The year of the locale's own calendar, without an era and in ASCII digits, whatever digits
    // and era the locale writes dates with.
    const struct {
        const char* locale;
        const char* title;
    } cases[] = {{"en_US", "2025"}, {"ar_SA", "1446"}, {"th_TH", "2568"}, {"fa_IR", "1403"}};
    for (const auto& c : cases) {
        // Built without draw(), which would set en_US. The date falls in 1446 of the Islamic
        // calendar, 2568 of the Buddhist and 1403 of the Persian one.
        const Drawn year(
            R"({"calendar": [], "date": "2025-02-10", "view": "year"})", drawPart, {},
            [locale = c.locale](CardContext& context) { context.scope.locale = QLocale(QString::fromLatin1(locale)); });
        EXPECT_EQ(title(year), QString::fromLatin1(c.title)) << c.locale;
    }
}

TEST_F(CalendarPartTest, NarrowWeeksShowThreeDaysAndWideningGoesBackToTheAnchor)
{
    // A Saturday anchor in a narrow work week starts on the Monday.
    const char* part = R"({"calendar": [], "date": "2025-02-15", "view": "week", "work_week": true})";
    Drawn drawn = draw(part, {}, std::nullopt, CardWidth::Narrow);
    EXPECT_EQ(title(drawn), QStringLiteral("Feb 17\u2009–\u200919, 2025"));
    ASSERT_TRUE(drawn.inspector.press(QStringLiteral("Next 3 days")));
    // The next three working days are Thursday the 20th, Friday the 21st and Monday the 24th.
    // Paging skips the weekend, so the title spans five dates for three columns.
    EXPECT_EQ(title(drawn), QStringLiteral("Feb 20\u2009–\u200924, 2025"));
    CardContext wide = drawn.context;
    wide.width = CardWidth::Wide;
    // The step was counted in pages of three days and does not carry over to a page of five, so
    // the move is dropped. The missing Today button below confirms that the card is back at its
    // anchor.
    drawn.inspector.update(PartView{*TestJson::json(part).objectValue(), wide}.body());
    EXPECT_EQ(title(drawn), QStringLiteral("Feb 10\u2009–\u200914, 2025")); // Monday to Friday of the anchor's week
    EXPECT_FALSE(drawn.inspector.button(QStringLiteral("Today")));
}

TEST_F(CalendarPartTest, AgendaPagesAndUnitsClampTheirDays)
{
    // Numbers are cut to whole days and held between 1 and 60: 90 gives 60, while 0 and 1.9 give
    // 1. A value that is no number, such as the text `14` or null, gives the default of 7. The
    // unit follows the clamped number and drops it for a single day.
    const struct {
        const char* days;
        int clamped;
        QString unit;
    } cases[] = {{"3", 3, "3 days"},       {"90", 60, "60 days"}, {"0", 1, "day"},
                 {R"("14")", 7, "7 days"}, {"1.9", 1, "day"},     {"null", 7, "7 days"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.days);
        const QByteArray part = QByteArray(R"({"calendar": [], "view": "agenda", "days": )") + c.days + "}";
        const Drawn drawn = draw(part.constData());
        // A second part from the same JSON is asked for its number directly; the button then shows
        // that the drawn page steps by that number.
        CalendarPart calendarPart{*TestJson::json(part.constData()).objectValue(), drawn.context};
        EXPECT_EQ(calendarPart.agendaDays(), c.clamped);
        EXPECT_TRUE(drawn.inspector.button(QStringLiteral("Next ") + c.unit));
    }
    // A narrow week steps by three days, not by the 7 passed along, and a name that is no view
    // steps like a month.
    EXPECT_EQ(CalendarPart::stepUnit(QStringLiteral("week"), 7, true), QStringLiteral("3 days"));
    EXPECT_EQ(CalendarPart::stepUnit(QStringLiteral("other"), 7, true), QStringLiteral("month"));
    const TimeMath::Calendar calendar =
        TimeMath::calendar(std::nullopt, QTimeZone::utc(), QLocale(QStringLiteral("en_US")));
    // One reading of the clock serves as both the page's day and the now, so the first two titles
    // hold whenever the test runs.
    const Instant today = double(QDateTime::currentSecsSinceEpoch());
    EXPECT_EQ(CalendarPart::agendaTitle(today, 1, true, calendar, today), QStringLiteral("Today"));
    EXPECT_EQ(CalendarPart::agendaTitle(today, 7, true, calendar, today), QStringLiteral("Next 7 days"));
    // With the third argument false the page is named by its dates. The last one is counted in:
    // seven days from the 10th end on the 16th.
    EXPECT_EQ(CalendarPart::agendaTitle(utcDay(2025, 2, 10), 7, false, calendar, today),
              QStringLiteral("Feb 10\u2009–\u200916, 2025"));
    // "Today" is the day drawn for, not the day the clock shows.
    EXPECT_EQ(CalendarPart::agendaTitle(utcDay(2025, 2, 10, 9), 1, true, calendar, utcDay(2025, 2, 10, 20)),
              QStringLiteral("Today"));
    // The name depends on the distance between the page's day and the last argument: the 11th seen
    // from the 10th.
    EXPECT_EQ(CalendarPart::agendaTitle(utcDay(2025, 2, 11), 1, true, calendar, utcDay(2025, 2, 10)),
              QStringLiteral("Tomorrow"));
}

TEST_F(CalendarPartTest, MonthCellsMarkAndRunTheirDays)
{
    // Covers the edges of a day cell: five events on one day, with and without a hue, one event
    // that runs over midnight, and one that ends exactly on it.
    const char* events = R"([
        {"title": "a", "start": "2025-02-12T09:00:00Z", "hue": "red"},
        {"title": "b", "start": "2025-02-12T10:00:00Z", "hue": "green"},
        {"title": "c", "start": "2025-02-12T11:00:00Z"},
        {"title": "d", "start": "2025-02-12T12:00:00Z"},
        {"title": "e", "start": "2025-02-12T13:00:00Z"},
        {"title": "night", "start": "2025-02-20T22:00:00Z", "end": "2025-02-21T02:00:00Z"},
        {"title": "ends at midnight", "start": "2025-02-24T20:00:00Z", "end": "2025-02-25T00:00:00Z"}])";
    Drawn drawn = draw(R"({"calendar": "$events", "date": "2025-02-10", "on_day": "pick"})", eventsRoot(events));
    const QStringList texts = drawn.texts();
    // Seven letters, then 42 days from Sunday 26 January to Saturday 8 March.
    const qsizetype letters = texts.indexOf(QStringLiteral("S"));
    // indexOf() gives -1 for a missing letter, and the slices below would then start at the wrong
    // text.
    ASSERT_GE(letters, 0);
    EXPECT_EQ(texts.mid(letters, 7), (QStringList{"S", "M", "T", "W", "T", "F", "S"}));
    EXPECT_EQ(texts.mid(letters + 7, 2), (QStringList{"26", "27"}));
    // Six days of January, 28 of February and 8 of March make 42. The count takes in every text
    // after the letters, so it also shows that the cells write nothing but their numbers.
    EXPECT_EQ(texts.size() - (letters + 7), 42);
    EXPECT_EQ(texts.back(), QStringLiteral("8"));

    // Counts the circles within a day's button. It stops at the first button with that number, and
    // 1 to 8 and 26 to 28 appear twice on this page, so the checks keep to days that appear once.
    const auto dots = [&](const QString& number) {
        for (const view::ButtonInfo& button : drawn.inspector.buttons())
            if (button.label == number)
                return view::findAll(*button.element,
                                     [](const view::Element& e) {
                                         const view::Shape* shape = e.as<view::Shape>();
                                         return shape && shape->geometry.kind == view::ShapeKind::Circle;
                                     })
                    .size();
        // No check expects this number, so a missing button fails instead of passing for a day
        // without dots.
        return std::size_t(99);
    };
    // Five events, three dots: the row of dots stops at three.
    EXPECT_EQ(dots(QStringLiteral("12")), 3u);
    // From 22:00 on the 20th to 02:00 on the 21st is one event, and it marks both days.
    EXPECT_EQ(dots(QStringLiteral("20")), 1u);
    EXPECT_EQ(dots(QStringLiteral("21")), 1u);
    EXPECT_EQ(dots(QStringLiteral("25")), 0u); // an end exactly at midnight leaves the day out
    EXPECT_EQ(dots(QStringLiteral("13")), 0u);

    // The action gets the start of the pressed day and the items that touch it. The night event is
    // among them although it began the day before.
    ASSERT_TRUE(drawn.inspector.press(QStringLiteral("21")));
    ASSERT_EQ(drawn.calls->actions.size(), 1u);
    EXPECT_EQ(drawn.calls->actions[0].first, QStringLiteral("pick"));
    EXPECT_EQ(drawn.calls->actions[0].second.value("date"), JSONValue(utcDay(2025, 2, 21)));
    const JSONArray* items = drawn.calls->actions[0].second.value("items").arrayValue();
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 1u);
    EXPECT_EQ((*items)[0]["title"], JSONValue("night"));
    ASSERT_TRUE(drawn.inspector.press(QStringLiteral("13")));
    // An empty day runs the action too, and its `items` is an empty list, not a missing value.
    EXPECT_EQ(drawn.calls->actions[1].second.value("items"), JSONValue(JSONArray{}));

    // Without on_day the days are no buttons.
    const Drawn still = draw(R"({"calendar": "$events", "date": "2025-02-10"})", eventsRoot(events));
    EXPECT_FALSE(still.inspector.button(QStringLiteral("12")));
}

TEST_F(CalendarPartTest, MonthCellTextsAndFill)
{
    const TimeMath::Calendar calendar =
        TimeMath::calendar(std::nullopt, QTimeZone::utc(), QLocale(QStringLiteral("en_US")));
    const Drawn drawn = draw(R"({"calendar": [], "marks": "fill"})");
    // A page filled by hand with just a part and a calendar is enough to ask the grid its
    // questions; the drawn card only lends its context.
    CalendarPage page;
    page.calendarPart = std::make_shared<const CalendarPart>(
        CalendarPart{*TestJson::json(R"({"calendar": [], "marks": "$m"})").objectValue(), drawn.context});
    page.calendar = calendar;
    MonthGrid grid{page, utcDay(2025, 2, 10)};
    MonthGrid::Day day;
    day.day = utcDay(2025, 2, 12);
    EXPECT_EQ(grid.accessibility(day), QStringLiteral("Wednesday, February 12, 2025"));
    // Default events will do, because the spoken text uses only their number: none adds nothing,
    // one takes the singular.
    day.events.resize(1);
    EXPECT_EQ(grid.accessibility(day), QStringLiteral("Wednesday, February 12, 2025, 1 event"));
    day.events.resize(5);
    EXPECT_EQ(grid.accessibility(day), QStringLiteral("Wednesday, February 12, 2025, 5 events"));
    EXPECT_FALSE(grid.fills()); // "$m" is no text here
    // Only the exact lower-case text fills the cells. Another case, a boolean or an unfinished
    // expression leaves them unfilled.
    const struct {
        const char* marks;
        bool fills;
    } cases[] = {{R"("fill")", true}, {R"("dots")", false}, {R"("Fill")", false}, {"true", false}, {R"("{$x")", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.marks);
        page.calendarPart = std::make_shared<const CalendarPart>(CalendarPart{
            *TestJson::json((QByteArray(R"({"calendar": [], "marks": )") + c.marks + "}").constData()).objectValue(),
            drawn.context});
        EXPECT_EQ((MonthGrid{page, utcDay(2025, 2, 10)}.fills()), c.fills);
    }
}

TEST_F(CalendarPartTest, YearsShadeDaysAndOpenMonths)
{
    // The shades fit 0.25 + 0.75 * count / highest: 1 of 4 gives 0.4375 and 2 of 4 gives 0.625. A
    // count above the highest is held at 1, a day without events gets 0, and a highest of 0 gives
    // 0 instead of a division by zero.
    const struct {
        int count, highest;
        double opacity;
    } shades[] = {{1, 4, 0.4375}, {2, 4, 0.625}, {4, 4, 1}, {5, 4, 1}, {0, 4, 0}, {3, 0, 0}};
    for (const auto& c : shades)
        EXPECT_DOUBLE_EQ(YearView::opacity(c.count, c.highest), c.opacity) << c.count;

    const char* events = R"([{"title": "trip", "start": "2025-03-30T20:00:00Z", "end": "2025-03-31T08:00:00Z"}])";
    Drawn drawn = draw(R"({"calendar": "$events", "date": "2025-02-10", "view": "year", "views": ["year", "month"]})",
                       eventsRoot(events));
    // The twelve names must follow each other directly, so the days of the small months may add no
    // texts between them.
    const QStringList texts = drawn.texts();
    EXPECT_EQ(texts.mid(texts.indexOf(QStringLiteral("Jan")), 12),
              (QStringList{"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"}));
    // A month's name opens it and says so.
    const auto spokenButton = [](const view::Inspector& inspector, const QString& label) {
        // Kept in a local because the labels collected next point into its element. An empty
        // result means that there is no such button or that it has no spoken label.
        const std::optional<view::ButtonInfo> found = inspector.button(label);
        const std::vector<const view::mod::AccessibilityLabel*> labels =
            found ? PartDrawing::modifiers<view::mod::AccessibilityLabel>(*found->element)
                  : std::vector<const view::mod::AccessibilityLabel*>{};
        return labels.empty() ? QString() : labels.front()->label;
    };
    EXPECT_EQ(spokenButton(drawn.inspector, QStringLiteral("Mar")), QStringLiteral("Open March 2025"));
    // An event over midnight counts on both of its days.
    int marked = 0;
    // The singular ending is enough to find every marked day here, since the list holds one event:
    // 30 and 31 March.
    for (const view::ButtonInfo& button : drawn.inspector.buttons())
        marked += button.label.endsWith(QStringLiteral(", 1 event")) ? 1 : 0;
    EXPECT_EQ(marked, 2);
    EXPECT_TRUE(drawn.inspector.button(QStringLiteral("March 31, 2025, 1 event")));
    // Opening a month switches to the month view as well as moving the page, so Today below leads
    // to February and not back to the year 2025.
    ASSERT_TRUE(drawn.inspector.press(QStringLiteral("Mar")));
    EXPECT_EQ(title(drawn), QStringLiteral("March 2025"));
    EXPECT_EQ(ViewMemory::text(QStringLiteral("calendar.K.%24events.year,month")),
              std::nullopt); // no key, nothing kept
    ASSERT_TRUE(drawn.inspector.press(QStringLiteral("Today")));
    EXPECT_EQ(title(drawn), QStringLiteral("February 2025"));

    // With on_day a day runs it; without month among the views and without on_day nothing opens.
    Drawn days =
        draw(R"({"calendar": "$events", "date": "2025-02-10", "view": "year", "on_day": "d"})", eventsRoot(events));
    EXPECT_FALSE(days.inspector.button(QStringLiteral("Mar")));
    // The days are buttons labelled with their full date and count, while the month names are
    // plain because this card offers no month view.
    ASSERT_TRUE(days.inspector.press(QStringLiteral("March 30, 2025, 1 event")));
    ASSERT_EQ(days.calls->actions.size(), 1u);
    EXPECT_EQ(days.calls->actions[0].second.value("date"), JSONValue(utcDay(2025, 3, 30)));
    // Four leaves room for the header's buttons but not for twelve months or the days of a year.
    EXPECT_TRUE(draw(R"({"calendar": [], "date": "2025-02-10", "view": "year"})").inspector.buttons().size() <= 4u);
}

TEST_F(CalendarPartTest, HourGridsLabelHoursAndPlaceEvents)
{
    // The 12th has a 15-minute event, two that overlap from 11:00 to 12:00, and one carried in
    // from the evening before. The all-day event and the one without a title lie on other days and
    // matter only to the week below.
    const char* events = R"([
        {"title": "standup", "start": "2025-02-12T09:00:00Z", "end": "2025-02-12T09:15:00Z"},
        {"title": "review", "start": "2025-02-12T10:00:00Z", "end": "2025-02-12T12:00:00Z", "location": "Room 4"},
        {"title": "overlap", "start": "2025-02-12T11:00:00Z", "end": "2025-02-12T13:00:00Z"},
        {"title": "overnight", "start": "2025-02-11T22:00:00Z", "end": "2025-02-12T09:00:00Z"},
        {"title": "holiday", "date": "2025-02-14"},
        {"title": "", "start": "2025-02-13T15:00:00Z"}])";
    Drawn day =
        draw(R"({"calendar": "$events", "date": "2025-02-12", "view": "day", "on_day": "slot"})", eventsRoot(events));
    const QStringList texts = day.texts();
    // Hours 8 to 20: labels for 8 AM to 7 PM; one day: no header row; no all-day row that day.
    EXPECT_TRUE(texts.contains(QStringLiteral("8\u202FAM")));
    EXPECT_TRUE(texts.contains(QStringLiteral("7\u202FPM")));
    // The range ends at 20:00, which is the grid's lower edge and gets no label of its own.
    EXPECT_FALSE(texts.contains(QStringLiteral("8\u202FPM")));
    EXPECT_FALSE(texts.contains(QStringLiteral("all-day")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Wed")));
    // A 15-minute block shows no time line; two hours show the start; a carried block its end.
    EXPECT_TRUE(texts.contains(QStringLiteral("standup")));
    EXPECT_TRUE(texts.contains(QStringLiteral("10:00\u202FAM")));
    // contains() compares whole strings, so the carried block's `until 9:00 AM` doesn't count. The
    // line shows that standup, which starts at 9:00, leaves its time out.
    EXPECT_FALSE(texts.contains(QStringLiteral("9:00\u202FAM")));
    EXPECT_TRUE(texts.contains(QStringLiteral("until 9:00\u202FAM")));
    EXPECT_TRUE(day.inspector.symbols().contains(QStringLiteral("arrow.up")));

    // A tap on empty time runs on_day with its hour and the day's items.
    ASSERT_TRUE(day.inspector.press(QStringLiteral("8:00\u202FAM")));
    ASSERT_EQ(day.calls->actions.size(), 1u);
    EXPECT_EQ(day.calls->actions[0].first, QStringLiteral("slot"));
    EXPECT_EQ(day.calls->actions[0].second.value("date"), JSONValue(utcDay(2025, 2, 12, 8)));
    // The items are those of the whole day, not of the pressed hour: standup, review, overlap and
    // the carried overnight event.
    EXPECT_EQ(day.calls->actions[0].second.value("items").arrayValue()->size(), 4u);
    ASSERT_TRUE(day.inspector.press(QStringLiteral("7:00\u202FPM")));
    // The last hour that can be pressed starts at 19:00, one before the end of the range.
    EXPECT_EQ(day.calls->actions[1].second.value("date"), JSONValue(utcDay(2025, 2, 12, 19)));

    // A week: a header of seven days, an all-day row with only Friday's chip, "Untitled".
    Drawn week =
        draw(R"({"calendar": "$events", "date": "2025-02-12", "view": "week", "hours": {"from": 0, "to": 24}})",
             eventsRoot(events));
    const QStringList weekTexts = week.texts();
    // The week of Wednesday the 12th starts on Sunday the 9th; the name and the number are two
    // separate texts.
    EXPECT_EQ(weekTexts.mid(weekTexts.indexOf(QStringLiteral("Sun")), 2), (QStringList{"Sun", "9"}));
    EXPECT_TRUE(weekTexts.contains(QStringLiteral("all-day")));
    // Exactly one: the chip stands in the all-day row and is not drawn again among the hours.
    EXPECT_EQ(weekTexts.count(QStringLiteral("holiday")), 1);
    EXPECT_TRUE(weekTexts.contains(QStringLiteral("Untitled")));
    EXPECT_TRUE(weekTexts.contains(QStringLiteral("12\u202FAM")));
    EXPECT_TRUE(weekTexts.contains(QStringLiteral("11\u202FPM")));
    EXPECT_FALSE(week.inspector.button(QStringLiteral("8:00\u202FAM"))); // no on_day, no taps
    // Each day's name over its column is one element saying both of its texts.
    QStringList spoken;
    // Spoken labels are modifiers and not texts, so they are gathered from the whole drawn tree.
    for (const auto* label : PartDrawing::modifiers<view::mod::AccessibilityLabel>(week.inspector.root()))
        spoken.append(label->label);
    EXPECT_TRUE(spoken.contains(QStringLiteral("Wed, 12"))) << spoken.join(QStringLiteral(" | ")).toStdString();
}

TEST_F(CalendarPartTest, EventBlocksRunOnSelectAndSayWhatTheyAre)
{
    const char* events = R"([{"title": "review", "start": "2025-02-12T10:00:00Z", "end": "2025-02-12T12:00:00Z",
                              "location": "Room 4", "id": 7}])";
    // With `quick` set to false a press runs `on_select` at once.
    Drawn day = draw(R"({"calendar": "$events", "date": "2025-02-12", "view": "day", "on_select": "open",
                         "quick": false})",
                     eventsRoot(events));
    QStringList spoken;
    for (const auto* label : PartDrawing::modifiers<view::mod::AccessibilityLabel>(day.inspector.root()))
        spoken.append(label->label);
    // The spoken text joins the title, the full when-line and the location, so it says more than
    // the button's own label, which is the title and the start time.
    EXPECT_TRUE(spoken.contains(QStringLiteral("review, Wed, Feb 12, 10:00\u202FAM \u2013 12:00\u202FPM, Room 4")))
        << spoken.join(QStringLiteral(" | ")).toStdString();
    ASSERT_TRUE(day.inspector.press(QStringLiteral("review 10:00\u202FAM")));
    ASSERT_EQ(day.calls->actions.size(), 1u);
    EXPECT_EQ(day.calls->actions[0].first, QStringLiteral("open"));
    // The item comes back with its own fields, so an action can tell by `id` which event was
    // pressed.
    EXPECT_EQ(day.calls->actions[0].second.value("item")["id"], JSONValue(7));
}

TEST_F(CalendarPartTest, EventBlocksOpenTheQuickViewByDefault)
{
    const char* events = R"([{"title": "review", "start": "2025-02-12T10:00:00Z", "end": "2025-02-12T12:00:00Z",
                              "id": 7}])";
    Drawn day = draw(R"({"calendar": "$events", "date": "2025-02-12", "view": "day", "on_select": "open"})",
                     eventsRoot(events));
    ASSERT_TRUE(day.inspector.press(QStringLiteral("review 10:00\u202FAM")));
    EXPECT_TRUE(day.calls->actions.empty()); // the click opens the quick view, which offers the action
    ASSERT_TRUE(day.inspector.press(QStringLiteral("Open")));
    ASSERT_EQ(day.calls->actions.size(), 1u);
    EXPECT_EQ(day.calls->actions[0].first, QStringLiteral("open"));
    // The item reaches the action through the quick view just as it does from a direct press.
    EXPECT_EQ(day.calls->actions[0].second.value("item")["id"], JSONValue(7));
}

TEST_F(CalendarPartTest, AnEmptyHourRangeDrawsAnEmptyGrid)
{
    // Only a caller past the part's reading can hand the grid no hours: nothing divides by them.
    const Drawn drawn = draw(R"({"calendar": [], "on_day": "slot"})");
    // Filled by hand, with one event from 10:00 to 11:00, right where the empty range of 10 to 10
    // stands.
    CalendarPage page;
    page.calendarPart = std::make_shared<const CalendarPart>(
        CalendarPart{*TestJson::json(R"({"calendar": [], "on_day": "slot"})").objectValue(), drawn.context});
    page.calendar = TimeMath::calendar(std::nullopt, QTimeZone::utc(), QLocale(QStringLiteral("en_US")));
    TimeMath::Event event;
    event.title = QStringLiteral("a");
    event.start = utcDay(2025, 2, 12, 10);
    event.end = utcDay(2025, 2, 12, 11);
    page.events = std::make_shared<const std::vector<TimeMath::Event>>(std::vector<TimeMath::Event>{event});
    const DayWeekView grid{page, {utcDay(2025, 2, 12)}, TimeMath::HourRange{10, 10}};
    // The height follows the number of hours, so none gives 0.
    EXPECT_EQ(grid.gridHeight(), 0);
    const view::Inspector inspector(grid.body());
    // The event is still drawn, but there is no hour label and, in spite of `on_day`, no hour to
    // press.
    EXPECT_TRUE(inspector.texts().contains(QStringLiteral("a")));
    EXPECT_FALSE(inspector.texts().contains(QStringLiteral("10\u202FAM")));
    for (const view::ButtonInfo& button : inspector.buttons())
        EXPECT_NE(button.label, QStringLiteral("10:00\u202FAM"));
}

} // namespace merrowby
