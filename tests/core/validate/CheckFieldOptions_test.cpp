/*
 * Checks what the validator reports for the optional keys of an input field: options, style, live,
 * format, unit, time and the limits min, max and step. Each test hands PartCases a table whose
 * rows pair one field's JSON with the findings expected for it, and a row with an empty list must
 * pass without any. A finding is a path, a code, a message and, where the validator offers a
 * choice, the allowed values. Paths start at p, so p.options[0].value is the value of the first
 * option.
 */
#include "core/pipes/Formatters.h"
#include "core/validate/CheckFields_p.h"
#include "tests/core/validate/PartCases.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using PartCases::run;

TEST(CheckFieldOptionsTest, Options)
{
    // The outer braces are left off because the lambda below adds them after it has appended the
    // options.
    const QString select = QStringLiteral(R"("field": "S", "type": "select", "bind": "$a")");
    const auto with = [&](const char* options) {
        // The caller gets a bare pointer, so the bytes need an owner that outlives this call. The
        // static vector keeps each QByteArray for the rest of the run; when the vector grows it
        // moves the QByteArray objects but not their heap data, so pointers handed out earlier in
        // the same table stay valid.
        static std::vector<QByteArray> kept;
        kept.push_back(("{" + select + R"(, "options": )" + options + "}").toUtf8());
        return kept.back().constData();
    };
    // Plain strings and label/value objects may be mixed in one list. Each option is judged by
    // itself, so one list can yield a finding at every index. The icon limit is inclusive at 80
    // characters: the 81-character icon fails while the short one beside it draws nothing.
    run({
        {with(R"(["Small", "Large", {"label": "$t", "value": 2}])"), {}},
        {with(R"([{"label": "Red", "value": true}, {"label": "Blue"}, {"value": "x", "colour": 1}])"),
         {{"p.options[0].value", "wrong_type", "An option's 'value' is text or a number"},
          {"p.options[1].value", "missing_key", "An option needs 'value': the text or number stored when it's picked"},
          {"p.options[2].colour", "unknown_key", "Unknown key 'colour' in an option.",
           QStringList{"label", "value", "icon"}}}},
        {with(R"([{"value": 1, "icon": "star"}])"),
         {{"p.options[0].icon", "not_for_this_kind", "An option's 'icon' is for segmented fields"}}},
        {R"({"field": "S", "type": "segmented", "bind": "$a", "options": [{"value": 1, "icon": "star"},
             {"value": 2, "icon": "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"}]})",
         {{"p.options[1].icon", "too_long", "Text is 81 characters; the limit is 80"}}},
    });
}

TEST(CheckFieldOptionsTest, StyleLiveFormatAndUnit)
{
    const QString style =
        QStringLiteral("'style' is for toggle (switch, checkbox, check) and date (compact, graphical) fields");
    const QString format =
        QStringLiteral("'format' is one formatter as it would follow a '|', e.g. \"percent\" or \"number:1\"");
    // Taken from Formatters, so the allowed values expected below follow the registered formatters
    // and need no edit when one is added.
    const QStringList& pipes = Formatters::names();
    run({
        {R"({"field": "On", "type": "toggle", "bind": "$b", "style": "check"})", {}},
        {R"({"field": "On", "type": "toggle", "bind": "$b", "style": "chek"})",
         {{"p.style", "invalid_value", "'chek' is not allowed here. Did you mean 'check'?",
           QStringList{"switch", "checkbox", "check"}}}},
        {R"({"field": "At", "type": "time", "bind": "$t", "style": "compact"})",
         {{"p.style", "not_for_this_kind", style}}},
        {R"({"field": "V", "type": "stepper", "bind": "$n", "live": true})",
         {{"p.live", "not_for_this_kind", "'live' is for slider fields"}}},
        {R"({"field": "V", "type": "slider", "bind": "$n", "min": 0, "max": 1, "format": "percent"})", {}},
        {R"({"field": "V", "type": "stepper", "bind": "$n", "format": "number:1", "unit": "$t"})", {}},
        {R"({"field": "V", "type": "stepper", "bind": "$n", "format": "percent | upper"})",
         {{"p.format", "invalid_value", format, pipes}}},
        {R"({"field": "V", "type": "stepper", "bind": "$n", "format": ""})",
         {{"p.format", "invalid_value", format, pipes}}},
        {R"({"field": "V", "type": "stepper", "bind": "$n", "format": "percnt"})",
         {{"p.format", "unknown_formatter", "Unknown formatter 'percnt'. Did you mean 'percent'?", pipes}}},
        {R"({"field": "V", "type": "stepper", "bind": "$n", "format": "default:$nosuch"})",
         {{"p.format", "unknown_root", {}}}},
        {R"({"field": "V", "type": "stepper", "bind": "$n", "format": 5})",
         {{"p.format", "wrong_type", "Expected text, found number 5"}}},
        // A unit on a number field is refused, and its bindings are still read.
        {R"({"field": "V", "type": "number", "bind": "$n", "unit": "$nosuch"})",
         {{"p.unit", "not_for_this_kind", "'unit' is for slider and stepper fields"}, {"p.unit", "unknown_root", {}}}},
    });
}

