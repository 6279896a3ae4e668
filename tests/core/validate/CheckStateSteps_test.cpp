/*
 * Runs single state-changing steps (set, push, remove, move, update, increment) through the
 * checker and compares the errors it leaves with an exact list of path, code, message and allowed
 * values. One table drives the first test: each row gets a fresh context with the same five
 * declared state keys, and its findings are read back from that context after the run. The second
 * test pins the number formatting that the range messages depend on, so a change there shows up in
 * both tests.
 */
#include "core/validate/CheckStateSteps_p.h"
#include "core/validate/CheckWords_p.h"
#include "tests/core/validate/StepCases.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using ValidatorTestSupport::Expected;
using ValidatorTestSupport::lines;

// The declared state keys in ascending order, as an unknown_state finding offers them. They must
// stay in step with the stateTypes filled in the loop below: a key added there also changes this
// list and the '$'-prefixed list in the "$nope" row, and may change which name a misspelling such
// as 'nme' or 'cnt' is matched to.
const QStringList declared{"blank", "count", "items", "name", "stuff"};
const QString atMessage =
    QStringLiteral("'at' is a position: 0 is the first, -1 the last, or a binding like \"$args.index\", not \"");
// One text serves both ways of missing "exactly one": the row with 'match' and 'at' together and
// the row with neither expect the same missing_key finding on the item's own path, not on either
// key.
const QString removeOne = QStringLiteral(
    "Give exactly one of 'match' (remove the items equal to it, or whose fields equal its fields) or 'at' (a "
    "position: 0 is the first, -1 the last)");
// Having both keys doesn't end the check. In the row with "by": 1 and "to": "x", this finding sits
// on s.move.items and the bad "x" is still reported on s.move.items.to.
const QString byOrTo = QStringLiteral("Give exactly one of 'by' (places to move: -1 is up one, 1 down one) or 'to' "
                                      "(the position it ends at: 0 is the first, -1 the last)");

