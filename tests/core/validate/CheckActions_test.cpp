/*
 * Feeds small JSON texts to ActionChecker and pins what it reports about an app's "actions"
 * object: names, keys, steps, args, timeouts, flags and confirmations. Apart from the arg type
 * test, which asks two functions about a bare string, the tests build a CheckContext, fill in what
 * the app declares, run checkActions and then read the findings back from the same context.
 * Contexts are not shared between cases, so a finding can't carry over from one to the next.
 * Expected findings are listed in the order the checker reports them.
 */
#include "core/catalogue/Catalogue.h"
#include "core/validate/CheckActions_p.h"
#include "tests/core/validate/ValidatorTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace merrowby {

namespace {

using ValidatorTestSupport::Expected;
using ValidatorTestSupport::lines;
using ValidatorTestSupport::parsed;

// The number goes in front, so "0.5" + tooSmall reads "0.5 is too small; the minimum is 1". Both
// limits belong to the allowed range: 3600 passes below and 3601 is the first whole number
// refused.
const QString tooSmall = QStringLiteral(" is too small; the minimum is 1");
const QString tooLarge = QStringLiteral(" is too large; the maximum is 3600");

// Asks isArgType and intRange about the same text, because a type need not have a range: "enum:a"
// is a type without one, while "int:5-1" is neither a type nor a range.
TEST(CheckActionsTest, ArgTypes)
{
    struct Case {
        const char* text;
        bool isType;
        // Empty for a plain "int", which has no limits, as well as for malformed text; isType is
        // what tells the two apart.
        std::optional<ActionChecker::IntRange> range;
    };
    // A '-' can be a sign or the separator: in "int:-10--5" the first belongs to -10, the second
    // separates and the third belongs to -5. Leading zeros stay decimal, so "007-010" is 7 to 10.
    // Equal bounds are fine, reversed ones are not, and 15 digits pass where 16 fail. Spaces spoil
    // an int range, but a single space is a valid enum option; only an empty option is refused.
    const Case cases[] = {
        {"text", true, std::nullopt},
        {"int", true, std::nullopt},
        {"number", true, std::nullopt},
        {"bool", true, std::nullopt},
        {"Bool", false, std::nullopt},
        {"integer", false, std::nullopt},
        {"", false, std::nullopt},
        {"int:1-65535", true, ActionChecker::IntRange{1, 65535}},
        {"int:5-5", true, ActionChecker::IntRange{5, 5}},
        {"int:-10-10", true, ActionChecker::IntRange{-10, 10}},
        {"int:-10--5", true, ActionChecker::IntRange{-10, -5}},
        {"int:007-010", true, ActionChecker::IntRange{7, 10}},
        {"int:123456789012345-123456789012345", true, ActionChecker::IntRange{123456789012345, 123456789012345}},
        {"int:1234567890123456-1234567890123457", false, std::nullopt},
        {"int:5-1", false, std::nullopt},
        {"int:1.5-2", false, std::nullopt},
        {"int:+1-2", false, std::nullopt},
        {"int: 1-2", false, std::nullopt},
        {"int:1-2 ", false, std::nullopt},
        {"int:1", false, std::nullopt},
        {"int:", false, std::nullopt},
        {"enum:a|b", true, std::nullopt},
        {"enum:a", true, std::nullopt},
        {"enum: | ", true, std::nullopt},
        {"enum:", false, std::nullopt},
        {"enum:a||b", false, std::nullopt},
        {"enum:|a", false, std::nullopt},
        {"enum:a|", false, std::nullopt},
        {"enum", false, std::nullopt},
    };
    for (const Case& c : cases) {
        // Adds the case's text to a failure message. The EXPECT checks don't stop the loop, so one
        // run can show several failing cases.
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(ActionChecker::isArgType(text), c.isType);
        // Compares optionals: an empty one equals only another empty one, so a range returned for
        // malformed text fails here.
        EXPECT_EQ(ActionChecker::intRange(text), c.range);
    }
}

// Each case checks one "actions" value in a context with a state key "count" and the
// implicit arg "item" for the action "row".
TEST(CheckActionsTest, ActionFindings)
{
    const QString anAction = QStringLiteral("an action");
    // Read from the catalogue, so the expected suggestions follow its key list; the message texts
    // below are written out and must be changed by hand.
    const QStringList actionKeys = Catalogue::actionKeys();
    struct Case {
        const char* actions;
        // Path, code, message and, where the finding offers some, the allowed values. An empty
        // list means the actions must pass without errors.
        std::vector<Expected> expected;
    };
    // Absent and empty steps differ: "steps": [] gives no_steps, while "stepz": [] leaves 'steps'
    // absent and gives unknown_key and then missing_key. For "expose", an empty "args" object
    // counts as no args, so "c" passes where "b" with its single arg is refused.
    const Case cases[] = {
        {R"({})", {}},
        {R"({"go": {"steps": [{"haptic": "light"}], "timeout": 1, "job": false,
                    "expose": false, "args": {}}})",
         {}},
        {R"([])", {{"actions", "wrong_type", "Expected an object, found an array"}}},
        // A bad name is reported and the action is still examined; actions come in ascending
        // order of their names, whatever the document's order.
        {R"({"zeta": {"steps": []}, "2fast": {"steps": [], "colour": 1}})",
         {{"actions.2fast", "invalid_name",
           "Action name '2fast' must start with a letter or '_' and use only letters, digits, "
           "'_' or '-' (max 40)"},
          {"actions.2fast.colour", "unknown_key", "Unknown key 'colour' in an action.", actionKeys},
          {"actions.2fast.steps", "no_steps", "An action needs at least one step"},
          {"actions.zeta.steps", "no_steps", "An action needs at least one step"}}},
        {R"({"a": "run", "b": {"stepz": []}})",
         {{"actions.a", "wrong_type", "Expected an action like { \"steps\": [...] }, found string 'run'"},
          {"actions.b.stepz", "unknown_key", "Unknown key 'stepz' in an action. Did you mean 'steps'?", actionKeys},
          {"actions.b.steps", "missing_key", "An action needs 'steps'", Catalogue::stepOrder()}}},
        // Each step goes through the step frame at its own path.
        {R"({"a": {"steps": [{"notify": "Hi"}, {"notfy": "Hi"}]}})",
         {{"actions.a.steps[1]", "unknown_step", "This step has no step kind (keys: 'notfy'). Did you mean 'notify'?",
           Catalogue::stepOrder()}}},
        {R"({"a": {"steps": "notify"}})",
         {{"actions.a.steps", "wrong_type", "Expected an array of steps, found string 'notify'"}}},
        // Args: names first, then types; keys in ascending order.
        {R"({"a": {"steps": [{"haptic": "light"}],
                   "args": {"port": "int:1-65535", "9lives": "text", "b": "integer",
                            "c": 5, "d": "enum:x||y"}}})",
         {{"actions.a.args.9lives", "invalid_name",
           "Arg name '9lives' must start with a letter or '_' and use only letters, digits, "
           "'_' or '-' (max 40)"},
          {"actions.a.args.b", "invalid_arg_type", "'integer' is not an arg type", Catalogue::argTypes()},
          {"actions.a.args.c", "wrong_type", "Expected text, found number 5"},
          {"actions.a.args.d", "invalid_arg_type", "'enum:x||y' is not an arg type", Catalogue::argTypes()}}},
        {R"({"a": {"steps": [{"haptic": "light"}], "args": ["port"]}})",
         {{"actions.a.args", "wrong_type",
           "Expected an object of arg types like { \"port\": \"int:1-65535\" }, found an array"}}},
        // Timeouts: 1 to 3600 seconds, fractions allowed.
        {R"({"a": {"steps": [{"haptic": "light"}], "timeout": 2.5},
             "b": {"steps": [{"haptic": "light"}], "timeout": 3600},
             "c": {"steps": [{"haptic": "light"}], "timeout": 0.5},
             "d": {"steps": [{"haptic": "light"}], "timeout": 3601},
             "e": {"steps": [{"haptic": "light"}], "timeout": "60"}})",
         {{"actions.c.timeout", "out_of_range", "0.5" + tooSmall},
          {"actions.d.timeout", "out_of_range", "3601" + tooLarge},
          {"actions.e.timeout", "wrong_type", "Expected a number, found string '60'"}}},
        {R"({"a": {"steps": [{"haptic": "light"}], "job": "yes", "expose": 1}})",
         {{"actions.a.job", "wrong_type", "Expected true or false, found string 'yes'"},
          {"actions.a.expose", "wrong_type", "Expected true or false, found number 1"}}},
        // An exposed action that can't run from the desktop or a script.
        {R"({"a": {"steps": [{"notify": "Hi"}, {"ask": {"title": "Name?"}, "as": "n"}], "expose": true},
             "b": {"steps": [{"notify": "Hi"}], "args": {"n": "int"}, "expose": true},
             "c": {"steps": [{"notify": "Hi"}], "expose": true, "args": {}}})",
         {{"actions.a.expose", "invalid_value",
           "'ask' needs the person's own tap or click, so an action with it can't run from "
           "the desktop or a script. Remove 'expose', or move 'ask' into an action of its own"},
          {"actions.b.expose", "invalid_value",
           "An exposed action can't take args (the desktop and scripts have nothing to fill them "
           "with). Remove 'args' or 'expose'"}}},
        // The confirmation reads the known args: the action's implicit ones, and every
        // declared name, also one with a finding; never another action's implicit args.
        {R"({"row": {"steps": [{"haptic": "light"}], "confirm": "Delete {$args.item}?"},
             "a": {"steps": [{"haptic": "light"}], "args": {"9lives": "text", "b": "integer"},
                   "confirm": {"text": "{$args.9lives} {$args.b} {$args.item}"}}})",
         {{"actions.a.args.9lives", "invalid_name",
           "Arg name '9lives' must start with a letter or '_' and use only letters, digits, "
           "'_' or '-' (max 40)"},
          {"actions.a.args.b", "invalid_arg_type", "'integer' is not an arg type", Catalogue::argTypes()},
          {"actions.a.confirm.text", "unknown_arg",
           "Arg 'item' isn't declared. Add it to the action's \"args\", e.g. \"args\": { "
           "\"item\": \"text\" }.",
           QStringList{"9lives", "b"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.actions);
        CheckContext context;
        context.declared.stateTypes.insert(QStringLiteral("count"), QStringLiteral("number"));
        // Implicit args are stored per action name and must be in place before the check runs.
        // That is why "row" may use $args.item while "a" gets unknown_arg for the same binding.
        context.implicitArgs.insert(QStringLiteral("row"), {QStringLiteral("item")});
        // The checker is a temporary; its findings stay in the context, which the expectations
        // read afterwards.
        ActionChecker(context).checkActions(parsed(c.actions));
        EXPECT_EQ(lines(context.errors), lines(c.expected));
        // No case here may produce a warning, so an error turned into a warning fails on both
        // counts.
        EXPECT_TRUE(context.warnings.empty());
    }
}