TEST(CheckFieldOptionsTest, TimeAndRanges)
{
    const QString slider = QStringLiteral("A slider needs 'min' and 'max'");
    // The step range includes both ends: 0.000001 and 1000000000000 pass, 0 and 1000000000001
    // fail. A key on the wrong kind of field still has its value checked, so "max": true on a
    // number field gives two findings at one path. A slider needs literal limits with max strictly
    // above min, so 10 and 10 fail; a date also takes bindings, and its limits are not compared,
    // so 10 and 5 pass.
    run({
        {R"({"field": "D", "type": "date", "bind": "$n", "time": true, "min": "$n", "max": 1700000000})", {}},
        {R"({"field": "D", "type": "date", "bind": "$n", "min": "soon"})",
         {{"p.min", "invalid_value", "'min' is unix seconds or a binding"}}},
        {R"({"field": "T", "type": "time", "bind": "$t", "time": false})",
         {{"p.time", "not_for_this_kind",
           "'time' is for date fields (for a time of day alone, use \"type\": \"time\")"}}},
        {R"({"field": "V", "type": "slider", "bind": "$n", "min": "$n", "max": 1})",
         {{"p.min", "invalid_value", "'min' is a number"}}},
        {R"({"field": "V", "type": "number", "bind": "$n", "max": true})",
         {{"p.max", "not_for_this_kind", "'max' is for slider, stepper and date fields"},
          {"p.max", "invalid_value", "'max' is a number"}}},
        {R"({"field": "V", "type": "slider", "bind": "$n", "min": 0, "max": 1, "step": 0})",
         {{"p.step", "out_of_range", "0 is too small; the minimum is 1e-06"}}},
        {R"({"field": "V", "type": "slider", "bind": "$n", "min": 0, "max": 1, "step": 0.000001})", {}},
        {R"({"field": "V", "type": "stepper", "bind": "$n", "step": 1000000000000})", {}},
        {R"({"field": "V", "type": "stepper", "bind": "$n", "step": 1000000000001})",
         {{"p.step", "out_of_range", "1000000000001 is too large; the maximum is 1000000000000"}}},
        {R"({"field": "V", "type": "toggle", "bind": "$b", "step": "1"})",
         {{"p.step", "not_for_this_kind", "'step' is for slider and stepper fields"},
          {"p.step", "wrong_type", "Expected a number, found string '1'"}}},
        {R"({"field": "V", "type": "slider", "bind": "$n"})",
         {{"p.min", "missing_key", slider}, {"p.max", "missing_key", slider}}},
        {R"({"field": "V", "type": "slider", "bind": "$n", "min": 10, "max": 10})",
         {{"p.max", "invalid_value", "'max' must be above 'min'"}}},
        {R"({"field": "D", "type": "date", "bind": "$n", "min": 10, "max": 5})", {}},
    });
}

} // namespace
} // namespace merrowby
