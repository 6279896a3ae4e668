/*
 * Checks the agenda's day groups, row texts, spoken labels, identities and dot colours, and what a
 * click on an event row does. Event lists written as JSON are parsed into Events, turned into one
 * page by TimeMath::agenda and drawn through AgendaView. Time zone, locale and the current time
 * are all fixed, so the results don't depend on the machine. A row opens a popover with a quick
 * view, runs the on_select action or lets clicks through, depending on the part. Two of the tests
 * skip the drawing and call the static functions click and selectLabel directly.
 */
#include "core/cards/CalendarAgenda_p.h"
#include "core/cards/CalendarEventButton_p.h"
#include "core/cards/CalendarEventTexts_p.h"
#include "core/cards/Design.h"
#include "tests/core/cards/PartDrawing.h"

#include <gtest/gtest.h>

namespace merrowby {

using namespace view;
using PartDrawing::Drawn;
using PartDrawing::modifiers;
using TimeMath::AgendaTime;
using TimeMath::Event;

namespace {

constexpr double monday = 1714953600; // Monday 2024-05-06T00:00:00Z
constexpr double hour = 3600;
// A fixed number of seconds is enough for a day because the tests run in UTC, where the clocks
// never change.
constexpr double day = 86400;

// The locale is pinned because the tests compare formatted texts such as "Wed, 8 May" and "09:30".
TimeMath::Calendar calendar()
{
    return TimeMath::calendar(std::nullopt, QTimeZone::utc(), QLocale(QStringLiteral("en_GB")));
}

// The text must hold a JSON array, since the result of arrayValue is dereferenced directly.
std::vector<Event> read(const char* json)
{
    const JSONValue value = TestJson::json(json);
    return TimeMath::events(*value.arrayValue(), QTimeZone::utc());
}

// An agenda page of the events drawn as the calendar part draws it.
auto agendaOf(const char* events, double from, int days, int limit, double now)
{
    // The captures are copies because the factory is called after agendaOf has returned. For
    // events that copies the pointer, not the text, so callers must pass strings that live on,
    // such as literals. The same now decides both the page's contents and how the view draws them.
    return [=](const JSONObject& part, const CardContext& context) {
        return AgendaView{TimeMath::agenda(read(events), from, days, limit, now, calendar()), part, context, calendar(),
                          now}
            .body();
    };
}

QStringList accessibilityLabels(const Element& root)
{
    QStringList labels;
    for (const mod::AccessibilityLabel* label : modifiers<mod::AccessibilityLabel>(root))
        labels.push_back(label->label);
    return labels;
}

// Covers the shapes a row can take: a start without an end, an event that runs past midnight, one
// that spans a whole day in the middle, a date without a time, and an event with no title.
const char* week = R"([
    {"title": "Stand-up", "start": "2024-05-06T09:30:00Z", "location": "Room 4", "id": "s"},
    {"title": "Late show", "start": "2024-05-06T22:00:00Z", "end": "2024-05-07T01:00:00Z"},
    {"title": "Trip", "start": "2024-05-07T22:00:00Z", "end": "2024-05-09T09:00:00Z"},
    {"title": "Fair", "date": "2024-05-08"},
    {"start": "2024-05-08T07:00:00Z", "note": "no title"}
])";

} // namespace

