/*
 * Checks progress bars, gauges and timers through the shared run() of MeterCases, one table per
 * test. Most of the rules concern combinations: a key that is fine alone is refused beside a
 * certain style, mode or form of the main value. Where several rules are broken at once, each one
 * gives its own finding.
 */
#include "core/catalogue/Catalogue.h"
#include "core/validate/CheckMeters_p.h"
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

TEST(CheckMetersTest, Progress)
{
    const QString fromOnBreakdown =
        QStringLiteral("'from' fills the bar between two times, so 'progress' is then the end time (like "
                       "\"$ends_at\"), not a breakdown");
    // A list in "progress" makes it a breakdown, and this changes the other keys: "split" and
    // "from" no longer fit, and "max" becomes the whole, so 0 is refused. With "from" and a single
    // value it's "max" that has no place. "percent" must be a real boolean or a binding, so 1 is
    // refused as well as 'yes'. "split" needs at least 2 pieces.
    run({
        {R"({"progress": 0.4, "label": "Done", "tone": "good", "style": "ring", "size": "l", "percent": true,
             "split": 4, "scale": ["red", "green"]})",
         {}},
        {R"({"progress": null})", {}},
        {R"({"progress": [3, {"value": "$done", "hue": "blue", "label": "Apps"}], "from": 1, "split": 3, "max": 0})",
         {{"p.split", "not_for_this_kind",
           "'split' cuts one value into equal pieces; a breakdown (a list in 'progress') already has its own parts"},
          {"p.max", "out_of_range", "'max' is the whole of a breakdown, so it must be above 0"},
          {"p.from", "not_for_this_kind", fromOnBreakdown}}},
        {R"({"progress": "$ends_at", "from": "$now", "max": 10})",
         {{"p.max", "not_for_this_kind", "'max' is for a breakdown; with 'from' the bar fills between two times"}}},
        {R"({"progress": "$ends_at", "from": 1700000000})", {}},
        {R"({"progress": 1, "percent": "yes"})",
         {{"p.percent", "invalid_value", "'percent' is true, false or a binding"}}},
        {R"({"progress": 1, "percent": 1})", {{"p.percent", "invalid_value", "'percent' is true, false or a binding"}}},
        {R"({"progress": 1, "split": 1})", {{"p.split", "out_of_range", "1 is too small; the minimum is 2"}}},
        {R"({"progress": 1, "split": 2.5})", {{"p.split", "wrong_type", "Expected a whole number, found 2.5"}}},
        {R"({"progress": 1, "split": 4, "style": "segmented"})",
         {{"p.split", "not_for_this_kind", "'split' is for a bar or a ring; a segmented bar is already in ticks",
           QStringList{"bar", "ring"}}}},
    });
}

TEST(CheckMetersTest, GaugeAndTimer)
{
    // The path stays empty until size and unit are given theirs below.
    const auto lineOnly = [](const char* key) {
        return Expected{"", "not_for_this_kind",
                        QStringLiteral("'%1' is for the arc and tick gauges; a line gauge is a dot on a track coloured "
                                       "by 'tone'")
                            .arg(key),
                        QStringList{"arc", "ticks"}};
    };
    Expected size = lineOnly("size");
    size.path = "p.size";
    Expected unit = lineOnly("unit");
    unit.path = "p.unit";
    // Worked through for [22, 6] on a day from 0 to 24: the band covers 22 to 24 and then 0 to 6,
    // eight hours in all. A from above to is therefore valid and not an error.
    const QString bandShape = QStringLiteral("'band' is two numbers or bindings, [from, to], e.g. [9, 18] on a day "
                                             "from 0 to 24. A from above to wraps round the end (night: [22, 6])");
    // "max" must be strictly above "min", so 10 and 10 fail. With "min" bound to "$lo" there is no
    // number to compare, and a "max" of 0 passes. A "band" on a gauge that isn't a line is refused
    // for its style and still has its entries checked, with the index in the path: "x" is reported
    // at p.band.0.
    run({
        {R"({"gauge": 5, "min": 0, "max": 10, "style": "arc", "unit": "kg", "scale": "$lo"})", {}},
        {R"({"gauge": 5, "min": 10, "max": 10})", {{"p.max", "invalid_value", "'max' must be above 'min'"}}},
        {R"({"gauge": 5, "min": "$lo", "max": 0})", {}},
        {R"({"gauge": 5, "style": "line", "unit": "h", "size": "s", "band": [22, 6]})", {size, unit}},
        {R"({"gauge": 5, "style": "line", "band": [9]})", {{"p.band", "invalid_value", bandShape}}},
        {R"({"gauge": 5, "band": ["x", 6]})",
         {{"p.band", "not_for_this_kind", "'band' marks a stretch of a line gauge's track; add \"style\": \"line\"",
           QStringList{"line"}},
          {"p.band.0", "invalid_value", "'0' is a number or a binding"}}},
        {R"({"timer": 1700000000, "mode": "until", "format": "short", "size": "fill"})", {}},
        {R"({"timer": {}, "mode": "later"})",
         {{"p.timer", "wrong_type", "Expected text or a binding, found an object"},
          {"p.mode", "invalid_value", "'later' is not allowed here.", Catalogue::timerModes()}}},
        // The end of a countdown goes through its own check.
        {R"({"timer": 1700000000, "on_end": 5})",
         {{"p.on_end", "invalid_value", "'on_end' runs when a countdown reaches zero, so it needs \"mode\": \"until\"",
           QStringList{"until"}},
          {"p.on_end", "wrong_type", "Expected text, found number 5"}}},
    });
}

} // namespace
} // namespace merrowby
