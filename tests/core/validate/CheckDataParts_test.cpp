/*
 * Feeds data-display parts written as JSON to the checker through PartCases and compares what it
 * reports with the findings listed beside them. The part under test sits at "p", so a finding
 * inside it has a place like p.map[1].lat. Bindings such as $l and $n resolve without being
 * declared here and stand where a list or a number is accepted. The last test calls
 * PartCases::walk instead, because it needs the context that the check leaves behind.
 */
#include "core/catalogue/Catalogue.h"
#include "core/validate/CheckDataParts_p.h"
#include "tests/core/validate/PartCases.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using PartCases::run;

TEST(CheckDataPartsTest, HeatmapStepsAndChart)
{
    // A heatmap takes its data from a binding, so the plain text 'l' is refused, while a chart
    // also accepts a written-out array. Allowed-value findings offer a "Did you mean" for a near
    // miss: 'redd' gets 'red', but 'friday' and 'donut' get just the list of choices.
    run({
        {R"({"heatmap": "$l", "days": 371, "max": "$n", "hue": "$t", "start": "sunday"})", {}},
        {R"({"heatmap": "l", "days": 6, "max": "ten", "hue": "redd", "start": "friday"})",
         {{"p.heatmap", "expected_binding", {}},
          {"p.days", "out_of_range", "6 is too small; the minimum is 7"},
          {"p.max", "invalid_value", "'max' is a number or a binding"},
          {"p.hue", "invalid_value", "'redd' is not allowed here. Did you mean 'red'?", Catalogue::hues()},
          {"p.start", "invalid_value", "'friday' is not allowed here.", QStringList{"monday", "sunday"}}}},
        // A state written out is trimmed and lower-cased; one with a binding is only read.
        {R"({"steps": "$l", "label": "$item.name", "state": "  DONE ", "note": "$index", "direction": "horizontal"})",
         {}},
        {R"({"steps": "$l", "state": "$item.state"})", {}},
        {R"({"steps": "$l", "state": "finished"})",
         {{"p.state", "invalid_value", "'finished' is not allowed here.", Catalogue::stepStates()}}},
        {R"({"chart": [1, 2], "kind": "donut", "height": "m", "hue": "$t", "tone": "good"})",
         {{"p.kind", "invalid_value", "'donut' is not allowed here.", QStringList{"bar", "line", "spark"}}}},
    });
}

TEST(CheckDataPartsTest, MapPlaces)
{
    const QStringList pin{"lat", "lng", "label", "icon", "hue"};
    const QStringList point{"lat", "lng"};
    // Latitude and longitude limits are inclusive: 90 and -180 pass, 91 and -180.5 fail, and both
    // are reported for the same place. An empty object is missing two keys, but an array in a
    // place's position gets one wrong_type and no missing keys. Places under 'route' accept fewer
    // keys than those under 'map', so 'label' is fine on the map and unknown on the route.
    run({
        {R"({"map": [{"lat": 90, "lng": -180, "label": "$t", "icon": "pin", "hue": "$t"},
                     {"lat": -90, "lng": 180, "hue": "blue"}],
             "route": [{"lat": 1, "lng": 2}], "center": "$o", "radius": 2.5, "height": "l"})",
         {}},
        {R"({"map": [{"lat": 1, "lng": 2}, {"lat": 91, "lng": -180.5}]})",
         {{"p.map[1].lat", "out_of_range", "91 is too large; the maximum is 90"},
          {"p.map[1].lng", "out_of_range", "-180.5 is too small; the minimum is -180"}}},
        {R"({"map": [{}, [1], {"lat": "$n", "lng": "east", "hue": "sky"}]})",
         {{"p.map[0].lat", "missing_key", "A place needs 'lat'"},
          {"p.map[0].lng", "missing_key", "A place needs 'lng'"},
          {"p.map[1]", "wrong_type", "Expected a place like { \"lat\": 51.5, \"lng\": -0.12 }, found an array"},
          {"p.map[2].lng", "invalid_value", "'lng' is a number or a binding"},
          {"p.map[2].hue", "invalid_value", "'sky' is not allowed here.", Catalogue::hues()}}},
        {R"({"map": "$l", "route": [{"lat": 1, "lng": 2, "label": "A"}], "center": {"lat": 1}, "radius": 0.01})",
         {{"p.route[0].label", "unknown_key", "Unknown key 'label' in a place.", point},
          {"p.center.lng", "missing_key", "A place needs 'lng'"},
          {"p.radius", "out_of_range", "0.01 is too small; the minimum is 0.05"}}},
        {R"({"map": "$l", "route": "$l", "radius": "$n", "height": "huge"})", {{"p.height", "invalid_value", {}}}},
        {R"({"map": "$l", "radius": "far"})", {{"p.radius", "invalid_value", "'radius' is a number or a binding"}}},
    });
}

