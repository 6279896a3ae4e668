/*
 * Checks canvas parts and the canvas.clear step at two levels. Some tests build a whole app
 * document from a list of parts and compare the finished findings, which covers rules that span
 * cards, such as shared ids and state keys. Others call the canvas checker on a context filled in
 * by hand, to reach one rule without the rest of the validator. In both, the expected order of
 * findings is part of the test.
 */
#include "core/validate/CheckCanvases_p.h"
#include "tests/core/validate/ValidatorTestSupport.h"
#include "tests/core/validate/WholeDocument.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using ValidatorTestSupport::expectIssues;
using ValidatorTestSupport::parsed;
using WholeDocument::E;
using WholeDocument::findings;

// One card for each of the given parts (its layout), with object state keys to draw into.
std::vector<std::string> canvasFindings(const char* parts, const char* extra = "")
{
    QString cards;
    // The argument has to be a JSON array, because its elements are read straight from
    // arrayValue().
    const JSONValue list = parsed(parts);
    // A part's index becomes both its card id (c0, c1) and its place in the findings (cards[0],
    // cards[1]). The layout goes in with the last arg call, so a percent sign followed by a digit
    // inside it isn't taken for a placeholder.
    for (size_t i = 0; i < list.arrayValue()->size(); ++i)
        cards += QStringLiteral(R"({"id": "c%1", "layout": %2},)")
                     .arg(i)
                     .arg(QString::fromUtf8((*list.arrayValue())[i].encoded(false)));
    // Each card was added with a comma after it, and JSON allows none after the last.
    cards.chop(1);
    // The three state types cover the bind rule: an object or any key can hold a drawing, a text
    // key can't. The extra members follow the closing bracket of the cards, so they have to begin
    // with their own comma. Both texts go into one arg call, which leaves placeholders inside them
    // alone.
    const QString members =
        QStringLiteral(R"({"state": {"sketch": {"type": "object"}, "other": {"type": "any"}, "note": {"type": "text"}},
                           "cards": [%1] %2})")
            .arg(cards, QString::fromUtf8(extra));
    return findings(members.toUtf8().constData(), {"cards", "actions"});
}

// Places of the first and second part in a case, to which the key at fault is added.
const QString p0 = QStringLiteral("cards[0].layout");
const QString p1 = QStringLiteral("cards[1].layout");

TEST(CheckCanvasesTest, Bind)
{
    // This text and the next begin with the closing quote of the member's name, so "'bind" or
    // "'select" goes in front. This one is for a value that isn't a lone key at all: plain text, a
    // formatter, or text around a binding.
    const QString plainKey = QStringLiteral("' must be a state key like \"$selected\", with no formatters");
    // For a value with the form of a binding that names no declared key. It ends with an open
    // quote, which the case closes after the value found.
    const QString declared =
        QStringLiteral("' must be a state key like \"$selected\" (declared under \"state\"), found '");
    struct Case {
        JSONValue value;
        const char* member;
        std::vector<Issue> errors;
    };
    // A path into a key is refused too: "$selected.name" starts from a declared key, but only the
    // key itself can be written. A near miss such as "$selcted" also gets a 'Did you mean'. The
    // suggested keys come sorted, with their dollar signs.
    const Case cases[] = {
        {JSONValue(3), "bind", {ValidatorTestSupport::wrongType("b", "text", "number 3")}},
        {JSONValue("selected"), "bind", {Issue("b", "invalid_bind", "'bind" + plainKey)}},
        {JSONValue("$selected | upper"), "bind", {Issue("b", "invalid_bind", "'bind" + plainKey)}},
        {JSONValue("Item: $selected"), "bind", {Issue("b", "invalid_bind", "'bind" + plainKey)}},
        {JSONValue("$selected"), "bind", {}},
        {JSONValue("$selected.name"),
         "bind",
         {Issue("b", "invalid_bind", "'bind" + declared + "$selected.name'.", QStringList{"$picked", "$selected"})}},
        {JSONValue("$selcted"),
         "select",
         {Issue("b", "invalid_bind", "'select" + declared + "$selcted'. Did you mean 'selected'?",
                QStringList{"$picked", "$selected"})}},
    };
    for (const Case& c : cases) {
        // A new context for each case keeps the errors of one out of the next.
        CheckContext context(parsed(R"({"state": {"selected": {}, "picked": {}}})"));
        // The checker is called on its own here, so the declared types are put in by hand.
        context.declared.stateTypes = {{"selected", "any"}, {"picked", "text"}};
        CanvasChecker(context).checkBind(c.value, QStringLiteral("b"), c.member);
        expectIssues(context.errors, c.errors, c.value.encoded());
    }

    // With no state declared there is nothing to suggest: the message has no hint and the list is
    // empty.
    CheckContext none(parsed("{}"));
    CanvasChecker(none).checkBind(JSONValue("$nosuch"), QStringLiteral("b"), "select");
    expectIssues(none.errors, {Issue("b", "invalid_bind", "'select" + declared + "$nosuch'.", QStringList())},
                 "no state");

    const QString inShowUI = QStringLiteral(
        "In show_ui, 'bind' must be \"$ui.<name>\", e.g. \"$ui.selected\"; the answer comes back in values.<name>");
    // An answer needs exactly one name after "$ui", the one it comes back under. "$ui" has none
    // and "$ui.a.b" has two, so both fail, as does an ordinary state key. A good name with a
    // formatter gets a message of its own.
    const Case showUI[] = {
        {JSONValue("$ui.choice"), "bind", {}},
        {JSONValue("$ui"), "bind", {Issue("b", "invalid_bind", inShowUI)}},
        {JSONValue("$ui.a.b"), "select", {Issue("b", "invalid_bind", inShowUI)}},
        {JSONValue("$choice"), "bind", {Issue("b", "invalid_bind", inShowUI)}},
        {JSONValue("$ui.choice | upper"),
         "bind",
         {Issue("b", "invalid_bind", "'bind' must be \"$ui.<name>\", e.g. \"$ui.selected\", with no formatters")}},
    };
    for (const Case& c : showUI) {
        // The third argument puts the context in show_ui mode, where no state has to be declared
        // for a bind to pass.
        CheckContext context(parsed("{}"), {}, true);
        CanvasChecker(context).checkBind(c.value, QStringLiteral("b"), c.member);
        expectIssues(context.errors, c.errors, c.value.encoded());
    }
}