// An event gets a row on each day it touches. The trip shows "22:00" on Tuesday, "All day" on
// Wednesday and "until 09:00" on Thursday. Within a day, all-day rows and rows carried over from
// the day before come ahead of those that start later. Friday to Sunday have no events and get no
// heading.
TEST(CalendarAgenda, DaysHeadingsAndRowTexts)
{
    Drawn drawn("{}", agendaOf(week, monday, 7, 20, monday + 8 * hour));
    EXPECT_EQ(drawn.texts(),
              (QStringList{"Today",       "09:30",     "Stand-up", "Room 4",   "22:00",      "Late show",   "Tomorrow",
                           "until 01:00", "Late show", "22:00",    "Trip",     "Wed, 8 May", "All day",     "Fair",
                           "All day",     "Trip",      "07:00",    "Untitled", "Thu, 9 May", "until 09:00", "Trip"}));
    // Spoken labels put the title first, then the time and the place. The untitled event is
    // announced by its time alone, without the "Untitled" that the row shows.
    EXPECT_EQ(accessibilityLabels(drawn.inspector.root()),
              (QStringList{"Stand-up, 09:30, Room 4", "Late show, 22:00", "Late show, until 01:00", "Trip, 22:00",
                           "Fair, All day", "Trip, All day", "07:00", "Trip, until 09:00"}));
    // Headings: 11-point semibold, secondary; times 11-point with digits of one width.
    const auto heading = PartDrawing::lookOf(drawn.inspector.root(), QStringLiteral("Today"));
    EXPECT_EQ(heading.font.size, 11);
    EXPECT_EQ(heading.weight, Weight::semibold);
    EXPECT_EQ(heading.color, PartDrawing::rgba(Color::secondary()));
    const auto time = PartDrawing::lookOf(drawn.inspector.root(), QStringLiteral("09:30"));
    EXPECT_TRUE(time.monospacedDigits);
    EXPECT_EQ(time.weight, Weight::regular);
    EXPECT_EQ(PartDrawing::lookOf(drawn.inspector.root(), QStringLiteral("Stand-up")).lineLimit, 1);
    // Every day and row has an identity of its own.
    EXPECT_NE(drawn.inspector.find(QString::number(monday, 'f')), nullptr);
    // An id given in the JSON becomes the row's identity as it stands; events without one get a
    // key made from start and title.
    EXPECT_NE(drawn.inspector.find(QStringLiteral("s")), nullptr);
}

// Both empty pages say "Nothing on", so the colour tells them apart: tertiary under today's
// heading, secondary when it stands for the whole page. In the first case now is the Wednesday of
// the page, in the second the page starts a week after now.
TEST(CalendarAgenda, EmptyPagesAndDays)
{
    // Today on the page: its heading over "Nothing on".
    Drawn today("{}", agendaOf("[]", monday, 7, 20, monday + 2 * day));
    EXPECT_EQ(today.texts(), (QStringList{"Today", "Nothing on"}));
    EXPECT_EQ(PartDrawing::lookOf(today.inspector.root(), QStringLiteral("Nothing on")).color,
              PartDrawing::rgba(Color::tertiary()));
    // Paged away from today: the one empty-state text.
    Drawn away("{}", agendaOf("[]", monday + 7 * day, 7, 20, monday));
    EXPECT_EQ(away.texts(), QStringList{"Nothing on"});
    EXPECT_EQ(PartDrawing::lookOf(away.inspector.root(), QStringLiteral("Nothing on")).color,
              PartDrawing::rgba(Color::secondary()));
}

TEST(CalendarAgenda, RepeatedEventsGetDistinctIdentities)
{
    Drawn drawn("{}", agendaOf(R"([{"title": "Tea", "start": "2024-05-06T10:00:00Z"},
                                  {"title": "Tea", "start": "2024-05-06T10:00:00Z"}])",
                               monday, 1, 20, monday));
    // The made-up key joins the start in seconds and the title: 10:00 on Monday is 1714953600 +
    // 36000 = 1714989600. The second, equal event would get the same key and therefore takes the
    // suffix "#1".
    EXPECT_NE(drawn.inspector.find(QStringLiteral("1714989600.0|Tea")), nullptr);
    EXPECT_NE(drawn.inspector.find(QStringLiteral("1714989600.0|Tea#1")), nullptr);

    // Ids that look like made-up keys still give rows of their own: each opens only its popover.
    Drawn ids("{}", agendaOf(R"([{"title": "One", "start": "2024-05-06T10:00:00Z", "id": "A"},
                                 {"title": "Two", "start": "2024-05-06T11:00:00Z", "id": "A"},
                                 {"title": "Three", "start": "2024-05-06T12:00:00Z", "id": "A#1"}])",
                             monday, 1, 20, monday));
    ASSERT_TRUE(ids.inspector.press(QStringLiteral("12:00 Three")));
    // The repeated id "A" would become "A#1" by the same suffix rule and clash with the third
    // event's real id. Rows with one identity could share their open state, so the open popovers
    // are counted across the whole tree.
    int shown = 0;
    for (const mod::Popover* popover : modifiers<mod::Popover>(ids.inspector.root()))
        shown += popover->isPresented.get() ? 1 : 0;
    EXPECT_EQ(shown, 1);
}

