#include "core/cards/CheckMark_p.h"
#include "tests/core/cards/PartDrawing.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using namespace view;

TEST(CheckMarkTest, Geometry)
{
    CheckMark mark;
    mark.size = 18;
    mark.round = false;
    EXPECT_NEAR(mark.cornerRadius(), 5.04, 1e-9);
    EXPECT_NEAR(mark.tickInset(), 4.68, 1e-9);
    EXPECT_NEAR(mark.size - 2 * mark.tickInset(), 8.64, 1e-9);
    EXPECT_NEAR(mark.tickWidth(), 2.16, 1e-9);
    mark.round = true;
    EXPECT_EQ(mark.cornerRadius(), 9);

    struct Case {
        double size;
        bool toggles;
        double hit;
    } cases[] = {{18, true, 28}, {40, true, 40}, {14, false, 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        CheckMark m;
        m.size = c.size;
        if (c.toggles)
            m.toggle = [] {};
        EXPECT_EQ(m.hitSide(), c.hit);
    }
}

TEST(CheckMarkTest, ToggleAndAccessibility)
{
    int toggled = 0;
    CheckMark mark{false, true, Color::accent(), Color::white(), 18, QStringLiteral("Milk"), [&toggled] { ++toggled; }};
    Inspector inspector(mark.body());
    ASSERT_TRUE(inspector.press("Milk"));
    EXPECT_EQ(toggled, 1);
    EXPECT_TRUE(inspector.symbols().isEmpty()); // unticked, not hovered: no tick
    // Under the pointer an unticked mark previews the tick.
    inspector.update(mark.body().id("mark"));
    ASSERT_TRUE(inspector.hover("mark", true));
    EXPECT_EQ(inspector.symbols(), QStringList{"checkmark"});

    // The mark never changes itself: only its owner's new `on` shows the tick.
    mark.on = true;
    inspector.update(mark.body().id("mark"));
    EXPECT_EQ(inspector.symbols(), QStringList{"checkmark"});

    // Without a toggle it only shows, and reads as its state.
    const CheckMark shown{true, false, Color::accent(), Color::white(), 14, QString(), {}};
    Inspector still(shown.body());
    EXPECT_TRUE(still.buttons().empty());
    const auto labels = PartDrawing::modifiers<mod::AccessibilityLabel>(still.root());
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels.front()->label, "Done");

    // A disabled mark is drawn at half opacity and takes no clicks.
    Environment off;
    off.enabled = false;
    Inspector disabled(mark.body(), off);
    EXPECT_FALSE(disabled.press("Milk"));
    bool half = false;
    for (const mod::Opacity* o : PartDrawing::modifiers<mod::Opacity>(disabled.root()))
        half = half || o->value == 0.5;
    EXPECT_TRUE(half);
}
} // namespace
} // namespace merrowby
