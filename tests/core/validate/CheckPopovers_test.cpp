/*
 * Checks buttons that open a popover of further parts, and plain buttons that run an action. Table
 * cases give a part and its expected errors, and may also say that the part sits in a show_ui card
 * and how deep it starts. The limit on the number of parts is tested separately with generated
 * popovers, by counting errors.
 */
#include "core/validate/CheckControls_p.h"
#include "tests/core/validate/PartCases.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using PartCases::run;

const QString tooDeep = QStringLiteral(
    "Layout is nested more than 4 containers deep (row/column/grid/list item). Flatten it: a column of rows is usually "
    "enough");
const QString count = QStringLiteral("A popover holds 1 to 12 parts");

// Each part binds to the undeclared root $nosuch and so leaves one unknown_root error, which makes
// the number of errors show how many parts were walked.
QByteArray popoverOf(int parts)
{
    QByteArray out = R"({"button": "Look", "popover": [)";
    for (int i = 0; i < parts; ++i)
        out += QByteArray(i ? "," : "") + R"({"checklist": "$nosuch", "bind": "$l"})";
    return out + "]}";
}

TEST(CheckPopoversTest, ButtonsWithPopovers)
{
    const QByteArray twelve = popoverOf(12);
    const QByteArray thirteen = popoverOf(13);
    const auto conflict = [](const char* key) {
        return QStringLiteral("A button with a popover opens it when clicked, so it has no '%1'. Put a button inside "
                              "the popover for the action")
            .arg(key);
    };
    // In a show_ui card the popover is refused outright: the unknown part, the 'on' and the bad
    // style beside it add no errors. At a starting depth of 4, though, the popover is too deep and
    // its section is still walked, giving a second error.
    run({
        {R"({"button": "Look", "icon": "eye", "style": "plain", "size": "s", "disabled": "$b", "keys": "mod+l",
             "show_keys": true, "popover": [{"field": "Blur", "type": "slider", "bind": "$n", "min": 0, "max": 1}]})",
         {}},
        // Not handed to the button's action check: no missing "on".
        {R"({"button": "Look", "popover": [{"text": "a"}], "on": "go", "confirm": "Sure?"})",
         {{"p.on", "conflict", conflict("on")}, {"p.confirm", "conflict", conflict("confirm")}}},
        {R"({"button": "Look", "popover": [], "size": "xl", "show_keys": true})",
         {{"p.size", "invalid_value", {}}, {"p.show_keys", "missing_key", {}}, {"p.popover", "out_of_range", count}}},
        {R"({"button": "Look", "popover": {"text": "a"}})",
         {{"p.popover", "wrong_type",
           "Expected an array of parts, e.g. [{ \"field\": \"Blur\", \"type\": \"slider\", \"bind\": \"$blur\", "
           "\"min\": 0, \"max\": 1 }], found an object"}}},
        {R"({"button": "Look", "popover": [{"section": "S", "children": []}]})",
         {{"p.popover", "too_deep", tooDeep}, {"p.popover[0].children", "too_deep", tooDeep}},
         {},
         false,
         4},
        {R"({"button": "Look", "popover": [{"txt": 1}], "on": "go", "style": "loud", "submit": "x"})",
         {{"p.popover", "not_in_show_ui", "show_ui cards have no popovers. Put the fields in the card"}},
         {},
         true},
    });

    CheckContext* context = nullptr;
    PartCases::walk(twelve.constData(), false, 0, &context);
    EXPECT_EQ(context->errors.size(), 12u);
    for (const Issue& issue : context->errors)
        EXPECT_EQ(issue.code, "unknown_root");
    PartCases::walk(thirteen.constData(), false, 0, &context);
    // One error for the count plus one for each of the 13 parts, so going over the limit doesn't
    // stop the walk. This has to be an ASSERT because the lines below index up to 13.
    ASSERT_EQ(context->errors.size(), 14u);
    EXPECT_EQ(context->errors[0].code, "out_of_range");
    EXPECT_EQ(context->errors[13].path, "p.popover[12].checklist");
}

TEST(CheckPopoversTest, ButtonParts)
{
    run({
        {R"({"button": "Save", "on": "save", "args": {"a": "$t", "count": 2}, "icon": "tray", "icon_only": true})", {}},
        {R"({"button": "Save", "on": "go", "icon": []})", {{"p.icon", "wrong_type", {}}}},
        {R"({"button": "Save", "on": "go", "show_keys": true})", {{"p.show_keys", "missing_key", {}}}},
    });
}

} // namespace
} // namespace merrowby
