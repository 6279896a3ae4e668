/*
 * Feeds small JSON values to ValueChecker and compares the issues it leaves behind with the
 * expected ones. A test fills a CheckContext, gives it to a temporary checker for one call, then
 * reads context.errors and, for images, context.warnings. The context is both input (declared
 * state, actions, files) and output, so the tables build a new one for each case; a shared one
 * would mix the issues of different cases. Whole messages go through expectIssues, while bindings
 * nested in a value are compared by place and code.
 */
#include "core/validate/CheckValues_p.h"
#include "tests/core/validate/ValidatorTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace merrowby {

namespace {

using ValidatorTestSupport::expectIssues;
using ValidatorTestSupport::parsed;
using ValidatorTestSupport::PlacesAndCodes;
using ValidatorTestSupport::placesAndCodes;

// A context with a state key "items", the action "save" (args id and note) and the action
// "ping" (no args).
CheckContext declared()
{
    CheckContext context;
    // "n" gives NumbersOrBindings a number to bind to. "$nope" and "$gone" stay undeclared, so
    // bindings to them give unknown_root.
    context.declared.stateTypes = {{"items", "list"}, {"n", "number"}};
    context.declared.actionNames = {"ping", "save"};
    // note stands before id here, yet the expected messages name id first, so they don't follow
    // this written order. ping has an entry without args, which makes whatever is passed to it
    // unknown.
    context.declared.actionArgs = {{"save", {{"note", "text"}, {"id", "text"}}}, {"ping", {}}};
    return context;
}

// The suggestions for save on both missing_args and unknown_arg: its full set of args, not just
// those still missing.
const QStringList saveArgs{"id", "note"};

TEST(CheckValuesTest, ArgsPassedToAnAction)
{
    // list holds the quoted missing names, first the one used in the example. With "'note'" and
    // "note" the message reads: Action 'save' needs args 'note', e.g. "args": { "note":
    // "$item.note" }.
    const auto missing = [](const QString& path, const QString& list, const QString& first) {
        return Issue(path, "missing_args",
                     "Action 'save' needs args " + list + ", e.g. \"args\": { \"" + first + "\": \"$item." + first
                         + "\" }",
                     saveArgs);
    };
    struct Case {
        const char* action;
        const char* args; // nullptr: the caller has no "args"
        QString path;
        std::vector<Issue> errors;
    };
    // A missing "args" is reported where it would stand: path "b" gives "b.args", and an empty
    // path gives "args" without a leading dot. A value of the wrong type passes no args, so "[]"
    // gives save both wrong_type and missing_args.
    const std::vector<Case> cases = {
        {"save", R"({"note": "$items", "id": 3})", "cards[0].layout.button", {}},
        {"save", R"({"id": "$items"})", "b", {missing("b.args", "'note'", "note")}},
        {"save", nullptr, "b", {missing("b.args", "'id', 'note'", "id")}},
        {"save", nullptr, "", {missing("args", "'id', 'note'", "id")}},
        {"save",
         "[]",
         "b",
         {Issue("b.args", "wrong_type", "Expected an object, found an array"),
          missing("b.args", "'id', 'note'", "id")}},
        // A close misspelling gets the suggestion and the declared arg is still missing.
        {"save",
         R"({"nte": "x", "id": 1})",
         "b",
         {Issue("b.args.nte", "unknown_arg", "Action 'save' has no arg 'nte'. Did you mean 'note'?", saveArgs),
          missing("b.args", "'note'", "note")}},
        {"save",
         R"({"id": 1, "note": 2, "zzzzzz": true})",
         "b",
         {Issue("b.args.zzzzzz", "unknown_arg", "Action 'save' has no arg 'zzzzzz'.", saveArgs)}},
        {"ping",
         R"({"x": 1})",
         "b",
         {Issue("b.args.x", "unknown_arg", "Action 'ping' has no arg 'x'. Declare it in the action's \"args\".",
                QStringList())}},
        {"ping", "{}", "b", {}},
        {"ping", "null", "b", {Issue("b.args", "wrong_type", "Expected an object, found null null")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((QString(c.action) + " " + c.args).toStdString());
        CheckContext context = declared();
        // Held in a local because checkActionArgs takes its address. An absent "args" goes in as
        // nullptr, unlike the text "null", which is parsed and passed as a value and so gets
        // wrong_type.
        const JSONValue args = c.args ? parsed(c.args) : JSONValue();
        ValueChecker(context).checkActionArgs(c.args ? &args : nullptr, c.action, c.path, {});
        expectIssues(context.errors, c.errors, "errors");
    }
}

// Bindings are found at any depth shown here: "$nope" sits in an array in an object, at
// b.args.note.b[0]. The number 1 and the declared "$items" give nothing, and with both args
// present no missing_args mixes in.
TEST(CheckValuesTest, PassedArgValuesAreCheckedAsTexts)
{
    CheckContext context = declared();
    const JSONValue args = parsed(R"({"note": {"b": ["$nope", 1], "a": "$items"}, "id": "$gone"})");
    ValueChecker(context).checkActionArgs(&args, "save", QStringLiteral("b"), {});
    const PlacesAndCodes expected = {{"b.args.id", "unknown_root"}, {"b.args.note.b[0]", "unknown_root"}};
    EXPECT_EQ(placesAndCodes(context.errors), expected);
}

TEST(CheckValuesTest, ListValues)
{
    // Longer than the 40 characters CheckWords::describe keeps, so a message cut that way would
    // fail the case using it.
    const QString fifty(50, u'w');
    struct Case {
        QString value;
        std::vector<Issue> errors;
    };
    const std::vector<Case> cases = {
        {R"("$items")", {}},
        {R"("$items | count")", {}},
        {R"(["a", 2, {"b": "c"}])", {}},
        {R"("items")", {Issue("p", "expected_binding", "Expected a binding to a list like \"$items\", found 'items'")}},
        // The whole text, however long, and also when it mixes words with a binding.
        {R"(")" + fifty + R"( $items")",
         {Issue("p", "expected_binding",
                "Expected a binding to a list like \"$items\", found '" + fifty + " $items'")}},
        {"5", {Issue("p", "wrong_type", "Expected a binding to a list, like \"$items\", found number 5")}},
        {"{}", {Issue("p", "wrong_type", "Expected a binding to a list, like \"$items\", found an object")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        CheckContext context = declared();
        // The bytes from toUtf8() live until this whole statement ends, so the pointer stays valid
        // while parsed reads it.
        ValueChecker(context).checkListValue(parsed(c.value.toUtf8().constData()), QStringLiteral("p"), {});
        expectIssues(context.errors, c.errors, "errors");
    }

    // Texts inside a literal list, and texts that don't parse, are the binding check's.
    CheckContext elements = declared();
    ValueChecker(elements).checkListValue(parsed(R"(["a", {"b": "$nope"}])"), QStringLiteral("p"), {});
    EXPECT_EQ(placesAndCodes(elements.errors), (PlacesAndCodes{{"p[1].b", "unknown_root"}}));
    CheckContext broken = declared();
    // Starts like a binding but stops after the pipe, so it gets bad_binding, not the
    // expected_binding that "items" gets above.
    ValueChecker(broken).checkListValue(parsed(R"("$items |")"), QStringLiteral("p"), {});
    EXPECT_EQ(placesAndCodes(broken.errors), (PlacesAndCodes{{"p", "bad_binding"}}));
}

TEST(CheckValuesTest, NumbersOrBindings)
{
    struct Case {
        const char* value;
        QString path;
        std::vector<Issue> errors;
    };
    // The message names the part after the path's last dot, index included: "a.b[2]" gives 'b[2]',
    // and "value" stays whole. The issue itself keeps the full path.
    const std::vector<Case> cases = {
        {"3.5", "p.max", {}},
        {R"("$n")", "p.max", {}},
        {"true",
         "cards[0].layout.gauge.max",
         {Issue("cards[0].layout.gauge.max", "invalid_value", "'max' is a number or a binding")}},
        {R"("5")", "a.b[2]", {Issue("a.b[2]", "invalid_value", "'b[2]' is a number or a binding")}},
        {"null", "value", {Issue("value", "invalid_value", "'value' is a number or a binding")}},
        {"[]", "", {Issue("", "invalid_value", "'' is a number or a binding")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        CheckContext context = declared();
        ValueChecker(context).checkNumberOrBinding(parsed(c.value), c.path, {});
        expectIssues(context.errors, c.errors, "errors");
    }

    CheckContext bound = declared();
    ValueChecker(bound).checkNumberOrBinding(parsed(R"("$nope")"), "p", {});
    EXPECT_EQ(placesAndCodes(bound.errors), (PlacesAndCodes{{"p", "unknown_root"}}));
}

TEST(CheckValuesTest, ImagePaths)
{
    const QStringList pathForms{"assets/<name>.png", "assets/<folder>/<name>.gif"};
    const QStringList types{".png", ".jpg", ".jpeg", ".gif", ".webp"};
    // QMap sorts by key, so the suggestions list a.png before b.JPG. The capital extension still
    // counts as an image; data.json and x.sh are left out.
    const QMap<QString, QByteArray> someFiles{{"assets/b.JPG", "b"},
                                              {"assets/a.png", "a"},
                                              {"assets/sub/c.gif", "c"},
                                              {"assets/data.json", "{}"},
                                              {"scripts/x.sh", "true"}};
    const auto missing = [](const QString& image) {
        return "This image won't show: the app has no file '" + image
               + "'. Send it in create_app/update_app 'files', e.g. { \"" + image + "\": { \"base64\": \"…\" } }";
    };
    struct Case {
        QString image;
        QMap<QString, QByteArray> files;
        std::vector<Issue> errors;
        std::vector<Issue> warnings;
    };
    // A single file of another kind is enough to make a missing image a warning, as the last case
    // shows; its suggestions are then empty.
    const std::vector<Case> cases = {
        // Without the app's files nothing can be missing.
        {"assets/logo.png", {}, {}, {}},
        {"assets/logo.PNG", {}, {}, {}},
        {"assets/a.png", someFiles, {}, {}},
        {"assets/sub/c.gif", someFiles, {}, {}},
        {"logo.png",
         {},
         {Issue("p", "invalid_path", "Files go under scripts/ or assets/ (or are icon.png)", pathForms)},
         {}},
        {"assets/../x.png",
         {},
         {Issue("p", "invalid_path", "'..' isn't allowed in a path (no empty, hidden or '..' segments)", pathForms)},
         {}},
        {"assets/notes.txt",
         someFiles,
         {Issue("p", "invalid_value",
                "'assets/notes.txt' isn't an image: images in assets/ are .png .jpg .jpeg .gif "
                ".webp files",
                types)},
         {}},
        {"assets/c.png",
         someFiles,
         {},
         {Issue("p", "missing_asset", missing("assets/c.png"),
                QStringList{"assets/a.png", "assets/b.JPG", "assets/sub/c.gif"})}},
        {"assets/c.png", {{"scripts/x.sh", "true"}}, {}, {Issue("p", "missing_asset", missing("assets/c.png"))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image.toStdString());
        CheckContext context({}, c.files);
        ValueChecker(context).checkImagePath(c.image, "p");
        expectIssues(context.errors, c.errors, "errors");
        // Both lists are compared, so an error case expects no warning: assets/notes.txt isn't in
        // someFiles either, yet it gets the type error alone.
        expectIssues(context.warnings, c.warnings, "warnings");
    }
}

} // namespace
} // namespace merrowby
