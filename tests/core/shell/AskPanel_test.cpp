/*
 * Checks how an AskRequest becomes a drawn panel and how the panel's result becomes an answer.
 * AskPanel::request() turns the question into a ShowUI request, startValues() gives the field's
 * first value, and ShowUIView draws the two together. What the person does comes back through the
 * view's handlers; read() then sorts the result into Answered, Again or Gave. Drawn joins the
 * drawing steps for the tests that need a panel, while the others call the AskPanel functions
 * directly.
 */
#include "core/shell/AskPanel.h"
#include "core/shell/ShowUIView.h"
#include "core/shell/WindowGeometry.h"
#include "core/view/Inspect.h"
#include "core/view/View.h"
#include "tests/core/TestJson.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

// The panel's request drawn as the question panel draws it, the presses recorded.
struct Drawn {
    QStringList submitted;
    // The last value a field wrote into the panel's values.
    JSONValue written;
    // Declared after submitted and written, so both exist when body() runs in this member's
    // initialiser. The handlers made there hold the address of this Drawn, so a copy's presses
    // would still be recorded in the original.
    view::Inspector inspector;

    Drawn(const AskRequest& question, bool retry, const std::optional<QString>& typed = std::nullopt)
        : inspector(body(question, retry, typed))
    {}

    view::View body(const AskRequest& question, bool retry, const std::optional<QString>& typed)
    {
        const JSONValue request = AskPanel::request(question, retry);
        JSONObject roots = ShowUI::roots(request);
        // The roots are what the card's bindings read from: "$question.choices" looks under
        // "question", "$ui.answer" under "ui". Without this insert the field would open empty
        // whatever startValues() gave.
        roots.insert("ui", JSONValue(AskPanel::startValues(question, typed)));
        // The C locale, UTC and a fixed time keep the drawn texts the same on each machine. The
        // write handler drops the name and path it is given, because a question has just one bound
        // value, the answer.
        return ShowUIView{ShowUI::title(request),
                          ShowUI::card(request),
                          roots,
                          "Tea Timer",
                          QLocale::c(),
                          QTimeZone::utc(),
                          QDateTime::fromSecsSinceEpoch(1'800'000'000, QTimeZone::utc()),
                          [this](const QString& button) { submitted << button; },
                          [this](const QString&, const QStringList&, const JSONValue& value) { written = value; },
                          [] {}}
            .body();
    }
};

// AskRequest is filled by position: title, message, input, initial, choices. A typed question has
// an input and no choices.
AskRequest typedQuestion(std::optional<QString> input, std::optional<QString> message = std::nullopt,
                         std::optional<QString> initial = std::nullopt)
{
    return AskRequest{"Rename", std::move(message), std::move(input), std::move(initial), std::nullopt};
}

// The counterpart of typedQuestion(): choices are set, while message and input stay empty.
AskRequest choiceQuestion(QStringList choices, std::optional<QString> initial = std::nullopt)
{
    return AskRequest{"Which size?", std::nullopt, std::nullopt, std::move(initial), std::move(choices)};
}

} // namespace

// The app's texts are drawn as written, never read as bindings or templates, in the order the
// question has them: title, message, the field or the choices, then Cancel and OK.
TEST(AskPanel, ThePanelShowsTheQuestionAsWritten)
{
    // The first two texts, "Merrowby" and "Asked by Tea Timer", come from the view around the
    // question, the second from the app name Drawn passes in.
    const struct {
        AskRequest question;
        bool retry;
        QStringList texts;
    } cases[] = {
        {typedQuestion("text", "Costs $5 {$price} today"),
         false,
         {"Merrowby", "Asked by Tea Timer", "Rename", "Costs $5 {$price} today", "Cancel", "OK"}},
        {typedQuestion("text"), false, {"Merrowby", "Asked by Tea Timer", "Rename", "Cancel", "OK"}},
        // After a number that doesn't read, the sentence stands where the message was.
        {typedQuestion("number", "How many cups"),
         true,
         {"Merrowby", "Asked by Tea Timer", "Rename", "That isn't a number. Type one, like 12 or 3.5.", "Cancel",
          "OK"}},
        // Choices are one pop-up list showing the one selected.
        {choiceQuestion({"$small", "{large}", "Medium"}),
         false,
         {"Merrowby", "Asked by Tea Timer", "Which size?", "$small", "Cancel", "OK"}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.texts.join(" | ").toStdString());
        Drawn drawn(each.question, each.retry);
        EXPECT_EQ(drawn.inspector.texts(), each.texts);
    }
    // Opened, the list holds every choice as written, in order.
    Drawn drawn(choiceQuestion({"$small", "{large}", "Medium"}), false);
    // A closed list is pressed by the choice it shows. Here that is the first one, as the question
    // has no initial choice.
    ASSERT_TRUE(drawn.inspector.press("$small"));
    EXPECT_EQ(drawn.inspector.menuLabels(), QStringList({"$small", "{large}", "Medium"}));
}

