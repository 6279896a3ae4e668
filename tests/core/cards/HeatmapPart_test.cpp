/*
 * Checks the squares a heatmap part draws: which weeks its columns cover, how a day's value
 * becomes a shade, which squares take clicks and how the row scrolls. The tests draw through Drawn
 * with the data from roots(), mostly bound as "$runs", against a fixed present, so the expected
 * dates can be written out. squares() flattens the drawn tree in order, week by week with seven
 * days each, which lets a test pick a day by its index.
 */
#include "core/cards/Design.h"
#include "core/cards/HeatmapPart_p.h"
#include "tests/core/cards/PartDrawing.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using PartDrawing::Drawn;
using namespace view;

// The scope's now: Tuesday 14 November 2023, 22:13:20 UTC.
const double today = double(QDateTime(QDate(2023, 11, 14), QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch());
// In seconds. UTC has no clock changes, so today - day is exactly the midnight before.
const double day = 86400;

View makeHeatmap(const JSONObject& part, const CardContext& context)
{
    return HeatmapPart{part, context}.body();
}

// The days behind the expected shades. A bare date counts 1, so the 14th adds up to 3 and the 13th
// to 1. An object adds its value: 2.5 on the 12th, 1 for the null on the 11th and 0 for the text
// on the 10th. The 40 on the 15th lies in the future and would dwarf the rest if it were let into
// the scale. The last three entries are there for bindings in other fields.
JSONObject roots()
{
    return {{"runs", JSONValue(JSONArray{"2023-11-14", "2023-11-14", "2023-11-14", "2023-11-13",
                                         JSONObject{{"date", "2023-11-12"}, {"value", 2.5}},
                                         JSONObject{{"date", "2023-11-11"}, {"value", JSONValue()}},
                                         JSONObject{{"date", "2023-11-10"}, {"value", "lots"}},
                                         JSONObject{{"date", "2023-11-15"}, {"value", 40}}})},
            {"ten", 10},
            {"word", "green"},
            {"text", "not a list"}};
}

// Each square's fill, in order.
struct Square {
    Rgba fill;
};

// Takes each Shape in the tree as a square, in the order findAll meets them, so a shape drawn for
// another purpose is counted too. The fill is resolved in the element's own environment, and a
// shape without a fill gives a default Rgba.
std::vector<Square> squares(const Element& root)
{
    std::vector<Square> out;
    for (const Element* e : findAll(root, [](const Element& e) { return e.kind() == Kind::Shape; })) {
        Square square;
        const Shape& shape = *e->as<Shape>();
        square.fill = shape.fill ? shape.fill->resolve(*e->env) : Rgba();
        out.push_back(square);
    }
    return out;
}

} // namespace

TEST(HeatmapPartTest, WeeksOfTheGrid)
{
    // Columns are whole weeks. The default 91 days, counted with today, reach back to Wednesday 16
    // August, so the first column begins on Monday the 14th or Sunday the 13th, and 14 columns
    // lead up to the current week. With the huge count the first column lies 523 weeks before the
    // current one. A negative count gives the same single week as 1.
    const struct {
        const char* part;
        size_t columns;
        QString firstDay; // of the first column, in UTC
    } cases[] = {
        {R"({"heatmap": "$runs", "days": 1, "start": "monday"})", 1, "2023-11-13"},
        {R"({"heatmap": "$runs", "start": "monday"})", 14, "2023-08-14"},
        {R"({"heatmap": "$runs", "days": 91, "start": "sunday"})", 14, "2023-08-13"},
        // Not a whole number written in the document: the default 91 days.
        {R"({"heatmap": "$runs", "days": "$ten", "start": "monday"})", 14, "2023-08-14"},
        {R"({"heatmap": "$runs", "days": 9.5, "start": "monday"})", 14, "2023-08-14"},
        // A start that is neither word keeps the locale's own first weekday (en_US: Sunday).
        {R"({"heatmap": "$runs", "days": 1, "start": "friday"})", 1, "2023-11-12"},
        // A document can't ask for more than ten years of weeks.
        {R"({"heatmap": "$runs", "days": 2000000000, "start": "monday"})", 524, "2013-11-04"},
        {R"({"heatmap": "$runs", "days": -40, "start": "monday"})", 1, "2023-11-13"},
    };
    for (const auto& c : cases) {
        Drawn drawn(c.part, makeHeatmap, roots(), [](CardContext& context) {
            // The locale decides the first weekday when "start" doesn't, and the time zone decides
            // where a day begins, so both are pinned. The roots and the present are carried over
            // from the old scope.
            context.scope = Scope(context.scope.roots(), QLocale("en_US"), QTimeZone::utc(), context.scope.now);
        });
        const HeatmapPart part{*TestJson::json(c.part).objectValue(), drawn.context};
        const auto weeks = part.weeks();
        // Stops here on a wrong count, since front() on an empty list is undefined.
        ASSERT_EQ(weeks.size(), c.columns) << c.part;
        EXPECT_EQ(Instants::toDateTime(weeks.front().front().date).toUTC().date().toString(Qt::ISODate), c.firstDay)
            << c.part;
        // The week is drawn in full, with squares for the days still to come.
        EXPECT_EQ(squares(drawn.inspector.root()).size(), 7 * c.columns) << c.part;
    }
}

