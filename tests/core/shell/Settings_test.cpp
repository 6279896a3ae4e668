/*
 * Checks the table of settings tabs, the model that holds the chosen one, and the sidebar that
 * changes it. A press on a sidebar row sets the tab in the model, which tells its observers only
 * if the tab is a different one. The pane beside the sidebar is a plain text here, as only the
 * choosing is tested.
 */
#include "core/shell/Settings.h"
#include "tests/core/shell/SettingsInspect.h"

#include <gtest/gtest.h>

namespace merrowby {
namespace {

using SettingsWindow::Tab;

TEST(SettingsWindow, NineTabsInSidebarOrderByRawValue)
{
    QStringList raw, titles, symbols;
    for (const SettingsWindow::TabInfo& each : SettingsWindow::allTabs()) {
        raw << each.rawValue;
        titles << each.title;
        symbols << each.symbol;
        // The lookups must undo each other, so two tabs sharing a raw value would fail here.
        EXPECT_EQ(SettingsWindow::tab(each.rawValue), each.tab);
        EXPECT_EQ(SettingsWindow::info(each.tab).rawValue, each.rawValue);
    }
    EXPECT_EQ(raw, QStringList({"general", "appearance", "apps", "storage", "permissions", "connections", "shortcuts",
                                "systemAccess", "activity"}));
    EXPECT_EQ(titles, QStringList({"General", "Appearance", "Apps", "Storage", "Permissions", "Connections",
                                   "Shortcuts", "System Access", "Activity"}));
    EXPECT_EQ(symbols, QStringList({"gearshape", "paintpalette", "square.stack", "internaldrive", "checkmark.shield",
                                    "key", "keyboard", "lock.shield", "list.bullet.rectangle"}));
    // Only an exact raw value finds a tab: a capital letter, an underscore, an empty text or a
    // trailing space gives none.
    for (const char* other : {"General", "system_access", "", "apps "})
        EXPECT_FALSE(SettingsWindow::tab(QString::fromUtf8(other))) << other;
}

TEST(SettingsWindow, TheModelTellsOnlyRealChanges)
{
    SettingsWindow::Model model;
    EXPECT_EQ(model.tab(), Tab::General);
    int told = 0;
    const Subscription watching = model.observe([&] { ++told; });
    model.setTab(Tab::General);
    EXPECT_EQ(told, 0);
    model.setTab(Tab::Apps);
    model.setTab(Tab::Apps);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(model.tab(), Tab::Apps);
}

TEST(SettingsWindow, TheSidebarChoosesTheTabAndKeepsOneChosen)
{
    SettingsWindow::Model model;
    int told = 0;
    const Subscription watching = model.observe([&] { ++told; });
    // The view is a temporary, but its rows still act on the model through the pointer, so the
    // model must outlive the drawing.
    view::Inspector ins(SettingsView{&model, view::text("pane")}.body());
    EXPECT_EQ(ins.texts().back(), "pane");
    ASSERT_TRUE(SettingsInspect::press(ins, SettingsView::rowID(Tab::Shortcuts)));
    EXPECT_EQ(model.tab(), Tab::Shortcuts);
    // Pressing the chosen row again changes nothing.
    ins.update(SettingsView{&model, view::text("pane")}.body());
    // The chosen row stays enabled, so the press succeeds, yet the count stays at 1.
    ASSERT_TRUE(SettingsInspect::press(ins, SettingsView::rowID(Tab::Shortcuts)));
    EXPECT_EQ(model.tab(), Tab::Shortcuts);
    EXPECT_EQ(told, 1);
}

} // namespace
} // namespace merrowby