TEST(AskPanel, TheFieldAndTheReturnKey)
{
    // The card's column, part by part.
    const auto card = [](const AskRequest& question) {
        // The column holds the field first, then a row with Cancel at 0 and OK at 1. The lambda
        // returns a copy, since the request it is taken from is gone when the lambda ends.
        return *AskPanel::request(question, false)["card"]["column"].arrayValue();
    };
    // A number's field says so while empty; a text's has no placeholder. OK answers on Return.
    const JSONArray number = card(typedQuestion("number"));
    // Whole objects are compared, so an added key fails too. A number's field has the same "text"
    // type as a text's and differs only in its placeholder: whether the input is a number is
    // decided later, in read().
    EXPECT_EQ(number[0], json(R"({"field": "", "type": "text", "bind": "$ui.answer", "placeholder": "A number"})"));
    EXPECT_EQ((*number[1]["row"].arrayValue())[1],
              json(R"({"button": "OK", "submit": "ok", "style": "primary", "keys": "return"})"));
    EXPECT_EQ(card(typedQuestion("text"))[0], json(R"({"field": "", "type": "text", "bind": "$ui.answer"})"));

    // Choices are a pop-up list of the question's choices, and OK answers on Return there too.
    const JSONArray choices = card(choiceQuestion({"Small", "Large"}));
    // The options are a binding to the question's choices, so the choices are not written into the
    // card itself. A choice such as "$small" therefore isn't taken for a binding of its own.
    EXPECT_EQ(choices[0],
              json(R"({"field": "", "type": "select", "bind": "$ui.answer", "options": "$question.choices"})"));
    EXPECT_EQ((*choices[1]["row"].arrayValue())[1],
              json(R"({"button": "OK", "submit": "ok", "style": "primary", "keys": "return"})"));
}

TEST(AskPanel, TheFieldStartsWithTheInitialTextOrWhatWasTyped)
{
    EXPECT_EQ(AskPanel::startValues(typedQuestion("text", {}, "Groceries"), std::nullopt),
              (JSONObject{{"answer", "Groceries"}}));
    // What was typed wins over the initial text: with initial "5" and typed "abc" the field opens
    // with "abc", so the person can correct it.
    EXPECT_EQ(AskPanel::startValues(typedQuestion("number", {}, "5"), QString("abc")), (JSONObject{{"answer", "abc"}}));
    // With neither there is no "answer" key at all, rather than an empty text.
    EXPECT_EQ(AskPanel::startValues(typedQuestion("text"), std::nullopt), JSONObject());
    // The initial choice starts selected when it is listed, else the first.
    EXPECT_EQ(AskPanel::startValues(choiceQuestion({"Small", "Large"}, "Large"), std::nullopt),
              (JSONObject{{"answer", "Large"}}));
    // "Huge" is not among the choices, so the first one, "Small", is selected.
    EXPECT_EQ(AskPanel::startValues(choiceQuestion({"Small", "Large"}, "Huge"), std::nullopt),
              (JSONObject{{"answer", "Small"}}));
    EXPECT_EQ(AskPanel::startValues(choiceQuestion({"Small", "Large"}), std::nullopt),
              (JSONObject{{"answer", "Small"}}));
}