TEST(CheckDataPartsTest, TableColumns)
{
    // Absent, empty and wrongly typed 'columns' are three different findings. A bad column does
    // not end the check: after "Port" is refused at index 0, indexes 1 and 2 are still examined
    // and keep their own numbers in the place.
    run({
        {R"({"table": "$l", "columns": [{"label": "Port", "value": "$item.port", "mono": true}], "limit": 500,
             "empty": "None"})",
         {}},
        {R"({"table": "$l"})",
         {{"p.columns", "missing_key",
           "A table needs 'columns', e.g. [{ \"label\": \"Port\", \"value\": \"$item.port\" }]"}}},
        {R"({"table": "$l", "columns": []})", {{"p.columns", "invalid_value", "A table needs at least one column"}}},
        {R"({"table": "$l", "columns": {}})",
         {{"p.columns", "wrong_type",
           "Expected an array of columns like [{ \"label\": \"Port\", \"value\": \"$item.port\" }], found an object"}}},
        // The label is read with the table's own bindings, the value with the row's.
        {R"({"table": "$l", "limit": 0, "columns": ["Port", {"value": "$item"}, {"label": "$item.x", "value": 1,
             "mono": "yes", "width": 2}]})",
         {{"p.limit", "out_of_range", "0 is too small; the minimum is 1"},
          {"p.columns[0]", "wrong_type", "Expected an object, found string 'Port'"},
          {"p.columns[1].label", "missing_key", "A table column needs 'label'"},
          {"p.columns[2].width", "unknown_key", "Unknown key 'width' in a table column.",
           QStringList{"label", "value", "mono"}},
          {"p.columns[2].label", "unavailable_root", {}},
          {"p.columns[2].mono", "wrong_type", "Expected true or false, found string 'yes'"}}},
    });
}

TEST(CheckDataPartsTest, ClicksHandTheItem)
{
    run({
        {R"({"steps": "$l", "on_select": "nosuch"})", {{"p.on_select", "unknown_action", {}}}},
        {R"({"map": "$l", "on_select": 3})", {{"p.on_select", "wrong_type", "Expected text, found number 3"}}},
        {R"({"calendar": "$l", "view": "agenda", "on_select": "go"})", {}},
    });
    // All three parts must hand the clicked entry to the action, so 'go' has to end up with the
    // implicit argument "item".
    for (const char* part : {R"({"steps": "$l", "on_select": "go"})", R"({"map": "$l", "on_select": "go"})",
                             R"({"calendar": "$l", "view": "day", "on_select": "go"})"}) {
        // walk fills in this pointer, and the test reads through it after the call returns, so the
        // context has to outlive that call.
        CheckContext* context = nullptr;
        PartCases::walk(part, false, 0, &context);
        // The whole set is compared, so an extra implicit argument fails as well as a missing one.
        // If 'go' was never recorded, value() gives an empty set and the comparison fails too.
        EXPECT_EQ(context->implicitArgs.value("go"), (std::set<QString>{"item"})) << part;
    }
}

} // namespace
} // namespace merrowby
