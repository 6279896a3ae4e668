/*
 * Checks small drawing rules of app icons and menu bar status: which symbol a document gets, how
 * sizes follow from the icon's side, and which text a pill or label shows. The tests use literal
 * inputs and share no state.
 */
#include "core/shell/AppViews.h"
#include "core/view/Inspect.h"
#include "core/view/View.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

TEST(AppViewsTest, IconSymbolAndSizes)
{
    // The menubar view's icon wins over the app's own; a missing one falls back to it, and a value
    // that isn't text counts as missing.
    const struct {
        const char* document;
        const char* symbol;
    } cases[] = {
        {R"({"icon": "cup", "views": {"menubar": {"icon": "timer"}}})", "timer"},
        {R"({"icon": "cup", "views": {"notch": {}}})", "cup"},
        {R"({"icon": "cup"})", "cup"},
        {R"({})", "square.stack"},
        {R"({"icon": 3})", "square.stack"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        EXPECT_EQ(AppIcon::symbolOf(*JSONValue::parse(QByteArray(c.document))), c.symbol);
    }
    // Sizes scale with the side: 40 × 0.28 = 11.2, 40 × 0.5 = 20 and 40 × 0.47 = 18.8.
    EXPECT_DOUBLE_EQ(AppIcon::cornerRadius(40), 11.2);
    EXPECT_DOUBLE_EQ(AppIcon::symbolSize(40, AppIcon::Style::Filled), 20);
    EXPECT_DOUBLE_EQ(AppIcon::symbolSize(40, AppIcon::Style::Tile), 18.8);
}

TEST(AppViewsTest, PillAndLabelTexts)
{
    const MenubarStatus busy = MenubarStatus::make("Brewing 3:00", QStringLiteral("accent"), {}, {}, {});
    view::Inspector pill(StatusPill{busy, view::Color::hue(view::Hue::Teal), std::nullopt}.body());
    EXPECT_EQ(pill.texts(), QStringList{"Brewing 3:00"});
    const MenubarStatus done = MenubarStatus::make("Done", QStringLiteral("good"), {}, {}, {});
    view::Inspector label(StatusLabel{done, std::nullopt}.body());
    EXPECT_EQ(label.texts(), QStringList{"Done"});
}

} // namespace
} // namespace merrowby
