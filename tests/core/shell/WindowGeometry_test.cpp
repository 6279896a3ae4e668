#include "core/shell/WindowGeometry.h"
#include "tests/core/TestJson.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

const Rect left{0, 0, 1000, 800};
const Rect right{1200, 0, 1000, 800};

TEST(WindowGeometryTest, ScreenOfAFrame)
{
    EXPECT_EQ(WindowGeometry::screen({0, 0, 10, 10}, {}), std::nullopt);
    EXPECT_EQ(WindowGeometry::screen({900, 100, 500, 100}, {left, right}), right); // overlaps it more
    EXPECT_EQ(WindowGeometry::screen({950, 100, 300, 100}, {left, right}), left);  // equal: the first
    EXPECT_EQ(WindowGeometry::screen({1100, 100, 60, 100}, {left, right}), right); // between: the nearer
    EXPECT_EQ(WindowGeometry::screen({5000, 5000, 10, 10}, {left}), left);
}

TEST(WindowGeometryTest, Snapping)
{
    struct Case {
        Rect frame;
        Rect expected;
    };
    const Case cases[] = {
        {{15, 300, 200, 100}, {12, 300, 200, 100}},   {{25, 300, 200, 100}, {25, 300, 200, 100}},
        {{-5, 300, 200, 100}, {12, 300, 200, 100}},   {{785, 300, 200, 100}, {788, 300, 200, 100}}, // right edge
        {{300, 690, 200, 100}, {300, 688, 200, 100}},                                               // top edge
        {{-50, 300, 980, 100}, {-50, 300, 980, 100}}, // wider than the screen minus 24
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame.x);
        EXPECT_EQ(WindowGeometry::snapped(c.frame, {left}), c.expected);
    }
    EXPECT_EQ(WindowGeometry::snapped({15, 300, 200, 100}, {}), (Rect{15, 300, 200, 100}));
}

TEST(WindowGeometryTest, OnScreen)
{
    // The centre is on a screen that fits it: left exactly where it is, sticking out or not.
    EXPECT_EQ(WindowGeometry::onScreen({-100, 100, 400, 300}, {left}), (Rect{-100, 100, 400, 300}));
    EXPECT_EQ(WindowGeometry::onScreen({3000, 100, 400, 300}, {left, right}), (Rect{1800, 100, 400, 300}));
    EXPECT_EQ(WindowGeometry::onScreen({100, 100, 1200, 900}, {left}), (Rect{0, 0, 1000, 800}));
}

TEST(WindowGeometryTest, ArrangedInColumnsFromTheTopRight)
{
    const Rect area{0, 0, 1000, 900};
    const std::vector<Rect> frames = WindowGeometry::arranged({{300, 400}, {200, 400}, {250, 400}}, area);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0], (Rect{688, 488, 300, 400}));
    EXPECT_EQ(frames[1], (Rect{788, 76, 200, 400}));
    EXPECT_EQ(frames[2], (Rect{1000 - 12 - 312 - 250, 488, 250, 400}));
    // A window taller than the area still gets a column; columns stop at the left margin.
    const std::vector<Rect> tall = WindowGeometry::arranged({{600, 2000}, {600, 100}, {600, 100}}, area);
    EXPECT_EQ(tall[0].y, 888 - 2000);
    EXPECT_EQ(tall[1].x, 12);
    EXPECT_EQ(tall[2].x, 12);
}

TEST(WindowGeometryTest, DisplayRectanglesAreKeptFromTheMainScreensBottomLeft)
{
    // The main screen is the right one of two, 1000 wide and 900 high, with its top 100 below the
    // display's.
    const Rect main{1200, 100, 1000, 900};
    struct Case {
        Rect display;
        Rect kept;
    };
    const Case cases[] = {
        {{1210, 120, 100, 50}, {10, 830, 100, 50}}, // near the main screen's top left
        {{1200, 950, 100, 50}, {0, 0, 100, 50}},    // at its bottom left corner
        {{0, 0, 300, 200}, {-1200, 800, 300, 200}}, // on the screen to its left, higher up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display.x);
        EXPECT_EQ(WindowGeometry::fromDisplay(c.display, main), c.kept);
        EXPECT_EQ(WindowGeometry::toDisplay(c.kept, main), c.display);
    }
    // A point: the pointer 8 right of the main screen's left edge and 20 above its bottom.
    EXPECT_EQ(WindowGeometry::fromDisplay(Point{1208, 980}, main), (Point{8, 20}));
}

TEST(ShowUITest, RequestsAnswersAndPanels)
{
    const std::pair<const char*, double> timeouts[] = {
        {R"({"timeout": 0})", 1}, {R"({"timeout": 7200})", 3600}, {R"({"timeout": "30"})", 600}, {R"({})", 600}};
    for (const auto& [request, seconds] : timeouts)
        EXPECT_EQ(ShowUI::timeout(TestJson::json(request)), seconds) << request;

    EXPECT_EQ(ShowUI::roots(TestJson::json(R"({"state": {"a": 1, "ui": {"x": 2}}})")),
              (JSONObject{{"a", 1}, {"ui", JSONValue(JSONObject{})}}));
    EXPECT_EQ(ShowUI::roots(TestJson::json(R"({"state": 3})")), (JSONObject{{"ui", JSONValue(JSONObject{})}}));
    EXPECT_EQ(ShowUI::result("submitted", QStringLiteral("Save"), TestJson::json(R"({"n": 1})")),
              TestJson::json(R"({"status": "submitted", "values": {"n": 1}, "button": "Save"})"));
    EXPECT_EQ(ShowUI::result("timeout", std::nullopt, "x"), TestJson::json(R"({"status": "timeout", "values": {}})"));

    EXPECT_EQ(ShowUI::panelFrame({800, 2000}, {0, 25, 1440, 875}), (Rect{320, 25, 800, 875}));
    EXPECT_EQ(ShowUI::panelFrame({101, 101}, {0, 0, 1000, 800}), (Rect{450, 350, 101, 101})); // 449.5 → 450
    EXPECT_EQ(ShowUI::cappedHeight(500, 300, 28, 40), 240);
    EXPECT_EQ(ShowUI::cappedHeight(200, 300, 28, 40), 200);
    EXPECT_EQ(ShowUI::cappedHeight(500, 1000, 28, 40), 500);

    const std::vector<Rect> screens{left, right};
    EXPECT_EQ(ShowUI::activeScreen(std::nullopt, {5000, 5000}, screens), 0);
    EXPECT_EQ(ShowUI::activeScreen(std::nullopt, {1300, 10}, screens), 1);
    EXPECT_EQ(ShowUI::activeScreen(Rect{1300, 10, 100, 100}, {10, 10}, screens), 1);
    EXPECT_EQ(ShowUI::activeScreen(Rect{5000, 10, 100, 100}, {10, 10}, screens), 0);
    EXPECT_EQ(ShowUI::activeScreen(std::nullopt, {0, 0}, {}), std::nullopt);
}

} // namespace
} // namespace merrowby
