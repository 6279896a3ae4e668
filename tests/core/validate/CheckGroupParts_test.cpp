/*
 * Runs small JSON layout parts through the checker for sections, lists and menus and compares what
 * it reports with a table. A row gives the JSON and the expected findings, each with a path
 * starting at "p", a code, a message and sometimes the allowed values. Rows that end in true are
 * judged as show_ui cards, and a number after that sets how many containers already surround the
 * part. Most cases go through the shared run helper, while the last test fills a CheckContext
 * itself because it needs its own source names.
 */
#include "core/validate/CheckGroupParts_p.h"
#include "tests/core/validate/PartCases.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using PartCases::run;

// Rows that start at depth 3 or 4 expect this text. A container that would be the fifth level is
// refused, whether it is a section's children or a list's item template.
const QString tooDeep = QStringLiteral(
    "Layout is nested more than 4 containers deep (row/column/grid/list item). Flatten it: a column of rows is usually "
    "enough");
const QString noChildren = QStringLiteral("A section needs 'children': an array of parts");
const QString noItem =
    QStringLiteral("A list needs 'item': a part template using $item, e.g. \"item\": { \"text\": \"$item.name\" }");

// Checks of one section don't stop at the first finding: a bad child and a bad "trailing" are both
// reported. "collapsed" depends on "collapsible" being true, and that rule comes before its type,
// so "collapsed": 3 without it gives not_for_this_kind and no wrong_type.
TEST(CheckGroupPartsTest, Sections)
{
    // Depth worked through: starting at 3, section S takes the fourth level and passes, while T
    // inside it would be the fifth and is refused at p.children[0].children. Starting at 4, S is
    // already the fifth, so both are refused. A section without "children" at depth 4 gets
    // too_deep and missing_key together.
    run({
        {R"({"section": "$t", "children": [{"text": "a"}], "collapsible": true, "collapsed": "$b",
             "trailing": {"badge": "3"}})",
         {}},
        {R"({"section": "S", "children": {"text": "a"}})",
         {{"p.children", "wrong_type", "Expected an array of parts, found an object"}}},
        {R"({"section": "S", "children": [], "collapsible": false, "collapsed": true})",
         {{"p.collapsed", "not_for_this_kind", "'collapsed' needs \"collapsible\": true"}}},
        {R"({"section": "S", "children": [], "collapsed": 3})",
         {{"p.collapsed", "not_for_this_kind", "'collapsed' needs \"collapsible\": true"}}},
        {R"({"section": "S", "children": [{"txt": 1}], "trailing": "x"})",
         {{"p.children[0]", "unknown_component", {}}, {"p.trailing", "wrong_type", {}}}},
        // Past the limit the section is refused and its children are still walked, one deeper.
        {R"({"section": "S"})",
         {{"p.children", "too_deep", tooDeep}, {"p.children", "missing_key", noChildren}},
         {},
         false,
         4},
        {R"({"section": "S", "children": [{"section": "T", "children": []}]})",
         {{"p.children", "too_deep", tooDeep}, {"p.children[0].children", "too_deep", tooDeep}},
         {},
         false,
         4},
        {R"({"section": "S", "children": [{"section": "T", "children": []}]})",
         {{"p.children[0].children", "too_deep", tooDeep}},
         {},
         false,
         3},
    });
}

// A list counts its item template as a container, which is why a plain text template is refused at
// p.item when the list starts at depth 4. The limit is inclusive: 500 passes and 501 does not.
TEST(CheckGroupPartsTest, ListParts)
{
    // The same "refresh": 3 gives wrong_type in an app but not_in_show_ui in a show_ui card, so
    // the card rule replaces the type check there. A misspelt source names the nearest match in
    // its message and still carries the full list of declared sources as allowed values.
    run({
        {R"({"list": "$l", "item": {"text": "$item.name", "when": "$index"}, "limit": 500, "empty": "None",
             "scroll": "end", "height": "fill", "style": "timeline", "group": "$item.day", "refresh": "feed"})",
         {}},
        {R"({"list": "$l", "item": {"text": "x"}, "scroll": "start", "limit": 501})",
         {{"p.limit", "out_of_range", "501 is too large; the maximum is 500"},
          {"p.scroll", "invalid_value", "'start' is not allowed here.", QStringList{"end"}}}},
        {R"({"list": "$l"})", {{"p.item", "missing_key", noItem}}},
        {R"({"list": "$l", "item": {"text": "x"}, "refresh": "fead"})",
         {{"p.refresh", "unknown_source", "Source 'fead' doesn't exist. Did you mean 'feed'?",
           QStringList{"feed", "inbox"}}}},
        {R"({"list": "$l", "item": {"text": "x"}, "refresh": 3})",
         {{"p.refresh", "wrong_type", "Expected text, found number 3"}}},
        {R"({"list": ["a"], "item": {"text": "x"}, "refresh": 3})",
         {{"p.refresh", "not_in_show_ui", "show_ui cards have no sources"}},
         {},
         true},
        // The row roots are read in the template and the group, nowhere else.
        {R"({"list": "$item", "item": {"text": "$item"}})", {{"p.list", "unavailable_root", {}}}},
        {R"({"list": "$l", "item": {"text": "$index"}})", {{"p.item", "too_deep", tooDeep}}, {}, false, 4},
    });
}

