/*
 * Runs small JSON values through ControlChecker's checks for grid columns and for a button's
 * show_keys. The checker writes its errors into the CheckContext it was built on, and every table
 * row makes a fresh one so that findings from one row can't leak into the next. The whole error
 * list is compared, so a surplus finding fails a row just as a missing one does.
 */
#include "core/validate/CheckControls_p.h"
#include "tests/core/validate/ValidatorTestSupport.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using ValidatorTestSupport::Expected;
using ValidatorTestSupport::lines;
using ValidatorTestSupport::parsed;

TEST(CheckKeyHintsTest, GridColumns)
{
    const QString autoText =
        QStringLiteral("'columns' text must be \"auto:s\", \"auto:m\" or \"auto:l\" (min column width token)");
    struct Case {
        const char* columns;
        std::vector<Expected> errors;
    };
    // Whole numbers from 1 to 6 pass, so 0 and 7 sit just outside, while 2.5 fails on its type.
    // Text must match a token exactly: "Auto:s" fails on its capital. An object may leave out any
    // width, even all three, and a bad one is reported at its own path: "wide": 8 gives c.wide.
    const Case cases[] = {
        {"1", {}},
        {"6", {}},
        {R"("auto:xs")", {}},
        {R"("auto:xl")", {}},
        {R"({"narrow": 1, "default": 3, "wide": 5})", {}},
        {"{}", {}},
        {"0", {{"c", "out_of_range", "0 is too small; the minimum is 1"}}},
        {"7", {{"c", "out_of_range", "7 is too large; the maximum is 6"}}},
        {"2.5", {{"c", "wrong_type", "Expected a whole number, found 2.5"}}},
        {R"("Auto:s")", {{"c", "invalid_value", autoText}}},
        {R"("auto:xxl")", {{"c", "invalid_value", autoText}}},
        {R"("auto:")", {{"c", "invalid_value", autoText}}},
        {R"({"wide": 8, "tiny": 1})",
         {{"c.tiny", "unknown_key", "Unknown key 'tiny' in columns.", QStringList{"narrow", "default", "wide"}},
          {"c.wide", "out_of_range", "8 is too large; the maximum is 6"}}},
        {"[3]",
         {{"c", "wrong_type", "Expected a number, \"auto:s\" or { \"default\": 3, \"narrow\": 1 }, found an array"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columns);
        CheckContext context;
        ControlChecker(context).checkGridColumns(parsed(c.columns), QStringLiteral("c"));
        EXPECT_EQ(lines(context.errors), lines(c.errors));
    }
}

TEST(CheckKeyHintsTest, ShowKeys)
{
    struct Case {
        const char* button;
        std::vector<Expected> errors;
    };
    // A "show_keys" of true needs "keys"; false needs nothing. The text 'yes' gets a type error
    // without a missing_key beside it. A bad "keys" is reported even when "show_keys" is absent.
    const Case cases[] = {
        {R"({"keys": "mod+r", "show_keys": true})", {}},
        {R"({"keys": "r", "show_keys": false})", {}},
        {R"({"show_keys": false})", {}},
        {R"({"show_keys": true})",
         {{"b.show_keys", "missing_key",
           "'show_keys' draws the button's 'keys': add \"keys\", e.g. \"keys\": \"mod+r\""}}},
        {R"({"show_keys": "yes"})", {{"b.show_keys", "wrong_type", "Expected true or false, found string 'yes'"}}},
        {R"({"keys": 5})", {{"b.keys", "wrong_type", "Expected text, found number 5"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        CheckContext context;
        // Each row has to be a JSON object, because objectValue() is dereferenced at once. The
        // parsed temporary lives until the end of this statement, which covers the call.
        ControlChecker(context).checkShowKeys(*parsed(c.button).objectValue(), QStringLiteral("b"));
        EXPECT_EQ(lines(context.errors), lines(c.errors));
    }
    CheckContext context;
    ControlChecker(context).checkShowKeys(*parsed(R"({"keys": "mod+nosuchkey"})").objectValue(), QStringLiteral("b"));
    // Stops the test on a wrong count, since errors[0] below needs an element to read.
    ASSERT_EQ(context.errors.size(), 1u);
    EXPECT_EQ(context.errors[0].code, "invalid_shortcut");
}

} // namespace
} // namespace merrowby
