#include "core/shell/PopOutView.h"

#include "core/view/Inspect.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

struct Calls {
    QStringList log;
    PopOutView view(bool bare)
    {
        PopOutView v;
        v.title = "Tea";
        v.card = view::text("Two cups");
        v.tabs = {{"today", "Today", {}}, {"week", "Week", {}}};
        v.selected = QString("today");
        v.bare = bare;
        v.selectTab = [this](const QString& card) { log << "tab " + card; };
        v.close = [this] { log << "close"; };
        v.togglePin = [this] { log << "pin"; };
        v.setBare = [this](bool on) { log << (on ? "bare" : "header"); };
        v.hover = [this](bool inside) { log << (inside ? "in" : "out"); };
        return v;
    }
};

TEST(PopOutView, HeaderShowsTitleTabsAndItsActions)
{
    Calls calls;
    view::Inspector inspector(calls.view(false).body());
    const QStringList texts = inspector.texts();
    EXPECT_TRUE(texts.contains("Tea"));
    EXPECT_TRUE(texts.contains("Two cups"));
    EXPECT_TRUE(texts.contains("Week"));
    ASSERT_TRUE(inspector.press("Week"));
    ASSERT_TRUE(inspector.button("Keep on Top"));
    EXPECT_EQ(inspector.button("Keep on Top")->help, "Keep on Top");
    const std::vector<view::MenuItem> menu = calls.view(false).headerMenu();
    ASSERT_EQ(menu.size(), 3u);
    EXPECT_EQ(menu[0].label, "Keep on Top");
    EXPECT_EQ(menu[1].label, "Hide Header");
    EXPECT_EQ(menu[2].label, "Close Window");
    for (const view::MenuItem& item : menu)
        item.action();
    EXPECT_EQ(calls.log, (QStringList{"tab week", "pin", "bare", "close"}));
}

TEST(PopOutView, BareCardHasNoHeaderAndItsMenuBringsItBack)
{
    Calls calls;
    PopOutView bare = calls.view(true);
    bare.pinned = true;
    view::Inspector inspector(bare.body());
    EXPECT_FALSE(inspector.texts().contains("Tea"));
    EXPECT_TRUE(inspector.texts().contains("Two cups"));
    const std::vector<view::MenuItem> menu = bare.bareMenu();
    ASSERT_EQ(menu.size(), 3u);
    EXPECT_EQ(menu[0].label, "Show Header");
    EXPECT_EQ(menu[1].label, "✓ Keep on Top");
    EXPECT_EQ(menu[2].label, "Close Window");
    menu[0].action();
    EXPECT_EQ(calls.log, (QStringList{"header"}));
}

} // namespace
} // namespace merrowby
