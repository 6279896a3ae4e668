/*
 * Checks the tabs part: how many tabs it has, each tab's keys and label, and the parts inside,
 * with findings placed under "p". All rows go through the shared part runner in one call. They
 * show that a fault in the list as a whole doesn't keep the tabs themselves from being checked.
 */
#include "core/catalogue/Catalogue.h"
#include "core/validate/CheckGroupParts_p.h"
#include "tests/core/validate/PartCases.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using PartCases::run;

// Expected twice in the last row, on p.tabs and on the children of the section inside the first
// tab, so passing the limit is reported at each level and doesn't end the walk.
const QString tooDeep = QStringLiteral(
    "Layout is nested more than 4 containers deep (row/column/grid/list item). Flatten it: a column of rows is usually "
    "enough");

// A repeated label is reported on each later tab, never on the first: with 'Today' at 0, 2 and 3
// the findings are on 2 and 3. Bindings are compared as written, so two "$t" labels clash whatever
// they would show. Labels that aren't text are left out, and the number 1 given twice yields
// nothing.
TEST(CheckTabsTest, Tabs)
{
    // Builds the message for a count outside 2 to 6; the rows use 0, 1 and 7, one of them just
    // below the range and one just above.
    const auto count = [](int n) {
        return QStringLiteral("A tabs part has 2 to 6 tabs, not %1. For one, use a section; for more, split the card")
            .arg(n);
    };
    // The row with seven tabs leaves 'children' out of the last one to prove that tabs beyond the
    // limit are still visited. The trailing values in the final row are given there alone, and
    // that row is the only one to expect too_deep.
    run({
        {R"({"tabs": [{"label": "Today", "icon": "sun.max", "count": 3, "when": "$b", "children": [{"text": "a"}]},
                      {"label": "$t", "children": []}], "style": "underline"})",
         {}},
        {R"({"tabs": [], "style": "pills"})",
         {{"p.style", "invalid_value", "'pills' is not allowed here.", QStringList{"segmented", "underline"}},
          {"p.tabs", "out_of_range", count(0)}}},
        // One tab is refused and still checked in full.
        {R"({"tabs": [{"label": "A", "children": [{"txt": 1}]}]})",
         {{"p.tabs", "out_of_range", count(1)}, {"p.tabs[0].children[0]", "unknown_component", {}}}},
        {R"({"tabs": [{"label": "A", "children": []}, {"label": "B", "children": []}, {"label": "C", "children": []},
                      {"label": "D", "children": []}, {"label": "E", "children": []}, {"label": "F", "children": []},
                      {"label": "G"}]})",
         {{"p.tabs", "out_of_range", count(7)},
          {"p.tabs[6].children", "missing_key", "A tab needs 'children': the parts it shows"}}},
        {R"({"tabs": [{"label": "Today", "children": []}, {"label": "Done", "children": []},
                      {"label": "Today", "children": []}, {"label": "Today", "children": []}]})",
         {{"p.tabs[2].label", "duplicate_id", "Two tabs are called 'Today'. Each tab needs its own label"},
          {"p.tabs[3].label", "duplicate_id", "Two tabs are called 'Today'. Each tab needs its own label"}}},
        {R"({"tabs": [{"label": "$t", "children": []}, {"label": "$t", "children": []}, {"label": 1, "children": []},
                      {"label": 1, "children": []}]})",
         {{"p.tabs[1].label", "duplicate_id", "Two tabs are called '$t'. Each tab needs its own label"}}},
        {R"({"tabs": ["Today", {"children": {}, "badge": 2}]})",
         {{"p.tabs[0]", "wrong_type",
           "Expected a tab like { \"label\": \"Today\", \"icon\": \"sun.max\", \"children\": [...] }, found string "
           "'Today'"},
          {"p.tabs[1].badge", "unknown_key", "Unknown key 'badge' in a tab.", Catalogue::tabKeys()},
          {"p.tabs[1].label", "missing_key", "A tab needs 'label'"},
          {"p.tabs[1].children", "wrong_type", "Expected an array of parts, found an object"}}},
        {R"({"tabs": {"label": "A"}})",
         {{"p.tabs", "wrong_type",
           "Expected an array of tabs like [{ \"label\": \"Today\", \"children\": [...] }, { \"label\": \"Done\", "
           "\"children\": [...] }], found an object"}}},
        {R"({"tabs": [{"label": "A", "children": [{"section": "S", "children": []}]}, {"label": "B", "children": []}]})",
         {{"p.tabs", "too_deep", tooDeep}, {"p.tabs[0].children[0].children", "too_deep", tooDeep}},
         {},
         false,
         4},
    });
}

} // namespace
} // namespace merrowby