TEST(AskPanel, WhatThePersonDidIsTheAnswer)
{
    using Kind = AskPanel::Reading::Kind;
    // Builds the result of a pressed button: which one, and the panel's values at that moment.
    const auto submitted = [](const char* button, const char* values) {
        return ShowUI::result("submitted", QString(button), json(values));
    };
    // Text is kept as typed, so " hi " keeps its blanks, while a number is trimmed and may have a
    // decimal comma: " 3,5 " reads as 3.5. A missing answer is an empty text for a typed question,
    // but for choices it counts as giving up, as does one that isn't listed. Any result other than
    // a submitted "ok" is Gave, even when a valid answer was filled in.
    const struct {
        const char* label;
        AskRequest question;
        JSONValue panel;
        Kind kind;
        std::optional<JSONValue> answer;
    } cases[] = {
        {"text", typedQuestion("text"), submitted("ok", R"({"answer": " hi "})"), Kind::Answered, JSONValue(" hi ")},
        {"empty text", typedQuestion("text"), submitted("ok", "{}"), Kind::Answered, JSONValue("")},
        {"number", typedQuestion("number"), submitted("ok", R"({"answer": " 3,5 "})"), Kind::Answered, JSONValue(3.5)},
        {"not a number", typedQuestion("number"), submitted("ok", R"({"answer": "abc"})"), Kind::Again, std::nullopt},
        {"cancel button", typedQuestion("text"), submitted("cancel", R"({"answer": "x"})"), Kind::Gave, std::nullopt},
        {"closed", typedQuestion("text"), ShowUI::result("cancelled", std::nullopt, json(R"({"answer": "x"})")),
         Kind::Gave, std::nullopt},
        {"time limit", typedQuestion("number"), ShowUI::result("timeout", std::nullopt, json(R"({"answer": "2"})")),
         Kind::Gave, std::nullopt},
        {"choice", choiceQuestion({"Small", "Large"}), submitted("ok", R"({"answer": "Large"})"), Kind::Answered,
         JSONValue("Large")},
        {"choice not listed", choiceQuestion({"Small"}), submitted("ok", R"({"answer": "Huge"})"), Kind::Gave,
         std::nullopt},
        {"no choice", choiceQuestion({"Small"}), submitted("ok", "{}"), Kind::Gave, std::nullopt},
        {"choice cancelled", choiceQuestion({"Small"}), submitted("cancel", R"({"answer": "Small"})"), Kind::Gave,
         std::nullopt},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.label);
        const AskPanel::Reading reading = AskPanel::read(each.question, each.panel);
        EXPECT_EQ(reading.kind, each.kind);
        EXPECT_EQ(reading.answer, each.answer);
    }
    // A number that doesn't read hands its text back in the form startValues() takes, so the next
    // panel can open with it.
    EXPECT_EQ(AskPanel::read(typedQuestion("number"), submitted("ok", R"({"answer": "abc"})")).typed, "abc");
}

// A choice picked from the drawn list is what OK then answers.
TEST(AskPanel, OKAnswersTheChoicePickedFromTheList)
{
    const AskRequest question = choiceQuestion({"Small", "Large"});
    Drawn drawn(question, false);
    // The first press opens the list by the choice it shows, and the second picks from the opened
    // list.
    ASSERT_TRUE(drawn.inspector.press("Small"));
    ASSERT_TRUE(drawn.inspector.press("Large"));
    EXPECT_EQ(drawn.written, JSONValue("Large"));
    ASSERT_TRUE(drawn.inspector.press("OK"));
    // Must stop the test on failure, because submitted[0] is read below.
    ASSERT_EQ(drawn.submitted, QStringList{"ok"});
    // The test stands in for the host here: it puts the written value under "answer", the name the
    // field is bound to, before read() sees it.
    const JSONValue values{{"answer", drawn.written}};
    EXPECT_EQ(AskPanel::read(question, ShowUI::result("submitted", drawn.submitted[0], values)).answer,
              JSONValue("Large"));
}

} // namespace merrowby
