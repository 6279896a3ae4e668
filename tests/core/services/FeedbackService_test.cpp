#include "core/services/FeedbackService.h"
#include "tests/core/TestJson.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

} // namespace

TEST(FeedbackSpeakRequest, ReadsTextsAndObjects)
{
    using Request = Feedback::SpeakRequest;
    struct Case {
        const char* json;
        std::optional<Request> request;
    };
    const std::vector<Case> cases{
        {R"("  Tea is ready\n")", Request{"Tea is ready", std::nullopt, 1}},
        {"42", Request{"42", std::nullopt, 1}},
        {R"(" \n\t ")", std::nullopt},
        {R"({"text": "  "})", std::nullopt},
        {R"({"voice": "en-GB"})", std::nullopt},
        {R"({"text": "Hi", "voice": "en-GB"})", Request{"Hi", "en-GB", 1}},
        {R"({"text": "Hi", "voice": ""})", Request{"Hi", std::nullopt, 1}},
        {R"({"text": "Hi", "voice": null})", Request{"Hi", std::nullopt, 1}},
        {R"({"text": "Hi", "rate": 5})", Request{"Hi", std::nullopt, 2}},
        {R"({"text": "Hi", "rate": 0.1})", Request{"Hi", std::nullopt, 0.5}},
        {R"({"text": "Hi", "rate": "1.5"})", Request{"Hi", std::nullopt, 1.5}},
        {R"({"text": "Hi", "rate": "fast"})", Request{"Hi", std::nullopt, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(Feedback::speakRequest(json(c.json)), c.request);
    }

    // Long texts are cut to their first 500 characters, counted as a reader sees them.
    const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    const std::optional<Request> cut = Feedback::speakRequest(JSONValue(family.repeated(800)));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->text, family.repeated(500));
}

TEST(FeedbackGate, OneFeedbackASecondPerAppAndKind)
{
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1800000000, QTimeZone::utc());
    const auto at = [&](int ms) { return start.addMSecs(ms); };
    EXPECT_TRUE(Feedback::allow("gate-a", "sound", at(0)));
    EXPECT_FALSE(Feedback::allow("gate-a", "sound", at(500)));
    // Other kinds and other apps have gaps of their own.
    EXPECT_TRUE(Feedback::allow("gate-a", "speak", at(500)));
    EXPECT_TRUE(Feedback::allow("gate-b", "sound", at(500)));
    // The gap counts from the last allowed one, not the last try.
    EXPECT_FALSE(Feedback::allow("gate-a", "sound", at(900)));
    EXPECT_TRUE(Feedback::allow("gate-a", "sound", at(1200)));
    EXPECT_FALSE(Feedback::allow("gate-a", "sound", at(2100)));
    EXPECT_TRUE(Feedback::allow("gate-a", "sound", at(2200)));
    // A clock set back counts as within the gap.
    EXPECT_FALSE(Feedback::allow("gate-a", "sound", at(-5000)));
}
} // namespace merrowby
