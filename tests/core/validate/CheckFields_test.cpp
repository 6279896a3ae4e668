/*
 * Checks how a field is tied to its data: bind or value, the declared type of the bound key, the
 * actions it runs, and the keys that depend on its type. Most tests pass a table to run, where a
 * row holds the field's JSON, the expected errors, the expected warnings and a flag that is true
 * when the field sits in a show_ui call. Where the result is what the checker notes rather than
 * what it reports, a test calls walk and reads the CheckContext it hands back. A field without
 * "type" counts as a text field.
 */
#include "core/validate/CheckFields_p.h"
#include "tests/core/validate/PartCases.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using PartCases::Case;
using PartCases::run;
using PartCases::walk;

const QString missingBind = QStringLiteral(
    "A field needs 'bind': a state key like \"$query\" (or 'value' plus 'on_change' to show a source's value)");
const QString bothKeys = QStringLiteral("A field has 'bind' (a state key it writes) or 'value' (a binding it shows, "
                                        "with on_change), not both. Drop one");
const QString noChange =
    QStringLiteral("A field that shows 'value' needs 'on_change': the action that does something with the user's pick "
                   "($args.value). Or use 'bind' to keep the pick in a state key");
const QString fieldActions = QStringLiteral("show_ui fields can't run actions: use a button with \"submit\"");
// Expected as the allowed values when a field names an action that does not exist. The order is
// part of the expectation: the names are alphabetical.
const QStringList actions{"ask", "change", "day", "go", "pick", "pick3", "save", "tick"};

TEST(CheckFieldsTest, BindOrValue)
{
    // Outside show_ui a field needs either bind or value with on_change; inside it only bind fits,
    // in the form "$ui.name". The conflict of both keys ends the check of either one, so "nosuch"
    // as a bind adds no second finding. Without a conflict the checks are independent: a slider
    // showing "$nosuch" without on_change gets one finding for the unknown root and one for the
    // missing action.
    run({
        {R"({"field": "Q"})", {{"p.bind", "missing_key", missingBind}}},
        {R"({"field": "Q"})",
         {{"p.bind", "missing_key", "A field needs 'bind', e.g. \"bind\": \"$ui.name\""}},
         {},
         true},
        // Both keys: one finding, and the bind is neither read nor noted.
        {R"({"field": "Q", "bind": "nosuch", "value": "$t"})", {{"p.value", "conflict", bothKeys}}},
        {R"({"field": "Q", "bind": "$ui.q", "value": 1})", {{"p.value", "conflict", bothKeys}}, {}, true},
        {R"({"field": "Volume", "type": "slider", "value": "$n", "min": 0, "max": 100, "unit": "%",
             "on_change": "change"})",
         {}},
        {R"({"field": "Volume", "type": "slider", "value": "$nosuch", "min": 0, "max": 100})",
         {{"p.value", "unknown_root", {}}, {"p.on_change", "missing_key", noChange}}},
        {R"({"field": "Q", "value": "$t"})",
         {{"p.value", "not_in_show_ui",
           "show_ui fields need 'bind', e.g. \"bind\": \"$ui.name\": the answer comes back in values.<name>"}},
         {},
         true},
        {R"({"field": "Q", "bind": "$ui.q"})", {}, {}, true},
        {R"({"field": "Q", "bind": "$q"})", {{"p.bind", "invalid_bind", {}}}},
    });
}