// A menu takes its entries in one of two ways: an array written out in "items", or a list binding
// there with an "item" template. The row roots $item and $index exist only in the template, so a
// written-out label of "$item" is refused. The menu's own "args" need the menu's own "on", since
// otherwise they would belong to no action.
TEST(CheckGroupPartsTest, Menus)
{
    // An empty "items" array is accepted: the row with "nosuch" expects the action finding alone.
    // In a show_ui card the whole menu is refused once at "p", and neither "items": 3 nor "on": 1
    // adds a finding of its own.
    run({
        {R"({"menu": "More", "icon": "ellipsis", "disabled": "$b", "items": [{"label": "Copy", "on": "go"}]})", {}},
        {R"({"menu": "More", "items": "$l", "item": {"label": "$item.name", "on": "pick",
             "args": {"item": "$item", "index": "$index"}}})",
         {}},
        // A split button's own action is checked like a button's.
        {R"({"menu": "Save", "on": "save", "args": {"a": "x", "count": 1}, "items": [{"label": "Copy", "on": "go"}]})",
         {}},
        {R"({"menu": "Save", "on": "nosuch", "items": []})", {{"p.on", "unknown_action", {}}}},
        {R"({"menu": "More", "args": {"a": 1}, "items": [{"label": "Copy", "on": "go"}]})",
         {{"p.args", "not_for_this_kind",
           "'args' go with the menu's own 'on' (a split button). Each item has its own 'args'"}}},
        {R"({"menu": "More"})",
         {{"p.items", "missing_key",
           "A menu needs 'items': [{ \"label\": \"Copy\", \"on\": \"copy\" }], or a list binding with an 'item' "
           "template"}}},
        {R"({"menu": "More", "items": "$l"})",
         {{"p.item", "missing_key",
           "With a list binding in 'items', a menu needs 'item': { \"label\": \"$item.name\", \"on\": \"open\", "
           "\"args\": { … } }"}}},
        // Items written out are each still checked beside a template that doesn't belong.
        {R"({"menu": "More", "items": [{"label": "A", "on": "go"}, {"label": "B", "on": "nosuch"}],
             "item": {"label": "x"}})",
         {{"p.item", "not_for_this_kind", "'item' goes with a list binding in 'items', not an array"},
          {"p.items[1].on", "unknown_action", {}}}},
        {R"({"menu": "More", "items": [{"label": "$item"}]})",
         {{"p.items[0].label", "unavailable_root", {}}, {"p.items[0].on", "missing_key", {}}}},
        {R"({"menu": "More", "items": 3, "on": 1})",
         {{"p", "not_in_show_ui", "show_ui cards have no actions: use buttons with \"submit\""}},
         {},
         true},
    });
}

// A finding deep inside a list's rows lands at its own path.
TEST(CheckGroupPartsTest, FindingsInRowsKeepTheirPaths)
{
    // Array members add an index to the path, but a list's template adds a bare ".item" because it
    // is one part, not one per row. So column[0], row[0], item, row[1] leads to
    // p.column[0].row[0].item.row[1].on. That nesting is column, row, list item and row, exactly
    // four containers, so no depth finding joins the expected one. The valid swipe action in the
    // first row adds none either.
    run({
        {R"({"list": "$l", "item": {"section": "$item.name", "children": [{"button": "Open", "on": "opne"}]},
             "swipe": {"trailing": [{"label": "Delete", "on": "pick"}]}})",
         {{"p.item.children[0].on", "unknown_action", "Action 'opne' does not exist.",
           QStringList{"ask", "change", "day", "go", "pick", "pick3", "save", "tick"}}}},
        {R"({"column": [{"row": [{"list": "$l", "item": {"row": [{"text": "$item.name"},
             {"button": "Open", "on": "opne", "args": {"id": "$item.id"}}]}}]}]})",
         {{"p.column[0].row[0].item.row[1].on", "unknown_action", "Action 'opne' does not exist.",
           QStringList{"ask", "change", "day", "go", "pick", "pick3", "save", "tick"}}}},
        {R"({"column": [{"row": [{"section": "S", "children": [{"list": "$l", "item": {"field": "V", "type": "stepper",
             "value": "$item.n", "on_change": "change", "format": "percnt"}}]}]}]})",
         {{"p.column[0].row[0].children[0].item.format", "unknown_formatter", {}}}},
        {R"({"section": "S", "children": [{"list": "$l", "item": {"field": "V", "type": "stepper", "value": "$item.n",
             "on_change": "change", "format": "percnt"}}]})",
         {{"p.children[0].item.format", "unknown_formatter", {}}}},
    });
}

// Both declared names are one added letter away from "feed", so distance alone can't choose
// between them and the tie rule decides the message.
TEST(CheckGroupPartsTest, SourceSuggestionsAreStable)
{
    // Two declared names equally near the misspelt one: the first in ascending order wins,
    // whatever order they were declared in.
    for (const std::set<QString>& sources :
         {std::set<QString>{"feedb", "feeda"}, std::set<QString>{"feeda", "feedb"}}) {
        // Findings pile up in the context, so each pass needs a new one for the count of one below
        // to hold.
        CheckContext context;
        PartCases::declare(context);
        // This must follow declare, so that the two names here replace the source names it set up
        // and not the other way round.
        context.declared.sourceNames = sources;
        PartChecker(context).checkPart(ValidatorTestSupport::parsed(R"({"list": "$l", "item": {"text": "x"},
                                                                         "refresh": "feed"})"),
                                       QStringLiteral("p"), 0, {});
        // An ASSERT and not an EXPECT, because the next line reads errors[0] and must not run on
        // an empty list.
        ASSERT_EQ(context.errors.size(), 1u);
        EXPECT_EQ(context.errors[0].message, "Source 'feed' doesn't exist. Did you mean 'feeda'?");
    }
}

} // namespace
} // namespace merrowby