TEST(HeatmapPartTest, ShadesByValueAndScale)
{
    const Rgba faint = PartDrawing::rgba(Design::quaternaryFill());
    const Rgba none = PartDrawing::rgba(Color::clear());
    const Color green = Color::hue(Hue::Green);
    // A day with a value starts at a quarter opacity, and the rest grows with its share of the
    // scale: 1 on a scale of 3 gives 0.25 + 0.75 / 3 = 0.5.
    const auto shade = [&](double opacity) { return PartDrawing::rgba(green.opacity(opacity)); };
    // "max" replaces the busiest day as the scale. With 10 the values 1 and 3 give 0.325 and
    // 0.475, and with 2 the value 3 is held to the full shade. A scale of 0, like data that is no
    // list, leaves past days faint instead of dividing by zero.
    const struct {
        const char* part;
        // Monday 13 to Sunday 19 November: 1, 3 (today), then the future.
        std::vector<Rgba> week;
    } cases[] = {
        // The busiest day up to today (3) is the full shade; the future 40 doesn't count.
        {R"({"heatmap": "$runs", "days": 1, "start": "monday", "hue": "green"})",
         {shade(0.25 + 0.75 / 3), shade(1), none, none, none, none, none}},
        {R"({"heatmap": "$runs", "days": 1, "start": "monday", "hue": "$word", "max": "$ten"})",
         {shade(0.25 + 0.75 * 0.1), shade(0.25 + 0.75 * 0.3), none, none, none, none, none}},
        {R"({"heatmap": "$runs", "days": 1, "start": "monday", "hue": "green", "max": 2})",
         {shade(0.25 + 0.75 * 0.5), shade(1), none, none, none, none, none}},
        {R"({"heatmap": "$runs", "days": 1, "start": "monday", "hue": "green", "max": 0})",
         {faint, faint, none, none, none, none, none}},
        {R"({"heatmap": "$text", "days": 1, "start": "monday", "hue": "green"})",
         {faint, faint, none, none, none, none, none}},
        {R"({"heatmap": "$((", "days": 1, "start": "monday"})", {faint, faint, none, none, none, none, none}},
    };
    for (const auto& c : cases) {
        Drawn drawn(c.part, makeHeatmap, roots());
        std::vector<Rgba> fills;
        for (const Square& square : squares(drawn.inspector.root()))
            fills.push_back(square.fill);
        EXPECT_EQ(fills, c.week) << c.part;
    }

    // The week before: a text value adds 0 (faint), null adds 1, 2.5 adds 2.5, on a scale of 3.
    Drawn before(R"({"heatmap": "$runs", "days": 8, "start": "monday", "hue": "green"})", makeHeatmap, roots());
    // Eight days reach back to Tuesday the 7th, so the first column starts on Monday the 6th and
    // square i is the (6 + i)th. Sunday's 2.5 comes to 0.875.
    const std::vector<Square> all = squares(before.inspector.root());
    ASSERT_EQ(all.size(), 14u);
    EXPECT_EQ(all[4].fill, faint);                        // Friday 10th
    EXPECT_EQ(all[5].fill, shade(0.25 + 0.75 / 3));       // Saturday 11th
    EXPECT_EQ(all[6].fill, shade(0.25 + 0.75 * 2.5 / 3)); // Sunday 12th

    // No hue: the card's accent.
    Drawn accent(R"({"heatmap": "$runs", "days": 1, "start": "monday", "hue": "teal!"})", makeHeatmap, roots(),
                 [](CardContext& c) { c.accent = Color::hue(Hue::Pink); });
    // Index 1 is today, the busiest day, whose full opacity leaves the accent unchanged.
    EXPECT_EQ(squares(accent.inspector.root())[1].fill, PartDrawing::rgba(Color::hue(Hue::Pink)));
}

TEST(HeatmapPartTest, PastAndPresentDaysTakeClicks)
{
    Drawn drawn(R"({"heatmap": "$runs", "days": 2, "start": "monday", "on_select": "picked"})", makeHeatmap, roots());
    // Labels say the day and its value; only Monday and today are buttons.
    std::vector<ButtonInfo> buttons = drawn.inspector.buttons();
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0].label, "Nov 13, 2023: 1");
    EXPECT_EQ(buttons[1].label, "Nov 14, 2023: 3");
    EXPECT_EQ(buttons[1].help, "Nov 14, 2023: 3");
    // Pressing finds a button by its label and records the action's name with its data in calls.
    ASSERT_TRUE(drawn.inspector.press("Nov 14, 2023: 3"));
    ASSERT_EQ(drawn.calls->actions.size(), 1u);
    EXPECT_EQ(drawn.calls->actions[0].first, "picked");
    // The click sends the start of the day in seconds and the day's total, not the separate
    // entries.
    EXPECT_EQ(JSONValue(drawn.calls->actions[0].second), JSONValue(JSONObject{{"date", today}, {"value", 3}}));
    EXPECT_FALSE(drawn.inspector.press("Nov 15, 2023: 40"));

    // Without on_select, or in a widget, nothing is clickable.
    EXPECT_TRUE(Drawn(R"({"heatmap": "$runs", "days": 7})", makeHeatmap, roots()).inspector.buttons().empty());
    EXPECT_TRUE(Drawn(R"({"heatmap": "$runs", "days": 7, "on_select": "picked"})", makeHeatmap, roots(),
                      [](CardContext& c) { c.inWidget = true; })
                    .inspector.buttons()
                    .empty());
    // A binding is no action name: taken as written.
    Drawn named(R"({"heatmap": "$runs", "days": 1, "start": "monday", "on_select": "$word"})", makeHeatmap, roots());
    // Monday takes the click though "days" is 1, because the range is widened to its whole week.
    ASSERT_TRUE(named.inspector.press("Nov 13, 2023: 1"));
    EXPECT_EQ(named.calls->actions[0].first, "$word");
    EXPECT_EQ(JSONValue(named.calls->actions[0].second), JSONValue(JSONObject{{"date", today - day}, {"value", 1}}));
}

TEST(HeatmapPartTest, ScrollsToTheCurrentWeekOrCutsTheOldestInAWidget)
{
    const auto scrolls = [](const Element& root) {
        return findAll(root, [](const Element& e) { return e.kind() == Kind::Scroll; });
    };
    Drawn shown(R"({"heatmap": "$runs"})", makeHeatmap, roots());
    const auto areas = scrolls(shown.inspector.root());
    ASSERT_EQ(areas.size(), 1u);
    const Scroll& area = *areas.front()->as<Scroll>();
    EXPECT_TRUE(area.horizontal);
    EXPECT_FALSE(area.vertical);
    EXPECT_FALSE(area.showsIndicators);
    // The current week is the last column, so the row has to open at its end.
    EXPECT_TRUE(area.anchorsAtEnd);

    // A widget gets no scroll area, yet the 14 weeks are still built: 98 squares and one more
    // shape.
    Drawn widget(R"({"heatmap": "$runs"})", makeHeatmap, roots(), [](CardContext& c) { c.inWidget = true; });
    EXPECT_TRUE(scrolls(widget.inspector.root()).empty());
    EXPECT_EQ(squares(widget.inspector.root()).size(), 7u * 14 + 1); // and the clear area under the row
}

} // namespace merrowby