// An event's own hue wins; an event without one falls back to the hue of the part, here orange.
TEST(CalendarAgenda, RowDotsTakeTheEventColour)
{
    Drawn drawn(R"({"hue": "orange"})", agendaOf(R"([{"title": "A", "start": "2024-05-06T10:00:00Z", "hue": "teal"},
                                                      {"title": "B", "start": "2024-05-06T11:00:00Z"}])",
                                                 monday, 1, 20, monday));
    std::vector<Color> fills;
    // Shapes without a fill are passed over, so the list holds the dots in row order.
    for (const Element* e : findAll(drawn.inspector.root(), [](const Element& e) { return e.kind() == Kind::Shape; }))
        if (e->as<Shape>()->fill)
            fills.push_back(*e->as<Shape>()->fill);
    EXPECT_EQ(fills,
              (std::vector<Color>{*Design::hue(QStringLiteral("teal")), *Design::hue(QStringLiteral("orange"))}));
}

// ---- the event button and the quick view ------------------------------------------------------

namespace {

const char* standUp = R"([{"title": "Stand-up", "start": "2024-05-06T09:30:00Z", "end": "2024-05-06T10:00:00Z",
    "location": "Room 4", "note": "Bring the numbers", "id": 7}])";

// A page of one day with now at its first moment, so the event's row is the only one unless other
// events are passed.
auto oneRow(const char* events = standUp)
{
    return agendaOf(events, monday, 1, 20, monday);
}

} // namespace

// The boolean false is the one value here that turns the quick view off; 0 and the text "false"
// leave it on. With it off, on_select has to be a text, or the click does nothing.
TEST(CalendarEventButton, ClicksFollowQuickAndOnSelect)
{
    const struct {
        const char* part;
        EventButton::Click click;
    } cases[] = {
        {"{}", EventButton::Click::Popover},
        {R"({"on_select": "open"})", EventButton::Click::Popover},
        {R"({"quick": true, "on_select": "open"})", EventButton::Click::Popover},
        {R"({"quick": "false", "on_select": "open"})", EventButton::Click::Popover},
        {R"({"quick": 0})", EventButton::Click::Popover},
        {R"({"quick": false, "on_select": "open"})", EventButton::Click::Select},
        {R"({"quick": false, "on_select": "$action"})", EventButton::Click::Select}, // read raw
        {R"({"quick": false})", EventButton::Click::Nothing},
        {R"({"quick": false, "on_select": 3})", EventButton::Click::Nothing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        // click gets the part alone, with no context, so it has nothing to resolve references
        // against.
        EXPECT_EQ(EventButton::click(*TestJson::json(c.part).objectValue()), c.click);
    }
}

TEST(CalendarEventButton, ThePopoverOffersOnSelectAfterClosing)
{
    // Whether the popover was already closed when the host was asked to run the action.
    auto popoverClosed = std::make_shared<std::function<bool()>>();
    auto closedAtAction = std::make_shared<std::optional<bool>>();
    // Wraps the recording callback instead of replacing it: the old one is kept in record and
    // still called, so the calls list fills as usual.
    const auto probe = [=](CardContext& context) {
        context.onAction = [=, record = context.onAction](const QString& action, const JSONObject& args) {
            // The function stays empty until the popover's binding is known, and calling an empty
            // std::function throws.
            if (*popoverClosed)
                *closedAtAction = (*popoverClosed)();
            record(action, args);
        };
    };
    // The label refers to a value that does not exist, so the button in the popover falls back to
    // "Open".
    Drawn drawn(R"({"on_select": "open_event", "select_label": "$missing"})", oneRow(), {}, probe);
    ASSERT_TRUE(drawn.inspector.press(QStringLiteral("09:30 Stand-up Room 4")));
    EXPECT_TRUE(drawn.calls->actions.empty()); // the click only opens the popover
    const auto popovers = modifiers<mod::Popover>(drawn.inspector.root());
    ASSERT_EQ(popovers.size(), 1u);
    EXPECT_TRUE(popovers[0]->isPresented.get());
    EXPECT_EQ(popovers[0]->arrowEdge, Edge::Top);
    const QStringList texts = drawn.texts();
    // The first "Room 4" belongs to the row, so the texts after it are those of the popover.
    const QStringList quick = texts.mid(texts.indexOf(QStringLiteral("Room 4")) + 1);
    EXPECT_EQ(quick,
              (QStringList{"Stand-up", "Mon, 6 May, 09:30 \u2013 10:00", "Room 4", "Bring the numbers", "Open"}));
    EXPECT_TRUE(drawn.inspector.symbols().contains(QStringLiteral("mappin.and.ellipse")));

    // The button closes the popover, then runs the action with the event as written.
    *popoverClosed = [shown = popovers[0]->isPresented] { return !shown.get(); };
    ASSERT_TRUE(drawn.inspector.press(QStringLiteral("Open")));
    ASSERT_EQ(drawn.calls->actions.size(), 1u);
    EXPECT_EQ(drawn.calls->actions[0].first, "open_event");
    // The action receives the whole event under "item" as it was written, with the times still
    // texts and the id still a number.
    EXPECT_EQ(JSONValue(drawn.calls->actions[0].second), TestJson::json(R"({"item": {"title": "Stand-up",
        "start": "2024-05-06T09:30:00Z", "end": "2024-05-06T10:00:00Z", "location": "Room 4",
        "note": "Bring the numbers", "id": 7}})"));
    // An optional without a value does not equal true, so this also proves that the check ran
    // during the action.
    EXPECT_EQ(*closedAtAction, true);
    EXPECT_FALSE(modifiers<mod::Popover>(drawn.inspector.root())[0]->isPresented.get());
}

