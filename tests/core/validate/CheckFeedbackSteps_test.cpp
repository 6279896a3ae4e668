/*
 * Checks the steps that talk to the user or change what is on screen, such as toasts, alerts,
 * questions, cards and refreshes. The main test fills a context with a small set of declared
 * actions, cards, sources and state, runs one step in it and compares errors, warnings and
 * permission needs. The declarations must be in place before the step runs, since names in the
 * step are looked up in them. The second test leaves them empty to see what an unknown action does
 * to the checks after it.
 */
#include "core/validate/CheckFeedbackSteps_p.h"
#include "tests/core/validate/StepCases.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using ValidatorTestSupport::Expected;
using ValidatorTestSupport::lines;
using ValidatorTestSupport::PlacesAndCodes;
using ValidatorTestSupport::placesAndCodes;

// Expected for a number and for an unknown word like "open". Case is ignored in the accepted
// words, so "Toggle" and "ON" both pass.
const QString popOut = QStringLiteral("pop_out takes true (open this app's pop-out window), false (close it) or "
                                      "\"toggle\", or a binding like \"$camera\"");
// The words carry their own quotes so that a suggestion shows the difference between the bare
// values true and false and the texts.
const QStringList onOff{"true", "false", "\"on\"", "\"off\"", "\"toggle\""};
// The value must be the JSON true itself: both 1 and the text "true" are refused with this
// message.
const QString closeCard =
    QStringLiteral("close_card takes true: { \"close_card\": true } goes back to the card underneath");
// A warning and not an error: the step is valid, but its answer is lost.
const QString unusedAnswer = QStringLiteral(
    "ask's answer is only kept with \"as\": \"name\", e.g. \"as\": \"answer\", then \"$answer\" in later steps");

