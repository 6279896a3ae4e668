/*
 * Runs ActionItemChecker over JSON snippets for context menus, swipes and drags and compares the
 * issues it reports, with their place, code, message and suggestions. Each snippet is checked
 * against a small made-up app that knows two actions, or against a show_ui request, where such
 * items are refused. Besides errors, the context collects warnings and the args that a gesture
 * supplies by itself, and these are checked on contexts of their own after the tables.
 */
#include "core/catalogue/Catalogue.h"
#include "core/validate/CheckActionItems_p.h"
#include "tests/core/validate/ValidatorTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace merrowby {

namespace {

using ValidatorTestSupport::Expected;
using ValidatorTestSupport::lines;
using ValidatorTestSupport::parsed;

// Serves both as the declared action names and as the suggestions expected with errors about a
// missing or unknown action, so a name added here changes both sides.
const QStringList actions{"add", "tag"};

// An app with the actions "add" (no args) and "tag" (args "item" and "note"), or a show_ui request.
CheckContext itemContext(bool showUI)
{
    CheckContext context(JSONValue(), {}, showUI);
    context.declared.actionNames = actions;
    context.declared.actionArgs["tag"] = {{"item", "text"}, {"note", "text"}};
    return context;
}

using Check = std::function<void(ActionItemChecker&, const JSONValue&)>;

// A case that leaves out the last member is checked as part of an app; the few that end in true
// are show_ui requests.
struct Case {
    const char* value;
    std::vector<Expected> errors;
    bool showUI = false;
};

// Each case gets a new context, so issues from one can't show up in the next. The checker reports
// into the context it was built on, which is why the context is made first and read after the
// check. Only errors are compared here; a warning would go unnoticed.
void run(const Check& check, const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        CheckContext context = itemContext(c.showUI);
        ActionItemChecker checker(context);
        check(checker, parsed(c.value));
        EXPECT_EQ(lines(context.errors), lines(c.errors));
    }
}

const QString noActions = QStringLiteral("show_ui cards have no actions");

TEST(CheckActionItemsTest, ContextMenu)
{
    const QString menuLabel =
        QStringLiteral("A context menu item needs 'label' (VoiceOver reads it, even when only the icon shows)");
    // Twelve good items and a last one with the misspelt action 'ad'. The mistake sits at index
    // 12, past the allowed count, so it is found only if the walk goes on after the count error.
    QString thirteen = QStringLiteral("[");
    for (int i = 0; i < 12; ++i)
        thirteen += QStringLiteral(R"({"label": "L", "on": "add"},)");
    thirteen += QStringLiteral(R"({"label": "L", "on": "ad"}])");
    // Case keeps a bare pointer, so these bytes need a variable that outlives the table.
    const QByteArray thirteenText = thirteen.toUtf8();

    // In a show_ui request one error on the whole menu replaces the checks of its items: the
    // second item there has no label and a number for "on", yet neither is reported. In an app an
    // empty item yields an error for each missing key.
    run([](ActionItemChecker& checker,
           const JSONValue& value) { checker.checkContextMenu(value, QStringLiteral("p.context_menu"), {}); },
        {
            {R"([{"label": "Copy", "icon": "doc", "on": "add", "style": "destructive"}])", {}},
            {R"([{"label": "Copy", "on": "add"}, {"on": 1}])", {{"p.context_menu", "not_in_show_ui", noActions}}, true},
            {R"({"label": "Copy"})",
             {{"p.context_menu", "wrong_type",
               "Expected an array of items like [{ \"label\": \"Copy link\", \"icon\": \"link\", \"on\": \"copy\" }], "
               "found an object"}}},
            {R"([])", {{"p.context_menu", "out_of_range", "A context menu has 1 to 12 items, not 0"}}},
            // Every item of an over-long menu is still checked.
            {thirteenText.constData(),
             {{"p.context_menu", "out_of_range", "A context menu has 1 to 12 items, not 13"},
              {"p.context_menu[12].on", "unknown_action", "Action 'ad' does not exist. Did you mean 'add'?", actions}}},
            {R"([{}])",
             {{"p.context_menu[0].label", "missing_key", menuLabel},
              {"p.context_menu[0].on", "missing_key", "A context menu item needs \"on\": \"<action name>\"", actions}}},
            // Only destructive is a style of an action item; a hue is a swipe's.
            {R"([{"label": "Copy", "on": "add", "style": "plain", "hue": "red"}])",
             {{"p.context_menu[0].hue", "unknown_key", "Unknown key 'hue' in a context menu item.",
               Catalogue::contextItemKeys()},
              {"p.context_menu[0].style", "invalid_value", "'plain' is not allowed here.",
               QStringList{"destructive"}}}},
            {R"(["Copy"])",
             {{"p.context_menu[0]", "wrong_type",
               "Expected an object like { \"label\": \"Delete\", \"icon\": \"trash\", \"on\": \"remove\" }, found "
               "string 'Copy'"}}},
        });
}

