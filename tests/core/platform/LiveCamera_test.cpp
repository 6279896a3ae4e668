/*
 * Reads camera players out of JSON at three depths, from the player text itself to one layout part
 * and then to a whole document's cards, with each table row traced by its input.
 */
#include "core/platform/LiveCamera.h"
#include "tests/core/TestJson.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

TEST(LiveCamera, NamesOnlyExactCameraTexts)
{
    const struct {
        const char* player;
        // An empty QString means a camera with no name given, while nullopt means the text is no
        // camera at all, so "camera:" matches and "cameras" doesn't.
        std::optional<QString> name;
    } cases[] = {
        {"camera", QString()},
        {"camera:", QString()},
        {"camera: Desk  ", QStringLiteral("Desk")},
        {"camera:\tBack Room\t", QStringLiteral("Back Room")},
        {"camera:\nDesk", QStringLiteral("\nDesk")}, // only spaces and tabs are trimmed
        {"Camera", std::nullopt},
        {" camera", std::nullopt},
        {"cameras", std::nullopt},
        {"clips/intro.mp4", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.player);
        EXPECT_EQ(LiveCamera::name(QString::fromUtf8(c.player)), c.name);
    }
}

TEST(LiveCamera, BubbleIsACircleSeenThroughSingleColumns)
{
    // Columns are unwrapped while they hold a single part, so a round camera two columns deep
    // counts, but a text beside it ends that. The shape must be the text "circle"; a number isn't
    // one.
    const struct {
        const char* part;
        bool bubble;
    } cases[] = {
        {R"({"player": "camera", "shape": "circle"})", true},
        {R"({"player": "camera:Desk", "shape": "circle"})", true},
        {R"({"player": "camera"})", false},
        {R"({"player": "camera", "shape": 1})", false},
        {R"({"player": "clip.mp4", "shape": "circle"})", false},
        {R"({"column": [{"column": [{"player": "camera", "shape": "circle"}]}]})", true},
        {R"({"column": [{"player": "camera", "shape": "circle"}, {"text": "hi"}]})", false},
        {R"({"column": []})", false},
        // A column that is no array is passed over.
        {R"({"column": {"a": 1}, "player": "camera", "shape": "circle"})", true},
        {"{}", false},
        {R"(["camera"])", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        EXPECT_EQ(LiveCamera::isBubble(json(c.part)), c.bubble);
    }
}

TEST(LiveCamera, ShownAnywhereInACardsLayout)
{
    EXPECT_TRUE(LiveCamera::shown(json(R"({"cards": [
        {"id": "a", "layout": {"row": [{"grid": [{"player": "camera:Desk"}]}]}}]})")));
    // Cards that are no objects or have no layout are passed over, and a layout may be a bare list
    // of parts.
    EXPECT_TRUE(LiveCamera::shown(json(R"({"cards": [5, {}, {"layout": [{"player": "camera"}]}]})")));
    EXPECT_FALSE(LiveCamera::shown(json(R"({"name": "x"})")));
    // An object under "cards" isn't searched.
    EXPECT_FALSE(LiveCamera::shown(json(R"({"cards": {"layout": {"player": "camera"}}})")));
    // Outside every card's layout it doesn't count.
    EXPECT_FALSE(LiveCamera::shown(json(R"({"cards": [{"id": "a", "footer": {"player": "camera"},
        "layout": {"text": "hi"}}], "player": "camera"})")));
}

} // namespace
} // namespace merrowby
