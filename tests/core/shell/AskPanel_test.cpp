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
    view::Inspector inspector;

    Drawn(const AskRequest& question, bool retry, const std::optional<QString>& typed = std::nullopt)
        : inspector(body(question, retry, typed))
    {}

    view::View body(const AskRequest& question, bool retry, const std::optional<QString>& typed)
    {
        const JSONValue request = AskPanel::request(question, AskPanel::timeLimit, retry);
        JSONObject roots = ShowUI::roots(request);
        roots.insert("ui", JSONValue(AskPanel::startValues(question, typed)));
        return ShowUIView{ShowUI::title(request),
                          ShowUI::card(request),
                          roots,
                          "Tea Timer",
                          QLocale::c(),
                          QTimeZone::utc(),
                          QDateTime::fromSecsSinceEpoch(1'800'000'000, QTimeZone::utc()),
                          [this](const QString& button) { submitted << button; },
                          [](const QString&, const QStringList&, const JSONValue&) {},
                          [] {}}
            .body();
    }
};

AskRequest typedQuestion(std::optional<QString> input, std::optional<QString> message = std::nullopt,
                         std::optional<QString> initial = std::nullopt)
{
    return AskRequest{"Rename", std::move(message), std::move(input), std::move(initial), std::nullopt};
}

AskRequest choiceQuestion(QStringList choices, std::optional<QString> initial = std::nullopt)
{
    return AskRequest{"Which size?", std::nullopt, std::nullopt, std::move(initial), std::move(choices)};
}

} // namespace

// The app's texts are drawn as written, never read as bindings or templates, in the order the
// question has them: title, message, the field or the choices, then Cancel and OK.
TEST(AskPanel, ThePanelShowsTheQuestionAsWritten)
{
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
        {choiceQuestion({"$small", "{large}", "Medium"}),
         false,
         {"Merrowby", "Asked by Tea Timer", "Which size?", "$small", "{large}", "Medium", "Cancel"}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.texts.join(" | ").toStdString());
        Drawn drawn(each.question, each.retry);
        EXPECT_EQ(drawn.inspector.texts(), each.texts);
    }
}

TEST(AskPanel, TheFieldAndTheReturnKey)
{
    // The card's column, part by part.
    const auto card = [](const AskRequest& question) {
        return *AskPanel::request(question, AskPanel::timeLimit, false)["card"]["column"].arrayValue();
    };
    // A number's field says so while empty; a text's has no placeholder. OK answers on Return.
    const JSONArray number = card(typedQuestion("number"));
    EXPECT_EQ(number[0], json(R"({"field": "", "type": "text", "bind": "$ui.answer", "placeholder": "A number"})"));
    EXPECT_EQ((*number[1]["row"].arrayValue())[1],
              json(R"({"button": "OK", "submit": "ok", "style": "primary", "keys": "return"})"));
    EXPECT_EQ(card(typedQuestion("text"))[0], json(R"({"field": "", "type": "text", "bind": "$ui.answer"})"));

    // The initial choice is the one Return picks; one that isn't listed leaves the first.
    const auto returnPicks = [&](const AskRequest& question) {
        QStringList keyed;
        const JSONArray column = card(question);
        for (const JSONValue& button : *column[0]["column"].arrayValue())
            if (button["keys"] == JSONValue("return"))
                keyed << *button["submit"].stringValue();
        return keyed;
    };
    EXPECT_EQ(returnPicks(choiceQuestion({"Small", "Large"}, "Large")), QStringList{"choice:1"});
    EXPECT_EQ(returnPicks(choiceQuestion({"Small", "Large"}, "Huge")), QStringList{"choice:0"});
    EXPECT_EQ(returnPicks(choiceQuestion({"Small", "Large"})), QStringList{"choice:0"});

    // The panel waits as long as it is told.
    EXPECT_EQ(AskPanel::request(typedQuestion("text"), 42, false)["timeout"], JSONValue(42));
    EXPECT_EQ(ShowUI::timeout(AskPanel::request(typedQuestion("text"), AskPanel::timeLimit, false)), 600);
}

TEST(AskPanel, TheFieldStartsWithTheInitialTextOrWhatWasTyped)
{
    EXPECT_EQ(AskPanel::startValues(typedQuestion("text", {}, "Groceries"), std::nullopt),
              (JSONObject{{"answer", "Groceries"}}));
    EXPECT_EQ(AskPanel::startValues(typedQuestion("number", {}, "5"), QString("abc")), (JSONObject{{"answer", "abc"}}));
    EXPECT_EQ(AskPanel::startValues(typedQuestion("text"), std::nullopt), JSONObject());
    EXPECT_EQ(AskPanel::startValues(choiceQuestion({"a"}, "a"), std::nullopt), JSONObject());
}

TEST(AskPanel, WhatThePersonDidIsTheAnswer)
{
    using Kind = AskPanel::Reading::Kind;
    const auto submitted = [](const char* button, const char* values) {
        return ShowUI::result("submitted", QString(button), json(values));
    };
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
        {"choice", choiceQuestion({"Small", "Large"}), submitted("choice:1", "{}"), Kind::Answered, JSONValue("Large")},
        {"choice out of range", choiceQuestion({"Small"}), submitted("choice:1", "{}"), Kind::Gave, std::nullopt},
        {"choice cancelled", choiceQuestion({"Small"}), submitted("cancel", "{}"), Kind::Gave, std::nullopt},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.label);
        const AskPanel::Reading reading = AskPanel::read(each.question, each.panel);
        EXPECT_EQ(reading.kind, each.kind);
        EXPECT_EQ(reading.answer, each.answer);
    }
    EXPECT_EQ(AskPanel::read(typedQuestion("number"), submitted("ok", R"({"answer": "abc"})")).typed, "abc");
}

// Pressing a choice in the drawn panel submits the choice that reads back as its own text.
TEST(AskPanel, APressedChoiceAnswersItsText)
{
    const AskRequest question = choiceQuestion({"Small", "Large"});
    Drawn drawn(question, false);
    ASSERT_TRUE(drawn.inspector.press("Large"));
    ASSERT_EQ(drawn.submitted.size(), 1);
    EXPECT_EQ(AskPanel::read(question, ShowUI::result("submitted", drawn.submitted[0], json("{}"))).answer,
              JSONValue("Large"));
}

} // namespace merrowby