// Checks the same actions twice, with the declared state key as the only difference, so the
// finding can come from nothing else.
TEST(CheckActionsTest, JobHidesAStateKeyNamedJob)
{
    const JSONValue actions = parsed(R"({"a": {"steps": [{"haptic": "light"}], "job": true},
                   "b": {"steps": [{"haptic": "light"}], "job": false}})");
    CheckContext plain;
    ActionChecker(plain).checkActions(actions);
    // The control run: "job": true is fine by itself when no state key has that name.
    EXPECT_EQ(lines(plain.errors), lines(std::vector<Expected>{}));

    CheckContext withKey;
    // Must be declared before the check. The clash is about the key's name; its type plays no part
    // in the message.
    withKey.declared.stateTypes.insert(QStringLiteral("job"), QStringLiteral("text"));
    ActionChecker(withKey).checkActions(actions);
    // Only "a" is reported. "b" says "job": false, so there is no $job.b to get in the way of the
    // key.
    EXPECT_EQ(lines(withKey.errors),
              lines(std::vector<Expected>{{"actions.a.job", "reserved_name",
                                           "This app has a state key or source named 'job', which $job.<action> would "
                                           "hide. Rename that key"}}));
}

// Covers the three forms "confirm" can take: a question as text, plain true, and an object with
// 'text' and an optional 'auth'.
TEST(CheckActionsTest, Confirm)
{
    const QString missingText = QStringLiteral("confirm needs 'text': what the fingerprint or password panel says, "
                                               "like \"Unlock the front door?\"");
    // One message serves each bad value: "face", "Biometric" with a capital, and even the boolean
    // true, which gets invalid_value here and not wrong_type.
    const QString badAuth = QStringLiteral("confirm's auth is \"biometric\" (the fingerprint or the password). "
                                           "Leave it out for a plain Yes/Cancel question");
    const QStringList biometric{QStringLiteral("biometric")};
    struct Case {
        const char* confirm;
        std::vector<Expected> expected;
    };
    // In the last case "txt" is reported but doesn't stand in for 'text', so missing_key follows
    // it, and 'auth' is still checked after both.
    const Case cases[] = {
        {R"("Delete everything?")", {}},
        {R"(true)", {}},
        {R"({"text": "Unlock?", "auth": "biometric"})", {}},
        {R"({"text": "Unlock?"})", {}},
        {R"({"auth": "biometric"})", {{"actions.a.confirm.text", "missing_key", missingText}}},
        {R"({"text": "Unlock?", "auth": "face"})", {{"actions.a.confirm.auth", "invalid_value", badAuth, biometric}}},
        {R"({"text": "Unlock?", "auth": true})", {{"actions.a.confirm.auth", "invalid_value", badAuth, biometric}}},
        {R"({"txt": "Unlock?", "auth": "Biometric"})",
         {{"actions.a.confirm.txt", "unknown_key", "Unknown key 'txt' in confirm. Did you mean 'text'?",
           QStringList{QStringLiteral("text"), QStringLiteral("auth")}},
          {"actions.a.confirm.text", "missing_key", missingText},
          {"actions.a.confirm.auth", "invalid_value", badAuth, biometric}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.confirm);
        CheckContext context;
        // Each case is pasted in as raw JSON, so a text value must bring its own quotes. For the
        // case true the result ends in "confirm": true}}, where the two braces close action "a"
        // and the object around it.
        const QString actions = QStringLiteral(R"({"a": {"steps": [{"haptic": "light"}], "confirm": )")
                                + QString::fromUtf8(c.confirm) + QStringLiteral("}}");
        // The temporary byte array lives until the end of this statement, so the pointer stays
        // valid while parsed() reads it.
        ActionChecker(context).checkActions(parsed(actions.toUtf8().constData()));
        EXPECT_EQ(lines(context.errors), lines(c.expected));
    }
}

} // namespace
} // namespace merrowby