// Each case on a document with the actions restore (arg id) and open_mail, the cards main and
// detail (params id and kind), and the sources feed and weather.
TEST(CheckFeedbackStepsTest, Findings)
{
    // Needs and warnings default to empty, and an empty list is still compared, so a case that
    // leaves them out claims there are none.
    struct Case {
        const char* step;
        std::vector<Expected> errors;
        std::vector<std::string> needs = {};
        std::vector<Expected> warnings = {};
    };
    // Related checks may all report on one step: the ask with 'input' and a single choice lacks a
    // title, mixes two ways of answering and has fewer than 2 choices, which makes three errors.
    // Likewise 'ids' is an unknown param and also leaves 'id' missing. An unknown card ends there,
    // so the 'q' passed to 'mian' is not judged. A notch may last a fraction such as 2.5 seconds,
    // but 31 is over the limit of 30.
    const Case cases[] = {
        {R"({"toast": "Copied"})", {}},
        {R"({"toast": {"text": "Deleted", "undo": "restore", "args": {"id": "$args.x"}}})", {}},
        {R"({"toast": {"undo": "restore", "args": {"id": 1}}})",
         {{"s.toast.text", "missing_key", "A toast needs 'text': what it says"}}},
        {R"({"toast": {"text": "x", "args": {}}})",
         {{"s.toast.args", "not_for_this_kind", "'args' go with 'undo': the action an Undo button on the toast runs"}}},
        {R"({"toast": 4})",
         {{"s.toast", "wrong_type",
           "Expected text like \"Copied\", or { \"text\": \"Deleted\", \"undo\": \"restore\", \"args\": { … } }, "
           "found number 4"}}},
        {R"({"notch": "Deploy finished"})", {}, {"notify @ s.notch"}},
        {R"({"notch": 5})",
         {{"s.notch", "wrong_type",
           "Expected text like \"Deploy finished\", or { \"title\": \"$args.from\", \"body\": \"$args.subject\", "
           "\"icon\": \"envelope\", \"on_click\": \"open_mail\" }, found number 5"}},
         {"notify @ s.notch"}},
        {R"({"notch": {"icon": "bell", "seconds": 2.5}})",
         {{"s.notch", "invalid_value", "notch needs a 'title' and/or 'body'"}},
         {"notify @ s.notch"}},
        {R"({"notch": {"body": "b", "seconds": 31, "tone": "good", "on_click": "open_mail"}})",
         {{"s.notch.seconds", "out_of_range", "31 is too large; the maximum is 30"}},
         {"notify @ s.notch"}},
        {R"({"notch": {"title": "t", "args": {"a": 1}}})",
         {{"s.notch.args", "not_for_this_kind", "'args' go with 'on_click': the action a click on the alert runs"}},
         {"notify @ s.notch"}},
        {R"({"ask": {"title": "Rename", "input": "text", "default": "x"}, "as": "name"})", {}},
        {R"({"ask": {"title": "Move", "choices": ["a", "b"]}})", {}, {}, {{"s.ask", "unused_result", unusedAnswer}}},
        {R"({"ask": "Rename?"})",
         {{"s.ask", "wrong_type",
           "Expected { \"title\": \"Rename\", \"input\": \"text\", \"default\": \"$args.item.name\" } or { \"title\": "
           "\"Move to\", \"choices\": [\"Inbox\", \"Done\"] }, found string 'Rename?'"}}},
        {R"({"ask": {"message": "m", "input": "number", "choices": ["a"]}, "as": "a"})",
         {{"s.ask.title", "missing_key", "ask needs 'title': the question"},
          {"s.ask.choices", "conflict", "ask takes 'input' (type an answer) or 'choices' (pick one), not both"},
          {"s.ask.choices", "out_of_range", "ask has 2 to 20 choices, not 1"}}},
        {R"({"ask": {"title": "t", "choices": "Inbox"}, "as": "a"})",
         {{"s.ask.choices", "expected_binding", "Expected a binding to a list like \"$items\", found 'Inbox'"}}},
        {R"({"open_card": "detail", "args": {"id": "$args.x", "kind": "a"}})", {}},
        {R"({"open_card": "detail", "args": {"id": "1"}})",
         {{"s.args", "missing_param", "Card 'detail' needs param 'kind': add \"args\": { \"kind\": … }",
           QStringList{"id", "kind"}}}},
        {R"({"open_card": "detail", "args": {"ids": "1", "kind": "a"}})",
         {{"s.args.ids", "unknown_param", "Card 'detail' has no param 'ids'. Did you mean 'id'?",
           QStringList{"id", "kind"}},
          {"s.args", "missing_param", "Card 'detail' needs param 'id': add \"args\": { \"id\": … }",
           QStringList{"id", "kind"}}}},
        {R"({"open_card": "main"})", {}},
        {R"({"open_card": "main", "args": {"q": 1}})",
         {{"s.args.q", "unknown_param",
           "Card 'main' has no param 'q'. Card 'main' has no \"params\": declare them there, e.g. \"params\": { "
           "\"q\": \"text\" }",
           QStringList()}}},
        {R"({"open_card": "mian", "args": {"q": 1}})",
         {{"s.open_card", "unknown_card", "Card 'mian' doesn't exist. Did you mean 'main'?",
           QStringList{"main", "detail"}}}},
        {R"({"close_card": true})", {}},
        {R"({"close_card": 1})", {{"s.close_card", "wrong_type", closeCard}}},
        {R"({"close_card": "true"})", {{"s.close_card", "wrong_type", closeCard}}},
        {R"({"pop_out": "Toggle"})", {}},
        {R"({"pop_out": "ON"})", {}},
        {R"({"pop_out": false})", {}},
        {R"({"pop_out": "$camera"})", {}},
        {R"({"pop_out": 1})", {{"s.pop_out", "invalid_value", popOut, onOff}}},
        {R"({"pop_out": "open"})", {{"s.pop_out", "invalid_value", popOut, onOff}}},
        {R"({"refresh": "feed"})", {}},
        {R"({"refresh": "wether"})",
         {{"s.refresh", "unknown_source", "Source 'wether' doesn't exist. Did you mean 'weather'?",
           QStringList{"feed", "weather"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        CheckContext context;
        // A reference, so the lines below fill the context's own declarations and not a copy.
        Declarations& declared = context.declared;
        declared.actionNames = {QStringLiteral("open_mail"), QStringLiteral("restore")};
        declared.actionArgs.insert(QStringLiteral("restore"), {{QStringLiteral("id"), QStringLiteral("text")}});
        declared.cardIDs = {QStringLiteral("main"), QStringLiteral("detail")};
        // 'main' gets no entry here, which is what leads to the "has no \"params\"" wording when
        // it is opened with an argument.
        declared.cardParams.insert(QStringLiteral("detail"), {{QStringLiteral("id"), QStringLiteral("text")},
                                                              {QStringLiteral("kind"), QStringLiteral("text")}});
        // Declared out of alphabetical order on purpose of the comparison: the suggestions for
        // 'wether' are expected as feed, then weather.
        declared.sourceNames = {QStringLiteral("weather"), QStringLiteral("feed")};
        // Lets "$camera" resolve in the pop_out case.
        declared.stateTypes.insert(QStringLiteral("camera"), QStringLiteral("bool"));
        BindingContext scope;
        // Makes "$args.x" a known argument for the steps that pass it on; without it those cases
        // could not be free of errors.
        scope.args = std::set<QString>{QStringLiteral("x")};
        StepCases::run(context, c.step, scope);
        EXPECT_EQ(lines(context.errors), lines(c.errors));
        EXPECT_EQ(lines(context.warnings), lines(c.warnings));
        EXPECT_EQ(StepCases::needLines(context), c.needs);
    }
}

// A click action that doesn't exist gets only its own finding: its args are not held against
// anything.
TEST(CheckFeedbackStepsTest, MissingUndoActionSkipsItsArgs)
{
    // Nothing is declared in this context, so 'restor' cannot be found and there is no argument
    // list to hold 'id' against.
    CheckContext context;
    StepCases::run(context, R"({"toast": {"text": "x", "undo": "restor", "args": {"id": 1}}})");
    // Compares place and code without the message, and the single entry shows that nothing is
    // reported under s.toast.args.
    EXPECT_EQ(placesAndCodes(context.errors), (PlacesAndCodes{{"s.toast.undo", "unknown_action"}}));
}

} // namespace
} // namespace merrowby