TEST(CalendarEventButton, QuickViewWithoutExtrasShowsDotTitleAndWhen)
{
    Drawn drawn("{}", oneRow(R"([{"start": "2024-05-06T09:30:00Z"}])"));
    ASSERT_TRUE(drawn.inspector.press(QStringLiteral("09:30 Untitled")));
    const QStringList texts = drawn.texts();
    // The first "Untitled" is the row's and the second the quick view's title. Without an end, the
    // time shows the start alone and no range.
    EXPECT_EQ(texts.mid(texts.indexOf(QStringLiteral("Untitled")) + 1), (QStringList{"Untitled", "Mon, 6 May, 09:30"}));
    EXPECT_FALSE(drawn.inspector.button(QStringLiteral("Open")));
}

// The label is used when it resolves to a text that is not empty. Numbers, written directly or
// reached through a reference, malformed expressions and a missing key all give "Open".
TEST(CalendarEventButton, SelectLabels)
{
    const JSONObject roots{{"label", "Details"}, {"empty", ""}, {"number", 4}};
    const struct {
        const char* part;
        const char* label;
    } cases[] = {
        {R"({"select_label": "Edit"})", "Edit"},
        {R"({"select_label": "$label"})", "Details"},
        {R"({"select_label": "$empty"})", "Open"},
        {R"({"select_label": "$number"})", "Open"},
        {R"({"select_label": "$label |"})", "Open"},
        {R"({"select_label": 5})", "Open"},
        {"{}", "Open"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        CardContext context =
            CardTesting::context(std::make_shared<CardTesting::Calls>(), CardTesting::scopeWith(roots));
        EXPECT_EQ(QuickEventView::selectLabel(*TestJson::json(c.part).objectValue(), context), c.label);
    }
}

// With the quick view off there is no popover: the press runs the action directly, with the same
// "item" argument as the popover's button.
TEST(CalendarEventButton, QuickFalseRunsTheActionAtOnceOrLetsClicksThrough)
{
    Drawn select(R"({"quick": false, "on_select": "open_event"})", oneRow());
    ASSERT_TRUE(select.inspector.press(QStringLiteral("09:30 Stand-up Room 4")));
    ASSERT_EQ(select.calls->actions.size(), 1u);
    EXPECT_EQ(select.calls->actions[0].first, "open_event");
    EXPECT_EQ(select.calls->actions[0].second.value(QStringLiteral("item"))[QStringLiteral("id")], JSONValue(7));
    EXPECT_TRUE(modifiers<mod::Popover>(select.inspector.root()).empty());

    Drawn inert(R"({"quick": false})", oneRow());
    EXPECT_TRUE(inert.inspector.buttons().empty());
    const auto hits = modifiers<mod::HitTesting>(inert.inspector.root());
    ASSERT_EQ(hits.size(), 1u);
    // The row without an action is no button, and with hit testing off, clicks pass to whatever
    // lies beneath it.
    EXPECT_FALSE(hits[0]->enabled);
    // Still announced by its label.
    EXPECT_EQ(accessibilityLabels(inert.inspector.root()), QStringList{"Stand-up, 09:30, Room 4"});
}

} // namespace merrowby
