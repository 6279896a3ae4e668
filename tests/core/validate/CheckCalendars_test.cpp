/*
 * Checks the rules for day clicks, views, hours and view-specific keys by sending small JSON parts
 * through the shared part walk and comparing what it reports. A case gives the part, the expected
 * errors and, where needed, a second list for keys that are merely ignored and a flag for show_ui.
 * Places, codes, messages and suggestion lists are all spelled out, so a reworded message or a
 * reordered list has to be changed here too. One test also reads the context the walk leaves
 * behind, to see which arguments a click supplies.
 */
#include "core/catalogue/Catalogue.h"
#include "core/validate/CheckDataParts_p.h"
#include "tests/core/validate/PartCases.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using PartCases::run;
using PartCases::walk;

// The suggestions expected when on_day names no known action, in sorted order. The 'nosuch' case
// takes the list whole, so it has to match the actions the walk declares exactly.
const QStringList actions{"ask", "change", "day", "go", "pick", "pick3", "save", "tick"};

TEST(CheckCalendarsTest, DayClicks)
{
    // A heatmap click supplies date and value, a calendar click date and items. An action that
    // needs more can't run from the click, so 'day' fails for want of 'note', while 'go' passes.
    // In show_ui the refusal stands alone: the 3 isn't reported as a wrong type as well.
    run({
        {R"({"heatmap": "$l", "on_select": "day"})",
         {{"p.on_select", "missing_args",
           "A day click runs 'day' with only '$args.date', '$args.value', but it also needs 'note'",
           QStringList{"note"}}}},
        {R"({"calendar": "$l", "on_day": "go"})", {}},
        {R"({"calendar": "$l", "on_day": "save"})",
         {{"p.on_day", "missing_args",
           "A day click runs 'save' with only '$args.date', '$args.items', but it also needs 'a', 'count'",
           QStringList{"a", "count"}}}},
        {R"({"calendar": "$l", "on_day": "nosuch"})",
         {{"p.on_day", "unknown_action", "Action 'nosuch' does not exist.", actions}}},
        {R"({"heatmap": "$l", "on_select": ["go"]})", {{"p.on_select", "wrong_type", "Expected text, found an array"}}},
        {R"({"heatmap": "$ui.days", "on_select": 3})",
         {{"p.on_select", "not_in_show_ui", "show_ui cards have no actions"}},
         {},
         true},
    });

    // The supplied arguments are recorded per action name, even for 'day', whose click was refused
    // above for a missing argument.
    CheckContext* context = nullptr;
    walk(R"({"heatmap": "$l", "on_select": "day"})", false, 0, &context);
    EXPECT_EQ(context->implicitArgs.value("day"), (std::set<QString>{"date", "value"}));
    walk(R"({"calendar": "$l", "on_day": "go"})", false, 0, &context);
    EXPECT_EQ(context->implicitArgs.value("go"), (std::set<QString>{"date", "items"}));
}