TEST(CheckFieldsTest, BindTypeWarnings)
{
    // Builds the warning for a bind whose declared type doesn't match what the field stores. The
    // stored and expected words are separate because they can differ: a toggle stores "true/false"
    // but should be declared as "bool".
    const auto warning = [](const char* type, const char* stored, const char* bind, const char* declared,
                            const char* expected) {
        // For the slider bound to "$t" this reads: A slider field stores number, but '$t' is
        // declared as text. Declare it as "number" (or "any"). The path and code are fixed, and
        // the allowed values are the expected type followed by "any".
        return ValidatorTestSupport::Expected{
            "p.bind", "bind_type",
            QStringLiteral("A %1 field stores %2, but '%3' is declared as %4. Declare it as \"%5\" (or \"any\")")
                .arg(type, stored, bind, declared, expected),
            QStringList{expected, "any"}};
    };
    // A mismatch is a warning, so these rows leave the error list empty and fill the third column.
    // For select and segmented fields the stored type comes from the options: the values 1 and 2
    // give number, 1 and "x" give text. With an empty list or one bound to "$l" there is no
    // literal value to judge by, and no warning is expected.
    run({
        {R"({"field": "Blur", "type": "slider", "bind": "$n", "min": 0, "max": 1})", {}},
        {R"({"field": "Blur", "type": "slider", "bind": "$t", "min": 0, "max": 1})",
         {},
         {warning("slider", "number", "$t", "text", "number")}},
        {R"({"field": "On", "type": "toggle", "bind": "$t"})",
         {},
         {warning("toggle", "true/false", "$t", "text", "bool")}},
        {R"({"field": "On", "type": "toggle", "bind": "$b"})", {}},
        {R"({"field": "On", "type": "toggle", "bind": "$a"})", {}},
        {R"({"field": "Q", "bind": "$n"})", {}, {warning("text", "text", "$n", "number", "text")}},
        // Pipes are refused as a bind, and the key before them is still held to its type; a path
        // after the key is never compared.
        {R"({"field": "Q", "bind": "$n | upper"})",
         {{"p.bind", "invalid_bind", {}}},
         {warning("text", "text", "$n | upper", "number", "text")}},
        {R"({"field": "Q", "bind": "$o.x"})", {{"p.bind", "invalid_bind", {}}}},
        // Options of numbers store a number; one text value makes the stored value text.
        {R"({"field": "S", "type": "select", "bind": "$t", "options": [{"value": 1}, {"value": 2}]})",
         {},
         {warning("select", "number", "$t", "text", "number")}},
        {R"({"field": "S", "type": "select", "bind": "$n", "options": [{"value": 1}, {"value": "x"}]})",
         {},
         {warning("select", "text", "$n", "number", "text")}},
        {R"({"field": "S", "type": "segmented", "bind": "$n", "options": ["a", "b"]})",
         {},
         {warning("segmented", "text", "$n", "number", "text")}},
        {R"({"field": "S", "type": "select", "bind": "$n", "options": "$l"})", {}},
        {R"({"field": "S", "type": "select", "bind": "$n", "options": []})", {}},
    });
}

TEST(CheckFieldsTest, BoundKeysAreNoted)
{
    // Set by each walk through its last argument, so it must be read before the next walk replaces
    // it.
    CheckContext* context = nullptr;
    walk(R"({"field": "Blur", "type": "slider", "bind": "$n", "min": 0, "max": 1})", false, 0, &context);
    // Keys are noted without the dollar sign.
    EXPECT_EQ(context->fieldBinds, (std::set<QString>{"n"}));
    walk(R"({"field": "Blur", "bind": "$o.x"})", false, 0, &context);
    // A path into a key is an invalid bind and notes nothing. The set being empty also shows that
    // the "n" of the walk before does not carry over.
    EXPECT_TRUE(context->fieldBinds.empty());
    walk(R"({"field": "Blur", "bind": "$n", "value": "$n"})", false, 0, &context);
    // Here "$n" would be a good bind by itself, but the conflict with value keeps it from being
    // noted.
    EXPECT_TRUE(context->fieldBinds.empty());
}