TEST(CheckCanvasesTest, CanvasParts)
{
    const QString badID =
        QStringLiteral("A canvas's value is its id: kebab-case (lowercase letters, digits and '-'), up to 40 "
                       "characters, like \"markup\". It names its saved files and canvas.clear");
    // One letter and 40 more make 41 characters, one over the limit.
    const QString id41 = QStringLiteral("a") + QString(40, u'b');
    struct Case {
        QString parts;
        std::vector<std::string> expected;
    };
    // A bad value doesn't stop the checks after it. For the tools "pen", "pen", "brush", 3 the
    // findings are a twin at [1], an unknown name at [2] and a wrong type at [3], and then the
    // wrong 'readonly' still follows. An undeclared bind gets only invalid_bind, with no bind_type
    // finding beside it. Cases about other rules bind a different key in each part, as a shared
    // one would add a bind_conflict.
    const Case cases[] = {
        {R"([{"canvas": "sketch-2", "bind": "$sketch", "height": "l", "background": "grid",
              "tools": ["pen", "eraser"], "tones": ["red"], "readonly": false}])",
         {}},
        {R"([{"canvas": "Markup", "bind": "$sketch"}, {"canvas": "2d", "bind": "$other"}])",
         {E(p0 + ".canvas", "invalid_id", badID), E(p1 + ".canvas", "invalid_id", badID)}},
        {R"([{"canvas": ")" + id41 + R"(", "bind": "$sketch"}, {"canvas": 4, "bind": "$other"}])",
         {E(p0 + ".canvas", "invalid_id", badID), E(p1 + ".canvas", "wrong_type", "Expected text, found number 4")}},
        // The second writer of a key is refused; ids are kept in the order the cards are met.
        {R"([{"canvas": "markup", "bind": "$sketch"}, {"canvas": "markup", "bind": "$sketch"}])",
         {E(p1 + ".canvas", "duplicate_id", "Two canvases are called 'markup'. Give each its own id"),
          E(p1 + ".bind", "bind_conflict", "Two canvases write '$sketch'. Give each canvas its own state key")}},
        {R"([{"canvas": "a"}, {"canvas": "b", "bind": "$note"}])",
         {E(p0 + ".bind", "missing_key",
            "A canvas needs 'bind': an object state key like \"$sketch\" for what's drawn ($sketch.path is the saved "
            "PNG)"),
          E(p1 + ".bind", "bind_type",
            "A canvas stores { path, items, width, height, count, empty, at } in its state key, but '$note' is "
            "declared as text. Declare it { \"type\": \"object\", \"default\": {} }",
            QStringList{"object", "any"})}},
        {R"([{"canvas": "a", "bind": "$undeclared", "height": "xl", "background": "paper"},
             {"canvas": "b", "bind": "$other", "background": "$shot", "tools": [], "tones": "red"}])",
         {E(p0 + ".bind", "invalid_bind",
            "'bind' must be a state key like \"$selected\" (declared under \"state\"), found '$undeclared'.",
            QStringList{"$note", "$other", "$sketch"}),
          E(p0 + ".height", "invalid_value", "'xl' is not allowed here. Did you mean 'l'?",
            QStringList{"m", "l", "fill"}),
          E(p0 + ".background", "invalid_value",
            "'paper' isn't a background: blank, grid, lines, dots, one of the app's assets/ pictures, or a binding to "
            "a picture like \"$shot\"",
            QStringList{"blank", "grid", "lines", "dots", "assets/<name>", "$<picture>"}),
          E(p1 + ".background", "unknown_root",
            "'$shot' is not a state key, step result or built-in root. Declare it under \"state\", or fill it with a "
            "source.",
            QStringList{"$note", "$other", "$sketch", "$running.<action>", "$now"}),
          E(p1 + ".tools", "out_of_range", "List at least one of the tools, or leave 'tools' out for the default"),
          E(p1 + ".tones", "wrong_type",
            "Expected a list of tones like 'red', 'orange', 'yellow', found string 'red'")}},
        {R"([{"canvas": "a", "bind": "$sketch", "tools": ["pen", "pen", "brush", 3], "background": "{$other}",
              "readonly": "yes"},
             {"canvas": "b", "bind": "$other", "background": "assets/paper.png", "tools": "pen"}])",
         {E(p0 + ".tools[1]", "duplicate_value", "'pen' is listed twice"),
          E(p0 + ".tools[2]", "invalid_value", "'brush' is not allowed here.", CanvasChecker::tools()),
          E(p0 + ".tools[3]", "wrong_type",
            "Expected one of 'pen', 'marker', 'eraser', 'arrow', 'line', 'rect', 'ellipse', 'redact', found number 3"),
          E(p0 + ".readonly", "wrong_type", "Expected true or false, found string 'yes'"),
          E(p1 + ".tools", "wrong_type",
            "Expected a list of tools like 'pen', 'marker', 'eraser', found string 'pen'")}},
        // A readonly canvas with on_change: both the conflict and the action's own check.
        {R"([{"canvas": "a", "bind": "$sketch", "readonly": true, "on_change": "save"},
             {"canvas": "b", "bind": "$other", "on_change": "saev"}])",
         {E(p0 + ".on_change", "conflict",
            "A readonly canvas only shows a drawing, so nothing changes: drop on_change or readonly"),
          E(p0 + ".on_change", "confirm_on_change",
            "'save' has 'confirm', but this field writes its state key before the user could answer. Use 'value' (it "
            "shows the real value again if they say no), or a button for the confirmed step"),
          E(p0 + ".on_change", "missing_args",
            "on_change runs 'save' with only $args.value and $args.previous, but it also needs 'a', 'count'. Read "
            "other values from state instead",
            QStringList{"a", "count"}),
          E(p1 + ".on_change", "unknown_action", "Action 'saev' does not exist. Did you mean 'save'?",
            QStringList{"save", "warn"})}},
    };
    // on_change supplies value and previous, so of the three arguments of 'save' only 'a' and
    // 'count' are missing. Its 'confirm' sets off the confirmation finding. 'warn' is there to
    // show up among the suggestions for 'saev'. The leading comma is needed because the text is
    // placed after the cards.
    const char* const actions =
        R"(, "actions": {"warn": {"steps": [{"haptic": "success"}]},
                         "save": {"confirm": "Sure?", "args": {"count": "int", "value": "text", "a": "text"},
                                  "steps": [{"haptic": "success"}]}})";
    // The parts are traced because a failed comparison would otherwise not tell which row it came
    // from.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parts.toStdString());
        EXPECT_EQ(canvasFindings(c.parts.toUtf8().constData(), actions), c.expected);
    }
}