TEST(CheckActionItemsTest, SwipeHandsTheRowToItsActions)
{
    // The binding context passed in is empty, yet $item.name is accepted, so checkSwipe itself
    // makes the row readable. It also supplies item, which is why 'tag' is only missing 'note'
    // although the suggestions list both args. A side that is left out is fine, but one written as
    // an empty array is out of range. With four actions on a side the fourth is still checked,
    // giving the error at trailing[3].
    run([](ActionItemChecker& checker,
           const JSONValue& value) { checker.checkSwipe(value, QStringLiteral("l.swipe"), {}); },
        {
            // item is filled in for the action, also in place of args given as text; $item may be read.
            {R"({"leading": [{"label": "$item.name", "hue": "$item.hue", "on": "tag", "args": {"note": "x"}}],
                 "trailing": [{"label": "T", "hue": "green", "on": "tag", "args": "x"}]})",
             {{"l.swipe.trailing[0].args", "missing_args",
               "Action 'tag' needs args 'note', e.g. \"args\": { \"note\": \"$item.note\" }",
               QStringList{"item", "note"}}}},
            // An action that declares neither item nor index gets the args as written.
            {R"({"trailing": [{"label": "A", "on": "add", "args": "x"}]})",
             {{"l.swipe.trailing[0].args", "wrong_type", "Expected an object, found string 'x'"}}},
            {R"({"leading": [{"label": "A", "on": "tag"}], "trailing": [{"label": "B", "on": "tag", "hue": "teal"},
                 {"label": "C", "on": "add"}, {"label": "D", "on": "add"}, {"label": "E", "on": "nope"}]})",
             {{"l.swipe.leading[0].args", "missing_args",
               "Action 'tag' needs args 'note', e.g. \"args\": { \"note\": \"$item.note\" }",
               QStringList{"item", "note"}},
              {"l.swipe.trailing", "out_of_range", "Each side of a swipe has 1 to 3 actions, not 4"},
              {"l.swipe.trailing[0].args", "missing_args",
               "Action 'tag' needs args 'note', e.g. \"args\": { \"note\": \"$item.note\" }",
               QStringList{"item", "note"}},
              {"l.swipe.trailing[3].on", "unknown_action", "Action 'nope' does not exist.", actions}}},
            {R"({"leading": [{"label": "A", "on": "add", "hue": "black", "keys": "x"}], "trailing": []})",
             {{"l.swipe.leading[0].keys", "unknown_key", "Unknown key 'keys' in a swipe action.",
               Catalogue::swipeItemKeys()},
              {"l.swipe.leading[0].hue", "invalid_value", "'black' is not allowed here.", Catalogue::hues()},
              {"l.swipe.trailing", "out_of_range", "Each side of a swipe has 1 to 3 actions, not 0"}}},
            {R"({})",
             {{"l.swipe", "missing_key", "swipe needs 'leading', 'trailing' or both", Catalogue::swipeSides()}}},
            {R"({"left": []})",
             {{"l.swipe.left", "unknown_key", "Unknown key 'left' in swipe.", Catalogue::swipeSides()}}},
            {R"({"leading": {"label": "A"}})",
             {{"l.swipe.leading", "wrong_type", "Expected an array of up to 3 actions, found an object"}}},
            {R"([{"label": "A"}])",
             {{"l.swipe", "wrong_type",
               "Expected an object like { \"leading\": [{ \"label\": \"Done\", \"icon\": \"checkmark\", \"on\": "
               "\"complete\" }], \"trailing\": [...] }, found an array"}}},
            {R"({"leading": "x"})", {{"l.swipe", "not_in_show_ui", noActions}}, true},
        });

    CheckContext context = itemContext(false);
    ActionItemChecker(context).checkSwipe(parsed(R"({"leading": [{"label": "A", "on": "add"}]})"),
                                          QStringLiteral("l.swipe"), {});
    // 'add' declares no args, but the swipe still records that it would hand over the row's item
    // and index.
    EXPECT_EQ(context.implicitArgs.value("add"), (std::set<QString>{"index", "item"}));

    // Args given as text where the row's item takes their place are not dropped silently.
    CheckContext text = itemContext(false);
    ActionItemChecker(text).checkSwipe(parsed(R"({"leading": [{"label": "A", "on": "tag", "args": "x"}]})"),
                                       QStringLiteral("l.swipe"), {});
    // The same text args count as an error for 'add', which declares neither item nor index. For
    // 'tag' the supplied item takes their place, so the loss appears only among the warnings,
    // which the table above doesn't compare.
    EXPECT_EQ(lines(text.warnings),
              lines(std::vector<Expected>{{"l.swipe.leading[0].args", "ignored_args",
                                           "'args' is not an object, so it is left out: 'tag' gets only the row's "
                                           "item and index. Write \"args\": { … } to pass more"}}));
}