TEST(CheckFieldsTest, SubmitAndChangeActions)
{
    // With bind the state key is already written when the action runs, so a question asked then
    // comes too late. With value the field can fall back to the real value, which is why the same
    // action is accepted there unless the slider is live.
    const QString confirmBind = QStringLiteral(
        "'ask' has 'confirm', but this field writes its state key before the user could answer. Use 'value' (it shows "
        "the real value again if they say no), or a button for the confirmed step");
    const QString confirmLive = QStringLiteral(
        "'ask' has 'confirm', which would ask on every step of a live slider. Drop 'live' or the confirm");
    // An action may only need what the event supplies: on_submit passes no arguments, on_change
    // passes value and previous. So "save", which needs 'a' and 'count', fails from both, while
    // "change" passes from on_change. In show_ui both keys are refused before their values are
    // read, so the numbers 3 and 4 add no type findings. A "live" of the wrong type does not count
    // as live, so "yes" gives only its own error and no complaint about the confirm.
    run({
        {R"({"field": "Q", "bind": "$t", "on_submit": "go"})", {}},
        {R"({"field": "Q", "type": "number", "bind": "$n", "on_submit": "go"})",
         {{"p.on_submit", "not_for_this_kind", "'on_submit' is for text, search and textarea fields, not number",
           QStringList{"text", "search", "textarea"}}}},
        {R"({"field": "Q", "type": "search", "bind": "$t", "on_submit": "save"})",
         {{"p.on_submit", "missing_args",
           "on_submit runs 'save' with no args, but it needs 'a', 'count'. Have the action read the field's state key "
           "instead",
           QStringList{"a", "count"}}}},
        {R"({"field": "Q", "bind": "$t", "on_submit": "nosuch"})",
         {{"p.on_submit", "unknown_action", "Action 'nosuch' does not exist.", actions}}},
        {R"({"field": "Q", "bind": "$t", "on_submit": 3})",
         {{"p.on_submit", "wrong_type", "Expected text, found number 3"}}},
        {R"({"field": "Q", "bind": "$ui.q", "on_submit": 3, "on_change": 4})",
         {{"p.on_submit", "not_in_show_ui", fieldActions}, {"p.on_change", "not_in_show_ui", fieldActions}},
         {},
         true},
        {R"({"field": "Q", "bind": "$t", "on_change": "ask"})", {{"p.on_change", "confirm_on_change", confirmBind}}},
        {R"({"field": "V", "type": "slider", "value": "$n", "live": true, "on_change": "ask", "min": 0, "max": 1})",
         {{"p.on_change", "confirm_on_change", confirmLive}}},
        {R"({"field": "V", "type": "slider", "value": "$n", "on_change": "ask", "min": 0, "max": 1})", {}},
        {R"({"field": "V", "type": "slider", "value": "$n", "live": "yes", "on_change": "ask", "min": 0, "max": 1})",
         {{"p.live", "wrong_type", "Expected true or false, found string 'yes'"}}},
        {R"({"field": "V", "value": "$n", "on_change": "save"})",
         {{"p.on_change", "missing_args",
           "on_change runs 'save' with only $args.value and $args.previous, but it also needs 'a', 'count'. Read other "
           "values from state instead",
           QStringList{"a", "count"}}}},
        {R"({"field": "V", "value": "$n", "on_change": "change"})", {}},
    });

    CheckContext* context = nullptr;
    walk(R"({"field": "V", "value": "$n", "on_change": "go"})", false, 0, &context);
    // The checker records which arguments a field's on_change supplies, under the name of the
    // action it runs. A missing entry would come back from value() as an empty set and fail this
    // comparison.
    EXPECT_EQ(context->implicitArgs.value("go"), (std::set<QString>{"previous", "value"}));
    walk(R"({"field": "V", "value": "$n", "on_change": "nosuch"})", false, 0, &context);
    // An action that does not exist must leave no entry behind.
    EXPECT_TRUE(context->implicitArgs.isEmpty());
}

TEST(CheckFieldsTest, TypeMonoAndOptions)
{
    const QString mono = QStringLiteral("'mono' is for textarea fields (editing Markdown, .env or code)");
    const QString options = QStringLiteral("'options' is for select and segmented fields");
    // Options on a field that can't use them are still read item by item, so the list "a", 3 on a
    // text field gives the kind error at p.options and the type error at p.options[1]. A select
    // without options is an error of its own, and options that are neither a list nor a binding
    // are reported once, at the key itself.
    run({
        {R"({"field": "Q", "bind": "$t", "mono": true})", {{"p.mono", "not_for_this_kind", mono}}},
        {R"({"field": "Q", "type": "textarea", "bind": "$t", "mono": true, "placeholder": "$t", "disabled": false})",
         {}},
        // An unknown type keeps its word, so options don't fit it either.
        {R"({"field": "Q", "type": "dropdown", "bind": "$t", "options": ["a"]})",
         {{"p.type", "invalid_value", {}}, {"p.options", "not_for_this_kind", options}}},
        {R"({"field": "Q", "type": "select", "bind": "$t"})",
         {{"p.options", "missing_key",
           "A select field needs 'options': a list of strings, of { \"label\", \"value\" }, or a binding to one"}}},
        {R"({"field": "Q", "bind": "$t", "options": ["a", 3]})",
         {{"p.options", "not_for_this_kind", options},
          {"p.options[1]", "wrong_type", "Expected text, found number 3"}}},
        {R"({"field": "Q", "type": "select", "bind": "$t", "options": 4})",
         {{"p.options", "wrong_type", "Expected a binding to a list, like \"$items\", found number 4"}}},
    });
}

} // namespace
} // namespace merrowby