TEST(CheckCalendarsTest, ViewsAndHours)
{
    // One view and an empty list get the same message, since neither gives the user anything to
    // switch between.
    const QString twoOrMore = QStringLiteral(
        "'views' is the views the user can switch between, so it needs two or more. For one view, use 'view'");
    const QStringList& views = Catalogue::calendarViews();
    // 'from' goes up to 23 and 'to' may be 24, the end of the day. The two checks are independent:
    // 25 to 24 reports 'from' as too large and also 'to' as not after it. A 'view' bound to state
    // can't be compared with 'views', so "$t" passes where a literal "day" is a conflict.
    run({
        {R"({"calendar": "$l", "views": ["month", "week"], "view": "week", "hours": {"from": 0, "to": 24}})", {}},
        {R"({"calendar": "$l", "views": ["agenda"]})", {{"p.views", "invalid_value", twoOrMore, views}}},
        {R"({"calendar": "$l", "views": []})", {{"p.views", "invalid_value", twoOrMore, views}}},
        {R"({"calendar": "$l", "views": "month"})",
         {{"p.views", "wrong_type", "Expected a list of views like [\"agenda\", \"month\"], found string 'month'"}}},
        {R"({"calendar": "$l", "views": ["month", "month", "days"]})",
         {{"p.views[1]", "invalid_value", "'month' is listed twice", QStringList{"agenda", "day", "week", "year"}},
          {"p.views[2]", "invalid_value", "'days' is not allowed here. Did you mean 'day'?", views}}},
        {R"({"calendar": "$l", "views": ["month", "week"], "view": "day"})",
         {{"p.views", "conflict",
           "'view' is 'day', which isn't in 'views'. Add it, or drop 'view' (the first of 'views' shows first)",
           QStringList{"day"}}}},
        {R"({"calendar": "$l", "views": ["month", "week"], "view": "$t"})", {}},
        {R"({"calendar": "$l", "views": ["day", "week"], "hours": {"from": 20, "to": 8}})",
         {{"p.hours.to", "out_of_range", "'to' (8) must be after 'from' (20)"}}},
        {R"({"calendar": "$l", "views": ["day", "week"], "hours": {"from": 25, "to": 24}})",
         {{"p.hours.from", "out_of_range", "25 is too large; the maximum is 23"},
          {"p.hours.to", "out_of_range", "'to' (24) must be after 'from' (25)"}}},
        {R"({"calendar": "$l", "views": ["day", "week"], "hours": {"from": 8, "until": 9}})",
         {{"p.hours.until", "unknown_key", "Unknown key 'until' in hours.", QStringList{"from", "to"}},
          {"p.hours.to", "missing_key", "Hours needs 'to'"}}},
        {R"({"calendar": "$l", "view": "day", "hours": [8, 20]})",
         {{"p.hours", "wrong_type", "Expected hours like { \"from\": 8, \"to\": 20 }, found an array"}}},
    });
}

TEST(CheckCalendarsTest, KeysOfViewsNotShown)
{
    // Comes on top of the finding about views: a calendar with neither agenda, day nor week gets
    // both for the one 'quick' key.
    const QString noSelect = QStringLiteral("With 'quick': false a click runs 'on_select', and there isn't one, so "
                                            "events can't be clicked. Add 'on_select', or drop 'quick'");
    // With no 'view' or 'views', hours and quick count as unused, so the default view is none of
    // those they serve. With "view": "$t" the view is unknown until the app runs, and nothing is
    // reported, not even the missing on_select.
    run({
        {R"({"calendar": "$l", "hours": {"from": 8, "to": 20}})",
         {},
         {{"p.hours", "ignored",
           "'hours' is for the 'day' or 'week' view, which this calendar doesn't show. Add one to 'views', or drop "
           "'hours'",
           QStringList{"day", "week"}}}},
        {R"({"calendar": "$l", "views": ["month", "week"], "hours": {"from": 8, "to": 20}})", {}},
        {R"({"calendar": "$l", "view": "$t", "quick": false, "days": 3})", {}},
        {R"({"calendar": "$l", "quick": false})",
         {},
         {{"p.quick", "ignored",
           "'quick' is for the 'agenda' or 'day' or 'week' view, which this calendar doesn't show. Add one to "
           "'views', or drop 'quick'",
           QStringList{"agenda", "day", "week"}},
          {"p.quick", "ignored", noSelect, QStringList{"on_select"}}}},
        {R"({"calendar": "$l", "view": "agenda", "quick": false, "on_day": "go", "days": 7, "limit": 10})",
         {},
         {{"p.on_day", "ignored",
           "'on_day' is for the 'month' or 'day' or 'week' or 'year' view, which this calendar doesn't show. Add one "
           "to 'views', or drop 'on_day'",
           QStringList{"month", "day", "week", "year"}},
          {"p.quick", "ignored", noSelect, QStringList{"on_select"}}}},
    });
}

} // namespace
} // namespace merrowby
