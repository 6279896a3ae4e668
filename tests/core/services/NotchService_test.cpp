/*
 * Checks how a step's loosely typed value, a bare string or number or a JSON object, becomes a
 * notch alert, and how that alert then reads as a plain notification. Fields that can't be used
 * fall back to a default or to nothing, and the rest of the alert is kept.
 */
#include "core/services/NotchService.h"
#include "tests/core/TestJson.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

TEST(NotchAlertTest, FromStepValues)
{
    const NotchAlert text = NotchAlert::from("Done");
    EXPECT_EQ(text.title, "Done");
    EXPECT_EQ(text.body, "");
    EXPECT_EQ(text.seconds, 6);
    EXPECT_EQ(NotchAlert::from(3.5).title, "3.5");

    struct Case {
        const char* value;
        double seconds;
        std::optional<QString> icon, tone, onClick;
    };
    // Numeric seconds are held between 2 and 30, so 0 gives 2 and 100 gives 30, while the string
    // "10" isn't read as a number and leaves 6.
    const Case cases[] = {
        {R"({"title": "t", "seconds": 0})", 2, {}, {}, {}},
        {R"({"title": "t", "seconds": 100, "icon": "star.fill", "tone": "good"})", 30, "star.fill", "good", {}},
        {R"({"title": "t", "seconds": "10", "icon": "a b", "tone": "great", "on_click": "open"})", 6, {}, {}, "open"},
        {R"({"seconds": 7.5, "icon": "", "on_click": 3})", 7.5, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const NotchAlert alert = NotchAlert::from(TestJson::json(c.value));
        EXPECT_EQ(alert.seconds, c.seconds);
        EXPECT_EQ(alert.icon, c.icon);
        EXPECT_EQ(alert.tone, c.tone);
        EXPECT_EQ(alert.onClick, c.onClick);
    }
    const NotchAlert long_ = NotchAlert::from(
        JSONValue{{"title", QString(100, u'x')}, {"body", QString(300, u'y')}, {"args", JSONValue{{"a", 1}}}});
    EXPECT_EQ(long_.title.size(), 80);
    EXPECT_EQ(long_.body.size(), 200);
    EXPECT_EQ(long_.args, (JSONObject{{"a", 1}}));
    EXPECT_NE(NotchAlert::from("x").id, NotchAlert::from("x").id);

    // An alert with only a title or only a body puts that text in the body, under the name passed
    // in.
    EXPECT_EQ(NotchAlert::from("Saved").notification("Notes"), (NotchAlert::Notification{"Notes", "Saved"}));
    EXPECT_EQ(NotchAlert::from(TestJson::json(R"({"body": "b"})")).notification("Notes"),
              (NotchAlert::Notification{"Notes", "b"}));
    EXPECT_EQ(NotchAlert::from(TestJson::json(R"({"title": "t", "body": "b"})")).notification("Notes"),
              (NotchAlert::Notification{"t", "b"}));
}

} // namespace
} // namespace merrowby
