/*
 * Pins the findings for meter parts whose "progress" is a list of items and for the "scale" of
 * hues on "progress" and "gauge". The cases go through the shared run(), and the expected paths
 * begin with "p".
 */
#include "core/catalogue/Catalogue.h"
#include "core/validate/CheckBreakdowns_p.h"
#include "core/validate/CheckParts_p.h"
#include "tests/core/validate/MeterCases.h"
#include "tests/core/validate/ValidatorTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace merrowby {

namespace {

using ValidatorTestSupport::Expected;
using ValidatorTestSupport::lines;
using ValidatorTestSupport::parsed;

using MeterCases::run;

TEST(CheckBreakdownsTest, ItemsAndScalesInTheirParts)
{
    // The same message covers too few and too many: the cases have one hue, none, and six.
    const QString scaleCount =
        QStringLiteral("A scale has 2 to 5 hues, from start to end, e.g. [\"red\", \"yellow\", \"green\"]");
    // A wrong count doesn't stop the check of each hue: the list of six gets the count finding
    // first, then one for "$lo" at index 1 and one for "navy" at index 5. A binding is refused in
    // a scale, though an item's "hue" may be "$done".
    run({
        {R"({"progress": [1, 2.5, "$done"]})", {}},
        {R"({"progress": ["12", {"hue": "blue"}, {"value": 1, "hue": "$done", "colour": "x"}]})",
         {{"p.progress[0]", "wrong_type",
           "Expected a part of the whole like { \"value\": 12, \"hue\": \"blue\", \"label\": \"Apps\" }, found "
           "string '12'"},
          {"p.progress[1].value", "missing_key", "A breakdown item needs 'value': a number or a binding"},
          {"p.progress[2].colour", "unknown_key", "Unknown key 'colour' in a breakdown item.",
           Catalogue::breakdownKeys()}}},
        {R"({"progress": 1, "scale": ["red"]})", {{"p.scale", "invalid_value", scaleCount, Catalogue::hues()}}},
        {R"({"progress": 1, "scale": []})", {{"p.scale", "invalid_value", scaleCount, Catalogue::hues()}}},
        {R"({"progress": 1, "scale": ["red", "$lo", "blue", "green", "teal", "navy"]})",
         {{"p.scale", "invalid_value", scaleCount, Catalogue::hues()},
          {"p.scale[1]", "invalid_value", "'$lo' is not allowed here.", Catalogue::hues()},
          {"p.scale[5]", "invalid_value", "'navy' is not allowed here.", Catalogue::hues()}}},
        {R"({"gauge": 1, "scale": "red"})",
         {{"p.scale", "wrong_type",
           "Expected a list of 2–5 hues, e.g. [\"blue\", \"green\", \"yellow\"], found "
           "string 'red'"}}},
    });
}

} // namespace
} // namespace merrowby
