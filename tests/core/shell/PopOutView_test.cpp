#include "core/shell/PopOutView.h"

#include "core/view/Inspect.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

TEST(PopOutView, HeaderShowsTitleTabsAndItsActions)
{
    QStringList log;
    PopOutHeader header{"Tea",
                        {{"today", "Today", {}}, {"week", "Week", {}}},
                        QString("today"),
                        false,
                        false,
                        [&](const QString& card) { log << "tab " + card; },
                        [&] { log << "close"; },
                        [&] { log << "pin"; },
                        [&] { log << "bare"; }};
    view::Inspector inspector(header.body());
    EXPECT_TRUE(inspector.texts().contains("Tea"));
    EXPECT_TRUE(inspector.texts().contains("Week"));
    ASSERT_TRUE(inspector.press("Week"));
    ASSERT_TRUE(inspector.button("Keep on Top"));
    const std::vector<view::MenuItem> menu = header.menu();
    ASSERT_EQ(menu.size(), 3u);
    EXPECT_EQ(menu[0].label, "Keep on Top");
    EXPECT_EQ(menu[1].label, "Hide Header");
    EXPECT_EQ(menu[2].label, "Close Window");
    for (const view::MenuItem& item : menu)
        item.action();
    EXPECT_EQ(log, (QStringList{"tab week", "pin", "bare", "close"}));
}

TEST(PopOutView, BareCardHasAMenuThatBringsTheHeaderBack)
{
    QStringList log;
    PopOutView bare;
    bare.card = view::text("Two cups");
    bare.bare = true;
    bare.pinned = true;
    bare.setBare = [&](bool on) { log << (on ? "bare" : "header"); };
    bare.close = [&] { log << "close"; };
    view::Inspector inspector(bare.body());
    EXPECT_EQ(inspector.texts(), QStringList{"Two cups"});
    const std::vector<view::MenuItem> menu = bare.bareMenu();
    ASSERT_EQ(menu.size(), 3u);
    EXPECT_EQ(menu[0].label, "Show Header");
    EXPECT_EQ(menu[1].label, "✓ Keep on Top");
    EXPECT_EQ(menu[2].label, "Close Window");
    menu[0].action();
    menu[2].action();
    EXPECT_EQ(log, (QStringList{"header", "close"}));
}

} // namespace
} // namespace merrowby
