/*
 * Tests ButtonChecker in both of its settings: app buttons, which run a declared action through
 * "on", and show_ui buttons, which return an answer through "submit". The tables share one Case
 * type and call checkButton, checkButtonLayout or checkMenuItem with a new context per case from
 * buttonContext. Errors and the number of submit buttons are then read from that context.
 */
#include "core/catalogue/Catalogue.h"
#include "core/validate/CheckButtons_p.h"
#include "tests/core/validate/ValidatorTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace merrowby {

namespace {

using ValidatorTestSupport::Expected;
using ValidatorTestSupport::lines;
using ValidatorTestSupport::parsed;

// Used twice: as the actions the context declares and as the suggestions expected in findings
// about "on", so the two can't drift apart.
const QStringList actions{"add", "remove"};

// A context for an app with the actions "add" (no args) and "remove" (arg "id"), or for a
// show_ui request.
CheckContext buttonContext(bool showUI)
{
    // The last argument switches between app and show_ui rules; the document itself is empty,
    // since the cases pass their members straight to the checker.
    CheckContext context(JSONValue(), {}, showUI);
    context.declared.actionNames = actions;
    // Only "remove" gets an entry, so "add" can be used without args.
    context.declared.actionArgs["remove"] = {{"id", "text"}};
    return context;
}

struct Case {
    bool showUI;
    const char* members;
    std::vector<Expected> errors;
    // How many submit buttons the context must have counted. It comes last with a default, so only
    // the show_ui cases that count one need to give it.
    int submits = 0;
};

const QString showUIOn = QStringLiteral("show_ui cards have no actions. Use \"submit\": \"<answer id>\" instead");
const QString showUIArgs = QStringLiteral("show_ui buttons don't take args; the answer is in values");
// Also expected when the button has "on" and "args": these are refused and don't make up for the
// missing answer id.
const QString showUISubmit =
    QStringLiteral("A show_ui button needs \"submit\": \"<answer id>\"; the agent receives it as 'button'");
const QString outsideShowUI = QStringLiteral("'submit' only works in show_ui cards. In apps, use \"on\": \"<action>\"");

TEST(CheckButtonsTest, Button)
{
    // In an app, "submit" alone gives one finding and no second one about the missing "on". With
    // an unknown action, even "args": 5 goes unreported. In show_ui, the badly named "1st" still
    // counts as a submit button, while the number 1 doesn't.
    const Case cases[] = {
        {false, R"({"on": "add", "style": "primary", "size": "l", "confirm": "Sure?", "disabled": true})", {}},
        {false, R"({})", {{"b.on", "missing_key", "A button needs \"on\": \"<action name>\"", actions}}},
        {false, R"({"submit": "ok"})", {{"b.submit", "submit_outside_show_ui", outsideShowUI}}},
        // The action is still checked beside a submit.
        {false,
         R"({"submit": "ok", "on": "ad"})",
         {{"b.submit", "submit_outside_show_ui", outsideShowUI},
          {"b.on", "unknown_action", "Action 'ad' does not exist. Did you mean 'add'?", actions}}},
        // An unknown action has no args to hold the button's against.
        {false, R"({"on": "nope", "args": 5})", {{"b.on", "unknown_action", "Action 'nope' does not exist.", actions}}},
        {false, R"({"on": 3})", {{"b.on", "wrong_type", "Expected text, found number 3"}}},
        {false,
         R"({"on": "remove"})",
         {{"b.args", "missing_args", "Action 'remove' needs args 'id', e.g. \"args\": { \"id\": \"$item.id\" }",
           QStringList{"id"}}}},
        {false, R"({"on": "remove", "args": {"id": "$now"}})", {}},
        {false,
         R"({"on": "add", "style": "loud", "size": "xl"})",
         {{"b.style", "invalid_value", "'loud' is not allowed here.", Catalogue::buttonStyles()},
          {"b.size", "invalid_value", "'xl' is not allowed here. Did you mean 'l'?", Catalogue::buttonSizes()}}},
        // show_ui: answers instead of actions, in this order.
        {true,
         R"({"on": "add", "args": {}})",
         {{"b.on", "not_in_show_ui", showUIOn},
          {"b.args", "not_in_show_ui", showUIArgs},
          {"b.submit", "missing_key", showUISubmit}}},
        {true, R"({})", {{"b.submit", "missing_key", showUISubmit}}},
        {true, R"({"submit": "done"})", {}, 1},
        {true,
         R"({"submit": "1st"})",
         {{"b.submit", "invalid_name",
           "Submit id '1st' must start with a letter or '_' and use only letters, digits, '_' or '-' (max 40)"}},
         1},
        {true, R"({"submit": 1})", {{"b.submit", "wrong_type", "Expected text, found number 1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.members);
        CheckContext context = buttonContext(c.showUI);
        // Takes the object itself, so the members must parse to an object here. The empty binding
        // context means the button is not inside a list row.
        ButtonChecker(context).checkButton(*parsed(c.members).objectValue(), QStringLiteral("b"), {});
        EXPECT_EQ(lines(context.errors), lines(c.errors));
        EXPECT_EQ(context.submitButtons, c.submits);
    }
}

TEST(CheckButtonsTest, LayoutAndMenuItems)
{
    const QString stackedIcon = QStringLiteral(
        "'layout': \"stacked\" puts the 'icon' above the label: add \"icon\", e.g. \"icon\": \"display\"");
    const QString iconOnlyIcon =
        QStringLiteral("'icon_only' hides the label and shows the 'icon': add \"icon\", e.g. \"icon\": \"trash\"");
    // 'stacked' and 'icon_only' each ask for an icon on their own, so using both without one gives
    // three findings, the conflict between them included. An 'icon_only' that isn't a boolean gets
    // only wrong_type and doesn't ask for an icon.
    const Case layouts[] = {
        {false, R"({"layout": "stacked", "icon": "plus"})", {}},
        {false,
         R"({"layout": "stacked", "icon_only": true})",
         {{"b.layout", "missing_key", stackedIcon},
          {"b.layout", "conflict",
           "'layout': \"stacked\" shows the label under the icon; 'icon_only' hides it. Use one",
           QStringList{"layout", "icon_only"}},
          {"b.icon_only", "missing_key", iconOnlyIcon}}},
        {false,
         R"({"icon_only": "yes"})",
         {{"b.icon_only", "wrong_type", "Expected true or false, found string 'yes'"}}},
        {false,
         R"({"layout": "row", "icon": "plus"})",
         {{"b.layout", "invalid_value", "'row' is not allowed here.", Catalogue::buttonLayouts()}}},
    };
    for (const Case& c : layouts) {
        SCOPED_TRACE(c.members);
        CheckContext context = buttonContext(c.showUI);
        ButtonChecker(context).checkButtonLayout(*parsed(c.members).objectValue(), QStringLiteral("b"));
        EXPECT_EQ(lines(context.errors), lines(c.errors));
    }

    // A menu item accepts fewer keys than a button, so "keys" is refused with the five allowed
    // ones as suggestions, and the missing label is still reported after it.
    const Case items[] = {
        {false, R"({"label": "Copy", "on": "add", "style": "plain", "confirm": "Sure?"})", {}},
        {false,
         R"("Copy")",
         {{"b", "wrong_type",
           "Expected an object like { \"label\": \"Copy\", \"on\": \"copy\" }, found string 'Copy'"}}},
        {false,
         R"({"on": "add", "keys": "mod+c"})",
         {{"b.keys", "unknown_key", "Unknown key 'keys' in a menu item.",
           QStringList{"label", "on", "args", "style", "confirm"}},
          {"b.label", "missing_key", "A menu item needs 'label'"}}},
        {false, R"({"label": "$item.name", "on": "remove", "args": {"id": "$item.id"}})", {}},
    };
    for (const Case& c : items) {
        SCOPED_TRACE(c.members);
        CheckContext context = buttonContext(c.showUI);
        BindingContext rows;
        // Puts the item inside a row template, which the case with "$item.name" and "$item.id"
        // needs for its bindings to be accepted.
        rows.inTemplate = true;
        // Passes the whole value and not its object, so that the plain string "Copy" can reach the
        // checker and be reported as wrong_type.
        ButtonChecker(context).checkMenuItem(parsed(c.members), QStringLiteral("b"), rows);
        EXPECT_EQ(lines(context.errors), lines(c.errors));
        // All the menu cases leave the count at 0: a menu item must not be counted as a submit
        // button.
        EXPECT_EQ(context.submitButtons, c.submits);
    }
}

} // namespace
} // namespace merrowby
