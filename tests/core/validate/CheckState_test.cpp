/*
 * Validates whole documents that declare state and compares the findings, each written as one
 * "path | code | message" line. The first test covers a declaration's name, type, default and
 * sync, the second the limits and bindings of keep_days. These lines carry no allowed values, so
 * the one list that matters is looked up separately with allowedAt.
 */
#include "core/catalogue/Catalogue.h"
#include "core/validate/CheckState_p.h"
#include "tests/core/validate/DocumentCases.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using DocumentCases::allowedAt;
using DocumentCases::expectCases;
using DocumentCases::validated;

// The middle of a message: it closes the quote that the row opens before keep_days, and the row
// adds the type at the end. For a number key that gives: 'keep_days' only applies to a list (...),
// not number. When the type is no text, as in "type": 1, the ending is "this type".
const std::string keepDaysList = "' only applies to a list (it drops rows older than that by their 'at'), not ";

// How far the default is judged depends on the type. The unknown word 'strings' is reported and
// the default "a" is still held against it, giving two findings; "type": 3 is no word at all, so
// the same default goes unmentioned. A null default is accepted for a list, while {} is not.
TEST(CheckStateTest, Declarations)
{
    expectCases({
        {R"({"state": []})", {"E state | wrong_type | Expected an object, found an array"}},
        {R"({"state": {"count": {"type": "number", "default": 0, "sync": true}, "items": {"type": "list",
            "default": null, "keep_days": 3650}, "x": {"type": "any", "default": 5}}})",
         {}},
        {R"({"state": {"now": {"type": "number"}}})",
         {"E state.now | reserved_name | 'now' is reserved for $now. Pick another state key"}},
        // The name is judged even when the declaration is no object.
        {R"({"state": {"my key": 3}})",
         {"E state.my key | invalid_name | State key 'my key' must start with a letter or '_' and use only "
          "letters, digits, '_' or '-' (max 40)",
          "E state.my key | wrong_type | Expected a state declaration like { \"type\": \"list\", \"default\": [] }, "
          "found number 3"}},
        // Without a type nothing else of the declaration is judged.
        {R"({"state": {"items": {"default": [], "sync": 1, "colour": 2}}})",
         {"E state.items.colour | unknown_key | Unknown key 'colour' in a state declaration.",
          "E state.items.type | missing_key | State 'items' needs 'type'"}},
        {R"({"state": {"items": {"type": "list", "default": {}}}})",
         {"E state.items.default | wrong_type | State 'items' is list, but its default is an object"}},
        {R"({"state": {"x": {"type": "strings", "default": "a"}}})",
         {"E state.x.type | invalid_value | 'strings' is not allowed here.",
          "E state.x.default | wrong_type | State 'x' is strings, but its default is string 'a'"}},
        {R"({"state": {"x": {"type": 3, "default": "a"}}})",
         {"E state.x.type | wrong_type | Expected one of 'text', 'number', 'bool', 'list', 'object', 'any', found "
          "number 3"}},
        {R"({"state": {"x": {"type": "bool", "default": "yes", "sync": "yes"}}})",
         {"E state.x.sync | wrong_type | Expected true or false, found string 'yes'",
          "E state.x.default | wrong_type | State 'x' is bool, but its default is string 'yes'"}},
    });
    // Compares the values offered for a missing type with the catalogue's own list, so a type
    // added to the catalogue needs no change here. The wrong_type rows do spell the types out and
    // would need one.
    EXPECT_EQ(allowedAt(validated(R"({"state": {"items": {"default": []}}})"), "state.items.type", "missing_key"),
              Catalogue::stateTypes());
}

TEST(CheckStateTest, KeepDays)
{
    expectCases({
        {R"({"state": {"x": {"type": "list", "keep_days": 0.1}}})", {}},
        {R"({"state": {"x": {"type": "list", "keep_days": 0}}})",
         {"E state.x.keep_days | out_of_range | 0 is too small; the minimum is 0.1"}},
        {R"({"state": {"x": {"type": "list", "keep_days": 3650.5}}})",
         {"E state.x.keep_days | out_of_range | 3650.5 is too large; the maximum is 3650"}},
        {R"({"state": {"x": {"type": "number", "keep_days": 30}}})",
         {"E state.x.keep_days | not_for_this_type | 'keep_days" + keepDaysList + "number"}},
        {R"({"state": {"x": {"type": 1, "keep_days": true}}})",
         {"E state.x.type | wrong_type | Expected one of 'text', 'number', 'bool', 'list', 'object', 'any', found "
          "number 1",
          "E state.x.keep_days | not_for_this_type | 'keep_days" + keepDaysList + "this type",
          "E state.x.keep_days | wrong_type | Expected a number of days like 30, or a binding like "
          "\"$settings.days\", found boolean true"}},
        // A text is a binding.
        {R"({"settings": {"days": {"type": "number"}}, "state": {"x": {"type": "list",
            "keep_days": "$settings.days"}}})",
         {}},
        {R"({"state": {"x": {"type": "list", "keep_days": "$settings.days"}}})",
         {"E state.x.keep_days | unknown_setting | Setting 'days' doesn't exist. Declare it under \"settings\"."}},
    });
}

} // namespace
} // namespace merrowby