// The rows also fix where checking stops. A refused 'increment' or 'push' value leaves 'min',
// 'max' and 'at' unjudged, so "increment": "count" with "min": "x" gives one finding. The range is
// compared only when both ends are numbers: min 10 with max 5 is invalid_range, while min "10"
// with max 5 is just a wrong_type on s.min.
TEST(CheckStateStepsTest, Findings)
{
    // A row pairs the step's JSON with its findings. Paths start at "s", the place the step is
    // checked under, and the list of allowed values is left off where the finding offers none.
    struct Case {
        const char* step;
        // An empty list is a claim too: the step must produce no error at all.
        std::vector<Expected> expected;
    };
    // Raw string literals keep the JSON readable, whereas the expected messages are ordinary
    // literals and need their quotes escaped.
    const Case cases[] = {
        {R"({"set": {"name": "{$args.x}", "count": 2}})", {}},
        // Undeclared: a suggestion, the declared keys, and the value is still checked deep.
        {R"({"set": {"nme": {"a": ["$nope"]}}})",
         {{"s.set.nme", "unknown_state", "State key 'nme' isn't declared. Add it under \"state\". Did you mean 'name'?",
           declared},
          {"s.set.nme.a[0]", "unknown_root",
           "'$nope' is not a state key, step result or built-in root. Declare it under \"state\", or fill it with "
           "a source.",
           QStringList{"$blank", "$count", "$items", "$name", "$stuff", "$args.<name>", "$now"}}}},
        {R"({"set": 3})",
         {{"s.set", "wrong_type",
           "Expected an object of state keys to values, like { \"lastText\": \"$text\" }, found number 3"}}},
        {R"({"push": {"stuff": 1, "items": "x"}, "max": 1000, "at": "front"})", {}},
        {R"({"push": {"count": 1}})",
         {{"s.push.count", "not_a_list", "push needs a list state key; 'count' is number"}}},
        {R"({"push": {"items": 1}, "max": 2.5, "at": "top"})",
         {{"s.max", "wrong_type", "Expected a whole number, found 2.5"},
          {"s.at", "invalid_value", "'top' is not allowed here.", QStringList{"front", "end"}}}},
        // Not an object: max and at are not looked at.
        {R"({"push": [], "max": 0})",
         {{"s.push", "wrong_type", "Expected an object like { \"shots\": \"$path\" }, found an array"}}},
        {R"({"remove": {"name": {"at": -1}}})",
         {{"s.remove.name", "not_a_list", "remove needs a list state key; 'name' is text"}}},
        {R"({"remove": {"items": {"match": 1, "at": 0}}})",
         {{"s.remove.items", "missing_key", removeOne, QStringList{"match", "at"}}}},
        {R"({"remove": {"items": {"where": 1}}})",
         {{"s.remove.items.where", "unknown_key", "remove takes 'match' or 'at', not 'where'",
           QStringList{"match", "at"}},
          {"s.remove.items", "missing_key", removeOne, QStringList{"match", "at"}}}},
        // Positions: whole numbers, their texts and one whole binding.
        {R"({"remove": {"items": {"at": "-1"}, "stuff": {"at": "+2"}}})", {}},
        {R"({"remove": {"items": {"at": "$args.index"}}})", {}},
        {R"({"remove": {"items": {"at": "last"}}})", {{"s.remove.items.at", "invalid_value", atMessage + "last\""}}},
        {R"({"remove": {"items": {"at": "#{$args.index}"}}})",
         {{"s.remove.items.at", "invalid_value", atMessage + "#{$args.index}\""}}},
        {R"({"remove": {"items": {"at": 2.5}}})",
         {{"s.remove.items.at", "wrong_type", "Expected a whole number, found 2.5"}}},
        {R"({"move": {"items": {"match": {"id": "$args.id"}, "to": 0}}})", {}},
        {R"({"move": {"items": {"at": 1, "by": 1, "to": "x"}}})",
         {{"s.move.items", "missing_key", byOrTo, QStringList{"by", "to"}},
          {"s.move.items.to", "invalid_value",
           "'to' is a whole number like -1, 0 or 2, or a binding like \"$args.index\", not \"x\""}}},
        {R"({"update": {"items": {"at": 0, "set": {}}}})",
         {{"s.update.items.set", "invalid_value", "'set' needs at least one field, e.g. { \"done\": true }"}}},
        {R"({"update": {"items": {"at": 0}}})",
         {{"s.update.items.set", "missing_key",
           "update needs 'set': the fields to write into the matching items, e.g. \"set\": { \"done\": "
           "\"$args.value\" }"}}},
        {R"({"update": {"items": 5}})",
         {{"s.update.items", "wrong_type",
           "Expected { \"match\": … or \"at\": …, \"set\": { field: value } }, found number 5"}}},
        // Amounts: numbers, one plain binding, or "-" before one.
        {R"({"increment": {"count": -1.5, "stuff": "$args.by"}, "min": 0})", {}},
        {R"({"increment": {"count": "-$args.by"}})", {}},
        {R"({"increment": {"count": "$args.by|round"}})",
         {{"s.increment.count", "wrong_type",
           "increment takes a number (1, -1) or a binding to one (\"$args.by\", or \"-$now\" to take it away; no "
           "formatters), not text \"$args.by|round\""}}},
        {R"({"increment": {"count": "$$x"}})",
         {{"s.increment.count", "wrong_type",
           "increment takes a number (1, -1) or a binding to one (\"$args.by\", or \"-$now\" to take it away; no "
           "formatters), not text \"$$x\""}}},
        {R"({"increment": {"name": 1}})",
         {{"s.increment.name", "not_a_number", "increment needs a number state key; 'name' is text"}}},
        // A type word the state check refused is still no number.
        {R"({"increment": {"blank": 1}})",
         {{"s.increment.blank", "not_a_number", "increment needs a number state key; 'blank' is "}}},
        {R"({"increment": {"cnt": 1}})",
         {{"s.increment.cnt", "unknown_state",
           "State key 'cnt' isn't declared. Add it under \"state\". Did you mean 'count'?", declared}}},
        {R"({"increment": {"count": 1}, "min": 10, "max": 5})",
         {{"s.min", "invalid_range", "min (10.0) is above max (5.0)"}}},
        {R"({"increment": {"count": 1}, "min": "10", "max": 5})",
         {{"s.min", "wrong_type", "Expected a number, found string '10'"}}},
        {R"({"increment": "count", "min": "x"})",
         {{"s.increment", "wrong_type",
           "Expected an object of number state keys to amounts, like { \"count\": 1 } (negative counts down, "
           "\"-$key\" takes a value away), found string 'count'"}}},
    };
    for (const Case& c : cases) {
        // Names the step in a failure message. The comparison below is an EXPECT, so the loop
        // carries on and several rows can fail in one run.
        SCOPED_TRACE(c.step);
        // Made anew for each row, because errors collect in the context and would otherwise be
        // compared again with the next row's list.
        CheckContext context;
        // The types are picked so that each kind of step meets a key it takes and one it refuses:
        // 'items' is the list for push, remove, move and update, 'count' the number for increment,
        // and 'name' the text that remove and increment turn down. 'stuff' is of type any and is
        // accepted by push, remove and increment alike.
        context.declared.stateTypes = {{QStringLiteral("blank"), QString()},
                                       {QStringLiteral("count"), QStringLiteral("number")},
                                       {QStringLiteral("items"), QStringLiteral("list")},
                                       {QStringLiteral("name"), QStringLiteral("text")},
                                       {QStringLiteral("stuff"), QStringLiteral("any")}};
        BindingContext scope;
        // The names the rows bind through $args. A new row that binds another one, say $args.step,
        // should have it added here, so that the row tests the step and not the binding.
        scope.args =
            std::set<QString>{QStringLiteral("x"), QStringLiteral("by"), QStringLiteral("index"), QStringLiteral("id")};
        StepCases::run(context, c.step, scope);
        // Only errors are compared; a warning left in the context would not fail a row.
        EXPECT_EQ(lines(context.errors), lines(c.expected));
    }
}

// Numbers in range messages read as a double's standard text.
TEST(CheckStateStepsTest, DoubleText)
{
    // The pairs sit on both sides of each switch in notation: 1e15 is written out and 1e16 takes
    // an exponent, 0.0001 is written out and 1e-05 is not. Whole numbers keep ".0", which is why
    // the range message above reads "min (10.0) is above max (5.0)". Exponents have a sign and at
    // least two digits, so -2.5e-7 becomes "-2.5e-07".
    const std::pair<double, const char*> cases[] = {
        {5, "5.0"},
        {2.5, "2.5"},
        {-0.5, "-0.5"},
        {0, "0.0"},
        {-0.0, "-0.0"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e+16"},
        {1.5e300, "1.5e+300"},
        {0.0001, "0.0001"},
        {1e-05, "1e-05"},
        {123456.789, "123456.789"},
        {0.1, "0.1"},
        {-2.5e-7, "-2.5e-07"},
    };
    // The text is compared, not the value: 0 and -0.0 are equal as doubles and differ only in what
    // is printed. The number is streamed to tell which pair failed.
    for (const auto& [number, text] : cases)
        EXPECT_EQ(CheckWords::doubleText(number).toStdString(), text) << number;
}

} // namespace
} // namespace merrowby