TEST(CheckCanvasesTest, FiveCanvasesAndTemplates)
{
    QString parts = QStringLiteral("[");
    // Six canvases, two over the limit of four. The fifth, in cards[4], is the first one too many.
    for (const char* id : {"a", "b", "c", "d", "e", "f"})
        parts += QStringLiteral(R"({"canvas": "%1", "bind": "$other"},)").arg(QString::fromLatin1(id));
    parts.chop(1);
    parts += u']';
    std::vector<std::string> found = canvasFindings(parts.toUtf8().constData());
    const std::string tooMany = E("cards[4].layout.canvas", "too_many", "An app has at most 4 canvases");
    // Counts one finding instead of comparing the whole list: all six canvases bind '$other', so
    // the list also holds their key conflicts.
    EXPECT_EQ(std::count(found.begin(), found.end(), tooMany), 1);

    // Inside a template: refused, and still checked.
    CheckContext context(parsed(R"({"state": {"sketch": {"type": "list"}}})"));
    // A list can't hold a drawing, so the bind_type error below shows that the checks go on after
    // the template has been refused.
    context.declared.stateTypes = {{"sketch", "list"}};
    BindingContext inList;
    inList.inTemplate = true;
    const JSONValue part = parsed(R"({"canvas": "a", "bind": "$sketch"})");
    CanvasChecker(context).checkCanvas(part["canvas"], *part.objectValue(), QStringLiteral("p"), inList);
    // Only places and codes are compared here; the messages are left out.
    EXPECT_EQ(ValidatorTestSupport::placesAndCodes(context.errors),
              (ValidatorTestSupport::PlacesAndCodes{{"p", "not_in_list"}, {"p.bind", "bind_type"}}));

    // In show_ui only the refusal.
    CheckContext showUI(parsed("{}"), {}, true);
    // "Bad" is no valid id and the object has no 'bind'. Either would be an error in an app's
    // card, so a single finding shows that the check stops at the refusal.
    CanvasChecker(showUI).checkCanvas(JSONValue("Bad"), JSONObject(), QStringLiteral("p"), {});
    expectIssues(showUI.errors,
                 {Issue("p", "not_in_show_ui", "show_ui cards can't hold a canvas. Put it in the app's card")},
                 "show_ui");
    // A refused canvas must not leave its id behind, or it would be taken for one of the app's
    // canvases.
    EXPECT_TRUE(showUI.canvasIDs.isEmpty());
}

