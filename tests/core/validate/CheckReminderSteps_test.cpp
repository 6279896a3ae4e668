/*
 * Runs single-step JSON snippets through the validator and compares what each one leaves in a
 * CheckContext: the findings and the permissions the step asks for. The first two tests are tables
 * fed to StepCases::run, with a BindingContext that declares the arguments a binding may name;
 * paths in the results start at "s". The last test calls Calendars::due directly, so the texts
 * that pass validation as a due time can be held against what that reader makes of them.
 */
#include "core/services/Reminders.h"
#include "core/validate/CheckReminderSteps_p.h"
#include "tests/core/validate/StepCases.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using ValidatorTestSupport::Expected;
using ValidatorTestSupport::lines;

// Shared by the cases for length, a space at the end, a newline and a leading hyphen; a binding
// inside the name gets a message of its own.
const QString badName =
    QStringLiteral("A Shortcut name is 1 to 100 characters on one line, with no spaces at either end");
// Expected only for text that can't be read as a time. A number below 0 gives out_of_range and a
// boolean gives wrong_type, each with a different message.
const QString dueMessage = QStringLiteral("due is unix seconds, ISO 8601 text like \"2026-11-23T09:00:00Z\", a binding "
                                          "like \"$args.due\", or null for none");

// Findings and needs are separate results: a reminders or awake step with a bad body still lists
// its permission, while a shortcuts.run step with a refused name lists none, as the name is part
// of that permission.
TEST(CheckReminderStepsTest, Findings)
{
    struct Case {
        std::string step;
        std::vector<Expected> expected;
        // Each entry is the permission, then " @ ", then the path of the key that asks for it.
        std::vector<std::string> needs;
    };
    // The longest name that passes. The next case appends one letter, and 101 characters give
    // invalid_value and no need.
    const std::string hundred(100, 'a');
    const Case cases[] = {
        {R"({"shortcuts.run": "Arrive home", "input": "$args.x", "timeout": 0.5})",
         {{"s.timeout", "out_of_range", "0.5 is too small; the minimum is 1"}},
         {"shortcuts.run:Arrive home @ s.shortcuts.run"}},
        {R"({"shortcuts.run": ")" + hundred + R"("})", {}, {"shortcuts.run:" + hundred + " @ s.shortcuts.run"}},
        {R"({"shortcuts.run": ")" + hundred + R"(b"})", {{"s.shortcuts.run", "invalid_value", badName}}, {}},
        {R"({"shortcuts.run": "Home "})", {{"s.shortcuts.run", "invalid_value", badName}}, {}},
        {R"({"shortcuts.run": "-Home"})", {{"s.shortcuts.run", "invalid_value", badName}}, {}},
        {R"({"shortcuts.run": "Ho\nme"})", {{"s.shortcuts.run", "invalid_value", badName}}, {}},
        {R"({"shortcuts.run": "Go to {$args.x}"})",
         {{"s.shortcuts.run", "invalid_value",
           "shortcuts.run takes the Shortcut's name as written, not a binding, so the approval sheet can name it. One "
           "step (and one permission) per Shortcut",
           QStringList{"Arrive home"}}},
         {}},
        // Not text: nothing else of the step is looked at.
        {R"({"shortcuts.run": 5, "timeout": 0})",
         {{"s.shortcuts.run", "wrong_type", "Expected text, found number 5"}},
         {}},
        {R"({"reminders.add": {"title": "$args.x", "notes": "n", "list": "l", "due": null}})",
         {},
         {"reminders.write @ s.reminders.add"}},
        {R"({"reminders.add": "Buy milk"})",
         {{"s.reminders.add", "wrong_type",
           "Expected { \"title\": \"$args.title\", \"due\": \"$args.due\", \"list\": \"$settings.list\" }, found "
           "string 'Buy milk'"}},
         {"reminders.write @ s.reminders.add"}},
        {R"({"reminders.add": {"notes": 1, "when": 2}})",
         {{"s.reminders.add.when", "unknown_key", "Unknown key 'when' in reminders.add.",
           QStringList{"title", "notes", "due", "list"}},
          {"s.reminders.add.title", "missing_key", "A reminders.add step needs 'title'"},
          {"s.reminders.add.notes", "wrong_type", "Expected text, found number 1"}},
         {"reminders.write @ s.reminders.add"}},
        {R"({"reminders.done": {"id": "$args.x", "done": "$args.x"}})", {}, {"reminders.write @ s.reminders.done"}},
        {R"({"reminders.done": {"done": "yes"}})",
         {{"s.reminders.done.id", "missing_key", "A reminders.done step needs 'id'"},
          {"s.reminders.done.done", "wrong_type", "Expected true or false, found string 'yes'"}},
         {"reminders.write @ s.reminders.done"}},
        {R"({"awake.start": {"display": true, "minutes": 1440}})", {}, {"power.control @ s.awake.start"}},
        {R"({"awake.start": {"minutes": "$args.x"}})", {}, {"power.control @ s.awake.start"}},
        {R"({"awake.start": {"minutes": 0.5, "display": "on"}})",
         {{"s.awake.start.display", "wrong_type", "Expected true or false, found string 'on'"},
          {"s.awake.start.minutes", "out_of_range", "0.5 is too small; the minimum is 1"}},
         {"power.control @ s.awake.start"}},
        {R"({"awake.stop": {"now": true}})",
         {{"s.awake.stop.now", "unknown_key", "Unknown key 'now' in awake.stop.", QStringList()}},
         {"power.control @ s.awake.stop"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        // A new context per case keeps the findings and needs of one step out of the next
        // comparison.
        CheckContext context;
        BindingContext scope;
        // Only "x" is declared, so "$args.x" resolves in the cases above without adding an
        // unknown-binding finding.
        scope.args = std::set<QString>{QStringLiteral("x")};
        StepCases::run(context, c.step.c_str(), scope);
        EXPECT_EQ(lines(context.errors), lines(c.expected));
        EXPECT_EQ(StepCases::needLines(context), c.needs);
    }
}

// Blank text passes just as null does, and digits may have spaces around them, but a date without
// a time of day is refused.
TEST(CheckReminderStepsTest, DueValues)
{
    struct Case {
        // Raw JSON, so the inner quotes decide the type: "-5" in quotes is text and gets
        // dueMessage, while the bare number -5 gets out_of_range.
        const char* due;
        std::vector<Expected> expected;
    };
    const Case cases[] = {
        {"null", {}},
        {R"("")", {}},
        {R"("  \t")", {}},
        {R"(" 1763888400 ")", {}},
        {R"("2026-11-23T09:00:00Z")", {}},
        {R"("2026-11-23T09:00:00.250+01:00")", {}},
        {R"("$args.due")", {}},
        {R"("-5")", {{"s.reminders.add.due", "invalid_value", dueMessage}}},
        {R"("tomorrow")", {{"s.reminders.add.due", "invalid_value", dueMessage}}},
        {R"("2026-11-23")", {{"s.reminders.add.due", "invalid_value", dueMessage}}},
        {"-5", {{"s.reminders.add.due", "out_of_range", "-5 is too small; the minimum is 0"}}},
        {"true", {{"s.reminders.add.due", "wrong_type", "Expected a number, found boolean true"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.due);
        CheckContext context;
        BindingContext scope;
        scope.args = std::set<QString>{QStringLiteral("due")};
        // The title is filled in so that no missing_key finding joins the one under test. For null
        // the step becomes {"reminders.add": {"title": "t", "due": null}}.
        const std::string step = std::string(R"({"reminders.add": {"title": "t", "due": )") + c.due + "}}";
        StepCases::run(context, step.c_str(), scope);
        EXPECT_EQ(lines(context.errors), lines(c.expected));
    }
}

TEST(CheckReminderStepsTest, CalendarsDueReadsTimes)
{
    // The Result tells whether the value could be read, the optional inside it whether there is a
    // time at all. Spaces are dropped first, so "  10  " gives 10.
    EXPECT_EQ(*Calendars::due(JSONValue(QStringLiteral("  10  "))), std::optional<Instant>(10));
    EXPECT_EQ(*Calendars::due(JSONValue(QStringLiteral("1970-01-01T00:01:00Z"))), std::optional<Instant>(60));
    // A default JSONValue is a success that holds nullopt, not a failure.
    EXPECT_EQ(*Calendars::due(JSONValue()), std::nullopt);
    const Result<std::optional<Instant>> bad = Calendars::due(JSONValue(QStringLiteral(" soon ")));
    // ASSERT ends the test on an unexpected success, because error() is read next. The message
    // quotes the trimmed text: " soon " becomes 'soon'.
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), QStringLiteral("reminders.add's due takes a time in unix seconds (or ISO 8601 like "
                                          "2026-11-23T09:00:00Z), not 'soon'"));
}

} // namespace
} // namespace merrowby