TEST(CheckActionItemsTest, Drag)
{
    const QString dragText = QStringLiteral(
        "drag binds a file the app made, was given or may read, like \"$item.path\" (or { \"text\": … } for text)");
    const QString dragMissing = QStringLiteral(
        "drag is a file path like \"$item.path\", { \"files\": \"$tray\" } or { \"text\": \"$item.text\" }");
    const QStringList kinds{"files", "text"};
    // Unlike checkSwipe, checkDrag is told by its caller that it is inside a row; the $item
    // bindings in the table are read in this context.
    BindingContext rows;
    rows.inTemplate = true;
    // checkDrag takes the whole part rather than the value of "drag", because it has to see
    // "on_dragged" beside it. The dereference needs each snippet to be a JSON object. An unknown
    // key doesn't count as content, so { "file": … } gives two errors, while files and text
    // together give one. In show_ui a single error is reported, at "drag" if the part has it and
    // otherwise at "on_dragged". 'tag' passes without its 'note', so missing args are no error for
    // this action.
    run([&](ActionItemChecker& checker,
            const JSONValue& value) { checker.checkDrag(*value.objectValue(), QStringLiteral("p"), rows); },
        {
            {R"({"drag": "$item.path", "on_dragged": "tag"})", {}},
            {R"({"drag": {"files": "$item.files"}})", {}},
            {R"({"drag": {"text": "Note: $item.name"}})", {}},
            {R"({"drag": "notes.txt"})", {{"p.drag", "invalid_value", dragText}}},
            {R"({"drag": {}})", {{"p.drag", "missing_key", dragMissing, kinds}}},
            {R"({"drag": {"file": "$item"}})",
             {{"p.drag.file", "unknown_key", "Unknown key 'file' in drag. Did you mean 'files'?", kinds},
              {"p.drag", "missing_key", dragMissing, kinds}}},
            {R"({"drag": {"files": "$item", "text": "x"}})",
             {{"p.drag", "invalid_value",
               "drag carries files or text, not both: { \"files\": \"$tray\" } or { \"text\": \"$item.text\" }",
               kinds}}},
            {R"({"drag": {"files": ["a.txt"]}})",
             {{"p.drag.files", "invalid_value",
               "files binds a list of paths (or file objects) in state, like \"$tray\""}}},
            {R"({"drag": 5, "on_dragged": 5})",
             {{"p.drag", "wrong_type", "Expected text, found number 5"},
              {"p.on_dragged", "wrong_type", "Expected text, found number 5"}}},
            // Without a drag the action is not looked up.
            {R"({"on_dragged": "nope"})",
             {{"p.on_dragged", "missing_key", "on_dragged runs after a drag out, so the part needs \"drag\" too",
               QStringList{"drag"}}}},
            {R"({"drag": "$item.path", "on_dragged": "nope"})",
             {{"p.on_dragged", "unknown_action", "Action 'nope' does not exist.", actions}}},
            {R"({"drag": "x", "on_dragged": 1})",
             {{"p.drag", "not_in_show_ui", "show_ui cards can't be dragged from"}},
             true},
            {R"({"on_dragged": 1})", {{"p.on_dragged", "not_in_show_ui", "show_ui cards can't be dragged from"}}, true},
        });

    CheckContext context = itemContext(false);
    ActionItemChecker(context).checkDrag(*parsed(R"({"drag": "$item.path", "on_dragged": "add"})").objectValue(),
                                         QStringLiteral("p"), rows);
    // A drag supplies only the row's item, without the index that a swipe adds.
    EXPECT_EQ(context.implicitArgs.value("add"), (std::set<QString>{"item"}));
}

} // namespace
} // namespace merrowby
