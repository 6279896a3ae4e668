/*
 * Calls ValueChecker::checkOnEnd directly on a timer's "on_end", without checking the rest of the
 * timer. The rules are that the timer must count down, must not sit in a list template and must
 * name a known action that needs no args. Every case builds its own context with the same two
 * actions, then compares all the errors.
 */
#include "core/validate/CheckValues_p.h"
#include "tests/core/validate/ValidatorTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace merrowby {

namespace {

using ValidatorTestSupport::Expected;
using ValidatorTestSupport::lines;
using ValidatorTestSupport::parsed;

// Expected whenever "mode" isn't the text 'until': absent, 'since' or the number 1.
const QString needsUntil = "'on_end' runs when a countdown reaches zero, so it needs \"mode\": \"until\"";
const QString inList = "A timer inside a list template can't have 'on_end' (each row would run it). Put one timer "
                       "with 'on_end' outside the list, bound to the time that matters, like \"$next.at\"";

// Each case checks the on_end of a timer at "t" in an app with the actions "ring" (no args) and
// "log" (args "when" and "at").
TEST(CheckOnEndTest, CountdownOnlyOutsideTemplatesAndNoArgs)
{
    struct Case {
        const char* timer;
        bool inTemplate;
        bool showUI;
        std::vector<Expected> expected;
    };
    // Findings add up: a bad mode, a template and a wrong type give three for one value. show_ui
    // is the exception: its row breaks the same three rules and still gets a single finding.
    // Missing args are listed by name, 'at' before 'when', although they are declared the other
    // way round.
    const std::vector<Case> cases{
        {R"({"timer": "$now", "mode": "until", "on_end": "ring"})", false, false, {}},
        {R"({"timer": "$now", "on_end": "ring"})",
         true,
         false,
         {{"t.on_end", "invalid_value", needsUntil, QStringList{"until"}}, {"t.on_end", "invalid_value", inList}}},
        {R"({"timer": "$now", "mode": "until", "on_end": "log"})",
         false,
         false,
         {{"t.on_end", "missing_args",
           "on_end runs 'log' with no args, but it needs 'at', 'when'. Have the action read state instead",
           QStringList{"at", "when"}}}},
        {R"({"timer": "$now", "mode": "since", "on_end": "rnig"})",
         false,
         false,
         {{"t.on_end", "invalid_value", needsUntil, QStringList{"until"}},
          {"t.on_end", "unknown_action", "Action 'rnig' does not exist. Did you mean 'ring'?",
           QStringList{"log", "ring"}}}},
        {R"({"timer": "$now", "mode": 1, "on_end": 5})",
         true,
         false,
         {{"t.on_end", "invalid_value", needsUntil, QStringList{"until"}},
          {"t.on_end", "invalid_value", inList},
          {"t.on_end", "wrong_type", "Expected text, found number 5"}}},
        {R"({"timer": "$now", "on_end": 5})",
         true,
         true,
         {{"t.on_end", "not_in_show_ui", "show_ui cards have no actions"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timer);
        CheckContext context(JSONValue(), {}, c.showUI);
        // Declares the names that the suggestion for 'rnig' is drawn from; 'ring' has no args and
        // so can run at the end of a countdown.
        context.declared.actionNames = {QStringLiteral("log"), QStringLiteral("ring")};
        context.declared.actionArgs[QStringLiteral("ring")] = {};
        context.declared.actionArgs[QStringLiteral("log")] = {{"when", "text"}, {"at", "int"}};
        // Kept in a variable because the call below uses it twice: for the value of "on_end" and
        // for the whole object, which holds the "mode".
        const JSONValue timer = parsed(c.timer);
        ValueChecker(context).checkOnEnd(timer[QStringLiteral("on_end")], QStringLiteral("t.on_end"),
                                         *timer.objectValue(), c.inTemplate);
        EXPECT_EQ(lines(context.errors), lines(c.expected));
        // Unlike a list pick or a click on a picture, the end of a countdown supplies no args, so
        // nothing may be recorded, even for a valid 'ring'.
        EXPECT_TRUE(context.implicitArgs.isEmpty());
    }
}

} // namespace
} // namespace merrowby
