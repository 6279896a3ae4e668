/*
 * Checks what the validator reports for a cell and for its tick box. Each row pairs a JSON part
 * with the findings it should cause: path, code, message and, for some, the allowed values; a
 * message left as {} pins just the place and the code. PartCases supplies what the rows lean on,
 * such as $t and the actions 'save' and 'tick', so a change there can alter results here. The last
 * step calls walk itself, because it looks at the context left behind.
 */
#include "core/catalogue/Catalogue.h"
#include "core/validate/CheckControls_p.h"
#include "tests/core/validate/PartCases.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using PartCases::run;
using PartCases::walk;

// The values expected to come with a missing 'on_check', in alphabetical order; they have to match
// the actions the shared cases declare.
const QStringList actions{"ask", "change", "day", "go", "pick", "pick3", "save", "tick"};

TEST(CheckCellsTest, Cells)
{
    // Begins with the closing quote of the key, so "'args" + rowAction reads "'args' goes with the
    // cell's 'on'…" and one text serves both keys.
    const QString rowAction = QStringLiteral("' goes with the cell's 'on': the action a click on the row runs");
    // A finding can sit on a key the JSON lacks: 'save' without args is reported at p.args.
    // Without 'on', both 'args' and 'confirm' are refused, since no click would use them. A count
    // of true fails although 3 passes, and 'selected' takes a plain true or a comparison, whose
    // bad binding is reported at p.selected.is. The rows ending in true are checked as show_ui
    // cards.
    run({
        {R"({"cell": "$t", "subtitle": "Sub", "leading": "globe", "trailing": {"badge": "3"}, "status": "$t",
             "count": 3, "accessory": "chevron", "on": "save", "args": {"a": "x", "count": 1}, "confirm": "Sure?"})",
         {}},
        {R"({"cell": "A", "trailing": {"cell": "B"}, "leading": {"section": "S", "children": []}})",
         {{"p.leading", "not_for_this_kind",
           "A cell's 'leading' is one small part (an icon, a badge, a button, a row of buttons, a menu, a toggle), not "
           "another section"},
          {"p.trailing", "not_for_this_kind",
           "A cell's 'trailing' is one small part (an icon, a badge, a button, a row of buttons, a menu, a toggle), "
           "not "
           "another cell"}}},
        {R"({"cell": "A", "leading": 3, "trailing": [1]})",
         {{"p.leading", "wrong_type",
           "Expected an icon name like \"globe\" or one part like { \"avatar\": … }, found number 3"},
          {"p.trailing", "wrong_type", "Expected text or one part like { \"badge\": … }, found an array"}}},
        // The small part beside the title stands where the cell does, not one deeper.
        {R"({"cell": "A", "trailing": {"button": "Go", "on": "nosuch"}})", {{"p.trailing.on", "unknown_action", {}}}},
        {R"({"cell": "A", "status": "red", "count": true, "accessory": "arrow"})",
         {{"p.status", "invalid_value", "'red' is not allowed here. Did you mean 'bad'?", Catalogue::tones()},
          {"p.count", "invalid_value", "'count' is a number or a binding"},
          {"p.accessory", "invalid_value", "'arrow' is not allowed here.", Catalogue::cellAccessories()}}},
        {R"({"cell": "A", "selected": {"value": "$t", "is": "$nosuch"}})", {{"p.selected.is", "unknown_root", {}}}},
        {R"({"cell": "A", "selected": true})", {}},
        {R"({"cell": "A", "args": {"x": 1}, "confirm": "Sure?"})",
         {{"p.args", "not_for_this_kind", "'args" + rowAction},
          {"p.confirm", "not_for_this_kind", "'confirm" + rowAction}}},
        {R"({"cell": "A", "on": "save"})", {{"p.args", "missing_args", {}}}},
        {R"({"cell": "A", "on": "go"})",
         {{"p.on", "not_in_show_ui", "show_ui cards have no actions: use buttons with \"submit\""}},
         {},
         true},
    });
}

TEST(CheckCellsTest, TickBoxes)
{
    const auto withoutCheck = [](const char* key) {
        return QStringLiteral("'%1' goes with 'check': whether the row's tick box is ticked, e.g. \"check\": "
                              "\"$item.done\"")
            .arg(key);
    };
    // A tick supplies 'value' itself, so args {"id": "x"} is complete and leaving args out lacks
    // just 'id'. An args array gives two findings at one path, the wrong type and the missing
    // args. Without 'check', the bad hue is reported first and then each dependent key. In show_ui
    // a bare 'check' is fine, while 'on_check' is refused.
    run({
        {R"({"cell": "A", "check": "$item.done", "on_check": "tick", "args": {"id": "$item.id"}, "check_hue": "green",
             "check_style": "round"})",
         {{"p.check", "unavailable_root", {}}, {"p.args.id", "unavailable_root", {}}}},
        {R"({"cell": "A", "check": true, "on_check": "tick", "args": {"id": "x"}})", {}},
        {R"({"cell": "A", "check": true, "on_check": "tick"})",
         {{"p.args", "missing_args",
           "A tick runs 'tick' with $args.value, but it also needs 'id', e.g. \"args\": { \"id\": \"$item.id\" }",
           QStringList{"id"}}}},
        {R"({"cell": "A", "check": true, "on_check": "tick", "args": {"id": "x", "other": 1}})",
         {{"p.args.other", "unknown_arg",
           "Action 'tick' (on_check) has no arg 'other'. Declare it in the action's \"args\", or leave it out",
           QStringList{"id", "value"}}}},
        {R"({"cell": "A", "check": true, "on_check": "tick", "args": [1]})",
         {{"p.args", "wrong_type", "Expected an object, found an array"}, {"p.args", "missing_args", {}}}},
        {R"({"cell": "A", "check": false})",
         {{"p.on_check", "missing_key",
           "A tick box needs \"on_check\": the action a tick runs with $args.value (true or false), e.g. one with an "
           "update step",
           actions}}},
        {R"({"cell": "A", "check_hue": "sky", "on_check": "go"})",
         {{"p.check_hue", "invalid_value", {}},
          {"p.on_check", "missing_key", withoutCheck("on_check")},
          {"p.check_hue", "missing_key", withoutCheck("check_hue")}}},
        {R"({"cell": "A", "check": true, "on_check": 1})",
         {{"p.on_check", "wrong_type", "Expected text, found number 1"}}},
        {R"({"cell": "A", "check": true, "on_check": "nosuch", "args": {"id": 1}})",
         {{"p.on_check", "unknown_action", {}}}},
        {R"({"cell": "A", "check": true})", {}, {}, true},
        {R"({"cell": "A", "check": true, "on_check": "go"})",
         {{"p.on_check", "not_in_show_ui", "show_ui cards have no actions: use a checklist"}},
         {},
         true},
    });
    CheckContext* context = nullptr;
    walk(R"({"cell": "A", "check": true, "on_check": "go"})", false, 0, &context);
    // 'go' is written here without args, yet the tick's own 'value' must be recorded for it, and
    // nothing else.
    EXPECT_EQ(context->implicitArgs.value("go"), (std::set<QString>{"value"}));
}

} // namespace
} // namespace merrowby
