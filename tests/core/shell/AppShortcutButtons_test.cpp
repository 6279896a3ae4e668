/*
 * Checks which shortcuts of an app document turn into buttons and what a press hands to the app.
 * Both tests read the one constant document, whose actions differ in scope and key. The first
 * lists the buttons with and without reserved keys; the second draws the body in an Inspector,
 * presses by label and compares the recorded runs.
 */
#include "core/expr/Scope.h"
#include "core/shell/AppShortcutButtons.h"
#include "core/view/Inspect.h"
#include "tests/core/TestJson.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

const char* const document = R"({"app": "tea", "name": "Tea", "shortcuts": {
    "open": {"keys": "mod+t", "scope": "app"},
    "actions": {
        "brew": {"keys": "mod+b", "scope": "app", "args": {"cups": "$cups"}},
        "global": {"keys": "mod+g"},
        "odd": {"keys": "hyper+k", "scope": "app"},
        "plain": {"keys": "shift+return", "scope": "app"}}}})";

TEST(AppShortcutButtons, OnlyAppScopeActionsWithAKey)
{
    QStringList ids;
    for (const Shortcuts::Suggestion& s : AppShortcutButtons::buttons(json(document)))
        ids << s.id;
    // No button for the open shortcut (no action), the global one, or keys with no equivalent.
    EXPECT_EQ(ids, (QStringList{"tea/actions.brew", "tea/actions.plain"}));

    // Keys the window keeps for itself win over the app's.
    ids.clear();
    // The reserved key is the one "plain" uses, so of the two buttons above only "brew" stays.
    for (const Shortcuts::Suggestion& s :
         AppShortcutButtons::buttons(json(document), {*Shortcuts::keyEquivalent("shift+return")}))
        ids << s.id;
    EXPECT_EQ(ids, (QStringList{"tea/actions.brew"}));
}

TEST(AppShortcutButtons, APressRunsTheActionWithArgumentsOfTheScopeThen)
{
    QStringList runs;
    int cups = 1;
    AppShortcutButtons buttons{json(document),
                               [&] {
                                   // Building the Scope inside the callback makes each call see
                                   // the current value of cups; a Scope made beforehand would keep
                                   // 1.
                                   return Scope({{"cups", cups}}, QLocale::c(), QTimeZone::utc(), {});
                               },
                               [&](const QString& action, const JSONObject& args) {
                                   runs << action + ":" + QString::fromUtf8(JSONValue(args).encoded());
                               },
                               {}};
    view::Inspector inspector(buttons.body());
    cups = 3; // read at the press, not when drawn
    ASSERT_TRUE(inspector.press("Brew"));
    ASSERT_TRUE(inspector.press("Plain"));
    // "$cups" arrives as the number 3, not as text, and an action without "args" gets an empty
    // object.
    EXPECT_EQ(runs, (QStringList{R"(brew:{"cups":3})", "plain:{}"}));
    EXPECT_FALSE(inspector.button("Global"));
}

} // namespace
} // namespace merrowby