TEST(CheckCanvasesTest, ClearingAndFieldWriters)
{
    // A binding and a number get the same message. An id has to be written out to be looked up
    // among the app's canvases when the app is checked.
    const QString writeOut =
        QStringLiteral("canvas.clear takes a canvas's id, written out, like { \"canvas.clear\": \"markup\" }");
    struct Case {
        const char* parts;
        const char* step;
        std::vector<std::string> expected;
    };
    // When the app has canvases, their ids are the suggestions, also for a value of the wrong
    // type. With none, the message says so and the list is empty.
    const Case cases[] = {
        {R"([{"canvas": "markup", "bind": "$sketch"}])", R"("markup")", {}},
        {R"([{"canvas": "markup", "bind": "$sketch"}])",
         R"("markp")",
         {E("actions.go.steps[0].canvas.clear", "unknown_canvas",
            "This app has no canvas called 'markp'. Did you mean 'markup'?", QStringList{"markup"})}},
        {R"([{"text": "x"}])",
         R"("markp")",
         {E("actions.go.steps[0].canvas.clear", "unknown_canvas", "This app has no canvas called 'markp' (it has none)",
            QStringList())}},
        {R"([{"canvas": "markup", "bind": "$sketch"}])",
         R"("$which")",
         {E("actions.go.steps[0].canvas.clear", "wrong_type", writeOut, QStringList{"markup"})}},
        {R"([{"canvas": "markup", "bind": "$sketch"}])",
         "1",
         {E("actions.go.steps[0].canvas.clear", "wrong_type", writeOut, QStringList{"markup"})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        // The step is put in as raw JSON, so a text value in the table carries its own quotes and
        // the number 1 has none.
        const QString actions =
            QStringLiteral(R"(, "actions": {"go": {"steps": [{"canvas.clear": %1}]}})").arg(QString::fromUtf8(c.step));
        EXPECT_EQ(canvasFindings(c.parts, actions.toUtf8().constData()), c.expected);
    }

    // A field or checklist that writes a canvas's key (as the part checks record it).
    CheckContext context(parsed("{}"));
    // The conflict check works on what was recorded earlier, so these records stand in for a walk
    // over the parts. Both kinds of writer have to be recorded before it runs.
    context.fieldBinds = {"sketch"};
    context.canvasBinds = {{"sketch", "c1.bind"}, {"sketch", "c2.bind"}, {"other", "c3.bind"}};
    CanvasChecker(context).checkBindConflicts();
    // The first canvas on a key is reported against the field, the later one against the canvas
    // before it, so c2 isn't blamed for the field as well. The key 'other' has a single writer and
    // gives nothing.
    expectIssues(
        context.errors,
        {Issue("c1.bind", "bind_conflict",
               "A field or checklist also writes '$sketch'. A canvas's state key is its own: use another key "
               "for the field"),
         Issue("c2.bind", "bind_conflict", "Two canvases write '$sketch'. Give each canvas its own state key")},
        "field writers");
}

} // namespace
} // namespace merrowby
